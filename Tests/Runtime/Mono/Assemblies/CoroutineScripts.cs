using System;
using System.Collections;
using QuarnEngine;

// Coroutines of every yield kind; the per-frame methods mark where in the frame a
// coroutine resumed.
public class Yielder : MonoBehaviour
{
    Coroutine m_Shared;
    Coroutine m_Kept;

    void FixedUpdate() { Record.Add("F"); }
    string m_RepeatInUpdate;
    float m_RepeatRate;

    void Update()
    {
        Record.Add("U");
        if (m_RepeatInUpdate == null)
            return;
        InvokeRepeating(m_RepeatInUpdate, 0, m_RepeatRate);
        m_RepeatInUpdate = null;
    }
    void LateUpdate() { Record.Add("L"); }

    public Coroutine ByName(string name) { return StartCoroutine(name); }
    public Coroutine ByNameWith(string name, object value) { return StartCoroutine(name, value); }
    public Coroutine FromEnumerator(string name)
    {
        return StartCoroutine((IEnumerator)GetType().GetMethod(name).Invoke(this, null));
    }
    public void StopByName(string name) { StopCoroutine(name); }
    public void StopAll() { StopAllCoroutines(); }

    public IEnumerator Nulls()
    {
        Record.Add("a");
        yield return null;
        Record.Add("b");
        yield return null;
        Record.Add("c");
    }

    public IEnumerator Seconds(float seconds)
    {
        yield return new WaitForSeconds(seconds);
        Record.Add("waited");
    }

    public IEnumerator Fixed()
    {
        yield return new WaitForFixedUpdate();
        Record.Add("fixed");
    }

    public IEnumerator EndOfFrame()
    {
        yield return new WaitForEndOfFrame();
        Record.Add("end");
    }

    public IEnumerator AnyObject()
    {
        yield return "not an instruction";
        Record.Add("object");
    }

    public IEnumerator Inner()
    {
        Record.Add("inner");
        yield return null;
        Record.Add("inner-done");
    }

    public IEnumerator Outer()
    {
        Record.Add("outer");
        yield return StartCoroutine(Inner());
        Record.Add("outer-done");
    }

    public IEnumerator Looping()
    {
        while (true)
        {
            Record.Add("loop");
            yield return null;
        }
    }

    public IEnumerator Immediate()
    {
        Record.Add("once");
        yield break;
    }

    public IEnumerator DestroysItself()
    {
        yield return null;
        Record.Add("destroying");
        DestroyImmediate(gameObject, false);
        Record.Add("destroyed");
        yield return null;
        Record.Add("never");
    }

    public IEnumerator Throwing()
    {
        yield return null;
        throw new InvalidOperationException("thrown in a coroutine");
    }

    public IEnumerator WaitOperation(AsyncOperation operation)
    {
        yield return operation;
        Record.Add("operation-done");
    }

    public void StartTwoWaiters()
    {
        m_Shared = StartCoroutine(Inner());
        StartCoroutine(WaitForShared("first"));
        StartCoroutine(WaitForShared("second"));
    }

    IEnumerator WaitForShared(string name)
    {
        yield return m_Shared;
        Record.Add(name + "-done");
    }

    public void KeepInner() { m_Kept = StartCoroutine(Inner()); }
    public IEnumerator WaitForKept()
    {
        yield return m_Kept;
        Record.Add("kept-done");
    }

    // Invokes.
    public void Ping() { Record.Add("ping"); }
    public void Pong() { Record.Add("pong"); }
    public void InvokeOnce(string name, float delay) { Invoke(name, delay); }
    public string InvokeRepeatedly(string name, float delay, float rate)
    {
        try
        {
            InvokeRepeating(name, delay, rate);
            return "";
        }
        catch (QuarnException exception)
        {
            return exception.Message;
        }
    }
    // The next "Update" asks for a repeating invoke without delay.
    public void InvokeRepeatingInNextUpdate(string name, float rate)
    {
        m_RepeatInUpdate = name;
        m_RepeatRate = rate;
    }
    public void Cancel(string name) { CancelInvoke(name); }
    public void CancelAll() { CancelInvoke(); }
    public bool Invoking(string name) { return IsInvoking(name); }
    public bool InvokingAny() { return IsInvoking(); }
}

// What scripts see of bindings on objects that are gone.
public static class Calls
{
    public static string OnDestroyed(MonoBehaviour behaviour)
    {
        string result = "";
        try { behaviour.Invoke("Ping", 1); } catch (Exception e) { result += e.GetType().Name + " "; }
        try { behaviour.StartCoroutine("Nulls"); } catch (Exception e) { result += e.GetType().Name + " "; }
        try { behaviour.StopAllCoroutines(); } catch (Exception e) { result += e.GetType().Name + " "; }
        try { bool enabled = behaviour.enabled; result += enabled; } catch (Exception e) { result += e.GetType().Name; }
        return result;
    }

    public static bool GetEnabled(Behaviour behaviour) { return behaviour.enabled; }
    public static void SetEnabled(Behaviour behaviour, bool value) { behaviour.enabled = value; }

    public static ScriptableObject Create(string className) { return ScriptableObject.CreateInstance(className); }
    public static ScriptableObject Construct() { return new Asset(); }
    public static void MarkDirty(ScriptableObject asset) { asset.SetDirty(); }
}

public class Asset : ScriptableObject
{
    public Asset() { Record.Add("constructed"); }
}
