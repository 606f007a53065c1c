using QuarnEngine;

// Added and destroyed by the Director while the game runs.
public class Helper : MonoBehaviour
{
    void Awake()
    {
        Debug.Log("Helper: Awake (frame " + Time.frameCount + ")");
    }

    void Start()
    {
        Debug.Log("Helper: Start (frame " + Time.frameCount + ")");
    }

    void Update()
    {
        Debug.Log("Helper: Update (frame " + Time.frameCount + ")");
    }

    void OnDisable()
    {
        Debug.Log("Helper: OnDisable (frame " + Time.frameCount + ")");
    }
}
