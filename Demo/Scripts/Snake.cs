using System.Globalization;
using QuarnEngine;

// The snake: a skinned tube under a chain of vertebrae that its animation bends in a
// travelling wave. Once a second it reports the renderer's bounds and where its tip
// vertebra is; after two seconds it blends two bones a vertex instead of four, and after
// three it stops turning the normals with the bones, reporting what the renderer then reads.
public class Snake : MonoBehaviour
{
    public Transform tip;

    SkinnedMeshRenderer skin;
    float started;
    int reports;
    bool switchedQuality;
    bool switchedNormals;

    static string F(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static string V(Vector3 v)
    {
        return F(v.x) + " " + F(v.y) + " " + F(v.z);
    }

    void Start()
    {
        skin = (SkinnedMeshRenderer)GetComponent(typeof(SkinnedMeshRenderer));
        started = Time.time;
    }

    void LateUpdate()
    {
        float elapsed = Time.time - started;
        if (elapsed >= reports)
        {
            ++reports;
            Bounds bounds = skin.bounds;
            Debug.Log("Snake: at " + F(elapsed) + " bounds " + V(bounds.min) + " " + V(bounds.max) + " tip " + V(tip.position));
        }
        if (!switchedQuality && elapsed >= 2.0f)
        {
            switchedQuality = true;
            skin.quality = 2;
            Debug.Log("Snake: quality " + skin.quality);
        }
        if (!switchedNormals && elapsed >= 3.0f)
        {
            switchedNormals = true;
            skin.skinNormals = false;
            Debug.Log("Snake: skinNormals " + skin.skinNormals);
        }
    }
}
