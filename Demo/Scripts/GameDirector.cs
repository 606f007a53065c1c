using System.Collections;
using QuarnEngine;

// Runs the demo: finds the scene's objects by name, visits the tower once a second and
// ends the game after a few seconds.
public class GameDirector : MonoBehaviour
{
    const int kPlaySeconds = 5;

    const int kFramesPerSecond = 60;

    void Awake()
    {
        // Without a target the batch-mode player runs frames as fast as it can, and game
        // time, which advances at least 10 microseconds a frame, outruns the clock.
        Application.targetFrameRate = kFramesPerSecond;
        Debug.Log("Director: awake; the demo ends by itself after " + kPlaySeconds + " seconds");
    }

    // A coroutine: each wait lets the game run on meanwhile.
    IEnumerator Start()
    {
        GameObject tower = GameObject.Find("World/Tower");
        GameObject ground = GameObject.Find("World/Ground");
        Debug.Log("Director: found " + tower.name + " at height " + tower.transform.position.y + " and " +
                  ground.name + " " + ground.transform.localScale.x + " units wide");
        for (int second = 1; second <= kPlaySeconds; ++second)
        {
            yield return new WaitForSeconds(1.0f);
            tower.SendMessage("OnInspected", "the director (second " + second + ")");
        }
        Debug.Log("Director: time is up at frame " + Time.frameCount + "; quitting");
        Application.Quit();
    }

    void OnApplicationQuit()
    {
        Debug.Log("Director: goodbye");
    }
}
