using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using QuarnEngine;
using Object = QuarnEngine.Object;
using Random = QuarnEngine.Random;

namespace BindingScripts
{
    // A struct that holds an object reference: it crosses through a mirror of this layout.
    [StructLayout(LayoutKind.Sequential)]
    public struct HitSample
    {
        public Vector3 point;
        public Object target;
        public int faceID;
    }

    // Internal calls that the tests register themselves, to drive the conversions and
    // raisers from script code.
    public static class Probe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseNullReference();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseNullReferenceFormatted(int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseIndexOutOfRange(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseSystem(string className, string text);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseEngine(string text);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseEngineLong(int length);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string RoundTrip(string text);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReportFromEngine(string text);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern HitSample[] MakeHits(Object target, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int SumInts(int[] values);

        // "<exception class>|<message>" of what the action throws, or "none".
        public static string Catch(Action action)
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

        public static string CatchNullReference() { return Catch(RaiseNullReference); }
        public static string CatchNullReferenceFormatted(int value) { return Catch(delegate { RaiseNullReferenceFormatted(value); }); }
        public static string CatchIndexOutOfRange(int index) { return Catch(delegate { RaiseIndexOutOfRange(index); }); }
        public static string CatchSystem(string className, string text) { return Catch(delegate { RaiseSystem(className, text); }); }
        public static string CatchEngine(string text) { return Catch(delegate { RaiseEngine(text); }); }
        public static int EngineMessageLength(int length)
        {
            try
            {
                RaiseEngineLong(length);
            }
            catch (QuarnException exception)
            {
                return exception.Message.Length;
            }
            return -1;
        }

        // Code after a raise in the same method never runs.
        public static int StepsAfterRaise()
        {
            int steps = 0;
            try
            {
                steps++;
                RaiseNullReference();
                steps += 100;
            }
            catch (NullReferenceException)
            {
                steps++;
            }
            return steps;
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        public static void Throw()
        {
            throw new InvalidOperationException("script failure");
        }

        public static int RaiseMany(int count)
        {
            int caught = 0;
            for (int i = 0; i < count; i++)
            {
                if (CatchEngine("again") != "none")
                    caught++;
            }
            return caught;
        }

        public static string Length(string text) { return text.Length.ToString(); }
        public static bool SameText(string a, string b) { return a == b; }
        public static string Hits(Object target, int count)
        {
            HitSample[] hits = MakeHits(target, count);
            string text = "";
            foreach (HitSample hit in hits)
                text += hit.point.x + "," + hit.point.y + "," + hit.point.z + ":" + (hit.target == null ? "null" : hit.target.name) + ":" + hit.faceID + ";";
            return text;
        }
        public static int Sum(int count)
        {
            int[] values = new int[count];
            for (int i = 0; i < count; i++)
                values[i] = i + 1;
            return SumInts(values);
        }
        public static int SumOfNull() { return SumInts(null); }
        public static void LogFromScript(string text) { Debug.Log(text); }
        public static void LogWarningWithContext(string text, Object context) { Debug.LogWarning(text, context); }
        public static void LogErrorLevel7(string text) { DebugLevel.Log(7, text); }
        public static void ReportThroughEngine(string text) { ReportFromEngine(text); }
    }

    // The engine's log call at a level of the script's choosing.
    public static class DebugLevel
    {
        public static void Log(int level, string text)
        {
            typeof(Debug).GetMethod("Internal_Log", System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic)
                .Invoke(null, new object[] { level, text, null });
        }
    }

    // Constructors that the engine runs by hand.
    public class CountedBase
    {
        public static int constructed;

        public CountedBase()
        {
            constructed++;
        }
    }

    public class OnlyParameterConstructor : CountedBase
    {
        public OnlyParameterConstructor(int value)
        {
        }
    }

    public class ThrowingConstructor
    {
        public ThrowingConstructor()
        {
            throw new InvalidOperationException("constructor failed");
        }
    }

    // Scripts that use the engine's own internal calls.
    public static class Objects
    {
        public static string Name(Object target) { return target.name; }
        public static void Rename(Object target, string name) { target.name = name; }
        public static string CatchName(Object target) { return Probe.Catch(delegate { string name = target.name; }); }
        public static int Flags(Object target) { return (int)target.hideFlags; }
        public static void SetFlags(Object target, int flags) { target.hideFlags = (HideFlags)flags; }
        public static bool IsNull(Object target) { return target == null; }
        public static bool Exists(Object target) { return target; }
        public static bool Same(Object a, Object b) { return a == b; }
        public static string CloneName(Object target)
        {
            Object clone = Object.Instantiate(target);
            return clone == null ? "null" : clone.name;
        }
        public static Object InstantiateAt(Object target, float x, float y, float z)
        {
            return Object.Instantiate(target, new Vector3(x, y, z), new Quaternion(0, 0, 0, 1));
        }
        public static int Layer(GameObject target) { return target.layer; }
        public static void SetLayer(GameObject target, int layer) { target.layer = layer; }
        public static bool Active(GameObject target) { return target.active; }
        public static void SetActive(GameObject target, bool value) { target.active = value; }
        public static string Tag(GameObject target) { return target.tag; }
        public static string CatchSetTag(GameObject target, string tag) { return Probe.Catch(delegate { target.tag = tag; }); }
        public static string CatchCompareTag(GameObject target, string tag)
        {
            bool same = false;
            string caught = Probe.Catch(delegate { same = target.CompareTag(tag); });
            return caught == "none" ? same.ToString() : caught;
        }
        public static Transform TransformOf(GameObject target) { return target.transform; }
        public static GameObject Find(string path) { return GameObject.Find(path); }
        public static GameObject GameObjectOf(Component target) { return target.gameObject; }
        public static bool ComponentActive(Component target) { return target.active; }
        public static string CatchComponentTag(Component target) { return Probe.Catch(delegate { string tag = target.tag; }); }
        public static string CatchComponentTransform(Component target) { return Probe.Catch(delegate { Transform t = target.transform; }); }
        public static string ComponentTag(Component target) { return target.tag; }
        public static bool SameTransform(Component target) { return target.transform == target.gameObject.transform; }
    }

    public static class Randoms
    {
        public static void Seed(int seed) { Random.seed = seed; }
        public static int GetSeed() { return Random.seed; }
        public static int RangeInt(int min, int max) { return Random.Range(min, max); }
        public static float RangeFloat(float min, float max) { return Random.Range(min, max); }
        public static float Value() { return Random.value; }
        public static float OnSphereLength() { Vector3 v = Random.onUnitSphere; return (float)Math.Sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
        public static float InsideSphereLength() { Vector3 v = Random.insideUnitSphere; return (float)Math.Sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
        public static float InsideCircleLength() { Vector2 v = Random.insideUnitCircle; return (float)Math.Sqrt(v.x * v.x + v.y * v.y); }
        public static string Rotation()
        {
            Quaternion q = Random.rotation;
            return q.x + " " + q.y + " " + q.z + " " + q.w;
        }
    }

    public static class Preferences
    {
        public static string RoundTrip()
        {
            PlayerPrefs.DeleteAll();
            PlayerPrefs.SetInt("count", 42);
            PlayerPrefs.SetFloat("volume", 0.5f);
            PlayerPrefs.SetString("name", "Zo\u00eb");
            string text = PlayerPrefs.GetInt("count") + " " + PlayerPrefs.GetFloat("volume") + " " + PlayerPrefs.GetString("name") + " " + PlayerPrefs.HasKey("count");
            PlayerPrefs.DeleteKey("count");
            return text + " " + PlayerPrefs.HasKey("count") + " " + PlayerPrefs.GetInt("count", -1) + " " + PlayerPrefs.GetString("missing", "fallback");
        }

        public static string CatchSetInt() { return Probe.Catch(delegate { PlayerPrefs.SetInt("count", 1); }); }
    }

    public static class Player
    {
        public static string Describe()
        {
            return Application.isPlaying + "|" + Application.isEditor + "|" + Application.platform + "|" + (int)Application.systemLanguage;
        }

        public static void ExternalEval(string script) { Application.ExternalEval(script); }
        public static void CommitSuicide(int mode) { Application.CommitSuicide(mode); }
    }

    public static class Machine
    {
        public static string Describe()
        {
            return SystemInfo.processorCount + "|" + SystemInfo.systemMemorySize + "|" + SystemInfo.operatingSystem + "|" + SystemInfo.processorType;
        }
    }
}
