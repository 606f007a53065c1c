using System.Collections;
using QuarnEngine;

// The 1 000 lit cubes of Tools/bench/lit-cubes-vs-godot.sh: a 10 x 10 x 10 grid of cube
// primitives 1.5 units apart, a fixed camera seeing all of them, one directional and two
// point lights. LitCubesVertex lights every cube at its vertices; LitCubesPixel draws the
// two point lights per pixel; LitCubesBumped draws them per pixel on the built-in
// "Bumped Specular" shader with a normal map of its own; LitCubesDrawMesh draws the vertex
// scene's cubes with Graphics.DrawMesh every frame, without renderers; LitCubesFilterOne and
// LitCubesFilterThree run the vertex scene through one and three image filters. After a
// warm-up the behaviour counts the frames of the measured seconds, prints
// "frames_per_second <value>" on standard output and quits; the filter scenes switch their
// filters on and off as they count and print the frames a second with and without them.
public class LitCubes : MonoBehaviour
{
    const int Side = 10;
    const float Spacing = 1.5f;
    const double WarmUpSeconds = 1.0;
    const double MeasuredSeconds = 5.0;
    // The filter scenes' span, half with their filters and half without.
    const double PairedSeconds = 8.0;

    protected virtual LightRenderMode PointLightMode { get { return LightRenderMode.ForceVertex; } }
    protected virtual LightRenderMode SunMode { get { return LightRenderMode.ForceVertex; } }
    // The shadowed scenes: a 40 x 40 ground under the grid and the sun's shadows set up.
    protected virtual bool HasGround { get { return false; } }
    protected virtual void SetUpShadows(Light sun) { }
    // The material every cube shares; null keeps the primitive's own.
    protected virtual Material CubeMaterial() { return null; }
    // The cubes drawn each frame with Graphics.DrawMesh instead of by renderers of their own.
    protected virtual bool DrawsMeshes { get { return false; } }
    // How many colour-matrix image filters the camera runs its picture through.
    protected virtual int ImageFilters { get { return 0; } }

    ColorMatrixFilter[] filters;
    Mesh drawnMesh;
    Material drawnMaterial;
    Vector3[] drawnPlaces;

    void Start()
    {
        GameObject eye = new GameObject("eye");
        Camera camera = (Camera)eye.AddComponent("Camera");
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0.1f, 0.1f, 0.2f, 1);
        camera.fieldOfView = 60;
        float middle = (Side - 1) * Spacing * 0.5f;
        Material material = CubeMaterial();
        eye.transform.position = new Vector3(middle, middle, -14);
        filters = new ColorMatrixFilter[ImageFilters];
        for (int i = 0; i < filters.Length; ++i)
            filters[i] = (ColorMatrixFilter)eye.AddComponent(typeof(ColorMatrixFilter));
        RenderSettings.ambientLight = new Color(0.2f, 0.2f, 0.2f, 1);

        if (DrawsMeshes)
        {
            // One primitive lends its mesh and material and goes; the grid's places are kept.
            GameObject model = GameObject.CreatePrimitive(PrimitiveType.Cube);
            drawnMesh = ((MeshFilter)model.GetComponent("MeshFilter")).sharedMesh;
            drawnMaterial = material != null ? material : model.renderer.sharedMaterial;
            DestroyImmediate(model);
            drawnPlaces = new Vector3[Side * Side * Side];
            for (int i = 0; i < drawnPlaces.Length; ++i)
                drawnPlaces[i] = new Vector3(i / (Side * Side) * Spacing, i / Side % Side * Spacing, i % Side * Spacing);
        }
        for (int x = 0; x < Side && !DrawsMeshes; ++x)
            for (int y = 0; y < Side; ++y)
                for (int z = 0; z < Side; ++z)
                {
                    GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
                    cube.transform.position = new Vector3(x * Spacing, y * Spacing, z * Spacing);
                    if (material != null)
                        cube.renderer.sharedMaterial = material;
                    // Only drawing is measured: the collider the primitive brings goes.
                    if (cube.collider != null)
                        DestroyImmediate(cube.collider);
                }

        GameObject sun = AddLight(LightType.Directional, new Vector3(0, 0, 0), new Color(0.8f, 0.8f, 0.7f, 1), SunMode);
        sun.transform.localEulerAngles = new Vector3(50, -30, 0);
        SetUpShadows((Light)sun.GetComponent("Light"));
        if (HasGround)
        {
            // A plane primitive is 10 x 10: scaled 4, just below the grid's lowest cubes.
            GameObject ground = GameObject.CreatePrimitive(PrimitiveType.Plane);
            ground.transform.position = new Vector3(middle, -1, middle);
            ground.transform.localScale = new Vector3(4, 1, 4);
            if (ground.collider != null)
                DestroyImmediate(ground.collider);
        }
        AddLight(LightType.Point, new Vector3(3, 10, 3), new Color(1.0f, 0.4f, 0.2f, 1), PointLightMode);
        AddLight(LightType.Point, new Vector3(10, 3, 10), new Color(0.2f, 0.5f, 1.0f, 1), PointLightMode);
        StartCoroutine(Count());
    }

    static GameObject AddLight(LightType type, Vector3 position, Color color, LightRenderMode mode)
    {
        GameObject holder = new GameObject("light");
        holder.transform.position = position;
        Light light = (Light)holder.AddComponent("Light");
        light.type = type;
        light.color = color;
        light.intensity = 1;
        light.range = 10;
        light.renderMode = mode;
        return holder;
    }

    void Update()
    {
        if (drawnPlaces == null)
            return;
        for (int i = 0; i < drawnPlaces.Length; ++i)
            Graphics.DrawMesh(drawnMesh, drawnPlaces[i], Quaternion.identity, drawnMaterial, 0);
    }

    IEnumerator Count()
    {
        double started = FrameRateMeasure.Seconds();
        while (FrameRateMeasure.Seconds() - started < WarmUpSeconds)
            yield return new WaitForEndOfFrame();
        // What the filters add is measured within the run: a disabled filter leaves the chain.
        IEnumerator counting = filters.Length == 0
            ? FrameRateMeasure.PrintFramesPerSecond(MeasuredSeconds)
            : FrameRateMeasure.PrintPairedFramesPerSecond(PairedSeconds, delegate(bool on)
              {
                  foreach (ColorMatrixFilter filter in filters)
                      filter.enabled = on;
              });
        while (counting.MoveNext())
            yield return counting.Current;
        System.Console.Out.Flush();
        Application.Quit();
    }
}

