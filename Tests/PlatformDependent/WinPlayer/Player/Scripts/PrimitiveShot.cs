using System.Collections;
using QuarnEngine;

// A camera at the origin looking down +z, clearing to blue, and a cube primitive 5 units
// ahead lit by the ambient light alone, captured in four stages three frames apart:
// "primitive.png" the cube as created; "scaled.png" the cube under a parent scaled
// (2, 1, 1); "fog.png" the same with exp² fog; "lit.png" a plane primitive facing the
// camera at depth 5 instead, lit by a directional light turned 60 degrees about y.
public class PrimitiveShot : MonoBehaviour
{
    int frames;
    GameObject cube;
    GameObject parent;

    void Start()
    {
        GameObject eye = new GameObject("eye");
        Camera camera = (Camera)eye.AddComponent("Camera");
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 1, 1);
        RenderSettings.ambientLight = new Color(0.6f, 0.4f, 0.2f, 1);
        cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.transform.position = new Vector3(0, 0, 5);
        StartCoroutine(Capture());
    }

    IEnumerator Capture()
    {
        while (true)
        {
            yield return new WaitForEndOfFrame();
            ++frames;
            if (frames == 3)
            {
                Shoot("primitive.png");
                // Parenting keeps the child's world scale, so the parent is scaled once it
                // holds the cube.
                parent = new GameObject("parent");
                parent.transform.position = new Vector3(0, 0, 5);
                cube.transform.parent = parent.transform;
                parent.transform.localScale = new Vector3(2, 1, 1);
            }
            else if (frames == 6)
            {
                Shoot("scaled.png");
                RenderSettings.fog = true;
                RenderSettings.fogColor = new Color(0.2f, 0.6f, 0.4f, 1);
                RenderSettings.fogDensity = 0.15f;
            }
            else if (frames == 9)
            {
                Shoot("fog.png");
                RenderSettings.fog = false;
                Destroy(parent);
                GameObject plane = GameObject.CreatePrimitive(PrimitiveType.Plane);
                plane.transform.position = new Vector3(0, 0, 5);
                plane.transform.localEulerAngles = new Vector3(-90, 0, 0);
                GameObject sun = new GameObject("sun");
                Light light = (Light)sun.AddComponent("Light");
                light.type = LightType.Directional;
                light.color = new Color(0.5f, 0.6f, 0.7f, 1);
                light.intensity = 1;
                sun.transform.localEulerAngles = new Vector3(0, 60, 0);
            }
            else if (frames == 12)
            {
                Shoot("lit.png");
            }
        }
    }

    void Shoot(string name)
    {
        Application.CaptureScreenshot(name);
        Debug.Log("PrimitiveShot: captured " + name);
    }
}
