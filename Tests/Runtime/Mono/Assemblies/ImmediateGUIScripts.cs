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

// A slider laid out in a 300 pixel wide area by a track style that stretches, with
// margins of 4 and 6 pixels; and the same in an area at (100, 300) whose style pads it by
// 20 on the left, 30 on the right and 5 at the top.
public class SliderProbe : MonoBehaviour
{
    public static float Value;
    public static float PaddedValue;

    void OnGUI()
    {
        GUIStyle track = new GUIStyle();
        track.stretchWidth = true;
        track.margin = new RectOffset(4, 6, 2, 2);
        GUILayout.BeginArea(new Rect(100f, 50f, 300f, 200f));
        Value = GUILayout.HorizontalSlider(Value, 0f, 1f, track, new GUIStyle());
        GUILayout.EndArea();
        GUIStyle padded = new GUIStyle();
        padded.padding = new RectOffset(20, 30, 5, 0);
        GUILayout.BeginArea(new Rect(100f, 300f, 300f, 100f), padded);
        PaddedValue = GUILayout.HorizontalSlider(PaddedValue, 0f, 1f, track, new GUIStyle());
        GUILayout.EndArea();
    }
}

// Textures on the 64 x 64 window, drawn on a cleared black screen: a 4 x 2 texture whose
// left half is red and right half green, fitted into (0, 0, 32, 32), cropped into
// (32, 0, 16, 32), stretched by the two-argument form over (0, 40, 64, 16) in a colour
// that halves green, and stretched over (-8, 0, 32, 32) inside a group at (48, 0, 16, 32).
// Along the bottom, a 2 x 2 texture whose left column is a transparent red and right column
// green is stretched over (0, 56, 16, 8) without blending and over (16, 56, 16, 8) with it,
// and the 4 x 2 texture is fitted into (32, 56, 32, 8) as a square image.
public class TextureProbe : MonoBehaviour
{
    static Texture2D s_Texture;
    static Texture2D s_Clear;

    void OnGUI()
    {
        if (Event.current.type != EventType.Repaint)
            return;
        if (s_Texture == null)
        {
            s_Texture = new Texture2D(4, 2, TextureFormat.ARGB32, false);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 4; ++x)
                    s_Texture.SetPixel(x, y, x < 2 ? Color.red : Color.green);
            s_Texture.filterMode = FilterMode.Point;
            s_Texture.wrapMode = TextureWrapMode.Clamp;
            s_Texture.Apply();
        }
        if (s_Clear == null)
        {
            s_Clear = new Texture2D(2, 2, TextureFormat.ARGB32, false);
            for (int y = 0; y < 2; ++y)
            {
                s_Clear.SetPixel(0, y, new Color(1f, 0f, 0f, 0f));
                s_Clear.SetPixel(1, y, Color.green);
            }
            s_Clear.filterMode = FilterMode.Point;
            s_Clear.wrapMode = TextureWrapMode.Clamp;
            s_Clear.Apply();
        }
        GL.Clear(true, true, Color.black);
        GUI.DrawTexture(new Rect(0f, 56f, 16f, 8f), s_Clear, ScaleMode.StretchToFill, false);
        GUI.DrawTexture(new Rect(16f, 56f, 16f, 8f), s_Clear, ScaleMode.StretchToFill, true);
        GUI.DrawTexture(new Rect(32f, 56f, 32f, 8f), s_Texture, ScaleMode.ScaleToFit, true, 1f);
        GUI.DrawTexture(new Rect(0f, 0f, 32f, 32f), s_Texture, ScaleMode.ScaleToFit);
        GUI.DrawTexture(new Rect(32f, 0f, 16f, 32f), s_Texture, ScaleMode.ScaleAndCrop);
        GUI.color = new Color(1f, 0.5f, 1f, 1f);
        GUI.DrawTexture(new Rect(0f, 40f, 64f, 16f), s_Texture);
        GUI.color = Color.white;
        GUI.BeginGroup(new Rect(48f, 0f, 16f, 32f));
        GUI.DrawTexture(new Rect(-8f, 0f, 32f, 32f), s_Texture, ScaleMode.StretchToFill);
        GUI.EndGroup();
    }
}

