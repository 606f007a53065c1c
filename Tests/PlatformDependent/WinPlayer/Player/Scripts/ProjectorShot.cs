using System.Collections;
using QuarnEngine;

// The stage of the scripts that capture what lands on a plane: a camera at the origin
// looking down +z, clearing to black, under the ambient light (0.2, 0.2, 0.2), and a plane
// primitive facing it at depth 10, scaled to 30 x 30. This one leaves the plane to the
// projectors the level stores and captures "projectors.png" on the third frame; ShadowShot
// adds its own objects and captures.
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
        SetUpScene();
        StartCoroutine(Capture());
    }

    // What the stage holds beyond the camera and the plane.
    protected virtual void SetUpScene()
    {
    }

    // At the end of frame 1, 2, ...; false once the script has captured all it captures.
    protected virtual bool AtEndOfFrame(int frame)
    {
        if (frame < 3)
            return true;
        Shoot("projectors.png");
        return false;
    }

    IEnumerator Capture()
    {
        for (int frame = 1;; ++frame)
        {
            yield return new WaitForEndOfFrame();
            if (!AtEndOfFrame(frame))
                yield break;
        }
    }

    // Captures the screen into the data folder and logs "<class>: captured <name>".
    protected void Shoot(string name)
    {
        Application.CaptureScreenshot(name);
        Debug.Log(GetType().Name + ": captured " + name);
    }
}
