using QuarnEngine;

// The demo's materials. At the start it finds its shaders by name (one by the name old
// scripts knew it by), reads and changes the stored materials' values, switches a keyword
// and the level of detail, makes a material from shader text and fills a property block,
// logging each step. The level's glass pane and frosted crate are drawn with the two
// materials.
public class Glazier : MonoBehaviour
{
    public Material glass;
    public Material frosted;

    void Start()
    {
        Shader glassShader = Shader.Find("Demo/Glass");
        Shader frostedShader = Shader.Find("Demo/Frosted");
        Shader old = Shader.Find("Alpha/Diffuse");
        Debug.Log("Glazier: found " + glassShader.name + " (supported: " + glassShader.isSupported + "), " +
                  frostedShader.name + ", and " + old.name + " by its old name Alpha/Diffuse");

        Debug.Log("Glazier: " + glass.name + " uses " + glass.shader.name + " in queue " + glass.renderQueue + " with " +
                  glass.passCount + " pass, glow " + glass.GetFloat("_Glow") + ", tint " + Text(glass.GetColor("_Color")));
        glass.SetFloat("_Glow", 0.75f);
        // A value the shader does not declare is kept until the material's values are rebuilt.
        glass.SetFloat("_Sparkle", 3);
        Debug.Log("Glazier: glow now " + glass.GetFloat("_Glow") + ", sparkle " + glass.GetFloat("_Sparkle"));

        Debug.Log("Glazier: " + frosted.name + " has " + frosted.passCount + " passes in queue " + frosted.renderQueue +
                  ", glow " + frosted.GetFloat("_Glow"));
        // The simpler subshader's queue applies below the first one's level of detail.
        frostedShader.maximumLOD = 100;
        Debug.Log("Glazier: at level of detail 100 " + frosted.name + " is in queue " + frosted.renderQueue);
        frostedShader.maximumLOD = -1;
        Shader.EnableKeyword("DEMO_FROST");
        Shader.DisableKeyword("DEMO_FROST");

        // A queue set by a script outlives a change of shader.
        frosted.renderQueue = 2500;
        frosted.shader = old;
        Debug.Log("Glazier: " + frosted.name + " now uses " + frosted.shader.name + " and keeps queue " + frosted.renderQueue);

        Material made = new Material("Shader \"Demo/Made\" { SubShader { Pass { Color (1, 0.5, 0, 1) } } }");
        Debug.Log("Glazier: made a material from shader text (supported: " + made.shader.isSupported + ") in queue " +
                  made.renderQueue + " with " + made.passCount + " pass");

        MaterialPropertyBlock block = new MaterialPropertyBlock();
        block.AddFloat("_Glow", 1);
        block.AddColor("_Color", new Color(1, 0.5f, 0, 1));
        block.Clear();
        block.AddFloat("_Glow", 0.5f);
        Debug.Log("Glazier: a property block holds _Glow 0.5 for one draw");
    }

    static string Text(Color c)
    {
        return "(" + c.r + ", " + c.g + ", " + c.b + ", " + c.a + ")";
    }
}
