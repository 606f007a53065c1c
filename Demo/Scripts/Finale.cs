using QuarnEngine;

// The demo's second level: says which level it is and what became of the first, then ends
// the game.
public class Finale : MonoBehaviour
{
    public float quitAfter = 1.0f;

    void Start()
    {
        Debug.Log("Finale: level " + Application.loadedLevel + " (" + Application.loadedLevelName + ") of " +
                  Application.levelCount + "; the director is gone: " + (GameObject.Find("Director") == null));
        Invoke("Quit", quitAfter);
    }

    void Quit()
    {
        Debug.Log("Finale: quitting");
        Application.Quit();
    }

    void OnApplicationQuit()
    {
        Debug.Log("Finale: goodbye");
    }
}
