using System;
using System.Globalization;
using System.Text;
using QuarnEngine;

namespace CurveScripts
{
    // Animation curves as a game's scripts use them; results come back as text.
    public static class Curves
    {
        static string Number(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string Describe(Keyframe key)
        {
            return Number(key.time) + ":" + Number(key.value) + ":" + Number(key.inTangent) + ":" +
                   Number(key.outTangent);
        }

        // Every key as "time:value:in:out", separated by spaces.
        static string DescribeKeys(AnimationCurve curve)
        {
            StringBuilder text = new StringBuilder();
            foreach (Keyframe key in curve.keys)
            {
                if (text.Length != 0)
                    text.Append(' ');
                text.Append(Describe(key));
            }
            return text.ToString();
        }

        // "<exception class>|<message>" of what the action throws, or "none".
        static string Catch(Action action)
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

        // Keys (0, 0) and (1, 1) with flat tangents.
        public static AnimationCurve MakeRamp()
        {
            return new AnimationCurve(new Keyframe(0, 0, 0, 0), new Keyframe(1, 1, 0, 0));
        }

        // Values of the ramp at 0.25, 0.5 and 2, and its key count.
        public static string EvaluateRamp()
        {
            AnimationCurve curve = MakeRamp();
            return Number(curve.Evaluate(0.25f)) + " " + Number(curve.Evaluate(0.5f)) + " " +
                   Number(curve.Evaluate(2.0f)) + " " + curve.length;
        }

        public static string EmptyCurve()
        {
            AnimationCurve curve = new AnimationCurve();
            return curve.length + " " + Number(curve.Evaluate(1.0f)) + " " + curve.keys.Length + " " +
                   curve.preWrapMode + " " + curve.postWrapMode;
        }

        // Indexes that the two kinds of AddKey return, then the keys.
        public static string AddKeys()
        {
            AnimationCurve curve = new AnimationCurve();
            int first = curve.AddKey(0, 0);
            int second = curve.AddKey(2, 4);
            int middle = curve.AddKey(1, 1);
            int taken = curve.AddKey(1, 9);
            int exact = curve.AddKey(new Keyframe(3, 5, 0.5f, -0.5f));
            int takenExact = curve.AddKey(new Keyframe(3, 6, 0, 0));
            return first + " " + second + " " + middle + " " + taken + " " + exact + " " + takenExact + " / " +
                   DescribeKeys(curve);
        }

        // Keys at times 2, 1, 1 with values 10, 20, 30.
        public static string SetKeysSortsStably()
        {
            AnimationCurve curve = new AnimationCurve();
            curve.keys = new Keyframe[] {
                new Keyframe(2, 10, 0, 0), new Keyframe(1, 20, 0, 0), new Keyframe(1, 30, 0, 0)
            };
            string text = DescribeKeys(curve);
            curve.keys = null;
            return text + " / " + curve.length;
        }

        public static string MoveRemoveAndSmooth()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(0, 0, 0, 0), new Keyframe(1, 1, 0, 0),
                                                      new Keyframe(2, 4, 0, 0));
            curve.SmoothTangents(1, 0);
            string smoothed = Describe(curve[1]);
            int moved = curve.MoveKey(0, new Keyframe(1.5f, 7, 0, 0));
            string afterMove = DescribeKeys(curve);
            curve.RemoveKey(2);
            return smoothed + " / " + moved + " / " + afterMove + " / " + DescribeKeys(curve);
        }

        // Each wrap mode set on both sides, read back, and the value at 1.25 and -0.25.
        public static string WrapModes()
        {
            StringBuilder text = new StringBuilder();
            WrapMode[] modes = {
                WrapMode.Default, WrapMode.Once, WrapMode.Loop, WrapMode.PingPong, WrapMode.ClampForever
            };
            foreach (WrapMode mode in modes)
            {
                AnimationCurve curve = MakeRamp();
                curve.preWrapMode = mode;
                curve.postWrapMode = mode;
                if (text.Length != 0)
                    text.Append(' ');
                text.Append(curve.preWrapMode + "," + curve.postWrapMode + "," + Number(curve.Evaluate(1.25f)) + "," +
                            Number(curve.Evaluate(-0.25f)));
            }
            return text.ToString();
        }

        // The exception of each key access with a bad index on a curve of two keys.
        public static string BadIndexes()
        {
            AnimationCurve curve = MakeRamp();
            string[] results = {
                Catch(delegate { Keyframe key = curve[2]; }),
                Catch(delegate { Keyframe key = curve[-1]; }),
                Catch(delegate { curve.MoveKey(2, new Keyframe(5, 5, 0, 0)); }),
                Catch(delegate { curve.RemoveKey(-1); }),
                Catch(delegate { curve.SmoothTangents(7, 0); }),
                Catch(delegate { Keyframe key = curve[1]; }),
            };
            return string.Join(" ", results) + " / " + curve.length;
        }

        // Cleanup frees the curve once; a curve used after it raises.
        public static string UseAfterCleanup()
        {
            AnimationCurve curve = MakeRamp();
            curve.Cleanup();
            curve.Cleanup();
            string evaluate = Catch(delegate { curve.Evaluate(0.5f); });
            string keys = Catch(delegate { Keyframe[] all = curve.keys; });
            return evaluate + " " + keys;
        }

        // Curves dropped for the collector; their finalizers free the native curves.
        public static bool DropCurves(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                AnimationCurve curve = MakeRamp();
                curve.AddKey(2, i);
            }
            GC.Collect();
            GC.WaitForPendingFinalizers();
            return true;
        }
    }
}
