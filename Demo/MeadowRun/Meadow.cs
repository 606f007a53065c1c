using System.Globalization;
using QuarnEngine;

// The play level: sets the gems on the terrain, counts the gems the ball collects (the HUD
// shows the score, a particle burst and a sound mark each pickup) and ends the game once
// all are collected, or when the time is up.
public class Meadow : MonoBehaviour
{
    public Roller ball;
    public GameObject[] gems;
    public GUIText hud;
    public ParticleEmitter sparkle;
    public int burst = 16;
    public AudioClip pickupSound;
    public float hover = 0.75f;
    public int pointsPerGem = 10;
    public float timeLimit = 40f;

    int collected;
    int score;
    bool over;

    // The gem the ball goes for next; null once all are collected.
    public Transform Target
    {
        get { return collected < gems.Length ? gems[collected].transform : null; }
    }

    // Numbers as the log writes them: two decimals in the invariant culture, never "-0.00".
    public static string Number(float value)
    {
        float rounded = Mathf.Round(value * 100f) / 100f + 0f;
        return rounded.ToString("0.00", CultureInfo.InvariantCulture);
    }

    public static string Point(Vector3 v)
    {
        return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")";
    }

    void Start()
    {
        Terrain terrain = Terrain.activeTerrain;
        TerrainData data = terrain.terrainData;
        Debug.Log("Meadow: level " + Application.loadedLevel + " (" + Application.loadedLevelName + ") of " +
                  Application.levelCount + "; terrain " + data.name + " " + Number(data.size.x) + " x " +
                  Number(data.size.y) + " x " + Number(data.size.z) + ", heightmap " + data.heightmapWidth + " x " +
                  data.heightmapHeight + ", at " + Point(terrain.transform.position));
        Debug.Log("Meadow: sound " + pickupSound.name + ": " + pickupSound.samples + " samples at " +
                  pickupSound.frequency + " Hz, " + pickupSound.channels + " channel(s), " +
                  Number(pickupSound.length) + " s");
        foreach (GameObject gem in gems)
        {
            Vector3 at = gem.transform.position;
            at.y = terrain.SampleHeight(at) + terrain.transform.position.y + hover;
            gem.transform.position = at;
            Debug.Log("Meadow: " + gem.name + " hovers at " + Point(at));
        }
        hud.text = "Score: " + score;
    }

    public void Collect(GameObject gem)
    {
        if (over || collected >= gems.Length || gem != gems[collected])
            return;
        ++collected;
        score += pointsPerGem;
        hud.text = "Score: " + score;

        sparkle.transform.position = gem.transform.position;
        sparkle.Emit(burst);
        ball.audio.PlayOneShot(pickupSound);
        Debug.Log("Meadow: " + gem.name + " collected; the HUD reads \"" + hud.text + "\"; a burst of " +
                  sparkle.particleCount + " particles and the sound " + pickupSound.name);

        // The ball rolls on the ground: its centre stands its radius above the terrain.
        Terrain terrain = Terrain.activeTerrain;
        Vector3 ballAt = ball.transform.position;
        float above = ballAt.y - terrain.SampleHeight(ballAt) - terrain.transform.position.y;
        Debug.Log("Meadow: the ball rolls " + above.ToString("0.0", CultureInfo.InvariantCulture) +
                  " above the ground");
        gem.active = false;
    }

    void Update()
    {
        if (over)
            return;
        if (collected == gems.Length || Time.timeSinceLevelLoad > timeLimit)
        {
            over = true;
            Debug.Log("Meadow: " + collected + " of " + gems.Length + " gems collected, score " + score + "; quitting");
            Application.Quit();
        }
    }

    void OnApplicationQuit()
    {
        Debug.Log("Meadow: goodbye");
    }
}
