using System.Globalization;
using QuarnEngine;

// Reads the HUD at a captured 50 frames a second. At frame `kShotFrame` it logs the main
// camera's pixel size, each element's screen rectangle, what the main camera's GUI layer and each element answer to
// hit tests at the elements' centres and at the screen's centre, and the sign's bounds,
// and asks for the screenshot "hud.png". In batch mode (HUD_PROBE_CLICK unset) it then
// quits; otherwise it says it is ready, waits for the button's colour to change, asks for
// "hud-clicked.png" the frame after and quits a few frames later.
public class HudProbe : MonoBehaviour
{
    const int kShotFrame = 10;

    Camera main;
    GUILayer layer;
    GUIElement[] elements;
    GUITexture button;
    Color buttonColour;
    bool waitForClick;
    int frame;
    int quitFrame = -1;

    static string F(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static string V(Vector3 v)
    {
        return F(v.x) + " " + F(v.y) + " " + F(v.z);
    }

    void Awake()
    {
        Time.captureFramerate = 50;
        waitForClick = System.Environment.GetEnvironmentVariable("HUD_PROBE_CLICK") == "1";
    }

    void Start()
    {
        main = GameObject.Find("Main Camera").camera;
        layer = (GUILayer)main.GetComponent(typeof(GUILayer));
        elements = new GUIElement[] { GameObject.Find("HUD Panel").guiElement,
                                      GameObject.Find("HUD Frame Count").guiElement,
                                      GameObject.Find("HUD Button").guiElement };
        button = GameObject.Find("HUD Button").guiTexture;
        buttonColour = button.color;
    }

    void Probe(string what, Vector3 point)
    {
        GUIElement hit = layer.HitTest(point);
        string answers = "";
        foreach (GUIElement element in elements)
            answers += " " + (element.HitTest(point, main) ? "in" : "out");
        Debug.Log("HudProbe: hit " + what + " " + F(point.x) + " " + F(point.y) + " layer " +
                  (hit != null ? hit.gameObject.name.Replace(' ', '_') : "none") + " elements" + answers);
    }

    void Update()
    {
        ++frame;
        if (frame == kShotFrame)
        {
            // GUI elements lay out in the camera's pixels: the window's, which in batch mode,
            // without a window, keeps its first size.
            Rect pixels = main.pixelRect;
            Debug.Log("HudProbe: pixels " + F(pixels.width) + " " + F(pixels.height));
            foreach (GUIElement element in elements)
            {
                Rect rect = element.GetScreenRect(main);
                Debug.Log("HudProbe: rect " + element.gameObject.name.Replace(' ', '_') + " " + F(rect.x) + " " +
                          F(rect.y) + " " + F(rect.width) + " " + F(rect.height));
                Probe(element.gameObject.name.Replace(' ', '_'), new Vector3(rect.center.x, rect.center.y, 0));
            }
            Probe("middle", new Vector3(pixels.width * 0.5f, pixels.height * 0.5f, 0));
            Bounds bounds = GameObject.Find("Tower Sign").renderer.bounds;
            Debug.Log("HudProbe: sign " + V(bounds.min) + " " + V(bounds.max));
            Application.CaptureScreenshot("hud.png");
            if (!waitForClick)
                quitFrame = frame + 3;
        }
        else if (frame == kShotFrame + 2 && waitForClick)
            Debug.Log("HudProbe: ready");
        else if (frame > kShotFrame + 2 && waitForClick && quitFrame < 0 && !button.color.Equals(buttonColour))
        {
            Debug.Log("HudProbe: the button's colour changed at frame " + frame);
            Application.CaptureScreenshot("hud-clicked.png");
            quitFrame = frame + 3;
        }
        if (frame == quitFrame)
        {
            Debug.Log("HudProbe: done");
            Application.Quit();
        }
    }
}
