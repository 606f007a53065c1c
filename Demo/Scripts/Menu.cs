using System.Collections.Generic;
using QuarnEngine;

// The demo's menu: a window that starts and stops the tower's turning, goes to the download
// level, takes the player's name (shown by the HUD text and the sign when the scene links
// them) and lists the latest log lines in a scroll view. The window moves by its title bar.
public class Menu : MonoBehaviour
{
    const int kKeptLines = 40;

    public Tower tower;
    public GUIText nameText;
    public TextMesh signText;

    // The name the player typed, for whatever else shows it.
    public static string PlayerName = "Player";

    Rect m_Window = new Rect(20f, 20f, 280f, 250f);
    Vector2 m_Scroll;
    readonly List<string> m_Lines = new List<string>();
    GUIStyle m_Button, m_Field, m_Frame, m_Line;

    void OnEnable()
    {
        Application.RegisterLogCallback(Keep);
    }

    void OnDisable()
    {
        Application.RegisterLogCallback(null);
    }

    void Keep(string condition, string stackTrace, LogType type)
    {
        m_Lines.Add(condition);
        if (m_Lines.Count > kKeptLines)
            m_Lines.RemoveAt(0);
        // The newest line comes into view.
        m_Scroll.y = 100000f;
    }

    // Flat-coloured backgrounds of the menu's own look.
    static Texture2D Flat(Color color)
    {
        Texture2D texture = new Texture2D(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texture.SetPixel(x, y, color);
        texture.Apply();
        return texture;
    }

    static GUIStyle Style(Color normal, Color hover, Color active, Color text)
    {
        GUIStyle style = new GUIStyle();
        style.normal.background = Flat(normal);
        style.hover.background = Flat(hover);
        style.active.background = Flat(active);
        style.focused.background = Flat(hover);
        style.normal.textColor = text;
        style.hover.textColor = text;
        style.active.textColor = text;
        style.focused.textColor = text;
        style.padding = new RectOffset(6, 6, 4, 4);
        style.alignment = TextAnchor.MiddleLeft;
        style.clipping = TextClipping.Clip;
        return style;
    }

    void MakeStyles()
    {
        if (m_Button != null)
            return;
        m_Button = Style(new Color(0.2f, 0.35f, 0.6f, 1f), new Color(0.3f, 0.45f, 0.75f, 1f), new Color(0.1f, 0.2f, 0.4f, 1f), Color.white);
        m_Button.alignment = TextAnchor.MiddleCenter;
        m_Field = Style(new Color(0.95f, 0.95f, 0.9f, 1f), new Color(1f, 1f, 0.95f, 1f), new Color(1f, 1f, 1f, 1f), Color.black);
        m_Frame = Style(new Color(0.15f, 0.15f, 0.2f, 0.9f), new Color(0.15f, 0.15f, 0.2f, 0.9f), new Color(0.15f, 0.15f, 0.2f, 0.9f), Color.white);
        m_Frame.alignment = TextAnchor.UpperCenter;
        m_Line = new GUIStyle();
        m_Line.normal.textColor = new Color(0.85f, 0.9f, 0.85f, 1f);
        m_Line.fixedHeight = 18f;
        m_Line.padding = new RectOffset(4, 4, 1, 1);
    }

    void OnGUI()
    {
        MakeStyles();
        m_Window = GUI.Window(7, m_Window, DoMenu, "Menu", m_Frame);
    }

    void DoMenu(int id)
    {
        bool turning = tower != null && tower.enabled;
        if (GUI.Button(new Rect(10f, 28f, 160f, 28f), turning ? "Stop the tower" : "Turn the tower", m_Button) && tower != null)
            tower.enabled = !turning;
        if (GUI.Button(new Rect(176f, 28f, 94f, 28f), "Downloads", m_Button))
            Application.LoadLevel("Downloads");

        GUI.Label(new Rect(10f, 62f, 60f, 24f), "Name", m_Line);
        string typed = GUI.TextField(new Rect(70f, 62f, 200f, 24f), PlayerName, 24, m_Field);
        if (typed != PlayerName)
        {
            PlayerName = typed;
            if (nameText != null)
                nameText.text = typed;
            if (signText != null)
                signText.text = typed;
        }

        float contentHeight = Mathf.Max(1, m_Lines.Count) * 18f;
        m_Scroll = GUI.BeginScrollView(new Rect(10f, 94f, 260f, 146f), m_Scroll, new Rect(0f, 0f, 240f, contentHeight));
        for (int i = 0; i < m_Lines.Count; ++i)
            GUI.Label(new Rect(0f, i * 18f, 240f, 18f), m_Lines[i], m_Line);
        GUI.EndScrollView();

        GUI.DragWindow(new Rect(0f, 0f, 280f, 24f));
    }
}
