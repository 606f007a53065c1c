using System;
using System.Collections;
using QuarnEngine;

// Runs the demo: counts its runs in the player preferences, visits the tower once a second,
// takes a screenshot of the window after the first visit (in batch mode the picture is
// blank) and then hands over to the finale level, which ends the game. With the environment
// variable QUARN_DEMO_LEVEL set to "Downloads" (Tools/run-demo.sh --downloads) it goes
// straight to the download level instead, which hands over to the finale in its turn. A
// demo that hosts a visit (Host) waits for the visitor to leave before the finale.
public class GameDirector : MonoBehaviour
{
    const int kFramesPerSecond = 60;
    const string kRunsKey = "demo runs";
    // How long a hosting demo waits for its visitor to come and go, in real seconds.
    const float kVisitSeconds = 120f;

    public Tower tower;
    public int visits = 1;
    // Relative to the data folder; none when empty.
    public string screenshot = "";

    void Awake()
    {
        // Without a target the batch-mode player runs frames as fast as it can, and game
        // time, which advances at least 10 microseconds a frame, outruns the clock.
        Application.targetFrameRate = kFramesPerSecond;
        // A visiting copy of the demo leaves the tour, the screenshot and the run count to
        // the host it visits.
        if (Host.IsVisitor)
        {
            Debug.Log("Director: this copy visits a hosted demo");
            enabled = false;
            return;
        }
        int runs = PlayerPrefs.GetInt(kRunsKey, 0) + 1;
        PlayerPrefs.SetInt(kRunsKey, runs);
        Debug.Log(runs == 1 ? "Director: first run" : "Director: welcome back, run " + runs);
        if (Environment.GetEnvironmentVariable("QUARN_DEMO_LEVEL") == "Downloads")
        {
            Debug.Log("Director: going to the download level");
            enabled = false;
            Application.LoadLevel("Downloads");
            return;
        }
        Debug.Log("Director: awake; " + visits + " visits to the tower, then the finale");
    }

    // A coroutine: each wait lets the game run on meanwhile.
    IEnumerator Start()
    {
        if (Host.IsVisitor)
            yield break;
        GameObject ground = GameObject.Find("World/Ground");
        Debug.Log("Director: found " + tower.name + " at height " + tower.transform.position.y + " and " +
                  ground.name + " " + ground.transform.localScale.x + " units wide");
        for (int second = 1; second <= visits; ++second)
        {
            yield return new WaitForSeconds(1.0f);
            tower.SendMessage("OnInspected", "the director (second " + second + ")");
            if (second == 1 && screenshot != "")
            {
                Application.CaptureScreenshot(screenshot);
                Debug.Log("Director: screenshot " + screenshot + " requested at frame " + Time.frameCount);
            }
        }
        if (Host.IsHosting)
        {
            float limit = Time.realtimeSinceStartup + kVisitSeconds;
            while (!Host.VisitOver && Time.realtimeSinceStartup < limit)
                yield return null;
            Debug.Log(Host.VisitOver ? "Director: the visit is over" : "Director: no visit ended in time");
        }
        Debug.Log("Director: time is up at frame " + Time.frameCount + "; loading the finale");
        Application.LoadLevel(1);
    }
}
