using System;
using System.Globalization;
using QuarnEngine;

// A script whose fields clip curves animate and whose methods clip events call, one per
// kind of argument an event method may take.
public class AnimatedFields : MonoBehaviour
{
    [Serializable]
    public class Nested
    {
        public float value;
    }

    public float speed;
    public bool flag;
    public Vector3 offset;
    public Color tint;
    public Matrix4x4 matrix;
    public float[] list;
    public Nested nested;
    public int count;
    float hidden;

    // The event lent to the last AnimationEvent-taking call, kept past the call.
    static AnimationEvent s_Kept;

    static string Number(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    public void SetHidden(float value)
    {
        hidden = value;
    }

    public float Hidden()
    {
        return hidden;
    }

    void StepNone()
    {
        Record.Add("none");
    }

    void StepFloat(float value)
    {
        Record.Add("float:" + Number(value));
    }

    void StepString(string value)
    {
        Record.Add("string:" + value);
    }

    void StepObject(QuarnEngine.Object value)
    {
        Record.Add("object:" + (value == gameObject));
    }

    // The firing state is this object's "Walk" state, at the time it reached.
    void StepEvent(AnimationEvent evt)
    {
        AnimationState state = evt.animationState;
        Record.Add("event:" + evt.functionName + "," + Number(evt.time) + "," + state.name + "," +
                   (state == gameObject.animation["Walk"]) + "," + Number(state.time) + "," + Number(speed));
        s_Kept = evt;
        try
        {
            evt.floatParameter = 1;
        }
        catch (Exception exception)
        {
            Record.Add(exception.GetType().Name);
        }
    }

    void StepInt(int value)
    {
        Record.Add("int");
    }

    void StepThrows()
    {
        throw new InvalidOperationException("step failed");
    }

    // After the event call the kept event is out of scope.
    public static string ReadKeptEvent()
    {
        try
        {
            return s_Kept.functionName;
        }
        catch (NullReferenceException exception)
        {
            return exception.Message;
        }
    }
}
