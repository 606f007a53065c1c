using QuarnEngine;

// Added by name to a game object of level 1 by the kept Keeper.
public class Visitor : MonoBehaviour
{
    bool updated;

    void Start()
    {
        Debug.Log("Visitor: Start in level " + Application.loadedLevel);
    }

    void Update()
    {
        if (updated)
            return;
        updated = true;
        Debug.Log("Visitor: Update in level " + Application.loadedLevel);
    }
}

// Made by name in level 1 by the kept Keeper.
public class Notes : ScriptableObject
{
    void Awake()
    {
        Debug.Log("Notes: Awake");
    }
}
