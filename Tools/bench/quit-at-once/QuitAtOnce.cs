using QuarnEngine;

// Ends the game in its first frame.
public class QuitAtOnce : MonoBehaviour
{
    void Update()
    {
        Application.Quit();
    }
}