public class LitCubesVertex : LitCubes
{
}

// The vertex scene through one and three image filters (image-filter-chain.sh).
public class LitCubesFilterOne : LitCubes
{
    protected override int ImageFilters { get { return 1; } }
}

public class LitCubesFilterThree : LitCubes
{
    protected override int ImageFilters { get { return 3; } }
}

// An "OnRenderImage" filter blitting the picture through a colour matrix: each channel
// scaled by the matrix's diagonal, in one texture stage over a full-screen quad.
public class ColorMatrixFilter : MonoBehaviour
{
    Material matrix;

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        if (matrix == null)
            matrix = new Material("Shader \"Bench/Color Matrix\" { Properties { _MainTex (\"\", any) = \"\" {} } " +
                                  "SubShader { Pass { ZTest Always Cull Off ZWrite Off Fog { Mode Off } " +
                                  "SetTexture [_MainTex] { constantColor (0.9, 0.8, 1.0, 1) combine texture * constant } } } }");
        Graphics.Blit(source, destination, matrix);
    }
}

// The vertex scene's cubes drawn with Graphics.DrawMesh every frame (draw-mesh-vs-renderers.sh).
public class LitCubesDrawMesh : LitCubes
{
    protected override bool DrawsMeshes { get { return true; } }
}

public class LitCubesPixel : LitCubes
{
    protected override LightRenderMode PointLightMode { get { return LightRenderMode.ForcePixel; } }
}

public class LitCubesBumped : LitCubesPixel
{
    protected override Material CubeMaterial()
    {
        Shader shader = Shader.Find("Bumped Specular");
        if (shader == null)
        {
            System.Console.WriteLine("no shader named Bumped Specular");
            Application.Quit();
            return null;
        }
        Material material = new Material(shader);
        material.SetColor("_SpecColor", new Color(0.5f, 0.5f, 0.5f, 1));
        material.SetFloat("_Shininess", 0.1f);
        material.SetTexture("_BumpMap", Bumps());
        return material;
    }

    // A normal map of round bumps: 4 x 4 per face, tangent-space normals in 0..1.
    static Texture2D Bumps()
    {
        const int size = 64;
        Texture2D texture = new Texture2D(size, size);
        Color[] texels = new Color[size * size];
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                float u = (x % 16 - 7.5f) / 8.0f, v = (y % 16 - 7.5f) / 8.0f;
                float z = Mathf.Sqrt(Mathf.Max(0.0f, 1.0f - u * u - v * v)) + 0.3f;
                float length = Mathf.Sqrt(u * u + v * v + z * z);
                texels[y * size + x] = new Color(0.5f + 0.5f * u / length, 0.5f + 0.5f * v / length, 0.5f + 0.5f * z / length, 1);
            }
        texture.SetPixels(texels);
        texture.Apply();
        return texture;
    }
}

// The shadow comparison's scenes (Tools/bench/shadow-cubes-vs-godot.sh): the "pixel" scene
// with the ground and the sun per pixel, without shadows, with one hard cascade, and with
// soft shadows in the "Good" level's two cascades or in four; shadow distance 100.
public class LitCubesSunPixel : LitCubesPixel
{
    protected override LightRenderMode SunMode { get { return LightRenderMode.ForcePixel; } }
    protected override bool HasGround { get { return true; } }
}

public class LitCubesShadowHard : LitCubesSunPixel
{
    protected override void SetUpShadows(Light sun)
    {
        sun.shadows = LightShadows.Hard;
        QualitySettings.shadowCascades = 1;
        QualitySettings.shadowDistance = 100;
    }
}

public class LitCubesShadowGood : LitCubesSunPixel
{
    protected override void SetUpShadows(Light sun)
    {
        sun.shadows = LightShadows.Soft;
        QualitySettings.shadowCascades = 2;
        QualitySettings.shadowDistance = 100;
    }
}

public class LitCubesShadowFour : LitCubesSunPixel
{
    protected override void SetUpShadows(Light sun)
    {
        sun.shadows = LightShadows.Soft;
        QualitySettings.shadowCascades = 4;
        QualitySettings.shadowDistance = 100;
    }
}
