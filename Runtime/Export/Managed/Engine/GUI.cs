using System;
using System.Collections.Generic;

namespace QuarnEngine
{
    // The immediate-mode GUI's controls. Each call both handles the current event and, in
    // a repaint, draws; a control's state lives in its script's variables, its ID in the
    // order of the calls.
    public partial class GUI
    {
        public delegate void WindowFunction(int id);

        static GUISkin s_Skin;
        static GUISkin s_BuiltinSkin;
        static Color s_Color = Color.white;
        static Color s_BackgroundColor = Color.white;
        static Color s_ContentColor = Color.white;
        static bool s_Enabled = true;
        static bool s_Changed;
        static Matrix4x4 s_Matrix = Matrix4x4.identity;
        static string s_Tooltip = "";
        static string s_NextControlName;
        static readonly Dictionary<int, string> s_ControlNames = new Dictionary<int, string>();
        static string s_FocusRequest;

        static readonly int s_ButtonHint = "Button".GetHashCode();
        static readonly int s_RepeatButtonHint = "repeatButton".GetHashCode();
        static readonly int s_ToggleHint = "Toggle".GetHashCode();
        static readonly int s_TextFieldHint = "TextField".GetHashCode();
        static readonly int s_PasswordFieldHint = "PasswordField".GetHashCode();
        static readonly int s_SliderHint = "Slider".GetHashCode();
        static readonly int s_ScrollViewHint = "scrollView".GetHashCode();
        static readonly int s_DragWindowHint = "DragWindow".GetHashCode();

        public static GUISkin skin
        {
            get
            {
                // Reference tests: a skin made without an engine object compares equal to null.
                if (ReferenceEquals(s_Skin, null))
                    s_Skin = DefaultSkin();
                return s_Skin;
            }
            set
            {
                s_Skin = !ReferenceEquals(value, null) ? value : DefaultSkin();
                s_Skin.MakeCurrent();
            }
        }

        static GUISkin DefaultSkin()
        {
            if (ReferenceEquals(s_BuiltinSkin, null))
            {
                s_BuiltinSkin = GUIUtility.Internal_LoadSkin(0);
                // Without the built-in skin the controls use plain styles, made without the
                // engine object a scriptable object's constructor asks for.
                if (ReferenceEquals(s_BuiltinSkin, null))
                    s_BuiltinSkin = (GUISkin)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(GUISkin));
            }
            return s_BuiltinSkin;
        }

        public static Color color
        {
            get { return s_Color; }
            set { s_Color = value; Internal_UpdateColors(s_Color, s_BackgroundColor, s_ContentColor); }
        }

        public static Color backgroundColor
        {
            get { return s_BackgroundColor; }
            set { s_BackgroundColor = value; Internal_UpdateColors(s_Color, s_BackgroundColor, s_ContentColor); }
        }

        public static Color contentColor
        {
            get { return s_ContentColor; }
            set { s_ContentColor = value; Internal_UpdateColors(s_Color, s_BackgroundColor, s_ContentColor); }
        }

        public static bool enabled
        {
            get { return s_Enabled; }
            set { s_Enabled = value; Internal_SetEnabled(value); }
        }

        public static bool changed
        {
            get { return s_Changed; }
            set { s_Changed = value; }
        }

        public static string tooltip
        {
            get { return s_Tooltip; }
            set { s_Tooltip = value != null ? value : ""; }
        }

        public static Matrix4x4 matrix
        {
            get { return s_Matrix; }
            set
            {
                s_Matrix = value;
                // y grows downward: the top edge is 0.
                GUIClip.LoadPixelMatrix(0f, Screen.width, Screen.height, 0f, value);
            }
        }

