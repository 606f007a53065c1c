using QuarnEngine;

// Runs the first level: says what it found, waits for the walk and the crates, sums up and
// loads the next level by its name.
public class Director : MonoBehaviour
{
    public GameObject player;
    public Spawner spawner;
    public string nextLevel = "Finale";
    public int seed = 7;

    Walker walker;
    bool finished;

    void Awake()
    {
        // Without a target the batch-mode player runs frames as fast as it can.
        Application.targetFrameRate = 60;
        Random.seed = seed;
    }

    void Start()
    {
        walker = player.GetComponent<Walker>();
        Debug.Log("Director: level " + Application.loadedLevel + " (" + Application.loadedLevelName + ") of " +
                  Application.levelCount + ", main camera " + Camera.main.name + ", player " +
                  GameObject.FindWithTag("Player").name + " walks " + walker.steps + " steps");
    }

    void Update()
    {
        if (finished || !walker.Done || !spawner.Done)
            return;
        finished = true;
        Debug.Log("Director: " + spawner.Rested + " of " + spawner.count +
                  " crates came to rest; the camera looks along " + Readout.Point(Camera.main.transform.forward));
        Debug.Log("Director: loading " + nextLevel);
        Application.LoadLevel(nextLevel);
    }
}
