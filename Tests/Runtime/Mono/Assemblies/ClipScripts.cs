using System;
using System.Globalization;
using QuarnEngine;
using static ClipScripts.Findings;

namespace ClipScripts
{
    // A script class that no script asset stands for.
    public class UnlistedBehaviour : MonoBehaviour
    {
    }

    // Animation clips and events as a game's scripts use them; results come back as text.
    // How the clip and playback scripts of this assembly write what they find.
    static class Findings
    {
        internal static string Number(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        // "<exception class>|<message>" of what the action throws, or "none".
        internal static string Catch(Action action)
        {
            try
            {
                action();
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
            return "none";
        }
    }

    public static class Clips
    {
        static AnimationCurve Ramp(float endTime, float endValue)
        {
            return new AnimationCurve(new Keyframe(0, 0, 0, 0), new Keyframe(endTime, endValue, 0, 0));
        }

        static string Describe(AnimationClip clip)
        {
            return Number(clip.length) + " " + Number(clip.frameRate) + " " + clip.wrapMode;
        }

        // A clip built from single components and an event, described after each step.
        public static AnimationClip BuiltClip;

        public static string BuildClip()
        {
            AnimationClip clip = new AnimationClip();
            string empty = Describe(clip);
            clip.SetCurve("Arm", typeof(Transform), "localPosition.y", Ramp(2, 4));
            clip.SetCurve("Arm", typeof(Transform), "m_LocalRotation.w", Ramp(1, 1));
            string curves = Describe(clip);
            AnimationEvent evt = new AnimationEvent();
            evt.time = 3;
            evt.functionName = "Footstep";
            clip.AddEvent(evt);
            // The clip keeps a copy: changing the event afterwards leaves the clip alone.
            evt.time = 10;
            string withEvent = Describe(clip);
            clip.wrapMode = WrapMode.Loop;
            clip.SetCurve("Arm", typeof(Light), "m_Intensity", Ramp(5, 1));
            string floats = Describe(clip);
            clip.SetCurve("Arm", typeof(Light), "m_Intensity", null);
            clip.SetCurve("Arm", typeof(Transform), "localPosition", null);
            string removed = Describe(clip);
            BuiltClip = clip;
            return empty + " / " + curves + " / " + withEvent + " / " + floats + " / " + removed;
        }

        public static string SetCurveFailures()
        {
            AnimationClip clip = new AnimationClip();
            string nullType = Catch(() => clip.SetCurve("", null, "m_Intensity", Ramp(1, 1)));
            // No script asset stands for the class: logged, and the clip keeps no curve.
            clip.SetCurve("", typeof(UnlistedBehaviour), "speed", Ramp(4, 1));
            return nullType + " " + Number(clip.length);
        }

        public static string EventFields()
        {
            AnimationEvent evt = new AnimationEvent();
            string defaults = Number(evt.time) + "|" + evt.functionName + "|" + evt.data + "|" + evt.stringParameter + "|" +
                              (evt.objectReferenceParameter == null) + "|" + Number(evt.floatParameter) + "|" +
                              evt.messageOptions + "|" + (evt.animationState == null);
            GameObject target = new GameObject("Target");
            evt.time = 1.5f;
            evt.functionName = "Hit";
            evt.stringParameter = "hard";
            evt.floatParameter = 0.25f;
            evt.messageOptions = 1;
            evt.objectReferenceParameter = target;
            string set = Number(evt.time) + "|" + evt.functionName + "|" + evt.data + "|" +
                         (evt.objectReferenceParameter == target) + "|" + Number(evt.floatParameter) + "|" +
                         evt.messageOptions;
            evt.data = "soft";
            string data = evt.stringParameter;
            QuarnEngine.Object.DestroyImmediate(target);
            evt.objectReferenceParameter = target;
            string destroyed = (evt.objectReferenceParameter == null).ToString();
            return defaults + " / " + set + " / " + data + " / " + destroyed;
        }

        public static string DestroyedEvent()
        {
            AnimationEvent evt = new AnimationEvent();
            evt.Destroy();
            evt.Destroy();
            AnimationClip clip = new AnimationClip();
            return Catch(() => { float t = evt.time; }) + " " + Catch(() => evt.time = 1) + " " +
                   Catch(() => clip.AddEvent(evt));
        }

        // The event is tested before the clip.
        public static string AddEventOrder()
        {
            AnimationClip clip = new AnimationClip();
            QuarnEngine.Object.DestroyImmediate(clip);
            return Catch(() => clip.AddEvent(null)) + " " + Catch(() => clip.AddEvent(new AnimationEvent()));
        }

        // An event lent by the engine: readable, and every setter refuses.
        public static string ReadLentEvent(AnimationEvent evt)
        {
            return evt.functionName + " " + Number(evt.time) + " " + Catch(() => evt.time = 2) + " " +
                   Catch(() => evt.functionName = "Other") + " " + Catch(() => evt.objectReferenceParameter = null);
        }

        public static string ReadOutOfScopeEvent(AnimationEvent evt)
        {
            return Catch(() => { string name = evt.functionName; }) + " " + Catch(() => evt.time = 2);
        }
    }
}
