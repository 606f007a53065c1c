using System.Collections;
using QuarnEngine;

// Paints a known picture over every finished frame: the clear colour blue and a red quad
// over the middle half of the screen in both directions; the third picture is captured.
// Reports the quit it hears of.
public class ScreenshotPainter : MonoBehaviour
{
    public int captureFrame = 3;
    int painted;

    void Start()
    {
        StartCoroutine(Paint());
    }

    IEnumerator Paint()
    {
        while (true)
        {
            yield return new WaitForEndOfFrame();
            GL.Clear(true, true, new Color(0, 0, 1, 1));
            GL.PushMatrix();
            GL.LoadOrtho();
            GL.Begin(GL.QUADS);
            GL.Color(new Color(1, 0, 0, 1));
            GL.Vertex3(0.25f, 0.25f, 0);
            GL.Vertex3(0.75f, 0.25f, 0);
            GL.Vertex3(0.75f, 0.75f, 0);
            GL.Vertex3(0.25f, 0.75f, 0);
            GL.End();
            GL.PopMatrix();
            if (++painted == captureFrame)
            {
                Application.CaptureScreenshot("shot.png");
                Debug.Log("ScreenshotPainter: captured");
            }
        }
    }

    void OnApplicationQuit()
    {
        Debug.Log("ScreenshotPainter: OnApplicationQuit");
    }
}
