using System.Collections;
using QuarnEngine;

// A camera at the origin looking down +z, clearing to black, under the ambient light
// (0.2, 0.2, 0.2), and a plane primitive facing it at depth 10, scaled to 30 x 30, for the
// projectors the level stores to draw on. Captures "projectors.png" on the third frame.
public class ProjectorShot : MonoBehaviour
{
    void Start()
    {
        Camera eye = (Camera)new GameObject("eye").AddComponent("Camera");
        eye.clearFlags = CameraClearFlags.SolidColor;
        eye.backgroundColor = new Color(0, 0, 0, 1);
        RenderSettings.ambientLight = new Color(0.2f, 0.2f, 0.2f, 1);
        GameObject plane = GameObject.CreatePrimitive(PrimitiveType.Plane);
        plane.transform.position = new Vector3(0, 0, 10);
        plane.transform.localEulerAngles = new Vector3(-90, 0, 0);
        plane.transform.localScale = new Vector3(3, 1, 3);
        StartCoroutine(Capture());
    }

    IEnumerator Capture()
    {
        for (int frame = 0; frame < 3; ++frame)
            yield return new WaitForEndOfFrame();
        Application.CaptureScreenshot("projectors.png");
        Debug.Log("ProjectorShot: captured projectors.png");
    }
}
