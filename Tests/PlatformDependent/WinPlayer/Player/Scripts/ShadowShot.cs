using QuarnEngine;

// On ProjectorShot's stage: a cube primitive of side 2 at depth 7 before the plane, under a
// white sun turned 45 degrees about y that casts soft shadows of strength 0.7. Logs the
// quality level's shadow values and captures "soft.png" on the third frame; then the sun's
// shadows turn hard at full strength, the quality level becomes "Fantastic" (four
// cascades, forced anisotropic filtering, and antialiasing, for which the window's context
// is set up anew) and "hard.png" follows three frames later. Last the sun goes out and a
// white spot light at (-3, 0, 2) looking down +z (90 degrees, range 512 / 7.5, a white
// cookie) casts hard shadows: "spot.png".
public class ShadowShot : ProjectorShot
{
    Light sun;

    protected override void SetUpScene()
    {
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
    }

    protected override bool AtEndOfFrame(int frame)
    {
        if (frame == 3)
        {
            Shoot("soft.png");
            sun.shadows = LightShadows.Hard;
            sun.shadowStrength = 1;
            QualitySettings.currentLevel = 5;
            Log();
        }
        else if (frame == 6)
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
        else if (frame == 9)
        {
            Shoot("spot.png");
            return false;
        }
        return true;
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
}
