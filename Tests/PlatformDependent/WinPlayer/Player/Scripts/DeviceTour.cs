using System.Collections;
using QuarnEngine;

// Takes the graphics device through a game's life: a camera clearing to (0.25, 0.5, 0.75)
// before a cube lit by a directional light, a second camera 0.9 above the first rendering
// the cube into a 64 x 64 render texture cleared to red, and quads drawn by GL over every
// finished frame:
// - a yellow one from (0.1, 0.1) to (0.3, 0.3) of the screen, with a pass of its own that
//   draws vertex colours without culling;
// - a magenta one from (0.4, 0.05) to (0.6, 0.15), counter-clockwise, drawn before any pass
//   of its own, so with the state of the last pass the cameras drew (the cube's, which
//   culls back faces);
// - the render texture from (0.65, 0.6) to (0.95, 0.95), its first row at the bottom.
// Logs the device's version and shader level, captures "device.png" on frame 3 and logs
// the pixels Texture2D.ReadPixels reads there, asks for a 320 x 200 window on frame 5,
// logs the screen's size on frame 8, captures "resized.png" on frame 10 and
// "later.png" on frame 20, and quits once frame `quitFrame` is done, logging the frames it
// ran.
public class DeviceTour : MonoBehaviour
{
    public int quitFrame = 30;
    int frames;
    RenderTexture target;
    Material flat;
    Material picture;

    void Start()
    {
        Debug.Log("DeviceTour: device " + SystemInfo.graphicsDeviceVersion + ", shader level " +
                  SystemInfo.graphicsShaderLevel);
        Camera eye = (Camera)new GameObject("eye").AddComponent("Camera");
        eye.clearFlags = CameraClearFlags.SolidColor;
        eye.backgroundColor = new Color(0.25f, 0.5f, 0.75f, 1);
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.transform.position = new Vector3(0, 0, 5);
        cube.transform.localEulerAngles = new Vector3(30, 45, 0);
        GameObject sun = new GameObject("sun");
        Light light = (Light)sun.AddComponent("Light");
        light.type = LightType.Directional;
        light.color = new Color(0.9f, 0.8f, 0.7f, 1);
        sun.transform.localEulerAngles = new Vector3(20, 40, 0);

        target = new RenderTexture(64, 64, 16);
        GameObject sideObject = new GameObject("side");
        sideObject.transform.position = new Vector3(0, 0.9f, 0);
        Camera side = (Camera)sideObject.AddComponent("Camera");
        side.clearFlags = CameraClearFlags.SolidColor;
        side.backgroundColor = new Color(1, 0, 0, 1);
        side.targetTexture = target;
        side.depth = -1;

        flat = new Material("Shader \"DeviceTour/Flat\" { SubShader { Pass { BindChannels { Bind \"vertex\", vertex Bind \"color\", color } " +
                            "Lighting Off ZTest Always ZWrite Off Cull Off Fog { Mode Off } } } }");
        picture = new Material("Shader \"DeviceTour/Picture\" { Properties { _MainTex (\"Picture\", 2D) = \"white\" {} } " +
                               "SubShader { Pass { Lighting Off ZTest Always ZWrite Off Cull Off Fog { Mode Off } " +
                               "SetTexture [_MainTex] { combine texture } } } }");
        picture.mainTexture = target;
        StartCoroutine(Tour());
    }

    static void Quad(float left, float right, float bottom, float top)
    {
        GL.TexCoord2(0, 0);
        GL.Vertex3(left, bottom, 0);
        GL.TexCoord2(1, 0);
        GL.Vertex3(right, bottom, 0);
        GL.TexCoord2(1, 1);
        GL.Vertex3(right, top, 0);
        GL.TexCoord2(0, 1);
        GL.Vertex3(left, top, 0);
    }

    void DrawQuads()
    {
        GL.PushMatrix();
        GL.LoadOrtho();
        GL.Begin(GL.QUADS);
        GL.Color(new Color(1, 0, 1, 1));
        Quad(0.4f, 0.6f, 0.05f, 0.15f);
        GL.End();

        flat.SetPass(0);
        GL.Begin(GL.QUADS);
        GL.Color(new Color(1, 1, 0, 1));
        Quad(0.1f, 0.3f, 0.1f, 0.3f);
        GL.End();

        picture.SetPass(0);
        GL.Begin(GL.QUADS);
        GL.Color(new Color(1, 1, 1, 1));
        Quad(0.65f, 0.95f, 0.6f, 0.95f);
        GL.End();
        GL.PopMatrix();
    }

    // Reads the whole screen into a texture and logs the bytes of the pixels at the points
    // (x from the left, y from the top) the test names.
    void LogReadPixels()
    {
        int width = Screen.width, height = Screen.height;
        Texture2D read = new Texture2D(width, height, TextureFormat.RGB24, false);
        read.ReadPixels(new Rect(0, 0, width, height), 0, 0);
        int[] points = { 80, 240, 200, 150, 320, 41, 320, 83, 5, 5 };
        for (int i = 0; i < points.Length; i += 2)
        {
            Color c = read.GetPixel(points[i], height - 1 - points[i + 1]);
            Debug.Log("DeviceTour: read " + points[i] + " " + points[i + 1] + " " + Mathf.RoundToInt(c.r * 255) + " " +
                      Mathf.RoundToInt(c.g * 255) + " " + Mathf.RoundToInt(c.b * 255));
        }
        Destroy(read);
    }

    IEnumerator Tour()
    {
        while (true)
        {
            yield return new WaitForEndOfFrame();
            ++frames;
            DrawQuads();
            if (frames == 3)
            {
                Application.CaptureScreenshot("device.png");
                Debug.Log("DeviceTour: captured device.png");
                LogReadPixels();
            }
            else if (frames == 5)
            {
                Screen.SetResolution(320, 200, false);
            }
            else if (frames == 8)
            {
                Debug.Log("DeviceTour: screen " + Screen.width + " x " + Screen.height);
            }
            else if (frames == 10 || frames == 20)
            {
                string name = frames == 10 ? "resized.png" : "later.png";
                Application.CaptureScreenshot(name);
                Debug.Log("DeviceTour: captured " + name);
            }
            else if (frames == quitFrame)
            {
                Debug.Log("DeviceTour: quitting after " + frames + " frames");
                Application.Quit();
            }
        }
    }
}
