using System.Collections;
using QuarnEngine;

// A camera at the origin looking down +z, clearing to blue, and a cube primitive 5 units
// ahead lit by the ambient light alone; the third frame is captured.
public class PrimitiveShot : MonoBehaviour
{
    int frames;

    void Start()
    {
        GameObject eye = new GameObject("eye");
        Camera camera = (Camera)eye.AddComponent("Camera");
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 1, 1);
        RenderSettings.ambientLight = new Color(0.6f, 0.4f, 0.2f, 1);
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.transform.position = new Vector3(0, 0, 5);
        StartCoroutine(Capture());
    }

    IEnumerator Capture()
    {
        while (true)
        {
            yield return new WaitForEndOfFrame();
            if (++frames == 3)
            {
                Application.CaptureScreenshot("primitive.png");
                Debug.Log("PrimitiveShot: captured");
            }
        }
    }
}
