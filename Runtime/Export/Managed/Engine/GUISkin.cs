using System;
using System.Collections.Generic;

namespace QuarnEngine
{
    // Settings of the text controls that no style holds.
    [Serializable]
    public sealed partial class GUISettings
    {
        public bool m_DoubleClickSelectsWord = true;
        public bool m_TripleClickSelectsLine = true;
        public Color m_CursorColor = new Color(1f, 1f, 1f, 1f);
        public float m_CursorFlashSpeed = -1f;
        public Color m_SelectionColor = new Color(0.5f, 0.5f, 1f, 1f);

        public bool doubleClickSelectsWord { get { return m_DoubleClickSelectsWord; } set { m_DoubleClickSelectsWord = value; } }
        public bool tripleClickSelectsLine { get { return m_TripleClickSelectsLine; } set { m_TripleClickSelectsLine = value; } }
        public Color cursorColor { get { return m_CursorColor; } set { m_CursorColor = value; } }
        public Color selectionColor { get { return m_SelectionColor; } set { m_SelectionColor = value; } }

        // Flashes per second; a negative setting takes the system's caret blink rate.
        public float cursorFlashSpeed
        {
            get { return m_CursorFlashSpeed >= 0f ? m_CursorFlashSpeed : Internal_GetCursorFlashSpeed(); }
            set { m_CursorFlashSpeed = value; }
        }
    }

    // The styles of the built-in controls, and custom styles found by name.
    public sealed partial class GUISkin : ScriptableObject
    {
        public Font m_Font;
        public GUIStyle m_box;
        public GUIStyle m_button;
        public GUIStyle m_toggle;
        public GUIStyle m_label;
        public GUIStyle m_textField;
        public GUIStyle m_textArea;
        public GUIStyle m_window;
        public GUIStyle m_horizontalSlider;
        public GUIStyle m_horizontalSliderThumb;
        public GUIStyle m_verticalSlider;
        public GUIStyle m_verticalSliderThumb;
        public GUIStyle m_horizontalScrollbar;
        public GUIStyle m_horizontalScrollbarThumb;
        public GUIStyle m_horizontalScrollbarLeftButton;
        public GUIStyle m_horizontalScrollbarRightButton;
        public GUIStyle m_verticalScrollbar;
        public GUIStyle m_verticalScrollbarThumb;
        public GUIStyle m_verticalScrollbarUpButton;
        public GUIStyle m_verticalScrollbarDownButton;
        public GUIStyle m_ScrollView;
        public GUIStyle[] m_CustomStyles;
        public GUISettings m_Settings = new GUISettings();

        [NonSerialized] Dictionary<string, GUIStyle> m_Styles;

        static GUIStyle Ensure(ref GUIStyle style, string name)
        {
            if (style == null)
            {
                style = new GUIStyle();
                style.name = name;
            }
            return style;
        }

