using QuarnEngine;

// The one script of the smallest game: it counts frames and ends the game at the third.
public class Hello : MonoBehaviour
{
    void Update()
    {
        Debug.Log("Hello: frame " + Time.frameCount);
        if (Time.frameCount >= 3)
            Application.Quit();
    }
}
