using System.Collections;
using QuarnEngine;

// Drives the scripted test game: it records its own life cycle, runs a coroutine and an
// invoke, finds the other objects by name, moves one, adds and destroys a component, sends
// a message, and quits once everything has happened.
public class Director : MonoBehaviour
{
    const int kLoggedFrames = 6;
    const float kWait = 0.1f;
    const float kInvokeDelay = 0.05f;

    int updates;
    int lateUpdates;
    int fixedUpdates;
    bool coroutineDone;
    bool invoked;
    bool quitting;
    float invokeRequestedAt;
    GameObject mover;
    GameObject receiver;
    Component helper;

    static void Say(string text)
    {
        Debug.Log("Director: " + text);
    }

    static string Frame()
    {
        return " (frame " + Time.frameCount + ")";
    }

    void Awake()
    {
        Say("Awake" + Frame());
    }

    void OnEnable()
    {
        Say("OnEnable" + Frame());
    }

    void Start()
    {
        Say("Start" + Frame());
        mover = GameObject.Find("World/Mover");
        receiver = GameObject.Find("/Receiver");
        Say("found " + (mover != null ? mover.name : "nothing") + " and " + (receiver != null ? receiver.name : "nothing"));
        Say("found Nobody: " + (GameObject.Find("Nobody") != null));
        StartCoroutine(Report());
        invokeRequestedAt = Time.time;
        Invoke("Invoked", kInvokeDelay);
    }

    IEnumerator Report()
    {
        int begun = Time.frameCount;
        Say("coroutine begins" + Frame());
        yield return null;
        Say("coroutine resumed after " + (Time.frameCount - begun) + " frame(s)");
        float waitFrom = Time.time;
        yield return new WaitForSeconds(kWait);
        Say("coroutine waited long enough: " + (Time.time - waitFrom >= kWait - 0.0001f));
        coroutineDone = true;
    }

    void Invoked()
    {
        Say("Invoked, late enough: " + (Time.time - invokeRequestedAt >= kInvokeDelay - 0.0001f));
        invoked = true;
    }

    void FixedUpdate()
    {
        ++fixedUpdates;
        if (fixedUpdates <= kLoggedFrames)
            Say("FixedUpdate" + Frame());
    }

    void Update()
    {
        ++updates;
        if (updates <= kLoggedFrames)
            Say("Update" + Frame());

        if (updates == 2)
        {
            helper = mover.AddComponent("Helper");
            Say("added " + (helper is Helper ? "a Helper" : "nothing"));
        }
        else if (updates == 3)
        {
            receiver.SendMessage("OnPing", true);
            Receiver first = (Receiver)receiver.GetComponent(typeof(Receiver));
            Echo second = (Echo)receiver.GetComponent(typeof(Echo));
            Say("ping answered " + first.Answer + " by Receiver and " + second.Answer + " by Echo");
        }
        else if (updates == 5)
        {
            Say("destroys the Helper");
            Destroy(helper);
        }
        else if (updates == 7)
        {
            Say("Helper gone: " + (mover.GetComponent(typeof(Helper)) == null));
        }

        bool done = updates >= 8 && fixedUpdates >= 1 && coroutineDone && invoked;
        // Should something never happen, the game still ends and the log tells what is missing.
        bool gaveUp = Time.realtimeSinceStartup > 60.0f;
        if (!quitting && (done || gaveUp))
        {
            quitting = true;
            Say(done ? "quits" : "gives up waiting");
            Application.Quit();
        }
    }

    void LateUpdate()
    {
        ++lateUpdates;
        if (lateUpdates <= kLoggedFrames)
            Say("LateUpdate" + Frame());
        if (lateUpdates == 3)
        {
            Mover moving = (Mover)mover.GetComponent(typeof(Mover));
            Vector3 world = mover.transform.position;
            Say("Mover at world x " + world.x + " after " + moving.Updates + " updates");
            mover.transform.position = new Vector3(1, 2, 3);
            Vector3 local = mover.transform.localPosition;
            Say("Mover moved to local (" + local.x + ", " + local.y + ", " + local.z + ")");
        }
    }

    void OnApplicationQuit()
    {
        Say("OnApplicationQuit");
    }
}
