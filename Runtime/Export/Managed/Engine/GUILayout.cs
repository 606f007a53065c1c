using System;
using System.Collections.Generic;

namespace QuarnEngine
{
    // A size option of an automatically laid-out control.
    public sealed class GUILayoutOption
    {
        internal enum Type
        {
            fixedWidth, fixedHeight, minWidth, maxWidth, minHeight, maxHeight, stretchWidth, stretchHeight,
        }

        internal readonly Type type;
        internal readonly float value;

        internal GUILayoutOption(Type type, float value)
        {
            this.type = type;
            this.value = value;
        }
    }

    // One laid-out rectangle: its size limits, measured in the layout event, and the
    // rectangle it gets, used by the events after it.
    internal class GUILayoutEntry
    {
        public float minWidth, maxWidth, minHeight, maxHeight;
        public bool stretchWidth, stretchHeight;
        public Rect rect;
        public GUIStyle style;
        public GUIContent content;

        public GUILayoutEntry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            this.style = style != null ? style : GUIStyle.none;
            stretchWidth = this.style.stretchWidth;
            stretchHeight = this.style.stretchHeight;
        }

        public RectOffset margin
        {
            get { return style.margin != null ? style.margin : new RectOffset(); }
        }

        public void ApplyOptions(GUILayoutOption[] options)
        {
            if (options == null)
                return;
            foreach (GUILayoutOption option in options)
            {
                switch (option.type)
                {
                case GUILayoutOption.Type.fixedWidth: minWidth = maxWidth = option.value; stretchWidth = false; break;
                case GUILayoutOption.Type.fixedHeight: minHeight = maxHeight = option.value; stretchHeight = false; break;
                case GUILayoutOption.Type.minWidth: minWidth = option.value; if (maxWidth < minWidth) maxWidth = minWidth; break;
                case GUILayoutOption.Type.maxWidth: maxWidth = option.value; if (minWidth > maxWidth) minWidth = maxWidth; stretchWidth = false; break;
                case GUILayoutOption.Type.minHeight: minHeight = option.value; if (maxHeight < minHeight) maxHeight = minHeight; break;
                case GUILayoutOption.Type.maxHeight: maxHeight = option.value; if (minHeight > maxHeight) minHeight = maxHeight; stretchHeight = false; break;
                case GUILayoutOption.Type.stretchWidth: stretchWidth = option.value != 0f; break;
                case GUILayoutOption.Type.stretchHeight: stretchHeight = option.value != 0f; break;
                }
            }
        }

        public virtual void CalcWidth() { }
        public virtual void CalcHeight() { }
        public virtual void SetHorizontal(float x, float width) { rect.x = x; rect.width = width; }
        public virtual void SetVertical(float y, float height) { rect.y = y; rect.height = height; }