        // Every "OnGUI" (and the windows) starts with the default state.
        internal static void BeginGUI()
        {
            skin = null;
            s_Color = Color.white;
            s_BackgroundColor = Color.white;
            s_ContentColor = Color.white;
            Internal_UpdateColors(s_Color, s_BackgroundColor, s_ContentColor);
            enabled = true;
            s_Changed = false;
            s_NextControlName = null;
            if (Event.current != null && Event.current.type == EventType.Repaint)
            {
                // The GUI covers the whole window, whatever viewport the last camera left.
                GL.Viewport(new Rect(0f, 0f, Screen.width, Screen.height));
                matrix = Matrix4x4.identity;
            }
            else
                s_Matrix = Matrix4x4.identity;
            InitializeGUIClipTexture();
            GUIClip.BeginScreen();
        }

        // The pointer in the coordinates the matrix maps onto the screen.
        static Vector2 MousePosition()
        {
            Vector2 mouse = Event.current.mousePosition;
            if (s_Matrix == Matrix4x4.identity)
                return mouse;
            Vector3 local = s_Matrix.inverse.MultiplyPoint(new Vector3(mouse.x, mouse.y, 0f));
            return new Vector2(local.x, local.y);
        }

        static bool IsHover(Rect position, int id)
        {
            return position.Contains(MousePosition()) && (GUIUtility.hotControl == 0 || GUIUtility.hotControl == id);
        }

        internal static void RegisterFocusableControl(int id)
        {
            if (s_NextControlName != null)
            {
                s_ControlNames[id] = s_NextControlName;
                if (s_FocusRequest != null && s_FocusRequest == s_NextControlName)
                {
                    GUIUtility.keyboardControl = id;
                    s_FocusRequest = null;
                }
                s_NextControlName = null;
            }
        }

        public static void SetNextControlName(string name)
        {
            s_NextControlName = name;
        }

        public static string GetNameOfFocusedControl()
        {
            string name;
            return s_ControlNames.TryGetValue(GUIUtility.keyboardControl, out name) ? name : "";
        }

        public static void FocusControl(string name)
        {
            foreach (KeyValuePair<int, string> pair in s_ControlNames)
            {
                if (pair.Value == name)
                {
                    GUIUtility.keyboardControl = pair.Key;
                    return;
                }
            }
            s_FocusRequest = name;
        }

