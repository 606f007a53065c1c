using QuarnEngine;

// Tells in "Awake" what each stored material holds and which shader each name finds.
public class MaterialReporter : MonoBehaviour
{
    public Material[] materials;
    public string[] shaderNames;

    void Awake()
    {
        foreach (Material material in materials)
        {
            Shader shader = material.shader;
            Color tint = material.GetColor("_Color");
            Debug.Log("MaterialReporter: " + material.name + " shader " + shader.name + " supported " + shader.isSupported +
                      " queue " + material.renderQueue + " passes " + material.passCount + " glow " +
                      material.GetFloat("_Glow") + " tint " + tint.r + " " + tint.g + " " + tint.b + " " + tint.a);
        }
        foreach (string name in shaderNames)
        {
            Shader found = Shader.Find(name);
            Debug.Log("MaterialReporter: \"" + name + "\" finds " + (found != null ? found.name : "nothing"));
        }
    }
}
