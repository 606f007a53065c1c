using System.Collections;
using QuarnEngine;

// Kept across level changes with DontDestroyOnLoad. In every level it tells whether it
// still updates and whether the coroutine it started in level 0 still resumes. The one
// loaded with level 0 makes a second keeper at run time, adds a script by name and makes
// a scriptable object by name in level 1, and drives the levels: to level 1 by a
// synchronous change, to level 2 by an asynchronous one, then it quits.
public class Keeper : MonoBehaviour
{
    const int kUpdatesPerLevel = 4;

    int updatesInLevel;
    int resumesInLevel;
    bool quitting;

    bool Leads
    {
        get { return gameObject.name == "Loaded"; }
    }

    void Say(string text)
    {
        Debug.Log("Keeper " + gameObject.name + ": " + text);
    }

    void Awake()
    {
        DontDestroyOnLoad(gameObject);
    }

    void OnEnable()
    {
        Say("OnEnable in level " + Application.loadedLevel);
    }

    void OnDisable()
    {
        Say("OnDisable in level " + Application.loadedLevel);
    }

    void Start()
    {
        StartCoroutine(Count());
        if (!Leads)
            return;
        GameObject made = new GameObject("Made");
        made.AddComponent("Keeper");
        Debug.LogWarning("Keeper Loaded: a warning from its script");
        Debug.LogError("Keeper Loaded: an error from its script");
    }

    IEnumerator Count()
    {
        while (true)
        {
            ++resumesInLevel;
            yield return null;
        }
    }

    void OnLevelWasLoaded(int level)
    {
        Say("OnLevelWasLoaded " + level);
        updatesInLevel = 0;
        resumesInLevel = 0;
        if (!Leads || level != 1)
            return;
        Component visitor = new GameObject("Visitor").AddComponent("Visitor");
        Say("added " + (visitor != null ? visitor.GetType().Name : "nothing") + " by name");
        ScriptableObject notes = ScriptableObject.CreateInstance("Notes");
        Say("made " + (notes != null ? notes.GetType().Name : "nothing") + " by name");
    }

    void Update()
    {
        ++updatesInLevel;
        // Should a level never come, the game still ends and the log tells how far it got.
        if (Leads && !quitting && Time.realtimeSinceStartup > 60.0f)
        {
            quitting = true;
            Say("gives up waiting");
            Application.Quit();
        }
        if (updatesInLevel != kUpdatesPerLevel)
            return;
        Say("level " + Application.loadedLevel + ": " + updatesInLevel + " updates, coroutine resumed " +
            resumesInLevel + " times");
        if (!Leads)
            return;
        if (Application.loadedLevel == 0)
            Application.LoadLevel(1);
        else if (Application.loadedLevel == 1)
            Application.LoadLevelAsync(2);
        else if (!quitting)
        {
            quitting = true;
            Say("quits");
            Application.Quit();
        }
    }
}