        public static void Label(Rect position, string text) { Label(position, GUIContent.Temp(text), skin.label); }
        public static void Label(Rect position, Texture image) { Label(position, GUIContent.Temp(image), skin.label); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, skin.label); }
        public static void Label(Rect position, string text, GUIStyle style) { Label(position, GUIContent.Temp(text), style); }
        public static void Label(Rect position, Texture image, GUIStyle style) { Label(position, GUIContent.Temp(image), style); }

        public static void Label(Rect position, GUIContent content, GUIStyle style)
        {
            if (Event.current.type == EventType.Repaint)
                style.Draw(position, content, false, false, false, false);
        }

        public static void Box(Rect position, string text) { Box(position, GUIContent.Temp(text), skin.box); }
        public static void Box(Rect position, Texture image) { Box(position, GUIContent.Temp(image), skin.box); }
        public static void Box(Rect position, GUIContent content) { Box(position, content, skin.box); }
        public static void Box(Rect position, string text, GUIStyle style) { Box(position, GUIContent.Temp(text), style); }
        public static void Box(Rect position, Texture image, GUIStyle style) { Box(position, GUIContent.Temp(image), style); }

        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_ButtonHint, FocusType.Passive);
            if (Event.current.type == EventType.Repaint)
                style.Draw(position, content, id, false);
        }

        public static void DrawTexture(Rect position, Texture image) { DrawTexture(position, image, ScaleMode.StretchToFill, true, 0f); }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode) { DrawTexture(position, image, scaleMode, true, 0f); }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend) { DrawTexture(position, image, scaleMode, alphaBlend, 0f); }

        // The texture over the rectangle as the mode places it, for an image of the aspect
        // given (width over height; 0 or less for the texture's own), tinted as a control's
        // image (color times contentColor, half as opaque while the GUI is disabled) and cut
        // to the visible part of the current group: the drawn rectangle and its texture
        // coordinates are both cut, so a cropped image shows exactly the part that falls
        // inside. Without alpha blending the texels replace what is under them.
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend, float imageAspect)
        {
            if (Event.current.type != EventType.Repaint || image == null)
                return;
            if (!(imageAspect > 0f))
                imageAspect = image.height > 0 ? (float)image.width / image.height : 0f;
            Rect drawn = ScaledImageRect(position, imageAspect, scaleMode);
            Rect visible = GUIClip.visibleRect;
            if (scaleMode == ScaleMode.ScaleAndCrop)
                visible = Intersection(visible, position);
            Rect shown = Intersection(drawn, visible);
            if (shown.width <= 0f || shown.height <= 0f)
                return;
            // Texture coordinates run up from the image's bottom edge, screen y down.
            Rect source = new Rect((shown.xMin - drawn.xMin) / drawn.width, (drawn.yMax - shown.yMax) / drawn.height,
                                   shown.width / drawn.width, shown.height / drawn.height);
            Color tint = s_Color * s_ContentColor;
            if (!s_Enabled)
                tint.a *= 0.5f;
            // Both GUI texture shaders double the vertex colour.
            Graphics.DrawTexture(GUIClip.Unclip(shown), image, source, 0, 0, 0, 0, tint * 0.5f, alphaBlend ? null : OpaqueTextureMaterial());
        }

        // Where an image of the aspect goes in the rectangle: the whole rectangle, the
        // largest centred rectangle of the image's proportions inside it, or the smallest
        // centred one that covers it. An image without area fills the rectangle.
        static Rect ScaledImageRect(Rect position, float imageAspect, ScaleMode scaleMode)
        {
            if (scaleMode == ScaleMode.StretchToFill || !(imageAspect > 0f) || position.height <= 0f)
                return position;
            bool wider = imageAspect > position.width / position.height;
            // Fit: a wider image takes the width; cover: it takes the height.
            bool byWidth = scaleMode == ScaleMode.ScaleToFit ? wider : !wider;
            float width = byWidth ? position.width : position.height * imageAspect;
            float height = byWidth ? position.width / imageAspect : position.height;
            return new Rect(position.x + (position.width - width) * 0.5f, position.y + (position.height - height) * 0.5f,
                            width, height);
        }

        static Material s_OpaqueTextureMaterial;

        // The built-in GUI texture shader without blending, made on first use (and again if
        // it was destroyed).
        static Material OpaqueTextureMaterial()
        {
            if (s_OpaqueTextureMaterial == null)
            {
                s_OpaqueTextureMaterial = new Material(
                    "Shader \"Hidden/GUI Opaque Texture\" {\n" +
                    "Properties { _MainTex (\"Texture\", any) = \"\" {} }\n" +
                    "SubShader {\n" +
                    "Lighting Off Blend Off Cull Off ZWrite Off Fog { Mode Off } ZTest Always\n" +
                    "BindChannels { Bind \"vertex\", vertex Bind \"color\", color Bind \"TexCoord\", texcoord }\n" +
                    "Pass { SetTexture [_MainTex] { combine primary * texture DOUBLE, primary * texture DOUBLE } }\n" +
                    "}\n" +
                    "Fallback off\n" +
                    "}");
                s_OpaqueTextureMaterial.hideFlags = HideFlags.HideAndDontSave;
            }
            return s_OpaqueTextureMaterial;
        }

        static Rect Intersection(Rect a, Rect b)
        {
            float left = Mathf.Max(a.xMin, b.xMin), top = Mathf.Max(a.yMin, b.yMin);
            float right = Mathf.Min(a.xMax, b.xMax), bottom = Mathf.Min(a.yMax, b.yMax);
            return new Rect(left, top, Mathf.Max(0f, right - left), Mathf.Max(0f, bottom - top));
        }

        public static bool Button(Rect position, string text) { return Button(position, GUIContent.Temp(text), skin.button); }
        public static bool Button(Rect position, Texture image) { return Button(position, GUIContent.Temp(image), skin.button); }
        public static bool Button(Rect position, GUIContent content) { return Button(position, content, skin.button); }
        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, GUIContent.Temp(text), style); }
        public static bool Button(Rect position, Texture image, GUIStyle style) { return Button(position, GUIContent.Temp(image), style); }

        // Fires on a mouse-up inside after a mouse-down inside.
        public static bool Button(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_ButtonHint, FocusType.Native);
            return DoButton(position, id, content, style, false);
        }

        public static bool RepeatButton(Rect position, string text) { return RepeatButton(position, GUIContent.Temp(text), skin.button); }
        public static bool RepeatButton(Rect position, Texture image) { return RepeatButton(position, GUIContent.Temp(image), skin.button); }
        public static bool RepeatButton(Rect position, GUIContent content) { return RepeatButton(position, content, skin.button); }
        public static bool RepeatButton(Rect position, string text, GUIStyle style) { return RepeatButton(position, GUIContent.Temp(text), style); }
        public static bool RepeatButton(Rect position, Texture image, GUIStyle style) { return RepeatButton(position, GUIContent.Temp(image), style); }

        // True while held down with the pointer inside, in every repaint.
        public static bool RepeatButton(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_RepeatButtonHint, FocusType.Native);
            return DoButton(position, id, content, style, true);
        }

        static bool DoButton(Rect position, int id, GUIContent content, GUIStyle style, bool repeat)
        {
            Event evt = Event.current;
            switch (evt.type)
            {
            case EventType.MouseDown:
                if (s_Enabled && position.Contains(MousePosition()))
                {
                    GUIUtility.hotControl = id;
                    evt.Use();
                }
                return false;
            case EventType.MouseUp:
                if (GUIUtility.hotControl != id)
                    return false;
                GUIUtility.hotControl = 0;
                evt.Use();
                if (!repeat && position.Contains(MousePosition()))
                {
                    s_Changed = true;
                    return true;
                }
                return false;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                    evt.Use();
                return false;
            case EventType.Repaint:
                style.Draw(position, content, IsHover(position, id), GUIUtility.hotControl == id, false, false);
                return repeat && GUIUtility.hotControl == id && position.Contains(MousePosition());
            default:
                return false;
            }
        }

        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, GUIContent.Temp(text), skin.toggle); }
        public static bool Toggle(Rect position, bool value, Texture image) { return Toggle(position, value, GUIContent.Temp(image), skin.toggle); }
        public static bool Toggle(Rect position, bool value, GUIContent content) { return Toggle(position, value, content, skin.toggle); }
        public static bool Toggle(Rect position, bool value, string text, GUIStyle style) { return Toggle(position, value, GUIContent.Temp(text), style); }
        public static bool Toggle(Rect position, bool value, Texture image, GUIStyle style) { return Toggle(position, value, GUIContent.Temp(image), style); }

        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_ToggleHint, FocusType.Native);
            Event evt = Event.current;
            if (evt.type == EventType.Repaint)
            {
                style.Draw(position, content, IsHover(position, id), GUIUtility.hotControl == id, value, false);
                return value;
            }
            if (DoButton(position, id, content, style, false))
            {
                s_Changed = true;
                return !value;
            }
            return value;
        }

        public static int Toolbar(Rect position, int selected, string[] texts) { return Toolbar(position, selected, Contents(texts), skin.button); }
        public static int Toolbar(Rect position, int selected, Texture[] images) { return Toolbar(position, selected, Contents(images), skin.button); }
        public static int Toolbar(Rect position, int selected, GUIContent[] contents) { return Toolbar(position, selected, contents, skin.button); }
        public static int Toolbar(Rect position, int selected, string[] texts, GUIStyle style) { return Toolbar(position, selected, Contents(texts), style); }
        public static int Toolbar(Rect position, int selected, Texture[] images, GUIStyle style) { return Toolbar(position, selected, Contents(images), style); }

        public static int Toolbar(Rect position, int selected, GUIContent[] contents, GUIStyle style)
        {
            return SelectionGrid(position, selected, contents, contents != null ? contents.Length : 1, style);
        }

        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount) { return SelectionGrid(position, selected, Contents(texts), xCount, skin.button); }
        public static int SelectionGrid(Rect position, int selected, Texture[] images, int xCount) { return SelectionGrid(position, selected, Contents(images), xCount, skin.button); }
        public static int SelectionGrid(Rect position, int selected, GUIContent[] contents, int xCount) { return SelectionGrid(position, selected, contents, xCount, skin.button); }
        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount, GUIStyle style) { return SelectionGrid(position, selected, Contents(texts), xCount, style); }
        public static int SelectionGrid(Rect position, int selected, Texture[] images, int xCount, GUIStyle style) { return SelectionGrid(position, selected, Contents(images), xCount, style); }

        // A grid of buttons of which one is on; clicking another selects it.
        public static int SelectionGrid(Rect position, int selected, GUIContent[] contents, int xCount, GUIStyle style)
        {
            if (contents == null || contents.Length == 0)
                return selected;
            if (xCount < 1)
                xCount = 1;
            int rows = (contents.Length + xCount - 1) / xCount;
            float width = position.width / xCount;
            float height = position.height / rows;
            for (int i = 0; i < contents.Length; ++i)
            {
                Rect cell = new Rect(position.x + (i % xCount) * width, position.y + (i / xCount) * height, width, height);
                if (Toggle(cell, i == selected, contents[i], style) != (i == selected) && i != selected)
                    selected = i;
            }
            return selected;
        }

        internal static GUIContent[] Contents(string[] texts)
        {
            if (texts == null)
                return new GUIContent[0];
            GUIContent[] contents = new GUIContent[texts.Length];
            for (int i = 0; i < texts.Length; ++i)
                contents[i] = new GUIContent(texts[i]);
            return contents;
        }

        internal static GUIContent[] Contents(Texture[] images)
        {
            if (images == null)
                return new GUIContent[0];
            GUIContent[] contents = new GUIContent[images.Length];
            for (int i = 0; i < images.Length; ++i)
                contents[i] = new GUIContent(images[i]);
            return contents;
        }

        public static string TextField(Rect position, string text) { return TextField(position, text, -1, skin.textField); }
        public static string TextField(Rect position, string text, int maxLength) { return TextField(position, text, maxLength, skin.textField); }
        public static string TextField(Rect position, string text, GUIStyle style) { return TextField(position, text, -1, style); }

        public static string TextField(Rect position, string text, int maxLength, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_TextFieldHint, FocusType.Keyboard);
            return DoTextField(position, id, text, false, maxLength, style, (char)0);
        }

        public static string PasswordField(Rect position, string password, char maskChar) { return PasswordField(position, password, maskChar, -1, skin.textField); }
        public static string PasswordField(Rect position, string password, char maskChar, int maxLength) { return PasswordField(position, password, maskChar, maxLength, skin.textField); }
        public static string PasswordField(Rect position, string password, char maskChar, GUIStyle style) { return PasswordField(position, password, maskChar, -1, style); }

        public static string PasswordField(Rect position, string password, char maskChar, int maxLength, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_PasswordFieldHint, FocusType.Keyboard);
            return DoTextField(position, id, password, false, maxLength, style, maskChar);
        }

        public static string TextArea(Rect position, string text) { return TextArea(position, text, -1, skin.textArea); }
        public static string TextArea(Rect position, string text, int maxLength) { return TextArea(position, text, maxLength, skin.textArea); }
        public static string TextArea(Rect position, string text, GUIStyle style) { return TextArea(position, text, -1, style); }

        public static string TextArea(Rect position, string text, int maxLength, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_TextFieldHint, FocusType.Keyboard);
            return DoTextField(position, id, text, true, maxLength, style, (char)0);
        }

        static string Masked(string text, char mask)
        {
            return mask == 0 ? text : new string(mask, text.Length);
        }

        internal static string DoTextField(Rect position, int id, string text, bool multiline, int maxLength, GUIStyle style, char mask)
        {
            if (text == null)
                text = "";
            if (maxLength >= 0 && text.Length > maxLength)
                text = text.Substring(0, maxLength);
            Event evt = Event.current;
            TextEditor editor = (TextEditor)GUIUtility.GetStateObject(typeof(TextEditor), id);
            bool focused = GUIUtility.keyboardControl == id;
            if (!focused || editor.text == null)
                editor.text = text;
            else if (editor.text != text)
            {
                // The script changed the text while the field had focus.
                editor.text = text;
                editor.ClampIndices();
            }
            editor.position = position;
            editor.style = style;
            editor.multiline = multiline;
            editor.maxLength = maxLength;
            editor.controlID = id;
            editor.mask = mask;

            switch (evt.type)
            {
            case EventType.MouseDown:
                if (s_Enabled && position.Contains(MousePosition()))
                {
                    GUIUtility.hotControl = id;
                    GUIUtility.keyboardControl = id;
                    editor.MoveCursorToPosition(MousePosition(), evt.shift);
                    if (evt.clickCount == 2 && skin.settings.doubleClickSelectsWord)
                        editor.SelectCurrentWord();
                    evt.Use();
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                {
                    editor.MoveCursorToPosition(MousePosition(), true);
                    evt.Use();
                }
                break;
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    evt.Use();
                }
                break;
            case EventType.KeyDown:
                if (focused && GUIUtility.HasFocus() && s_Enabled && editor.HandleKey(evt))
                {
                    evt.Use();
                    if (editor.text != text)
                    {
                        s_Changed = true;
                        text = editor.text;
                    }
                }
                break;
            case EventType.Repaint:
                GUIContent content = GUIContent.Temp(Masked(editor.text, mask));
                if (focused && GUIUtility.HasFocus())
                    style.DrawWithTextSelection(position, content, id, editor.pos, editor.selectPos);
                else
                    style.Draw(position, content, IsHover(position, id), false, false, false);
                break;
            }
            return text;
        }

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
        {
            return HorizontalSlider(position, value, leftValue, rightValue, skin.horizontalSlider, skin.horizontalSliderThumb);
        }

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb)
        {
            return Slider(position, value, 0f, leftValue, rightValue, slider, thumb, true, GUIUtility.GetControlID(s_SliderHint, FocusType.Native));
        }

        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue)
        {
            return VerticalSlider(position, value, topValue, bottomValue, skin.verticalSlider, skin.verticalSliderThumb);
        }

        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue, GUIStyle slider, GUIStyle thumb)
        {
            return Slider(position, value, 0f, topValue, bottomValue, slider, thumb, false, GUIUtility.GetControlID(s_SliderHint, FocusType.Native));
        }

        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue)
        {
            return HorizontalScrollbar(position, value, size, leftValue, rightValue, skin.horizontalScrollbar);
        }

        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle style)
        {
            return Slider(position, value, size, leftValue, rightValue, style, skin.horizontalScrollbarThumb, true, GUIUtility.GetControlID(s_SliderHint, FocusType.Native));
        }

        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue)
        {
            return VerticalScrollbar(position, value, size, topValue, bottomValue, skin.verticalScrollbar);
        }

        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle style)
        {
            return Slider(position, value, size, topValue, bottomValue, style, skin.verticalScrollbarThumb, false, GUIUtility.GetControlID(s_SliderHint, FocusType.Native));
        }

        sealed class SliderState
        {
            public float dragStartPosition;
            public float dragStartValue;
        }

        // A track from start to end with a thumb for value; size is the part of the range the
        // thumb covers (scrollbars), 0 for a fixed thumb (sliders).
        static float Slider(Rect position, float value, float size, float start, float end, GUIStyle slider, GUIStyle thumb, bool horizontal, int id)
        {
            // A scrollbar's value runs over the range less the part its thumb covers.
            float range = size > 0f ? (end - start) - (end >= start ? size : -size) : end - start;
            float lower = Mathf.Min(start, start + range), upper = Mathf.Max(start, start + range);
            float track = horizontal ? position.width : position.height;
            float thumbLength;
            if (size > 0f && end != start)
                thumbLength = Mathf.Clamp(track * size / Mathf.Abs(end - start), Mathf.Min(8f, track), track);
            else
                thumbLength = horizontal ? (thumb.fixedWidth != 0f ? thumb.fixedWidth : 12f) : (thumb.fixedHeight != 0f ? thumb.fixedHeight : 12f);
            float travel = Mathf.Max(track - thumbLength, 0f);
            float t = range != 0f ? Mathf.Clamp01((value - start) / range) : 0f;
            Rect thumbRect = horizontal ? new Rect(position.x + t * travel, position.y, thumbLength, position.height)
                                        : new Rect(position.x, position.y + t * travel, position.width, thumbLength);
            Event evt = Event.current;
            Vector2 mouse = MousePosition();
            float along = horizontal ? mouse.x : mouse.y;
            SliderState state = (SliderState)GUIUtility.GetStateObject(typeof(SliderState), id);
            switch (evt.type)
            {
            case EventType.MouseDown:
                if (!s_Enabled || !position.Contains(mouse))
                    break;
                GUIUtility.hotControl = id;
                evt.Use();
                if (!thumbRect.Contains(mouse))
                {
                    // A click on the track moves the thumb's centre there.
                    float at = travel > 0f ? (along - (horizontal ? position.x : position.y) - thumbLength * 0.5f) / travel : 0f;
                    value = Mathf.Clamp(start + Mathf.Clamp01(at) * range, lower, upper);
                    s_Changed = true;
                }
                state.dragStartPosition = along;
                state.dragStartValue = value;
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl != id)
                    break;
                evt.Use();
                if (travel > 0f)
                {
                    value = Mathf.Clamp(state.dragStartValue + (along - state.dragStartPosition) / travel * range, lower, upper);
                    s_Changed = true;
                }
                break;
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    evt.Use();
                }
                break;
            case EventType.Repaint:
                slider.Draw(position, GUIContent.none, IsHover(position, id), GUIUtility.hotControl == id, false, false);
                thumb.Draw(thumbRect, GUIContent.none, IsHover(thumbRect, id), GUIUtility.hotControl == id, false, false);
                break;
            }
            return value;
        }

        public static void BeginGroup(Rect position) { BeginGroup(position, GUIContent.none, GUIStyle.none); }
        public static void BeginGroup(Rect position, string text) { BeginGroup(position, GUIContent.Temp(text), GUIStyle.none); }
        public static void BeginGroup(Rect position, Texture image) { BeginGroup(position, GUIContent.Temp(image), GUIStyle.none); }
        public static void BeginGroup(Rect position, GUIContent content) { BeginGroup(position, content, GUIStyle.none); }
        public static void BeginGroup(Rect position, GUIStyle style) { BeginGroup(position, GUIContent.none, style); }
        public static void BeginGroup(Rect position, string text, GUIStyle style) { BeginGroup(position, GUIContent.Temp(text), style); }
        public static void BeginGroup(Rect position, Texture image, GUIStyle style) { BeginGroup(position, GUIContent.Temp(image), style); }

        // The style (or, on the plain style, just the content) is drawn under the group.
        public static void BeginGroup(Rect position, GUIContent content, GUIStyle style)
        {
            if (Event.current.type == EventType.Repaint && (style != GUIStyle.none || HasContent(content)))
                style.Draw(position, content, false, false, false, false);
            GUIClip.Push(position, Vector2.zero);
        }

        static bool HasContent(GUIContent content)
        {
            return content != null && (!string.IsNullOrEmpty(content.text) || content.image != null);
        }

        public static void EndGroup()
        {
            GUIClip.Pop();
        }

        sealed class ScrollViewState
        {
            public Rect position;
            public Rect visibleRect;
            public Rect viewRect;
            public Vector2 scrollPosition;
            public bool apply;
        }

        static readonly List<ScrollViewState> s_ScrollViews = new List<ScrollViewState>();

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, skin.horizontalScrollbar, skin.verticalScrollbar, skin.scrollView);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, skin.horizontalScrollbar, skin.verticalScrollbar, skin.scrollView);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, horizontalScrollbar, verticalScrollbar, skin.scrollView);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar, skin.scrollView);
        }

        // A view of viewRect's content through position, scrolled by the wheel over it and by
        // its scrollbars; the content is clipped to the visible part.
        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal,
                                              bool alwaysShowVertical, GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar, GUIStyle background)
        {
            int id = GUIUtility.GetControlID(s_ScrollViewHint, FocusType.Passive);
            ScrollViewState state = (ScrollViewState)GUIUtility.GetStateObject(typeof(ScrollViewState), id);
            if (state.apply)
            {
                scrollPosition = state.scrollPosition;
                state.apply = false;
            }
            float barWidth = verticalScrollbar.fixedWidth != 0f ? verticalScrollbar.fixedWidth : 16f;
            float barHeight = horizontalScrollbar.fixedHeight != 0f ? horizontalScrollbar.fixedHeight : 16f;
            bool needsVertical = alwaysShowVertical || viewRect.height > position.height;
            bool needsHorizontal = alwaysShowHorizontal || viewRect.width > position.width - (needsVertical ? barWidth : 0f);
            if (needsHorizontal && !needsVertical)
                needsVertical = viewRect.height > position.height - barHeight;
            Rect visible = new Rect(position.x, position.y, position.width - (needsVertical ? barWidth : 0f),
                                    position.height - (needsHorizontal ? barHeight : 0f));
            float maxX = Mathf.Max(0f, viewRect.width - visible.width);
            float maxY = Mathf.Max(0f, viewRect.height - visible.height);

            Event evt = Event.current;
            if (evt.type == EventType.ScrollWheel && position.Contains(MousePosition()))
            {
                scrollPosition.x += evt.delta.x * 20f;
                scrollPosition.y += evt.delta.y * 20f;
                evt.Use();
            }
            if (evt.type == EventType.Repaint && background != GUIStyle.none)
                background.Draw(position, GUIContent.none, false, false, false, false);
            if (needsHorizontal)
                scrollPosition.x = HorizontalScrollbar(new Rect(position.x, visible.yMax, visible.width, barHeight), scrollPosition.x,
                                                       visible.width, 0f, Mathf.Max(viewRect.width, visible.width), horizontalScrollbar);
            if (needsVertical)
                scrollPosition.y = VerticalScrollbar(new Rect(visible.xMax, position.y, barWidth, visible.height), scrollPosition.y,
                                                     visible.height, 0f, Mathf.Max(viewRect.height, visible.height), verticalScrollbar);
            scrollPosition.x = Mathf.Clamp(scrollPosition.x, 0f, maxX);
            scrollPosition.y = Mathf.Clamp(scrollPosition.y, 0f, maxY);

            state.position = position;
            state.visibleRect = visible;
            state.viewRect = viewRect;
            state.scrollPosition = scrollPosition;
            s_ScrollViews.Add(state);
            GUIClip.Push(visible, new Vector2(-scrollPosition.x - viewRect.x, -scrollPosition.y - viewRect.y));
            return scrollPosition;
        }

        public static void EndScrollView()
        {
            if (s_ScrollViews.Count == 0)
                return;
            s_ScrollViews.RemoveAt(s_ScrollViews.Count - 1);
            GUIClip.Pop();
        }

        // Scrolls the innermost scroll view so that the rectangle of its content shows; the
        // change arrives with the view's next call.
        public static void ScrollTo(Rect position)
        {
            if (s_ScrollViews.Count == 0)
                return;
            ScrollViewState state = s_ScrollViews[s_ScrollViews.Count - 1];
            Vector2 scroll = state.scrollPosition;
            float left = position.x - state.viewRect.x, top = position.y - state.viewRect.y;
            if (left < scroll.x)
                scroll.x = left;
            else if (left + position.width > scroll.x + state.visibleRect.width)
                scroll.x = left + position.width - state.visibleRect.width;
            if (top < scroll.y)
                scroll.y = top;
            else if (top + position.height > scroll.y + state.visibleRect.height)
                scroll.y = top + position.height - state.visibleRect.height;
            state.scrollPosition = scroll;
            state.apply = true;
        }
    }
}
