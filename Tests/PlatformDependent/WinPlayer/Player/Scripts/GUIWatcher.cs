using QuarnEngine;

// An "OnGUI" at fixed rectangles with flat-coloured styles: a button (red, green once
// clicked), two text fields, a scroll view of stripes and a window (blue) that drags by
// its top 20 pixels; beside them a box (over a red one) and a button in the built-in skin,
// whose button and box images it logs once. Every change is logged as "GUIWatcher: ...";
// F1 takes a screenshot "gui.png". In batch mode it logs the event types it saw in its
// first frames.
public class GUIWatcher : MonoBehaviour
{
    int m_Clicks;
    string m_Name = "";
    string m_Other = "";
    string m_Focus = "";
    Vector2 m_Scroll;
    Rect m_Window = new Rect(300f, 200f, 200f, 120f);
    int m_Repaints;
    string m_Types = "";
    GUIStyle m_Red, m_Green, m_Field, m_Blue, m_Stripes, m_None;
    bool m_SkinLogged;

    static string Name(Texture texture)
    {
        return texture != null ? texture.name : "none";
    }

    static GUIStyle Flat(Color color)
    {
        Texture2D texture = new Texture2D(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texture.SetPixel(x, y, color);
        texture.Apply();
        GUIStyle style = new GUIStyle();
        style.normal.background = texture;
        style.hover.background = texture;
        style.active.background = texture;
        style.focused.background = texture;
        return style;
    }

    void OnGUI()
    {
        if (m_Red == null)
        {
            m_Red = Flat(new Color(1f, 0f, 0f, 1f));
            m_Green = Flat(new Color(0f, 1f, 0f, 1f));
            m_Field = Flat(new Color(1f, 1f, 1f, 1f));
            m_Blue = Flat(new Color(0f, 0f, 1f, 1f));
            m_Stripes = Flat(new Color(1f, 1f, 0f, 1f));
            m_None = new GUIStyle();
        }
        Event evt = Event.current;
        if (m_Repaints < 3)
            m_Types += (int)evt.type + " ";
        if (evt.type == EventType.Repaint && ++m_Repaints == 3)
            Debug.Log("GUIWatcher: ready, saw " + m_Types.Trim());
        if (evt.type == EventType.KeyDown && evt.keyCode == KeyCode.F1)
        {
            Application.CaptureScreenshot("gui.png");
            Debug.Log("GUIWatcher: screenshot");
            evt.Use();
        }

        if (GUI.Button(new Rect(20f, 20f, 120f, 40f), "", m_Clicks > 0 ? m_Green : m_Red))
            Debug.Log("GUIWatcher: clicked " + ++m_Clicks);
        GUI.SetNextControlName("name");
        string name = GUI.TextField(new Rect(20f, 80f, 200f, 30f), m_Name, m_Field);
        if (name != m_Name)
            Debug.Log("GUIWatcher: name " + (m_Name = name));
        GUI.SetNextControlName("other");
        string other = GUI.TextField(new Rect(20f, 120f, 200f, 30f), m_Other, m_Field);
        if (other != m_Other)
            Debug.Log("GUIWatcher: other " + (m_Other = other));
        string focus = GUI.GetNameOfFocusedControl();
        if (focus != m_Focus)
            Debug.Log("GUIWatcher: focus " + (m_Focus = focus));

        Vector2 scroll = GUI.BeginScrollView(new Rect(20f, 170f, 150f, 100f), m_Scroll, new Rect(0f, 0f, 130f, 400f), false, false, m_None, m_None, m_None);
        for (int i = 0; i < 20; i += 2)
            GUI.Box(new Rect(0f, i * 20f, 130f, 20f), "", m_Stripes);
        GUI.EndScrollView();
        if (scroll != m_Scroll)
            Debug.Log("GUIWatcher: scroll " + (m_Scroll = scroll).y);

        if (!m_SkinLogged && evt.type == EventType.Repaint)
        {
            GUIStyle button = GUI.skin.button;
            Debug.Log("GUIWatcher: skin " + Name(button.normal.background) + " " + Name(button.hover.background) + " " +
                      button.border.left + " " + button.border.top + " " + Name(GUI.skin.box.normal.background));
            m_SkinLogged = true;
        }
        GUI.Box(new Rect(460f, 20f, 160f, 60f), "", m_Red);
        GUI.Box(new Rect(460f, 20f, 160f, 60f), "");
        GUI.Button(new Rect(460f, 100f, 160f, 40f), "");

        Rect window = GUI.Window(1, m_Window, DoWindow, "", m_Blue);
        if (window != m_Window)
            Debug.Log("GUIWatcher: window " + (m_Window = window).x + " " + window.y);
    }

    void DoWindow(int id)
    {
        GUI.DragWindow(new Rect(0f, 0f, 200f, 20f));
    }
}
