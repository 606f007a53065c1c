using System.Collections;
using System.Globalization;
using QuarnEngine;

// When the demo runs frame by frame (the player preference "capture framerate" is set),
// surveys the sun's and the lamp's shadows at frame `frame`. The main view sees the ground
// at a grazing angle, where the shadows are slivers behind the glass pane and the monitor,
// so for that frame a survey camera looks straight down from `height` over `over`, drawn
// over the other cameras, and the particles and lines (which cast no shadows, and whose
// loose bounds would hide most of the ground from a check) and the halos (which glow over
// the ground around them) are left out; the singer's trail stays, as its bounds follow what
// the last frame drew. At the end of the frame, after the cameras drew it, the surveyor
// logs the sun's direction, strength and colour, the lamp's position, colour, intensity,
// range, shadow type and strength, the ambient light and the ground's colour, the corners
// of the tower's, the crate's and the sculptor's cube's boxes, the ground's top face, the
// splat projector's frame and tint, the survey camera's world-to-clip matrix and pixel rect,
// and the world bounds of every other renderer drawn and whether it casts shadows, then
// captures "Survey.png" of that frame. The next frames it does the same from over each of
// `lampOver`, where the lamp's light and the cube's and the tower's shadows from it fall on
// the ground, each line after "Surveyor: LampSurvey<n>:" instead of "Surveyor:", and
// captures "LampSurvey<n>.png".
public class Surveyor : MonoBehaviour
{
    public Light sun;
    public Light lamp;
    public Sculptor sculptor;
    public MeshFilter tower;
    public MeshFilter crate;
    public Renderer ground;
    public Projector splat;
    public int frame = 150;
    public Vector3 over = new Vector3(-1.1f, 0, 1.8f);
    public float height = 10;
    // Where the lamp's light meets the cube's shadow from it, and the tower's.
    public Vector3[] lampOver = { new Vector3(2.5f, 0, 6), new Vector3(-1.2f, 0, -1.2f) };

