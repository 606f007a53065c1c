using System;
using System.Collections;
using System.Globalization;
using System.Reflection;
using QuarnEngine;

// Asynchronous operations as a game's scripts use them.
public static class Operations
{
    static WeakReference s_Dropped;

    // "isDone|progress|priority".
    public static string Describe(AsyncOperation operation)
    {
        return operation.isDone + "|" + operation.progress.ToString(CultureInfo.InvariantCulture) + "|" +
               operation.priority;
    }

    // Sets the priority and reads it back.
    public static int SetPriority(AsyncOperation operation, int priority)
    {
        operation.priority = priority;
        return operation.priority;
    }

    public static AsyncOperation LoadLevel(string levelName)
    {
        return Application.LoadLevelAsync(levelName);
    }

    // Lets go of the operation at once; reading it afterwards raises.
    public static bool ReadAfterLettingGo(AsyncOperation operation)
    {
        operation.InternalDestroy();
        try
        {
            Record.Add("read:" + operation.isDone);
            return false;
        }
        catch (NullReferenceException)
        {
            return true;
        }
    }

    // Starts a load and keeps nothing of its operation but a weak reference; gives the
    // address of the engine's operation record for the test to watch.
    public static IntPtr StartLoadAndDrop(string levelName)
    {
        AsyncOperation operation = Application.LoadLevelAsync(levelName);
        s_Dropped = new WeakReference(operation);
        FieldInfo record = typeof(AsyncOperation).GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic);
        return (IntPtr)record.GetValue(operation);
    }

    // A full collection and its finalizers; true once the dropped operation is gone.
    public static bool CollectDropped()
    {
        // Fresh garbage overwrites stack slots that may still hold the operation.
        for (int i = 0; i < 64; ++i)
            new object();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        return s_Dropped != null && !s_Dropped.IsAlive;
    }
}

// Waits in a coroutine for the operation it is given before it starts.
public class OperationWaiter : MonoBehaviour
{
    static AsyncOperation s_Pending;

    public static void SetPending(AsyncOperation operation)
    {
        s_Pending = operation;
    }

    void Start()
    {
        StartCoroutine(Wait(s_Pending));
        s_Pending = null;
    }

    IEnumerator Wait(AsyncOperation operation)
    {
        Record.Add("waiting:" + Operations.Describe(operation));
        yield return operation;
        Record.Add("resumed:" + Operations.Describe(operation));
    }
}
