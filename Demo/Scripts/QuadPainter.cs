using System.Collections;
using QuarnEngine;

// Paints the finished frame over with a row of coloured quads through the immediate-mode
// GL calls, once every frame has been drawn. In batch mode the null device takes them.
public class QuadPainter : MonoBehaviour
{
    public int quads = 4;

    // Vertex colours as they are, over everything: the device keeps the state of the last
    // pass the cameras drew, and the last camera's viewport (the corner view), so the
    // quads set their own pass and the whole screen as their viewport.
    Material flat;

    void Start()
    {
        flat = new Material("Shader \"QuadPainter/Flat\" { SubShader { Pass { BindChannels { Bind \"vertex\", vertex Bind \"color\", color } " +
                            "Lighting Off ZTest Always ZWrite Off Cull Off Fog { Mode Off } } } }");
        StartCoroutine(Paint());
    }

    IEnumerator Paint()
    {
        bool reported = false;
        while (true)
        {
            yield return new WaitForEndOfFrame();
            GL.Viewport(new Rect(0, 0, Screen.width, Screen.height));
            GL.Clear(true, true, new Color(0.1f, 0.1f, 0.2f, 1));
            flat.SetPass(0);
            GL.PushMatrix();
            GL.LoadOrtho();
            GL.Begin(GL.QUADS);
            for (int i = 0; i < quads; ++i)
            {
                float left = (float)i / quads;
                float right = (i + 0.9f) / quads;
                GL.Color(new Color(left, 1 - left, 0.5f, 1));
                GL.Vertex3(left, 0.25f, 0);
                GL.Vertex3(right, 0.25f, 0);
                GL.Vertex3(right, 0.75f, 0);
                GL.Vertex3(left, 0.75f, 0);
            }
            GL.End();
            GL.PopMatrix();
            if (!reported)
            {
                Debug.Log("QuadPainter: painting " + quads + " quads after every frame");
                reported = true;
            }
        }
    }
}
