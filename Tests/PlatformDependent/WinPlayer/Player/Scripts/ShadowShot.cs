using System.Collections;
using QuarnEngine;

// A camera at the origin looking down +z, clearing to black, under the ambient light
// (0.2, 0.2, 0.2): a plane primitive facing the camera at depth 10, scaled to 30 x 30, and
// a cube primitive of side 2 at depth 7, under a white sun turned 45 degrees about y that
// casts soft shadows of strength 0.7. Logs the quality level's shadow values and captures
// "soft.png" on the third frame; then the sun's shadows turn hard at full strength, the
// quality level becomes "Fantastic" (four cascades, forced anisotropic filtering, and
// antialiasing, for which the window's context is set up anew) and "hard.png" follows
// three frames later. Last the sun goes out and a white spot light at (-3, 0, 2) looking down +z (90 degrees, range
// 512 / 7.5, a white cookie) casts hard shadows: "spot.png".
public class ShadowShot : MonoBehaviour
{
    int frames;
    Light sun;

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
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.transform.position = new Vector3(0, 0, 7);
        cube.transform.localScale = new Vector3(2, 2, 2);
        GameObject sunObject = new GameObject("sun");
        sun = (Light)sunObject.AddComponent("Light");
        sun.type = LightType.Directional;
        sun.color = new Color(1, 1, 1, 1);
        sun.intensity = 1;
        sun.shadows = LightShadows.Soft;
        sun.shadowStrength = 0.7f;
        sunObject.transform.localEulerAngles = new Vector3(0, 45, 0);
        Log();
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
                Shoot("soft.png");
                sun.shadows = LightShadows.Hard;
                sun.shadowStrength = 1;
                QualitySettings.currentLevel = 5;
                Log();
            }
            else if (frames == 6)
            {
                Shoot("hard.png");
                sun.enabled = false;
                GameObject lamp = new GameObject("lamp");
                lamp.transform.position = new Vector3(-3, 0, 2);
                Light spot = (Light)lamp.AddComponent("Light");
                spot.type = LightType.Spot;
                spot.color = new Color(1, 1, 1, 1);
                spot.intensity = 1;
                spot.spotAngle = 90;
                spot.range = 512.0f / 7.5f;
                spot.cookie = White();
                spot.shadows = LightShadows.Hard;
                spot.shadowStrength = 1;
            }
            else if (frames == 9)
            {
                Shoot("spot.png");
            }
        }
    }

    static Texture2D White()
    {
        Texture2D texture = new Texture2D(2, 2, TextureFormat.ARGB32, false);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                texture.SetPixel(x, y, new Color(1, 1, 1, 1));
        texture.Apply();
        return texture;
    }

    void Log()
    {
        Debug.Log("ShadowShot: quality level " + QualitySettings.currentLevel + ", " + QualitySettings.shadowCascades +
                  " cascades, shadow distance " + QualitySettings.shadowDistance);
    }

    void Shoot(string name)
    {
        Application.CaptureScreenshot(name);
        Debug.Log("ShadowShot: captured " + name);
    }
}
