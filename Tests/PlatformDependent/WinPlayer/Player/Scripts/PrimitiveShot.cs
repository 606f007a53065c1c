using System.Collections;
using QuarnEngine;

// A camera at the origin looking down +z, clearing to blue, and a cube primitive 5 units
// ahead lit by the ambient light alone, captured in six stages three frames apart:
// "primitive.png" the cube as created; "scaled.png" the cube under a parent scaled
// (2, 1, 1); "fog.png" the same with exp² fog; "lit.png" a plane primitive facing the
// camera at depth 5 instead, lit by a directional light turned 60 degrees about y;
// "picture.png" the scene's "Screen" quad brought 3 units ahead in front of the plane,
// showing the picture that the scene's second camera renders into a render texture;
// "skybox.png" the scene's skybox in place of the plane and the quad, each face a flat
// texture made here: the front one (+z) (0.2, 0.8, 0.6), the others (0.9, 0.1, 0.3).
public class PrimitiveShot : MonoBehaviour
{
    static readonly Color kFrontColour = new Color(0.2f, 0.8f, 0.6f, 1);
    static readonly Color kOtherColour = new Color(0.9f, 0.1f, 0.3f, 1);

    int frames;
    Camera eye;
    GameObject cube;
    GameObject parent;
    GameObject plane;

    void Start()
    {
        eye = (Camera)new GameObject("eye").AddComponent("Camera");
        eye.clearFlags = CameraClearFlags.SolidColor;
        eye.backgroundColor = new Color(0, 0, 1, 1);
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
                plane = GameObject.CreatePrimitive(PrimitiveType.Plane);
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
                GameObject.Find("Screen").transform.position = new Vector3(0, 0, 3);
            }
            else if (frames == 15)
            {
                Shoot("picture.png");
                Destroy(GameObject.Find("Screen"));
                Destroy(plane);
                Material sky = RenderSettings.skybox;
                string[] faces = { "_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex" };
                for (int i = 0; i < faces.Length; ++i)
                    sky.SetTexture(faces[i], Flat(i == 0 ? kFrontColour : kOtherColour));
                eye.clearFlags = CameraClearFlags.Skybox;
            }
            else if (frames == 18)
            {
                Shoot("skybox.png");
            }
        }
    }

    static Texture2D Flat(Color colour)
    {
        Texture2D texture = new Texture2D(2, 2, TextureFormat.ARGB32, false);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                texture.SetPixel(x, y, colour);
        texture.Apply();
        return texture;
    }

    void Shoot(string name)
    {
        Application.CaptureScreenshot(name);
        Debug.Log("PrimitiveShot: captured " + name);
    }
}