    static string F(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static string V(Vector3 v)
    {
        return F(v.x) + " " + F(v.y) + " " + F(v.z);
    }

    static string C(Color c)
    {
        return F(c.r) + " " + F(c.g) + " " + F(c.b);
    }

    IEnumerator Start()
    {
        if (PlayerPrefs.GetInt("capture framerate", 0) <= 0)
            yield break;
        while (Time.frameCount < frame - 1)
            yield return new WaitForEndOfFrame();
        GameObject eye = new GameObject("Survey Camera");
        eye.transform.position = new Vector3(over.x, height, over.z);
        eye.transform.localEulerAngles = new Vector3(90, 0, 0);
        Camera survey = (Camera)eye.AddComponent("Camera");
        survey.depth = 10;
        survey.clearFlags = CameraClearFlags.SolidColor;
        survey.backgroundColor = new Color(0, 0, 0, 1);
        survey.fieldOfView = 60;
        survey.nearClipPlane = 0.3f;
        survey.farClipPlane = 200;
        ArrayList effects = new ArrayList();
        LeaveOutEffects(effects);
        // Halos glow over whatever lies around them, the ground under the lamp too.
        ArrayList halos = new ArrayList();
        foreach (Transform holder in FindObjectsOfType(typeof(Transform)))
        {
            Behaviour halo = holder.GetComponent("Halo") as Behaviour;
            if (halo != null && halo.enabled)
            {
                halo.enabled = false;
                halos.Add(halo);
            }
        }
        yield return new WaitForEndOfFrame();
        Survey(survey, "Surveyor: ");
        Application.CaptureScreenshot("Survey.png");
        Debug.Log("Surveyor: captured Survey.png at frame " + Time.frameCount);
        // One capture a frame: the lamp's surveys are the next ones.
        for (int i = 0; i < lampOver.Length; ++i)
        {
            eye.transform.position = new Vector3(lampOver[i].x, height, lampOver[i].z);
            // Effects made since are left out too.
            LeaveOutEffects(effects);
            yield return new WaitForEndOfFrame();
            string name = "LampSurvey" + (i + 1);
            Survey(survey, "Surveyor: " + name + ": ");
            Application.CaptureScreenshot(name + ".png");
            Debug.Log("Surveyor: captured " + name + ".png at frame " + Time.frameCount);
        }
        Destroy(eye);
        foreach (Renderer effect in effects)
            if (effect != null)
                effect.enabled = true;
        foreach (Behaviour halo in halos)
            halo.enabled = true;
    }

    // Disables the particle and line renderers that draw, adding them to the list.
    static void LeaveOutEffects(ArrayList effects)
    {
        foreach (Renderer effect in FindObjectsOfType(typeof(Renderer)))
            if (effect.enabled && (effect is ParticleRenderer || effect is LineRenderer))
            {
                effect.enabled = false;
                effects.Add(effect);
            }
    }

    // The eight corners of a mesh's bounds, carried into the world by its transform.
    static string Corners(MeshFilter filter)
    {
        Bounds b = filter.sharedMesh.bounds;
        Vector3 min = b.min;
        Vector3 max = b.max;
        string text = "";
        for (int i = 0; i < 8; ++i)
        {
            Vector3 local = new Vector3((i & 1) != 0 ? max.x : min.x, (i & 2) != 0 ? max.y : min.y,
                                        (i & 4) != 0 ? max.z : min.z);
            text += " " + V(filter.transform.TransformPoint(local));
        }
        return text;
    }

    void Survey(Camera view, string prefix)
    {
        Debug.Log(prefix + "sun " + V(sun.transform.forward) + " strength " + F(sun.shadowStrength) + " colour " +
                  C(sun.color));
        Debug.Log(prefix + "lamp " + V(lamp.transform.position) + " colour " + C(lamp.color) + " intensity " +
                  F(lamp.intensity) + " range " + F(lamp.range) + " shadows " + (int)lamp.shadows + " strength " +
                  F(lamp.shadowStrength));
        Debug.Log(prefix + "ambient " + C(RenderSettings.ambientLight) + " ground colour " +
                  C(ground.sharedMaterial.color));
        Debug.Log(prefix + "box tower" + Corners(tower));
        Debug.Log(prefix + "box crate" + Corners(crate));
        Debug.Log(prefix + "box cube" + Corners(sculptor.cube));
        Bounds top = ground.bounds;
        Debug.Log(prefix + "ground " + F(top.max.y) + " " + F(top.min.x) + " " + F(top.max.x) + " " + F(top.min.z) +
                  " " + F(top.max.z));
        Transform place = splat.transform;
        Debug.Log(prefix + "projector " + V(place.position) + " right " + V(place.right) + " up " + V(place.up) +
                  " forward " + V(place.forward) + " size " + F(splat.orthographicSize) + " aspect " +
                  F(splat.aspectRatio) + " near " + F(splat.nearClipPlane) + " far " + F(splat.farClipPlane) +
                  " tint " + C(splat.material.GetColor("_TintColor")));
        Matrix4x4 clip = view.projectionMatrix * view.worldToCameraMatrix;
        string matrix = "";
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                matrix += " " + F(clip[row, column]);
        Rect rect = view.pixelRect;
        Debug.Log(prefix + "camera " + F(rect.x) + " " + F(rect.y) + " " + F(rect.width) + " " + F(rect.height) +
                  " of " + Screen.width + " " + Screen.height + " clip" + matrix);
        foreach (Renderer other in FindObjectsOfType(typeof(Renderer)))
        {
            if (!other.enabled || other == ground || other.gameObject == tower.gameObject ||
                other.gameObject == crate.gameObject || other.gameObject == sculptor.cube.gameObject)
                continue;
            Bounds b = other.bounds;
            Debug.Log(prefix + "other " + V(b.min) + " " + V(b.max) + " casts " + (other.castShadows ? 1 : 0) + " " +
                      other.gameObject.name);
        }
    }
}