        // The same measures along one axis: the vertical one, or the horizontal one.
        internal float Min(bool vertical) { return vertical ? minHeight : minWidth; }
        internal float Max(bool vertical) { return vertical ? maxHeight : maxWidth; }
        internal bool Stretches(bool vertical) { return vertical ? stretchHeight : stretchWidth; }
        internal void Calc(bool vertical)
        {
            if (vertical)
                CalcHeight();
            else
                CalcWidth();
        }
        internal void Set(bool vertical, float position, float size)
        {
            if (vertical)
                SetVertical(position, size);
            else
                SetHorizontal(position, size);
        }
        // An offset's sides before and after the entry along the axis.
        internal static float Before(RectOffset offset, bool vertical) { return vertical ? offset.top : offset.left; }
        internal static float After(RectOffset offset, bool vertical) { return vertical ? offset.bottom : offset.right; }
    }

    // A wrapping-text entry: its height follows the width it gets.
    internal sealed class GUIWordWrapEntry : GUILayoutEntry
    {
        readonly bool m_FixedHeight;

        public GUIWordWrapEntry(GUIStyle style, GUIContent content, GUILayoutOption[] options)
            : base(0f, 0f, 0f, 0f, style)
        {
            this.content = new GUIContent(content);
            float min, max;
            style.CalcMinMaxWidth(content, out min, out max);
            minWidth = min;
            maxWidth = max;
            ApplyOptions(options);
            foreach (GUILayoutOption option in options ?? new GUILayoutOption[0])
                m_FixedHeight |= option.type == GUILayoutOption.Type.fixedHeight;
        }

        public override void CalcHeight()
        {
            if (m_FixedHeight)
                return;
            minHeight = maxHeight = style.CalcHeight(content, rect.width);
        }
    }

    internal class GUILayoutGroup : GUILayoutEntry
    {
        public readonly List<GUILayoutEntry> entries = new List<GUILayoutEntry>();
        public bool isVertical = true;
        public float spacing = 0f;
        public int cursor;
        // Set by the group's user: a fixed position that the parent does not change.
        public bool isArea;

        public GUILayoutGroup() : base(0f, 0f, 0f, 0f, GUIStyle.none)
        {
            stretchWidth = true;
        }

        public GUILayoutEntry GetNext()
        {
            if (cursor < entries.Count)
                return entries[cursor++];
            // More calls than in the layout event (the script changed between events): a
            // rectangle out of sight.
            return new GUILayoutEntry(0f, 0f, 0f, 0f, GUIStyle.none) { rect = new Rect(-10000f, -10000f, 0f, 0f) };
        }

        static bool IsArea(GUILayoutEntry entry)
        {
            GUILayoutGroup group = entry as GUILayoutGroup;
            return group != null && group.isArea;
        }

        RectOffset Padding
        {
            get { return style.padding != null ? style.padding : new RectOffset(); }
        }

        // A group adds its entries up along its own direction and takes the largest across it.
        void CalcAxis(bool vertical)
        {
            float min = 0f, max = 0f;
            bool stretch = false;
            bool along = isVertical == vertical;
            foreach (GUILayoutEntry entry in entries)
            {
                // An area lays itself out at its own place.
                if (IsArea(entry))
                    continue;
                entry.Calc(vertical);
                RectOffset margin = entry.margin;
                float m = Before(margin, vertical) + After(margin, vertical);
                if (along)
                {
                    min += entry.Min(vertical) + m + spacing;
                    max += entry.Max(vertical) + m + spacing;
                }
                else
                {
                    min = Mathf.Max(min, entry.Min(vertical) + m);
                    max = Mathf.Max(max, entry.Max(vertical) + m);
                }
                stretch |= entry.Stretches(vertical);
            }
            RectOffset padding = Padding;
            float pad = Before(padding, vertical) + After(padding, vertical);
            bool isFixed = vertical ? fixedHeight : fixedWidth;
            if (!isFixed)
            {
                if (vertical)
                {
                    minHeight = min + pad;
                    maxHeight = Mathf.Max(max + pad, minHeight);
                }
                else
                {
                    minWidth = min + pad;
                    maxWidth = Mathf.Max(max + pad, minWidth);
                }
            }
            if (stretch && !isFixed)
            {
                if (vertical)
                    stretchHeight = true;
                else
                    stretchWidth = true;
            }
        }

        // Across the group's direction every entry gets the inner size (within its limits
        // unless it stretches); along it each gets its minimum and the stretching ones share
        // what is left.
        void SetAxis(bool vertical, float position, float size)
        {
            RectOffset padding = Padding;
            float start = position + Before(padding, vertical);
            float inner = size - Before(padding, vertical) - After(padding, vertical);
            if (isVertical != vertical)
            {
                foreach (GUILayoutEntry entry in entries)
                {
                    if (IsArea(entry))
                        continue;
                    RectOffset m = entry.margin;
                    float available = inner - Before(m, vertical) - After(m, vertical);
                    float length = entry.Stretches(vertical) ? available
                                                             : Mathf.Clamp(available, entry.Min(vertical), entry.Max(vertical));
                    entry.Set(vertical, start + Before(m, vertical), length);
                }
                return;
            }
            float used = 0f;
            int stretchers = 0;
            foreach (GUILayoutEntry entry in entries)
            {
                if (IsArea(entry))
                    continue;
                RectOffset m = entry.margin;
                used += entry.Min(vertical) + Before(m, vertical) + After(m, vertical) + spacing;
                if (entry.Stretches(vertical))
                    ++stretchers;
            }
            float extra = Mathf.Max(0f, inner - used);
            float share = stretchers > 0 ? extra / stretchers : 0f;
            float at = start;
            foreach (GUILayoutEntry entry in entries)
            {
                if (IsArea(entry))
                    continue;
                RectOffset m = entry.margin;
                float length = entry.Min(vertical) + (entry.Stretches(vertical) ? share : 0f);
                entry.Set(vertical, at + Before(m, vertical), length);
                at += length + Before(m, vertical) + After(m, vertical) + spacing;
            }
        }

        public override void CalcWidth()
        {
            CalcAxis(false);
        }

        public override void SetHorizontal(float x, float width)
        {
            base.SetHorizontal(x, width);
            SetAxis(false, x, width);
        }

        public override void CalcHeight()
        {
            CalcAxis(true);
        }

        public override void SetVertical(float y, float height)
        {
            base.SetVertical(y, height);
            SetAxis(true, y, height);
        }

        public bool fixedWidth, fixedHeight;
    }

    // A scroll view's group: its own rectangle from its parent, its content laid out at the
    // view's width from the origin.
    internal sealed class GUIScrollGroup : GUILayoutGroup
    {
        public float contentWidth, contentHeight;

        public override void CalcWidth()
        {
            base.CalcWidth();
            contentWidth = minWidth;
            minWidth = 0f;
            stretchWidth = true;
        }

        public override void SetHorizontal(float x, float width)
        {
            float content = Mathf.Max(width - 16f, contentWidth);
            base.SetHorizontal(0f, content);
            rect.x = x;
            rect.width = width;
            contentWidth = content;
        }

        public override void CalcHeight()
        {
            base.CalcHeight();
            contentHeight = minHeight;
            minHeight = 0f;
            stretchHeight = true;
        }

        public override void SetVertical(float y, float height)
        {
            base.SetVertical(0f, contentHeight);
            rect.y = y;
            rect.height = height;
        }
    }

    // The layout of a script's (or a window's) GUILayout calls, measured in the layout event
    // and read back in order in the events after it.
    internal static class GUILayoutUtility
    {
        sealed class Cache
        {
            public GUILayoutGroup topLevel = new GUILayoutGroup();
            public readonly List<GUILayoutGroup> windows = new List<GUILayoutGroup>();
            public readonly Stack<GUILayoutGroup> stack = new Stack<GUILayoutGroup>();
        }

        static readonly Dictionary<int, Cache> s_ScriptCaches = new Dictionary<int, Cache>();
        static readonly Dictionary<int, Cache> s_WindowCaches = new Dictionary<int, Cache>();
        static Cache s_Current;
        static Cache s_SavedBeforeWindow;
        static Rect s_WindowRect;
        static GUIStyle s_WindowStyle;

        static GUILayoutGroup current
        {
            get { return s_Current.stack.Count > 0 ? s_Current.stack.Peek() : s_Current.topLevel; }
        }

        static bool IsLayout
        {
            get { return Event.current.type == EventType.Layout; }
        }

        static Cache Prepare(Dictionary<int, Cache> caches, int key)
        {
            Cache cache;
            if (!caches.TryGetValue(key, out cache))
            {
                cache = new Cache();
                caches[key] = cache;
            }
            cache.stack.Clear();
            if (IsLayout)
                cache.topLevel = new GUILayoutGroup();
            else
                Rewind(cache.topLevel);
            return cache;
        }

        static void Rewind(GUILayoutGroup group)
        {
            group.cursor = 0;
            foreach (GUILayoutEntry entry in group.entries)
            {
                GUILayoutGroup child = entry as GUILayoutGroup;
                if (child != null)
                    Rewind(child);
            }
        }

        internal static void Begin(int instanceID)
        {
            s_Current = Prepare(s_ScriptCaches, instanceID);
        }

        // Lays out the script's calls over the whole screen.
        internal static void Layout()
        {
            if (s_Current == null)
                return;
            LayoutGroup(s_Current.topLevel, new Rect(0f, 0f, Screen.width, Screen.height));
        }

        static void LayoutGroup(GUILayoutGroup group, Rect area)
        {
            group.CalcWidth();
            group.SetHorizontal(area.x, area.width);
            group.CalcHeight();
            group.SetVertical(area.y, area.height);
            foreach (GUILayoutEntry entry in group.entries)
            {
                GUILayoutGroup child = entry as GUILayoutGroup;
                if (child != null && child.isArea)
                    LayoutGroup(child, child.rect);
            }
        }

        internal static void BeginWindow(int windowID, GUIStyle style, Rect windowRect)
        {
            s_SavedBeforeWindow = s_Current;
            s_Current = Prepare(s_WindowCaches, windowID);
            s_WindowRect = windowRect;
            s_WindowStyle = style;
        }

        internal static void EndWindow()
        {
            if (IsLayout && s_Current != null)
            {
                RectOffset padding = s_WindowStyle != null && s_WindowStyle.padding != null ? s_WindowStyle.padding : new RectOffset();
                LayoutGroup(s_Current.topLevel, new Rect(padding.left, padding.top, s_WindowRect.width - padding.horizontal,
                                                         s_WindowRect.height - padding.vertical));
            }
            s_Current = s_SavedBeforeWindow;
        }

        internal static Rect GetRect(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            if (s_Current == null)
                return new Rect();
            if (IsLayout)
            {
                GUILayoutEntry entry;
                if (style.wordWrap)
                    entry = new GUIWordWrapEntry(style, content, options);
                else
                {
                    Vector2 size = style.CalcSize(content);
                    entry = new GUILayoutEntry(size.x, size.x, size.y, size.y, style);
                    entry.ApplyOptions(options);
                }
                current.entries.Add(entry);
                return new Rect(0f, 0f, 1f, 1f);
            }
            return current.GetNext().rect;
        }

        internal static Rect GetRect(float width, float height, GUIStyle style, GUILayoutOption[] options)
        {
            if (s_Current == null)
                return new Rect();
            if (IsLayout)
            {
                GUILayoutEntry entry = new GUILayoutEntry(width, width, height, height, style);
                entry.stretchWidth = false;
                entry.stretchHeight = false;
                entry.ApplyOptions(options);
                current.entries.Add(entry);
                return new Rect(0f, 0f, 1f, 1f);
            }
            return current.GetNext().rect;
        }

        // A rectangle of at least the size that stretches as the style says (sliders,
        // scrollbars): the options still fix or bound it.
        internal static Rect GetStretchingRect(float width, float height, GUIStyle style, GUILayoutOption[] options)
        {
            if (s_Current == null)
                return new Rect();
            if (IsLayout)
            {
                GUILayoutEntry entry = new GUILayoutEntry(width, width, height, height, style);
                entry.ApplyOptions(options);
                current.entries.Add(entry);
                return new Rect(0f, 0f, 1f, 1f);
            }
            return current.GetNext().rect;
        }

        internal static void FlexibleSpace()
        {
            if (s_Current == null)
                return;
            if (IsLayout)
            {
                GUILayoutEntry entry = new GUILayoutEntry(0f, 100000f, 0f, 100000f, GUIStyle.none);
                entry.stretchWidth = !current.isVertical;
                entry.stretchHeight = current.isVertical;
                current.entries.Add(entry);
                return;
            }
            current.GetNext();
        }

        internal static GUILayoutGroup BeginGroup<T>(bool vertical, GUIStyle style, GUILayoutOption[] options) where T : GUILayoutGroup, new()
        {
            if (s_Current == null)
                return null;
            GUILayoutGroup group;
            if (IsLayout)
            {
                group = new T();
                group.isVertical = vertical;
                group.style = style != null ? style : GUIStyle.none;
                group.stretchWidth = vertical || group.style.stretchWidth;
                group.ApplyOptions(options);
                if (options != null)
                {
                    foreach (GUILayoutOption option in options)
                    {
                        group.fixedWidth |= option.type == GUILayoutOption.Type.fixedWidth;
                        group.fixedHeight |= option.type == GUILayoutOption.Type.fixedHeight;
                    }
                }
                current.entries.Add(group);
            }
            else
            {
                group = current.GetNext() as GUILayoutGroup;
                if (group == null)
                    group = new T();
                group.cursor = 0;
            }
            s_Current.stack.Push(group);
            return group;
        }

        // The style's padding insets the area's contents.
        internal static GUILayoutGroup BeginArea(Rect screenRect, GUIStyle style)
        {
            if (s_Current == null)
                return null;
            GUILayoutGroup group;
            if (IsLayout)
            {
                group = new GUILayoutGroup();
                group.style = style != null ? style : GUIStyle.none;
                group.isArea = true;
                group.rect = new Rect(0f, 0f, screenRect.width, screenRect.height);
                current.entries.Add(group);
            }
            else
            {
                group = current.GetNext() as GUILayoutGroup;
                if (group == null)
                    group = new GUILayoutGroup();
                group.cursor = 0;
            }
            s_Current.stack.Push(group);
            return group;
        }

        internal static GUILayoutGroup EndGroup()
        {
            if (s_Current == null || s_Current.stack.Count == 0)
                return null;
            return s_Current.stack.Pop();
        }
    }

    // Controls placed automatically: in the layout event each measures itself through its
    // style; in the events after it each takes the rectangle the layout gave it.
    public class GUILayout
    {
        public static GUILayoutOption Width(float width) { return new GUILayoutOption(GUILayoutOption.Type.fixedWidth, width); }
        public static GUILayoutOption MinWidth(float minWidth) { return new GUILayoutOption(GUILayoutOption.Type.minWidth, minWidth); }
        public static GUILayoutOption MaxWidth(float maxWidth) { return new GUILayoutOption(GUILayoutOption.Type.maxWidth, maxWidth); }
        public static GUILayoutOption Height(float height) { return new GUILayoutOption(GUILayoutOption.Type.fixedHeight, height); }
        public static GUILayoutOption MinHeight(float minHeight) { return new GUILayoutOption(GUILayoutOption.Type.minHeight, minHeight); }
        public static GUILayoutOption MaxHeight(float maxHeight) { return new GUILayoutOption(GUILayoutOption.Type.maxHeight, maxHeight); }
        public static GUILayoutOption ExpandWidth(bool expand) { return new GUILayoutOption(GUILayoutOption.Type.stretchWidth, expand ? 1f : 0f); }
        public static GUILayoutOption ExpandHeight(bool expand) { return new GUILayoutOption(GUILayoutOption.Type.stretchHeight, expand ? 1f : 0f); }

        static Rect Rect(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            return GUILayoutUtility.GetRect(content, style, options);
        }

        public static void Label(string text, params GUILayoutOption[] options) { Label(GUIContent.Temp(text), GUI.skin.label, options); }
        public static void Label(Texture image, params GUILayoutOption[] options) { Label(GUIContent.Temp(image), GUI.skin.label, options); }
        public static void Label(GUIContent content, params GUILayoutOption[] options) { Label(content, GUI.skin.label, options); }
        public static void Label(string text, GUIStyle style, params GUILayoutOption[] options) { Label(GUIContent.Temp(text), style, options); }
        public static void Label(Texture image, GUIStyle style, params GUILayoutOption[] options) { Label(GUIContent.Temp(image), style, options); }
        public static void Label(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { GUI.Label(Rect(content, style, options), content, style); }

        public static void Box(string text, params GUILayoutOption[] options) { Box(GUIContent.Temp(text), GUI.skin.box, options); }
        public static void Box(Texture image, params GUILayoutOption[] options) { Box(GUIContent.Temp(image), GUI.skin.box, options); }
        public static void Box(GUIContent content, params GUILayoutOption[] options) { Box(content, GUI.skin.box, options); }
        public static void Box(string text, GUIStyle style, params GUILayoutOption[] options) { Box(GUIContent.Temp(text), style, options); }
        public static void Box(Texture image, GUIStyle style, params GUILayoutOption[] options) { Box(GUIContent.Temp(image), style, options); }
        public static void Box(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { GUI.Box(Rect(content, style, options), content, style); }

        public static bool Button(string text, params GUILayoutOption[] options) { return Button(GUIContent.Temp(text), GUI.skin.button, options); }
        public static bool Button(Texture image, params GUILayoutOption[] options) { return Button(GUIContent.Temp(image), GUI.skin.button, options); }
        public static bool Button(GUIContent content, params GUILayoutOption[] options) { return Button(content, GUI.skin.button, options); }
        public static bool Button(string text, GUIStyle style, params GUILayoutOption[] options) { return Button(GUIContent.Temp(text), style, options); }
        public static bool Button(Texture image, GUIStyle style, params GUILayoutOption[] options) { return Button(GUIContent.Temp(image), style, options); }
        public static bool Button(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { return GUI.Button(Rect(content, style, options), content, style); }

        public static bool RepeatButton(string text, params GUILayoutOption[] options) { return RepeatButton(new GUIContent(text), GUI.skin.button, options); }
        public static bool RepeatButton(Texture image, params GUILayoutOption[] options) { return RepeatButton(new GUIContent(image), GUI.skin.button, options); }
        public static bool RepeatButton(GUIContent content, params GUILayoutOption[] options) { return RepeatButton(content, GUI.skin.button, options); }
        public static bool RepeatButton(string text, GUIStyle style, params GUILayoutOption[] options) { return RepeatButton(new GUIContent(text), style, options); }
        public static bool RepeatButton(Texture image, GUIStyle style, params GUILayoutOption[] options) { return RepeatButton(new GUIContent(image), style, options); }
        public static bool RepeatButton(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { return GUI.RepeatButton(Rect(content, style, options), content, style); }

        public static string TextField(string text, params GUILayoutOption[] options) { return TextField(text, -1, GUI.skin.textField, options); }
        public static string TextField(string text, int maxLength, params GUILayoutOption[] options) { return TextField(text, maxLength, GUI.skin.textField, options); }
        public static string TextField(string text, GUIStyle style, params GUILayoutOption[] options) { return TextField(text, -1, style, options); }

        public static string TextField(string text, int maxLength, GUIStyle style, params GUILayoutOption[] options)
        {
            GUIContent measure = GUIContent.Temp(string.IsNullOrEmpty(text) ? " " : text);
            return GUI.TextField(Rect(measure, style, options), text, maxLength, style);
        }

        public static string PasswordField(string password, char maskChar, params GUILayoutOption[] options) { return PasswordField(password, maskChar, -1, GUI.skin.textField, options); }
        public static string PasswordField(string password, char maskChar, int maxLength, params GUILayoutOption[] options) { return PasswordField(password, maskChar, maxLength, GUI.skin.textField, options); }
        public static string PasswordField(string password, char maskChar, GUIStyle style, params GUILayoutOption[] options) { return PasswordField(password, maskChar, -1, style, options); }

        // Measured by the mask characters the field shows.
        public static string PasswordField(string password, char maskChar, int maxLength, GUIStyle style, params GUILayoutOption[] options)
        {
            GUIContent measure = GUIContent.Temp(new string(maskChar, Math.Max(1, password != null ? password.Length : 0)));
            return GUI.PasswordField(Rect(measure, style, options), password, maskChar, maxLength, style);
        }

        public static string TextArea(string text, params GUILayoutOption[] options) { return TextArea(text, -1, GUI.skin.textArea, options); }
        public static string TextArea(string text, int maxLength, params GUILayoutOption[] options) { return TextArea(text, maxLength, GUI.skin.textArea, options); }
        public static string TextArea(string text, GUIStyle style, params GUILayoutOption[] options) { return TextArea(text, -1, style, options); }

        public static string TextArea(string text, int maxLength, GUIStyle style, params GUILayoutOption[] options)
        {
            GUIContent measure = GUIContent.Temp(string.IsNullOrEmpty(text) ? " " : text);
            return GUI.TextArea(Rect(measure, style, options), text, maxLength, style);
        }

        public static bool Toggle(bool value, string text, params GUILayoutOption[] options) { return Toggle(value, GUIContent.Temp(text), GUI.skin.toggle, options); }
        public static bool Toggle(bool value, Texture image, params GUILayoutOption[] options) { return Toggle(value, GUIContent.Temp(image), GUI.skin.toggle, options); }
        public static bool Toggle(bool value, GUIContent content, params GUILayoutOption[] options) { return Toggle(value, content, GUI.skin.toggle, options); }
        public static bool Toggle(bool value, string text, GUIStyle style, params GUILayoutOption[] options) { return Toggle(value, GUIContent.Temp(text), style, options); }
        public static bool Toggle(bool value, Texture image, GUIStyle style, params GUILayoutOption[] options) { return Toggle(value, GUIContent.Temp(image), style, options); }
        public static bool Toggle(bool value, GUIContent content, GUIStyle style, params GUILayoutOption[] options) { return GUI.Toggle(Rect(content, style, options), value, content, style); }

        public static int Toolbar(int selected, string[] texts, params GUILayoutOption[] options) { return Toolbar(selected, GUI.Contents(texts), GUI.skin.button, options); }
        public static int Toolbar(int selected, Texture[] images, params GUILayoutOption[] options) { return Toolbar(selected, GUI.Contents(images), GUI.skin.button, options); }
        public static int Toolbar(int selected, GUIContent[] contents, params GUILayoutOption[] options) { return Toolbar(selected, contents, GUI.skin.button, options); }
        public static int Toolbar(int selected, string[] texts, GUIStyle style, params GUILayoutOption[] options) { return Toolbar(selected, GUI.Contents(texts), style, options); }
        public static int Toolbar(int selected, Texture[] images, GUIStyle style, params GUILayoutOption[] options) { return Toolbar(selected, GUI.Contents(images), style, options); }

        // One row of buttons, each as large as the largest content.
        public static int Toolbar(int selected, GUIContent[] contents, GUIStyle style, params GUILayoutOption[] options)
        {
            Vector2 size = LargestSize(contents, style);
            int count = contents != null && contents.Length > 0 ? contents.Length : 1;
            Rect rect = GUILayoutUtility.GetRect(size.x * count, size.y, style, options);
            return GUI.Toolbar(rect, selected, contents, style);
        }

        public static int SelectionGrid(int selected, string[] texts, int xCount, params GUILayoutOption[] options) { return SelectionGrid(selected, GUI.Contents(texts), xCount, GUI.skin.button, options); }
        public static int SelectionGrid(int selected, Texture[] images, int xCount, params GUILayoutOption[] options) { return SelectionGrid(selected, GUI.Contents(images), xCount, GUI.skin.button, options); }
        public static int SelectionGrid(int selected, GUIContent[] contents, int xCount, params GUILayoutOption[] options) { return SelectionGrid(selected, contents, xCount, GUI.skin.button, options); }
        public static int SelectionGrid(int selected, string[] texts, int xCount, GUIStyle style, params GUILayoutOption[] options) { return SelectionGrid(selected, GUI.Contents(texts), xCount, style, options); }
        public static int SelectionGrid(int selected, Texture[] images, int xCount, GUIStyle style, params GUILayoutOption[] options) { return SelectionGrid(selected, GUI.Contents(images), xCount, style, options); }

        // xCount columns of cells, each as large as the largest content.
        public static int SelectionGrid(int selected, GUIContent[] contents, int xCount, GUIStyle style, params GUILayoutOption[] options)
        {
            Vector2 size = LargestSize(contents, style);
            int count = contents != null && contents.Length > 0 ? contents.Length : 1;
            int columns = Math.Max(1, xCount);
            int rows = (count + columns - 1) / columns;
            Rect rect = GUILayoutUtility.GetRect(size.x * columns, size.y * rows, style, options);
            return GUI.SelectionGrid(rect, selected, contents, columns, style);
        }

        static Vector2 LargestSize(GUIContent[] contents, GUIStyle style)
        {
            if (contents == null || contents.Length == 0)
                return style.CalcSize(GUIContent.Temp(" "));
            Vector2 largest = Vector2.zero;
            foreach (GUIContent content in contents)
            {
                Vector2 size = style.CalcSize(content != null ? content : GUIContent.none);
                largest = Vector2.Max(largest, size);
            }
            return largest;
        }

        public static float HorizontalSlider(float value, float leftValue, float rightValue, params GUILayoutOption[] options)
        {
            return HorizontalSlider(value, leftValue, rightValue, GUI.skin.horizontalSlider, GUI.skin.horizontalSliderThumb, options);
        }

        // At least 100 pixels long, stretching as the track's style says.
        public static float HorizontalSlider(float value, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb, params GUILayoutOption[] options)
        {
            Rect rect = GUILayoutUtility.GetStretchingRect(100f, 16f, slider, options);
            return GUI.HorizontalSlider(rect, value, leftValue, rightValue, slider, thumb);
        }

        public static float VerticalSlider(float value, float topValue, float bottomValue, params GUILayoutOption[] options)
        {
            return VerticalSlider(value, topValue, bottomValue, GUI.skin.verticalSlider, GUI.skin.verticalSliderThumb, options);
        }

        public static float VerticalSlider(float value, float topValue, float bottomValue, GUIStyle slider, GUIStyle thumb, params GUILayoutOption[] options)
        {
            Rect rect = GUILayoutUtility.GetStretchingRect(16f, 100f, slider, options);
            return GUI.VerticalSlider(rect, value, topValue, bottomValue, slider, thumb);
        }

        public static float HorizontalScrollbar(float value, float size, float leftValue, float rightValue, params GUILayoutOption[] options)
        {
            return HorizontalScrollbar(value, size, leftValue, rightValue, GUI.skin.horizontalScrollbar, options);
        }

        public static float HorizontalScrollbar(float value, float size, float leftValue, float rightValue, GUIStyle style, params GUILayoutOption[] options)
        {
            Rect rect = GUILayoutUtility.GetStretchingRect(100f, 16f, style, options);
            return GUI.HorizontalScrollbar(rect, value, size, leftValue, rightValue, style);
        }

        public static float VerticalScrollbar(float value, float size, float topValue, float bottomValue, params GUILayoutOption[] options)
        {
            return VerticalScrollbar(value, size, topValue, bottomValue, GUI.skin.verticalScrollbar, options);
        }

        public static float VerticalScrollbar(float value, float size, float topValue, float bottomValue, GUIStyle style, params GUILayoutOption[] options)
        {
            Rect rect = GUILayoutUtility.GetStretchingRect(16f, 100f, style, options);
            return GUI.VerticalScrollbar(rect, value, size, topValue, bottomValue, style);
        }

        public static void Space(float pixels)
        {
            GUILayoutOption along = GUILayoutUtility_IsVertical() ? Height(pixels) : Width(pixels);
            GUILayoutUtility.GetRect(pixels, pixels, GUIStyle.none, new GUILayoutOption[] { along });
        }

        static bool GUILayoutUtility_IsVertical()
        {
            return s_Vertical.Count == 0 || s_Vertical.Peek();
        }

        static readonly Stack<bool> s_Vertical = new Stack<bool>();

        public static void FlexibleSpace()
        {
            GUILayoutUtility.FlexibleSpace();
        }

        public static void BeginHorizontal(params GUILayoutOption[] options) { BeginHorizontal(GUIContent.none, GUIStyle.none, options); }
        public static void BeginHorizontal(GUIStyle style, params GUILayoutOption[] options) { BeginHorizontal(GUIContent.none, style, options); }
        public static void BeginHorizontal(string text, GUIStyle style, params GUILayoutOption[] options) { BeginHorizontal(GUIContent.Temp(text), style, options); }
        public static void BeginHorizontal(Texture image, GUIStyle style, params GUILayoutOption[] options) { BeginHorizontal(GUIContent.Temp(image), style, options); }

        public static void BeginHorizontal(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            BeginLayoutGroup(false, content, style, options);
        }

        public static void EndHorizontal()
        {
            GUILayoutUtility.EndGroup();
            if (s_Vertical.Count > 0)
                s_Vertical.Pop();
        }

        public static void BeginVertical(params GUILayoutOption[] options) { BeginVertical(GUIContent.none, GUIStyle.none, options); }
        public static void BeginVertical(GUIStyle style, params GUILayoutOption[] options) { BeginVertical(GUIContent.none, style, options); }
        public static void BeginVertical(string text, GUIStyle style, params GUILayoutOption[] options) { BeginVertical(GUIContent.Temp(text), style, options); }
        public static void BeginVertical(Texture image, GUIStyle style, params GUILayoutOption[] options) { BeginVertical(GUIContent.Temp(image), style, options); }

        public static void BeginVertical(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            BeginLayoutGroup(true, content, style, options);
        }

        // The style (with the content) is drawn over the group's whole rectangle.
        static void BeginLayoutGroup(bool vertical, GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            GUILayoutGroup group = GUILayoutUtility.BeginGroup<GUILayoutGroup>(vertical, style, options);
            s_Vertical.Push(vertical);
            if (group != null && style != GUIStyle.none && Event.current.type == EventType.Repaint)
                style.Draw(group.rect, content, false, false, false, false);
        }

        public static void EndVertical()
        {
            EndHorizontal();
        }

        public static void BeginArea(Rect screenRect) { BeginArea(screenRect, GUIContent.none, GUIStyle.none); }
        public static void BeginArea(Rect screenRect, string text) { BeginArea(screenRect, GUIContent.Temp(text), GUIStyle.none); }
        public static void BeginArea(Rect screenRect, Texture image) { BeginArea(screenRect, GUIContent.Temp(image), GUIStyle.none); }
        public static void BeginArea(Rect screenRect, GUIContent content) { BeginArea(screenRect, content, GUIStyle.none); }
        public static void BeginArea(Rect screenRect, GUIStyle style) { BeginArea(screenRect, GUIContent.none, style); }
        public static void BeginArea(Rect screenRect, string text, GUIStyle style) { BeginArea(screenRect, GUIContent.Temp(text), style); }
        public static void BeginArea(Rect screenRect, Texture image, GUIStyle style) { BeginArea(screenRect, GUIContent.Temp(image), style); }

        // A fixed screen area whose contents are laid out inside it, inset by the style's
        // padding; the style draws the area's background.
        public static void BeginArea(Rect screenRect, GUIContent content, GUIStyle style)
        {
            GUILayoutUtility.BeginArea(screenRect, style);
            s_Vertical.Push(true);
            GUI.BeginGroup(screenRect, content, style);
        }

        public static void EndArea()
        {
            GUI.EndGroup();
            EndHorizontal();
        }

        public static Vector2 BeginScrollView(Vector2 scrollPosition, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, false, false, GUI.skin.horizontalScrollbar, GUI.skin.verticalScrollbar, GUI.skin.scrollView, options);
        }

        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, alwaysShowHorizontal, alwaysShowVertical, GUI.skin.horizontalScrollbar, GUI.skin.verticalScrollbar, GUI.skin.scrollView, options);
        }

        public static Vector2 BeginScrollView(Vector2 scrollPosition, GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, false, false, horizontalScrollbar, verticalScrollbar, GUI.skin.scrollView, options);
        }

        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle horizontalScrollbar,
                                              GUIStyle verticalScrollbar, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar, GUI.skin.scrollView, options);
        }

        // The view takes what its parent gives and scrolls its content's measure.
        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle horizontalScrollbar,
                                              GUIStyle verticalScrollbar, GUIStyle background, params GUILayoutOption[] options)
        {
            GUILayoutGroup group = GUILayoutUtility.BeginGroup<GUIScrollGroup>(true, GUIStyle.none, options);
            s_Vertical.Push(true);
            GUIScrollGroup scroll = group as GUIScrollGroup;
            if (scroll == null)
                return scrollPosition;
            if (Event.current.type == EventType.Layout)
            {
                scroll.stretchWidth = true;
                scroll.stretchHeight = true;
                GUI.BeginGroup(new Rect(0f, 0f, 0f, 0f));
                return scrollPosition;
            }
            return GUI.BeginScrollView(scroll.rect, scrollPosition, new Rect(0f, 0f, scroll.contentWidth, scroll.contentHeight), alwaysShowHorizontal,
                                       alwaysShowVertical, horizontalScrollbar, verticalScrollbar, background);
        }

        public static void EndScrollView()
        {
            if (Event.current.type == EventType.Layout)
                GUI.EndGroup();
            else
                GUI.EndScrollView();
            EndHorizontal();
        }

        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, string text, params GUILayoutOption[] options) { return Window(id, screenRect, func, new GUIContent(text), GUI.skin.window, options); }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, Texture image, params GUILayoutOption[] options) { return Window(id, screenRect, func, new GUIContent(image), GUI.skin.window, options); }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, GUIContent content, params GUILayoutOption[] options) { return Window(id, screenRect, func, content, GUI.skin.window, options); }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, string text, GUIStyle style, params GUILayoutOption[] options) { return Window(id, screenRect, func, new GUIContent(text), style, options); }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, Texture image, GUIStyle style, params GUILayoutOption[] options) { return Window(id, screenRect, func, new GUIContent(image), style, options); }

        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            return GUI.Window(id, screenRect, func, content, style);
        }
    }
}
