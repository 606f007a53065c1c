using System;
using QuarnEngine;

// Draws a ring of cubes with Graphics.DrawMesh every frame, without any renderer: the cubes
// upright in a circle facing the main camera, all of them for every camera but the first,
// which only the corner camera draws, in a colour of its own. At the shot frame it logs
// where the ring's cubes, the lamp's halo, the beacon's lens flare and the sun's flare
// land on the screen and takes a screenshot of that frame.
public class Ringmaster : MonoBehaviour
{
    public Mesh cube;
    public Material ring;
    public Material cornerOnly;
    public Camera main;
    public Camera corner;
    public Transform lamp;
    public Transform beacon;
    public Light sun;
    public Vector3 centre = new Vector3(0, 2.5f, -4);
    public float radius = 1;
    public int cubes = 6;
    public int shotFrame = 200;
    // Relative to the data folder; none when empty.
    public string screenshot = "";

    int drawn;

    Vector3 Place(int i)
    {
        float angle = 2 * (float)Math.PI * i / cubes;
        return centre + new Vector3(radius * (float)Math.Cos(angle), radius * (float)Math.Sin(angle), 0);
    }

    void Update()
    {
        Graphics.DrawMesh(cube, Place(0), Quaternion.identity, cornerOnly, 0, corner);
        for (int i = 1; i < cubes; ++i)
            Graphics.DrawMesh(cube, Place(i), Quaternion.identity, ring, 0);
        drawn += cubes;
    }

    void LateUpdate()
    {
        if (Time.frameCount != shotFrame)
            return;
        Say("frame " + Time.frameCount + " screen " + Screen.width + " " + Screen.height + " drawn " + drawn);
        for (int i = 0; i < cubes; ++i)
        {
            Report(i == 0 ? "corner-only" : "ring", main, "main", Place(i));
            Report(i == 0 ? "corner-only" : "ring", corner, "corner", Place(i));
        }
        Report("halo", main, "main", lamp.position);
        Report("flare", main, "main", beacon.position);
        // A directional flare stands where the camera looks against the light.
        Report("sun", main, "main", main.transform.position - sun.transform.TransformDirection(new Vector3(0, 0, 1)));
        if (screenshot != "")
            Application.CaptureScreenshot(screenshot);
    }

    // "<what> <camera> <x> <y> <z>": pixels from the bottom left, z ahead of the camera.
    void Report(string what, Camera camera, string name, Vector3 world)
    {
        Vector3 point = camera.WorldToScreenPoint(world);
        Say(what + " " + name + " " + point.x.ToString("F2") + " " + point.y.ToString("F2") + " " + point.z.ToString("F2"));
    }

    static void Say(string text)
    {
        Debug.Log("Ringmaster: " + text);
    }
}
