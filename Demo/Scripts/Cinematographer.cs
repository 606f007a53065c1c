using System;
using QuarnEngine;

// The scene's cameras and lights as the level stores them: a full-screen camera aimed at
// the ground's centre, a corner view drawn on top of it (it clears depth only), and a
// camera drawing the shapes into a render texture that a monitor in the main view shows.
// The corner camera circles the ground; after two seconds the fog goes off and the lights
// change colour.
public class Cinematographer : MonoBehaviour
{
    public Camera main;
    public Camera corner;
    public Camera monitor;
    public Light sun;
    public Light lamp;
    public float radius = 8;
    public float secondsPerLap = 4;

    bool switched;
    int logged;

    void Start()
    {
        Say("fog " + RenderSettings.fog + " density " + F(RenderSettings.fogDensity) + " colour " + C(RenderSettings.fogColor) +
            ", ambient " + C(RenderSettings.ambientLight) + ", skybox " + (RenderSettings.skybox != null ? RenderSettings.skybox.name : "none"));
        Say(Camera.allCameras.Length + " cameras; sun " + sun.type + " " + C(sun.color) + ", lamp " + lamp.type + " " + C(lamp.color) +
            " range " + F(lamp.range));
        Say("corner view " + R(corner.rect) + " at depth " + F(corner.depth) + " over the main view at depth " + F(main.depth));
        RenderTexture picture = monitor.targetTexture;
        Say("monitor camera at depth " + F(monitor.depth) + " draws into " +
            (picture != null ? picture.name + " (" + picture.width + "x" + picture.height + ")" : "the screen"));
        Report(main, "main");
    }

    void Update()
    {
        float angle = 2 * (float)Math.PI * Time.time / secondsPerLap;
        corner.transform.position = new Vector3(radius * (float)Math.Sin(angle), 4, -radius * (float)Math.Cos(angle));
        corner.transform.LookAt(new Vector3(0, 0, 0), new Vector3(0, 1, 0));
        // Twice, half a lap apart: the point it looks at stays in the middle of its view.
        if (logged < 2 && Time.time >= logged * secondsPerLap / 2 + 0.5f)
        {
            Report(corner, "corner");
            ++logged;
        }
        if (!switched && Time.time >= 2)
        {
            switched = true;
            RenderSettings.fog = false;
            sun.color = new Color(1, 0.5f, 0.25f, 1);
            lamp.color = new Color(0, 0, 1, 1);
            Say("fog now " + RenderSettings.fog + "; sun " + C(sun.color) + ", lamp " + C(lamp.color));
        }
    }

    // Where the ground's centre (the world origin) lands on the screen, in the camera's pixels.
    void Report(Camera camera, string name)
    {
        Vector3 point = camera.WorldToScreenPoint(new Vector3(0, 0, 0));
        Say("the " + name + " camera's pixel rect " + R(camera.pixelRect) + " shows the ground's centre at (" + F(point.x) + ", " +
            F(point.y) + ") " + F(point.z) + " ahead");
    }

    static string F(float value)
    {
        return value.ToString("F2");
    }

    static string C(Color color)
    {
        return "(" + F(color.r) + ", " + F(color.g) + ", " + F(color.b) + ")";
    }

    static string R(Rect rect)
    {
        return "(" + F(rect.x) + ", " + F(rect.y) + ", " + F(rect.width) + ", " + F(rect.height) + ")";
    }

    static void Say(string text)
    {
        Debug.Log("Cinematographer: " + text);
    }
}
