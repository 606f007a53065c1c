using QuarnEngine;

// The built-in shader library on a row of crates: their materials name their shaders by
// file ID in the built-in resource file, but one, whose shader the scene names and which is
// found by that name at the start. Logs each material's shader and whether it runs here,
// and takes a screenshot of the row once the lighting has settled.
public class Showroom : MonoBehaviour
{
    public Material[] materials;
    public Material named;
    public string shaderName;
    // Relative to the data folder; none when empty.
    public string screenshot = "";

    bool captured;

    void Start()
    {
        named.shader = Shader.Find(shaderName);
        foreach (Material material in materials)
            Debug.Log("Showroom: " + material.name + " uses " + material.shader.name + " (supported: " +
                      material.shader.isSupported + ")");
    }

    // The cinematographer turns the fog off when it switches the lights' colours; from that
    // frame on the crates' lighting no longer changes.
    void Update()
    {
        if (captured || screenshot == "" || RenderSettings.fog)
            return;
        captured = true;
        Application.CaptureScreenshot(screenshot);
        Debug.Log("Showroom: screenshot " + screenshot + " requested at frame " + Time.frameCount);
    }
}
