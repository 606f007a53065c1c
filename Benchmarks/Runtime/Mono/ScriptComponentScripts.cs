using System.Runtime.CompilerServices;
using QuarnEngine;

// A script component whose "Update" moves its own transform a little along x each frame,
// the way game code does it: read the local position, change it, write it back.
public class Mover : MonoBehaviour
{
    void Update()
    {
        Vector3 position = transform.localPosition;
        position.x += 0.001f;
        transform.localPosition = position;
    }
}

// A receiver of the message "Ping"; it counts the calls so that both ways of calling it
// do the same work and the count can be checked.
public class Receiver : MonoBehaviour
{
    public static int calls;

    [MethodImpl(MethodImplOptions.NoInlining)]
    public void Ping()
    {
        calls++;
    }
}

// The two ways of reaching the receivers of one game object.
public static class MessageLoops
{
    public static int SendMessageLoop(GameObject target, int count)
    {
        Receiver.calls = 0;
        for (int i = 0; i < count; i++)
            target.SendMessage("Ping", SendMessageOptions.DontRequireReceiver);
        return Receiver.calls;
    }

    static Receiver[] receivers;

    // The receivers of the game object, kept for the direct calls; their number.
    public static int CollectReceivers(GameObject target)
    {
        Component[] found = target.GetComponents(typeof(Receiver));
        receivers = new Receiver[found.Length];
        for (int i = 0; i < found.Length; i++)
            receivers[i] = (Receiver)found[i];
        return receivers.Length;
    }

    public static int DirectCallLoop(int count)
    {
        Receiver.calls = 0;
        for (int i = 0; i < count; i++)
        {
            for (int j = 0; j < receivers.Length; j++)
                receivers[j].Ping();
        }
        return Receiver.calls;
    }
}
