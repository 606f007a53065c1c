using QuarnEngine;

// Tells in "Awake" what the clips its field refers to hold, then builds a clip of its own
// from single position components and an event.
public class ClipReporter : MonoBehaviour
{
    public AnimationClip[] clips;

    void Awake()
    {
        foreach (AnimationClip clip in clips)
            Debug.Log("ClipReporter: " + clip.name + " length " + clip.length + " frameRate " + clip.frameRate +
                      " wrapMode " + clip.wrapMode);

        AnimationClip built = new AnimationClip();
        AnimationCurve curve = new AnimationCurve(new Keyframe(0, 0, 0, 0), new Keyframe(1.5f, 3, 0, 0));
        built.SetCurve("", typeof(Transform), "localPosition.x", curve);
        built.SetCurve("", typeof(Transform), "localPosition.y", curve);
        AnimationEvent evt = new AnimationEvent();
        evt.time = 2.25f;
        evt.functionName = "Ping";
        built.AddEvent(evt);
        Debug.Log("ClipReporter: built length " + built.length);
    }
}