        public Font font { get { return m_Font; } set { m_Font = value; } }
        public GUIStyle box { get { return Ensure(ref m_box, "box"); } set { m_box = value; m_Styles = null; } }
        public GUIStyle button { get { return Ensure(ref m_button, "button"); } set { m_button = value; m_Styles = null; } }
        public GUIStyle toggle { get { return Ensure(ref m_toggle, "toggle"); } set { m_toggle = value; m_Styles = null; } }
        public GUIStyle label { get { return Ensure(ref m_label, "label"); } set { m_label = value; m_Styles = null; } }
        public GUIStyle textField { get { return Ensure(ref m_textField, "textfield"); } set { m_textField = value; m_Styles = null; } }
        public GUIStyle textArea { get { return Ensure(ref m_textArea, "textarea"); } set { m_textArea = value; m_Styles = null; } }
        public GUIStyle window { get { return Ensure(ref m_window, "window"); } set { m_window = value; m_Styles = null; } }
        public GUIStyle horizontalSlider { get { return Ensure(ref m_horizontalSlider, "horizontalslider"); } set { m_horizontalSlider = value; m_Styles = null; } }
        public GUIStyle horizontalSliderThumb { get { return Ensure(ref m_horizontalSliderThumb, "horizontalsliderthumb"); } set { m_horizontalSliderThumb = value; m_Styles = null; } }
        public GUIStyle verticalSlider { get { return Ensure(ref m_verticalSlider, "verticalslider"); } set { m_verticalSlider = value; m_Styles = null; } }
        public GUIStyle verticalSliderThumb { get { return Ensure(ref m_verticalSliderThumb, "verticalsliderthumb"); } set { m_verticalSliderThumb = value; m_Styles = null; } }
        public GUIStyle horizontalScrollbar { get { return Ensure(ref m_horizontalScrollbar, "horizontalscrollbar"); } set { m_horizontalScrollbar = value; m_Styles = null; } }
        public GUIStyle horizontalScrollbarThumb { get { return Ensure(ref m_horizontalScrollbarThumb, "horizontalscrollbarthumb"); } set { m_horizontalScrollbarThumb = value; m_Styles = null; } }
        public GUIStyle horizontalScrollbarLeftButton { get { return Ensure(ref m_horizontalScrollbarLeftButton, "horizontalscrollbarleftbutton"); } set { m_horizontalScrollbarLeftButton = value; m_Styles = null; } }
        public GUIStyle horizontalScrollbarRightButton { get { return Ensure(ref m_horizontalScrollbarRightButton, "horizontalscrollbarrightbutton"); } set { m_horizontalScrollbarRightButton = value; m_Styles = null; } }
        public GUIStyle verticalScrollbar { get { return Ensure(ref m_verticalScrollbar, "verticalscrollbar"); } set { m_verticalScrollbar = value; m_Styles = null; } }
        public GUIStyle verticalScrollbarThumb { get { return Ensure(ref m_verticalScrollbarThumb, "verticalscrollbarthumb"); } set { m_verticalScrollbarThumb = value; m_Styles = null; } }
        public GUIStyle verticalScrollbarUpButton { get { return Ensure(ref m_verticalScrollbarUpButton, "verticalscrollbarupbutton"); } set { m_verticalScrollbarUpButton = value; m_Styles = null; } }
        public GUIStyle verticalScrollbarDownButton { get { return Ensure(ref m_verticalScrollbarDownButton, "verticalscrollbardownbutton"); } set { m_verticalScrollbarDownButton = value; m_Styles = null; } }
        public GUIStyle scrollView { get { return Ensure(ref m_ScrollView, "scrollview"); } set { m_ScrollView = value; m_Styles = null; } }
        public GUIStyle[] customStyles { get { return m_CustomStyles; } set { m_CustomStyles = value; m_Styles = null; } }

        public GUISettings settings
        {
            get
            {
                if (m_Settings == null)
                    m_Settings = new GUISettings();
                return m_Settings;
            }
        }

        void BuildStyleCache()
        {
            m_Styles = new Dictionary<string, GUIStyle>(StringComparer.OrdinalIgnoreCase);
            GUIStyle[] builtins = { box, button, toggle, label, textField, textArea, window, horizontalSlider,
                                    horizontalSliderThumb, verticalSlider, verticalSliderThumb, horizontalScrollbar,
                                    horizontalScrollbarThumb, horizontalScrollbarLeftButton,
                                    horizontalScrollbarRightButton, verticalScrollbar, verticalScrollbarThumb,
                                    verticalScrollbarUpButton, verticalScrollbarDownButton, scrollView };
            string[] names = { "box", "button", "toggle", "label", "textfield", "textarea", "window",
                               "horizontalslider", "horizontalsliderthumb", "verticalslider", "verticalsliderthumb",
                               "horizontalscrollbar", "horizontalscrollbarthumb", "horizontalscrollbarleftbutton",
                               "horizontalscrollbarrightbutton", "verticalscrollbar", "verticalscrollbarthumb",
                               "verticalscrollbarupbutton", "verticalscrollbardownbutton", "scrollview" };
            for (int i = 0; i < names.Length; ++i)
                m_Styles[names[i]] = builtins[i];
            if (m_CustomStyles != null)
            {
                foreach (GUIStyle style in m_CustomStyles)
                {
                    if (style != null && style.name != null)
                        m_Styles[style.name] = style;
                }
            }
        }

        // The style of that name; a missing one is reported and the plain style is used.
        public GUIStyle GetStyle(string styleName)
        {
            GUIStyle style = FindStyle(styleName);
            if (style != null)
                return style;
            Debug.LogWarning("Unable to find style '" + styleName + "' in the skin");
            return GUIStyle.none;
        }

        public GUIStyle FindStyle(string styleName)
        {
            if (m_Styles == null)
                BuildStyleCache();
            GUIStyle style;
            return styleName != null && m_Styles.TryGetValue(styleName, out style) ? style : null;
        }

        // Makes the skin's font the default of styles without one.
        internal void MakeCurrent()
        {
            GUIStyle.SetDefaultFont(m_Font);
        }
    }
}
