using System.Collections;
using QuarnEngine;

// Takes the graphics device through a game's life: a camera clearing to (0.25, 0.5, 0.75)
// before a cube lit by a directional light, a second camera rendering the cube into a
// render texture, and quads drawn by GL over every finished frame. Logs the device's
// version and shader level, captures "device.png" on frame 3, asks for a 320 x 200 window
// on frame 5, logs the screen's size on frame 8 and quits once frame `quitFrame` is done,
// logging the frames it ran.
public class DeviceTour : MonoBehaviour
{
    public int quitFrame = 30;
    int frames;
    RenderTexture target;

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
        Camera side = (Camera)new GameObject("side").AddComponent("Camera");
        side.clearFlags = CameraClearFlags.SolidColor;
        side.backgroundColor = new Color(1, 0, 0, 1);
        side.targetTexture = target;
        side.depth = -1;
        StartCoroutine(Tour());
    }

    IEnumerator Tour()
    {
        while (true)
        {
            yield return new WaitForEndOfFrame();
            ++frames;
            GL.PushMatrix();
            GL.LoadOrtho();
            GL.Begin(GL.QUADS);
            GL.Color(new Color(1, 1, 0, 1));
            GL.Vertex3(0.1f, 0.1f, 0);
            GL.Vertex3(0.3f, 0.1f, 0);
            GL.Vertex3(0.3f, 0.3f, 0);
            GL.Vertex3(0.1f, 0.3f, 0);
            GL.End();
            GL.PopMatrix();
            if (frames == 3)
            {
                Application.CaptureScreenshot("device.png");
                Debug.Log("DeviceTour: captured device.png");
            }
            else if (frames == 5)
            {
                Screen.SetResolution(320, 200, false);
            }
            else if (frames == 8)
            {
                Debug.Log("DeviceTour: screen " + Screen.width + " x " + Screen.height);
            }
            else if (frames == quitFrame)
            {
                Debug.Log("DeviceTour: quitting after " + frames + " frames");
                Application.Quit();
            }
        }
    }
}
