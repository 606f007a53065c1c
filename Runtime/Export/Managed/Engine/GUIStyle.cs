using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    public enum TextClipping
    {
        Overflow = 0,
        Clip = 1,
    }

    public enum ImagePosition
    {
        ImageLeft = 0,
        ImageAbove = 1,
        ImageOnly = 2,
        TextOnly = 3,
    }

    // Four pixel widths around a rectangle.
    [Serializable]
    public sealed partial class RectOffset
    {
        public int left;
        public int right;
        public int top;
        public int bottom;

        public RectOffset()
        {
        }

        public RectOffset(int left, int right, int top, int bottom)
        {
            this.left = left;
            this.right = right;
            this.top = top;
            this.bottom = bottom;
        }

        public int horizontal
        {
            get { return left + right; }
        }

        public int vertical
        {
            get { return top + bottom; }
        }

        public Rect Add(Rect rect)
        {
            return new Rect(rect.x - left, rect.y - top, rect.width + left + right, rect.height + top + bottom);
        }

        public Rect Remove(Rect rect)
        {
            return new Rect(rect.x + left, rect.y + top, rect.width - left - right, rect.height - top - bottom);
        }
    }

    // One state of a style: its background and text colour.
    [Serializable]
    public sealed partial class GUIStyleState
    {
        public Texture2D background;
        public Color textColor = new Color(0f, 0f, 0f, 1f);
    }

    // The text, image and tooltip of a control.
    public class GUIContent
    {
        public string text = "";
        public Texture image;
        public string tooltip = "";

        static readonly GUIContent s_Text = new GUIContent();
        static readonly GUIContent s_Image = new GUIContent();
        public static readonly GUIContent none = new GUIContent("");

        public GUIContent()
        {
        }

        public GUIContent(string text)
        {
            this.text = text;
        }

        public GUIContent(Texture image)
        {
            this.image = image;
        }

        public GUIContent(string text, Texture image)
        {
            this.text = text;
            this.image = image;
        }

        public GUIContent(string text, string tooltip)
        {
            this.text = text;
            this.tooltip = tooltip;
        }

        public GUIContent(GUIContent src)
        {
            text = src.text;
            image = src.image;
            tooltip = src.tooltip;
        }

        internal static GUIContent Temp(string text)
        {
            s_Text.text = text;
            s_Text.image = null;
            s_Text.tooltip = "";
            return s_Text;
        }

        internal static GUIContent Temp(Texture image)
        {
            s_Image.text = "";
            s_Image.image = image;
            s_Image.tooltip = "";
            return s_Image;
        }
    }

    // How a control looks: eight states, offsets, font, alignment and the content's layout.
    // Its values reach the engine's record before it draws or measures after a change.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
        [NonSerialized] IntPtr m_Ptr;
        // Whether the record holds the current values; a style made by the field reader starts
        // without a record.
        [NonSerialized] bool m_Clean;

        public string m_Name = "";
        public GUIStyleState m_Normal = new GUIStyleState();
        public GUIStyleState m_Hover = new GUIStyleState();
        public GUIStyleState m_Active = new GUIStyleState();
        public GUIStyleState m_Focused = new GUIStyleState();
        public GUIStyleState m_OnNormal = new GUIStyleState();
        public GUIStyleState m_OnHover = new GUIStyleState();
        public GUIStyleState m_OnActive = new GUIStyleState();
        public GUIStyleState m_OnFocused = new GUIStyleState();
        public RectOffset m_Border = new RectOffset();
        public RectOffset m_Padding = new RectOffset();
        public RectOffset m_Margin = new RectOffset();
        public RectOffset m_Overflow = new RectOffset();
        public Font m_Font;
        public int m_ImagePosition;
        public int m_Alignment;
        public bool m_WordWrap;
        public int m_TextClipping;
        public Vector2 m_ContentOffset;
        public Vector2 m_ClipOffset;
        public float m_FixedWidth;
        public float m_FixedHeight;
        public bool m_StretchWidth = true;
        public bool m_StretchHeight;

        static GUIStyle s_None;

        public GUIStyle()
        {
            Init();
        }

        public GUIStyle(GUIStyle other)
        {
            Init();
            m_Name = other.m_Name;
            m_Normal = CopyState(other.m_Normal);
            m_Hover = CopyState(other.m_Hover);
            m_Active = CopyState(other.m_Active);
            m_Focused = CopyState(other.m_Focused);
            m_OnNormal = CopyState(other.m_OnNormal);
            m_OnHover = CopyState(other.m_OnHover);
            m_OnActive = CopyState(other.m_OnActive);
            m_OnFocused = CopyState(other.m_OnFocused);
            m_Border = CopyOffset(other.m_Border);
            m_Padding = CopyOffset(other.m_Padding);
            m_Margin = CopyOffset(other.m_Margin);
            m_Overflow = CopyOffset(other.m_Overflow);
            m_Font = other.m_Font;
            m_ImagePosition = other.m_ImagePosition;
            m_Alignment = other.m_Alignment;
            m_WordWrap = other.m_WordWrap;
            m_TextClipping = other.m_TextClipping;
            m_ContentOffset = other.m_ContentOffset;
            m_ClipOffset = other.m_ClipOffset;
            m_FixedWidth = other.m_FixedWidth;
            m_FixedHeight = other.m_FixedHeight;
            m_StretchWidth = other.m_StretchWidth;
            m_StretchHeight = other.m_StretchHeight;
        }

        ~GUIStyle()
        {
            Cleanup();
        }

        static GUIStyleState CopyState(GUIStyleState state)
        {
            GUIStyleState copy = new GUIStyleState();
            if (state != null)
            {
                copy.background = state.background;
                copy.textColor = state.textColor;
            }
            return copy;
        }

        static RectOffset CopyOffset(RectOffset offset)
        {
            return offset != null ? new RectOffset(offset.left, offset.right, offset.top, offset.bottom) : new RectOffset();
        }

        public static GUIStyle none
        {
            get
            {
                if (s_None == null)
                    s_None = new GUIStyle();
                return s_None;
            }
        }

        public static implicit operator GUIStyle(string name)
        {
            GUISkin skin = GUI.skin;
            return skin != null ? skin.GetStyle(name) : none;
        }

        public string name { get { return m_Name; } set { m_Name = value; } }
        public GUIStyleState normal { get { m_Clean = false; return m_Normal; } set { m_Normal = value; m_Clean = false; } }
        public GUIStyleState hover { get { m_Clean = false; return m_Hover; } set { m_Hover = value; m_Clean = false; } }
        public GUIStyleState active { get { m_Clean = false; return m_Active; } set { m_Active = value; m_Clean = false; } }
        public GUIStyleState focused { get { m_Clean = false; return m_Focused; } set { m_Focused = value; m_Clean = false; } }
        public GUIStyleState onNormal { get { m_Clean = false; return m_OnNormal; } set { m_OnNormal = value; m_Clean = false; } }
        public GUIStyleState onHover { get { m_Clean = false; return m_OnHover; } set { m_OnHover = value; m_Clean = false; } }
        public GUIStyleState onActive { get { m_Clean = false; return m_OnActive; } set { m_OnActive = value; m_Clean = false; } }
        public GUIStyleState onFocused { get { m_Clean = false; return m_OnFocused; } set { m_OnFocused = value; m_Clean = false; } }
        public RectOffset border { get { m_Clean = false; return m_Border; } set { m_Border = value; m_Clean = false; } }
        public RectOffset padding { get { m_Clean = false; return m_Padding; } set { m_Padding = value; m_Clean = false; } }
        public RectOffset margin { get { return m_Margin; } set { m_Margin = value; m_Clean = false; } }
        public RectOffset overflow { get { m_Clean = false; return m_Overflow; } set { m_Overflow = value; m_Clean = false; } }
        public Font font { get { return m_Font; } set { m_Font = value; m_Clean = false; } }
        public ImagePosition imagePosition { get { return (ImagePosition)m_ImagePosition; } set { m_ImagePosition = (int)value; m_Clean = false; } }
        public TextAnchor alignment { get { return (TextAnchor)m_Alignment; } set { m_Alignment = (int)value; m_Clean = false; } }
        public bool wordWrap { get { return m_WordWrap; } set { m_WordWrap = value; m_Clean = false; } }
        public TextClipping clipping { get { return (TextClipping)m_TextClipping; } set { m_TextClipping = (int)value; m_Clean = false; } }
        public Vector2 contentOffset { get { return m_ContentOffset; } set { m_ContentOffset = value; m_Clean = false; } }
        public Vector2 clipOffset { get { return m_ClipOffset; } set { m_ClipOffset = value; m_Clean = false; } }
        public float fixedWidth { get { return m_FixedWidth; } set { m_FixedWidth = value; m_Clean = false; } }
        public float fixedHeight { get { return m_FixedHeight; } set { m_FixedHeight = value; m_Clean = false; } }
        public bool stretchWidth { get { return m_StretchWidth; } set { m_StretchWidth = value; } }
        public bool stretchHeight { get { return m_StretchHeight; } set { m_StretchHeight = value; } }

        public float lineHeight
        {
            get
            {
                Apply();
                return Internal_GetLineHeight();
            }
        }

        // Hands the current values to the engine's record after a change.
        void Apply()
        {
            if (m_Ptr == IntPtr.Zero)
            {
                Init();
                m_Clean = false;
            }
            if (m_Clean)
                return;
            m_Clean = true;
            Internal_ApplyToCache(m_Font, m_Normal, m_Hover, m_Active, m_Focused, m_OnNormal, m_OnHover, m_OnActive,
                                  m_OnFocused, m_Border, m_Padding, m_Margin, m_Overflow, m_WordWrap, m_Alignment,
                                  m_TextClipping, m_ContentOffset.x, m_ContentOffset.y, m_ClipOffset.x, m_ClipOffset.y,
                                  m_ImagePosition, m_FixedWidth, m_FixedHeight);
        }

        // Marks the style as changed, after its states or offsets were changed in place.
        public void SetDirty()
        {
            m_Clean = false;
        }

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            Apply();
            Internal_Draw(GUIClip.Unclip(position), content.text, content.image, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Draw(position, GUIContent.none, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIContent content, int controlID, bool on)
        {
            bool hot = GUIUtility.hotControl == controlID;
            bool hover = position.Contains(Event.current.mousePosition) && (GUIUtility.hotControl == 0 || hot);
            Draw(position, content, hover, hot, on, GUIUtility.keyboardControl == controlID && GUIUtility.HasFocus());
        }

        public void DrawCursor(Rect position, GUIContent content, int controlID, int index)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            Apply();
            Internal_DrawCursor(GUIClip.Unclip(position), content.text, content.image, index, GUI.skin.settings.cursorColor);
        }

        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelected, int lastSelected)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            Apply();
            bool focus = GUIUtility.keyboardControl == controlID && GUIUtility.HasFocus();
            GUISettings settings = GUI.skin.settings;
            Color cursor = settings.cursorColor;
            // The cursor shows for the first half of each flash period after the last press.
            float speed = settings.cursorFlashSpeed;
            if (speed > 0f)
            {
                float phase = (Time.realtimeSinceStartup - Internal_GetCursorFlashOffset()) * speed;
                if (phase - Mathf.Floor(phase) >= 0.5f)
                    cursor.a = 0f;
            }
            bool hover = position.Contains(Event.current.mousePosition);
            Internal_DrawWithTextSelection(GUIClip.Unclip(position), content.text, content.image, hover,
                                           GUIUtility.hotControl == controlID, false, focus, firstSelected, lastSelected,
                                           cursor, settings.selectionColor);
        }

        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Apply();
            Vector2 result;
            Internal_GetCursorPixelPosition(position, content.text, content.image, cursorStringIndex, out result);
            return result;
        }

        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            Apply();
            return Internal_GetCursorStringIndex(position, content.text, content.image, cursorPixelPosition);
        }

        public Vector2 CalcSize(GUIContent content)
        {
            Apply();
            Vector2 result;
            Internal_CalcSize(content.text, content.image, out result);
            return result;
        }

        public float CalcHeight(GUIContent content, float width)
        {
            Apply();
            return Internal_CalcHeight(content.text, content.image, width);
        }

        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth)
        {
            Apply();
            Internal_CalcMinMaxWidth(content.text, content.image, out minWidth, out maxWidth);
        }

        public override string ToString()
        {
            return "GUIStyle '" + m_Name + "'";
        }
    }
}
