using System.Collections;
using QuarnEngine;

// Paints a strip along the bottom of the finished frame through the immediate-mode GL
// calls, once every frame has been drawn: a dark panel over the lowest fifth of the height
// and on it a row of coloured quads. Above the strip the cameras' picture stays. In batch
// mode the null device takes the calls.
public class QuadPainter : MonoBehaviour
{
    public int quads = 4;

    // Heights as shares of the screen's, from the bottom.
    const float kPanelTop = 0.2f;
    const float kQuadBottom = 0.05f;
    const float kQuadTop = 0.15f;
    static readonly Color kPanelColour = new Color(0.1f, 0.1f, 0.2f, 1);

    // Vertex colours as they are, over everything: the device keeps the state of the last
    // pass the cameras drew, and the last camera's viewport (the corner view), so the
    // quads set their own pass and the whole screen as their viewport.
    Material flat;

    void Start()
    {
        flat = MakeFlat();
        StartCoroutine(Paint());
    }

    // The material that draws vertex colours as they are, over everything.
    public static Material MakeFlat()
    {
        return new Material("Shader \"QuadPainter/Flat\" { SubShader { Pass { BindChannels { Bind \"vertex\", vertex Bind \"color\", color } " +
                            "Lighting Off ZTest Always ZWrite Off Cull Off Fog { Mode Off } } } }");
    }

    // Starts quads over the whole screen in shares of its width and height, from the bottom
    // left; EndQuads ends them.
    public static void BeginQuads(Material flat)
    {
        GL.Viewport(new Rect(0, 0, Screen.width, Screen.height));
        flat.SetPass(0);
        GL.PushMatrix();
        GL.LoadOrtho();
        GL.Begin(GL.QUADS);
    }

    public static void EndQuads()
    {
        GL.End();
        GL.PopMatrix();
    }

    IEnumerator Paint()
    {
        bool reported = false;
        while (true)
        {
            yield return new WaitForEndOfFrame();
            BeginQuads(flat);
            Rectangle(0, 1, 0, kPanelTop, kPanelColour);
            for (int i = 0; i < quads; ++i)
            {
                float left = (float)i / quads;
                Rectangle(left, (i + 0.9f) / quads, kQuadBottom, kQuadTop, new Color(left, 1 - left, 0.5f, 1));
            }
            EndQuads();
            if (!reported)
            {
                Debug.Log("QuadPainter: painting " + quads + " quads after every frame");
                reported = true;
            }
        }
    }

    public static void Rectangle(float left, float right, float bottom, float top, Color colour)
    {
        GL.Color(colour);
        GL.Vertex3(left, bottom, 0);
        GL.Vertex3(right, bottom, 0);
        GL.Vertex3(right, top, 0);
        GL.Vertex3(left, top, 0);
    }
}
