using QuarnEngine;

// The built-in shader library on a row of crates: their materials name their shaders by
// file ID in the built-in resource file, but one, whose shader the scene names and which is
// found by that name at the start. Logs each material's shader and whether it runs here.
public class Showroom : MonoBehaviour
{
    public Material[] materials;
    public Material named;
    public string shaderName;

    void Start()
    {
        named.shader = Shader.Find(shaderName);
        foreach (Material material in materials)
            Debug.Log("Showroom: " + material.name + " uses " + material.shader.name + " (supported: " +
                      material.shader.isSupported + ")");
    }
}
