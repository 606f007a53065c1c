using QuarnEngine;

// Watches a terrain game through physics. At its first frame it casts rays down at the
// points of `groundRays` (x, z pairs) and the ray of `trunkRay` (origin, direction) at a
// tree's trunk, logging each hit's point, normal, texture coordinate and collider. At a
// captured 50 frames a second it logs the ball's position every 25 fixed steps; after
// `ballSteps` steps it loads level 1 asynchronously, casts rays down at `levelOneRays`
// there and quits. It outlives the level change.
public class TerrainWatcher : MonoBehaviour
{
    const int kLogEvery = 25;

    public Rigidbody ball;
    public float[] groundRays;
    public float[] trunkRay;
    public float[] levelOneRays;
    public int ballSteps = 200;

    int fixedSteps;
    bool loading;
    bool quitting;

    static string V(Vector3 v)
    {
        return v.x.ToString("R") + " " + v.y.ToString("R") + " " + v.z.ToString("R");
    }

    static void Say(string text)
    {
        Debug.Log("TerrainWatcher: " + text);
    }

    static void Cast(string what, Vector3 origin, Vector3 direction)
    {
        RaycastHit hit;
        if (!Physics.Raycast(origin, direction, out hit, 1000.0f))
        {
            Say(what + " " + V(origin) + " miss");
            return;
        }
        Vector2 uv = hit.textureCoord;
        Say(what + " " + V(origin) + " hit " + V(hit.point) + " normal " + V(hit.normal) + " uv " +
            uv.x.ToString("R") + " " + uv.y.ToString("R") + " collider " + hit.collider.name);
    }

    static void CastDown(string what, float[] points)
    {
        for (int i = 0; i + 1 < points.Length; i += 2)
            Cast(what, new Vector3(points[i], 100.0f, points[i + 1]), new Vector3(0.0f, -1.0f, 0.0f));
    }

    void Awake()
    {
        DontDestroyOnLoad(gameObject);
        Time.captureFramerate = 50;
    }

    void Start()
    {
        CastDown("ray", groundRays);
        Cast("trunk", new Vector3(trunkRay[0], trunkRay[1], trunkRay[2]),
             new Vector3(trunkRay[3], trunkRay[4], trunkRay[5]));
    }

    void FixedUpdate()
    {
        if (loading)
            return;
        if (fixedSteps % kLogEvery == 0)
            Say("ball " + fixedSteps + " " + V(ball.position));
        ++fixedSteps;
        if (fixedSteps > ballSteps)
        {
            loading = true;
            Say("loads level 1");
            Application.LoadLevelAsync(1);
        }
    }

    void OnLevelWasLoaded(int level)
    {
        Say("level " + level + " loaded");
        CastDown("level 1 ray", levelOneRays);
        // Where level 0's terrain was: nothing of it is left.
        CastDown("level 1 ray", groundRays);
        quitting = true;
        Say("done");
        Application.Quit();
    }

    void Update()
    {
        // Should the level never come, the game still ends and the log tells how far it got.
        if (!quitting && Time.realtimeSinceStartup > 150.0f)
        {
            quitting = true;
            Say("gives up waiting");
            Application.Quit();
        }
    }
}
