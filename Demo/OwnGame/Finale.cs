using QuarnEngine;

// The second level: says which level it is and what is left of the first, then ends the
// game a few frames later.
public class Finale : MonoBehaviour
{
    public int framesToRun = 3;

    int frames;

    void Start()
    {
        Debug.Log("Finale: level " + Application.loadedLevel + " (" + Application.loadedLevelName + "), main camera " +
                  Camera.main.name + ", player gone: " + (GameObject.Find("Player") == null) + ", crates left: " +
                  GameObject.FindGameObjectsWithTag("Respawn").Length);
    }

    void Update()
    {
        if (++frames == framesToRun)
        {
            Debug.Log("Finale: quitting after " + frames + " frames");
            Application.Quit();
        }
    }

    void OnApplicationQuit()
    {
        Debug.Log("Finale: goodbye");
    }
}
