using QuarnEngine;

// Loads `level` asynchronously as soon as the game starts, at a captured 50 frames a
// second, so that the level's objects come through the loading thread; it logs the
// level's arrival.
public class AsyncLevelLoader : MonoBehaviour
{
    public int level = 1;

    void Awake()
    {
        DontDestroyOnLoad(gameObject);
        Time.captureFramerate = 50;
    }

    void Start()
    {
        Debug.Log("AsyncLevelLoader: loading level " + level);
        Application.LoadLevelAsync(level);
    }

    void OnLevelWasLoaded(int loaded)
    {
        Debug.Log("AsyncLevelLoader: level " + loaded + " loaded");
    }
}