// Calls every form of the GUI and GUILayout controls with a texture or a style, so that
// compiling it shows they exist; a frame of it runs through every event without an error,
// and a button after them all still takes its click at its place.
public class OverloadProbe : MonoBehaviour
{
    public static int Started;
    public static int Completed;
    public static int Clicks;

    void OnGUI()
    {
        ++Started;
        Texture2D image = new Texture2D(4, 4);
        GUIStyle style = new GUIStyle();
        GUIContent content = new GUIContent("c");
        Rect r = new Rect(0f, 300f, 40f, 20f);
        string[] texts = { "a", "b" };
        Texture[] images = { image, image };
        GUIContent[] contents = { new GUIContent("a"), new GUIContent("b") };
        Vector2 scroll = Vector2.zero;

        GUI.Label(r, image, style);
        GUI.Box(r, image);
        GUI.Box(r, image, style);
        GUI.DrawTexture(r, image);
        GUI.DrawTexture(r, image, ScaleMode.ScaleAndCrop);
        GUI.DrawTexture(r, image, ScaleMode.ScaleToFit, false);
        GUI.DrawTexture(r, image, ScaleMode.ScaleToFit, true, 1.5f);
        GUI.Button(r, image, style);
        GUI.RepeatButton(r, image);
        GUI.RepeatButton(r, "t", style);
        GUI.RepeatButton(r, image, style);
        GUI.Toggle(r, false, image);
        GUI.Toggle(r, false, image, style);
        GUI.Toolbar(r, 0, images);
        GUI.Toolbar(r, 0, texts, style);
        GUI.Toolbar(r, 0, images, style);
        GUI.SelectionGrid(r, 0, images, 2);
        GUI.SelectionGrid(r, 0, texts, 2, style);
        GUI.SelectionGrid(r, 0, images, 2, style);
        GUI.PasswordField(r, "pw", '*', style);
        GUI.BeginGroup(r, "t"); GUI.EndGroup();
        GUI.BeginGroup(r, image); GUI.EndGroup();
        GUI.BeginGroup(r, content); GUI.EndGroup();
        GUI.BeginGroup(r, style); GUI.EndGroup();
        GUI.BeginGroup(r, "t", style); GUI.EndGroup();
        GUI.BeginGroup(r, image, style); GUI.EndGroup();
        GUI.BeginScrollView(r, scroll, r, style, style); GUI.EndScrollView();
        GUI.BeginScrollView(r, scroll, r, true, true, style, style); GUI.EndScrollView();

        GUILayout.BeginArea(new Rect(0f, 330f, 300f, 100f), "t"); GUILayout.EndArea();
        GUILayout.BeginArea(new Rect(0f, 330f, 300f, 100f), image); GUILayout.EndArea();
        GUILayout.BeginArea(new Rect(0f, 330f, 300f, 100f), content); GUILayout.EndArea();
        GUILayout.BeginArea(new Rect(0f, 330f, 300f, 100f), style); GUILayout.EndArea();
        GUILayout.BeginArea(new Rect(0f, 330f, 300f, 100f), "t", style); GUILayout.EndArea();
        GUILayout.BeginArea(new Rect(0f, 330f, 300f, 100f), image, style); GUILayout.EndArea();
        GUILayout.BeginArea(new Rect(0f, 330f, 300f, 100f), content, style);
        GUILayout.Label(image, style);
        GUILayout.Box(image);
        GUILayout.Box(content);
        GUILayout.Box("t", style);
        GUILayout.Box(image, style);
        GUILayout.Button(image, style);
        GUILayout.RepeatButton(image);
        GUILayout.RepeatButton(content);
        GUILayout.RepeatButton("t", style);
        GUILayout.RepeatButton(image, style);
        GUILayout.PasswordField("pw", '*', 8);
        GUILayout.PasswordField("pw", '*', style);
        GUILayout.PasswordField("pw", '*', 8, style);
        GUILayout.TextArea("t", 8);
        GUILayout.TextArea("t", 8, style);
        GUILayout.Toggle(false, image);
        GUILayout.Toggle(false, content);
        GUILayout.Toggle(false, "t", style);
        GUILayout.Toggle(false, image, style);
        GUILayout.Toolbar(0, images);
        GUILayout.Toolbar(0, contents);
        GUILayout.Toolbar(0, texts, style);
        GUILayout.Toolbar(0, images, style);
        GUILayout.Toolbar(0, contents, style);
        GUILayout.SelectionGrid(0, images, 2);
        GUILayout.SelectionGrid(0, contents, 2);
        GUILayout.SelectionGrid(0, texts, 2, style);
        GUILayout.SelectionGrid(0, images, 2, style);
        GUILayout.SelectionGrid(0, contents, 2, style);
        GUILayout.HorizontalSlider(0f, 0f, 1f, style, style);
        GUILayout.VerticalSlider(0f, 0f, 1f, style, style);
        GUILayout.HorizontalScrollbar(0f, 1f, 0f, 10f, style);
        GUILayout.VerticalScrollbar(0f, 1f, 0f, 10f, style);
        GUILayout.BeginHorizontal("t", style); GUILayout.EndHorizontal();
        GUILayout.BeginHorizontal(image, style); GUILayout.EndHorizontal();
        GUILayout.BeginHorizontal(content, style); GUILayout.EndHorizontal();
        GUILayout.BeginVertical("t", style); GUILayout.EndVertical();
        GUILayout.BeginVertical(image, style); GUILayout.EndVertical();
        GUILayout.BeginVertical(content, style); GUILayout.EndVertical();
        GUILayout.BeginScrollView(scroll, true, false); GUILayout.EndScrollView();
        GUILayout.BeginScrollView(scroll, style, style); GUILayout.EndScrollView();
        GUILayout.BeginScrollView(scroll, false, true, style, style); GUILayout.EndScrollView();
        GUILayout.BeginScrollView(scroll, false, false, style, style, style); GUILayout.EndScrollView();
        GUILayout.EndArea();
        GUI.Window(7, new Rect(0f, 440f, 30f, 30f), Empty, image);
        GUI.Window(8, new Rect(40f, 440f, 30f, 30f), Empty, image, style);
        GUILayout.Window(9, new Rect(80f, 440f, 30f, 30f), Empty, image);
        GUILayout.Window(10, new Rect(120f, 440f, 30f, 30f), Empty, content);
        GUILayout.Window(11, new Rect(160f, 440f, 30f, 30f), Empty, "t", style);
        GUILayout.Window(12, new Rect(200f, 440f, 30f, 30f), Empty, image, style);
        GUILayout.Window(13, new Rect(240f, 440f, 30f, 30f), Empty, content, style);

        GUILayout.BeginArea(new Rect(400f, 10f, 200f, 100f));
        if (GUILayout.Button("last", style, GUILayout.Width(50f), GUILayout.Height(20f)))
            ++Clicks;
        GUILayout.EndArea();
        ++Completed;
    }

    void Empty(int id)
    {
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
            switch (script)
            {
            case "GUIProbe": s_Object.AddComponent<GUIProbe>(); break;
            case "ThrowingGUI": s_Object.AddComponent<ThrowingGUI>(); break;
            case "SliderProbe": s_Object.AddComponent<SliderProbe>(); break;
            case "TextureProbe": s_Object.AddComponent<TextureProbe>(); break;
            case "OverloadProbe": s_Object.AddComponent<OverloadProbe>(); break;
            default: s_Object.AddComponent<LayoutProbe>(); break;
            }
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
            SliderProbe.Value = 0f;
            SliderProbe.PaddedValue = 0f;
            OverloadProbe.Started = 0;
            OverloadProbe.Completed = 0;
            OverloadProbe.Clicks = 0;
        }

        public static Vector2 SliderValues()
        {
            return new Vector2(SliderProbe.Value, SliderProbe.PaddedValue);
        }

        public static string Overloads()
        {
            return OverloadProbe.Started + " " + OverloadProbe.Completed + " " + OverloadProbe.Clicks;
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
