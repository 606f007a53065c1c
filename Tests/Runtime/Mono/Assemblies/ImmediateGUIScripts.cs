using QuarnEngine;

// A script whose "OnGUI" places a button, two text fields, a scroll view and a window at
// fixed rectangles and records what they return.
public class GUIProbe : MonoBehaviour
{
    public static int Clicks;
    public static int WindowClicks;
    public static string Name = "";
    public static string Other = "";
    public static Vector2 Scroll;
    public static Rect WindowRect = new Rect(300f, 10f, 200f, 150f);
    public static string Types = "";
    public static int Depth;
    public static bool Exit;

    void OnGUI()
    {
        Types += (int)Event.current.type + ",";
        GUI.depth = Depth;
        if (GUI.Button(new Rect(10f, 10f, 100f, 30f), "Go"))
            ++Clicks;
        GUI.SetNextControlName("name");
        Name = GUI.TextField(new Rect(10f, 50f, 200f, 30f), Name);
        GUI.SetNextControlName("other");
        Other = GUI.TextField(new Rect(10f, 90f, 200f, 30f), Other);
        Scroll = GUI.BeginScrollView(new Rect(10f, 130f, 100f, 60f), Scroll, new Rect(0f, 0f, 80f, 300f));
        GUI.Label(new Rect(0f, 0f, 80f, 300f), "lines");
        GUI.EndScrollView();
        WindowRect = GUI.Window(1, WindowRect, DoWindow, "Window");
        if (Exit)
            GUIUtility.ExitGUI();
    }

    void DoWindow(int id)
    {
        if (GUI.Button(new Rect(10f, 30f, 80f, 20f), "In"))
            ++WindowClicks;
        GUI.DragWindow(new Rect(0f, 0f, 200f, 20f));
    }
}

// An "OnGUI" that throws.
public class ThrowingGUI : MonoBehaviour
{
    void OnGUI()
    {
        throw new System.InvalidOperationException("broken GUI");
    }
}

// GUILayout controls placed from the style measures: which one a click hits tells where
// the layout put it.
public class LayoutProbe : MonoBehaviour
{
    public static string Hits = "";

    void OnGUI()
    {
        GUIStyle style = new GUIStyle();
        style.fixedHeight = 20f;
        style.stretchWidth = false;
        GUILayout.BeginArea(new Rect(100f, 50f, 300f, 200f));
        if (GUILayout.Button("A", style, GUILayout.Width(40f)))
            Hits += "A";
        GUILayout.BeginHorizontal();
        if (GUILayout.Button("B", style, GUILayout.Width(30f)))
            Hits += "B";
        GUILayout.FlexibleSpace();
        if (GUILayout.Button("C", style, GUILayout.Width(50f)))
            Hits += "C";
        GUILayout.EndHorizontal();
        GUILayout.EndArea();
    }
}

namespace ImmediateGUIScripts
{
    public static class Scene
    {
        static GameObject s_Object;

        public static void Build(string script)
        {
            s_Object = new GameObject("gui");
            if (script == "GUIProbe")
                s_Object.AddComponent<GUIProbe>();
            else if (script == "ThrowingGUI")
                s_Object.AddComponent<ThrowingGUI>();
            else
                s_Object.AddComponent<LayoutProbe>();
        }

        public static void Reset()
        {
            GUIProbe.Clicks = 0;
            GUIProbe.WindowClicks = 0;
            GUIProbe.Name = "";
            GUIProbe.Other = "";
            GUIProbe.Scroll = Vector2.zero;
            GUIProbe.WindowRect = new Rect(300f, 10f, 200f, 150f);
            GUIProbe.Types = "";
            GUIProbe.Depth = 0;
            GUIProbe.Exit = false;
            GUIUtility.keyboardControl = 0;
            GUIUtility.hotControl = 0;
        }

        public static void SetExit(bool exit)
        {
            GUIProbe.Exit = exit;
        }

        public static string TakeHits()
        {
            string hits = LayoutProbe.Hits;
            LayoutProbe.Hits = "";
            return hits;
        }

        public static string State()
        {
            return GUIProbe.Clicks + "|" + GUIProbe.Name + "|" + GUIProbe.Other + "|" + GUI.GetNameOfFocusedControl() + "|" +
                   GUIProbe.Scroll.y + "|" + GUIProbe.WindowRect.x + " " + GUIProbe.WindowRect.y + "|" + GUIProbe.WindowClicks;
        }

        public static string TakeTypes()
        {
            string types = GUIProbe.Types;
            GUIProbe.Types = "";
            return types;
        }

        public static string Clipboard()
        {
            return GUIUtility.systemCopyBuffer;
        }

        public static string Gizmos()
        {
            QuarnEngine.Gizmos.color = Color.red;
            QuarnEngine.Gizmos.matrix = Matrix4x4.zero;
            return (QuarnEngine.Gizmos.color == Color.white) + " " + (QuarnEngine.Gizmos.matrix == Matrix4x4.identity);
        }

        // The style's record after a cleanup: calls raise.
        public static string CleanedStyle()
        {
            GUIStyle style = new GUIStyle();
            style.Cleanup();
            System.Reflection.MethodInfo read = typeof(GUIStyle).GetMethod("Internal_GetLineHeight",
                System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic);
            try
            {
                read.Invoke(style, null);
                return "read";
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                return e.InnerException is System.NullReferenceException ? "raised" : e.InnerException.GetType().Name;
            }
        }

        public static string NullEvent()
        {
            try
            {
                Event.CopyInternal(null, new Event());
                return "read";
            }
            catch (System.NullReferenceException)
            {
                return "raised";
            }
        }

        public static string CommandNames()
        {
            Event e = new Event();
            e.commandName = "Copy";
            Event copy = new Event(e);
            e.commandName = "Paste";
            return copy.commandName + " " + e.commandName;
        }

        public static float FlashSpeed()
        {
            return new GUISettings().cursorFlashSpeed;
        }
    }
}
