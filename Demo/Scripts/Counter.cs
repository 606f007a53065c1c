using QuarnEngine;

// Counts the frames and fixed steps of the game and reports them once a second.
public class Counter : MonoBehaviour
{
    int frames;
    int fixedSteps;
    int seconds;

    void Start()
    {
        InvokeRepeating("Report", 1.0f, 1.0f);
    }

    void Update()
    {
        ++frames;
    }

    void FixedUpdate()
    {
        ++fixedSteps;
    }

    void Report()
    {
        ++seconds;
        Debug.Log("Counter: after " + seconds + " s, " + frames + " frames and " + fixedSteps + " fixed steps");
    }
}
