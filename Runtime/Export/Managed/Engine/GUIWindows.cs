using System;
using System.Collections.Generic;

namespace QuarnEngine
{
    // In-game windows: scripts declare them in their "OnGUI"; the engine runs them in its
    // windows slot, above the scripts of positive depth and below the others, front to back
    // for input and back to front when they draw.
    public partial class GUI
    {
        sealed class WindowRecord
        {
            public int id;
            public Rect rect;
            public bool movedItself;
            public WindowFunction function;
            public GUIContent title;
            public GUIStyle style;
            public GUISkin skin;
            public Color color, backgroundColor, contentColor;
            public bool enabled;
            public bool declared;
            public readonly ControlIDList ids = new ControlIDList();
        }

        // Back to front.
        static readonly List<WindowRecord> s_Windows = new List<WindowRecord>();
        static WindowRecord s_CurrentWindow;
        static int s_FocusedWindow = -1;
        static bool s_RepaintWindowsPending;

        static WindowRecord FindWindow(int id)
        {
            foreach (WindowRecord window in s_Windows)
            {
                if (window.id == id)
                    return window;
            }
            return null;
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text)
        {
            return Window(id, clientRect, func, new GUIContent(text), skin.window);
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, Texture image)
        {
            return Window(id, clientRect, func, new GUIContent(image), skin.window);
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, Texture image, GUIStyle style)
        {
            return Window(id, clientRect, func, new GUIContent(image), style);
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content)
        {
            return Window(id, clientRect, func, content, skin.window);
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style)
        {
            return Window(id, clientRect, func, new GUIContent(text), style);
        }

        // Declares the window for the next windows slot; the result is where the window is,
        // which differs from clientRect once the window was dragged.
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style)
        {
            WindowRecord window = FindWindow(id);
            if (window == null)
            {
                window = new WindowRecord();
                window.id = id;
                window.rect = clientRect;
                s_Windows.Add(window);
            }
            else if (!window.movedItself)
                window.rect = clientRect;
            window.movedItself = false;
            window.function = func;
            window.title = new GUIContent(content);
            window.style = style;
            window.skin = skin;
            window.color = s_Color;
            window.backgroundColor = s_BackgroundColor;
            window.contentColor = s_ContentColor;
            window.enabled = s_Enabled;
            window.declared = true;
            return window.rect;
        }

        // Dragging inside the rectangle (in the window's coordinates) moves the window.
        public static void DragWindow(Rect position)
        {
            WindowRecord window = s_CurrentWindow;
            if (window == null)
                return;
            int id = GUIUtility.GetControlID(s_DragWindowHint, FocusType.Passive);
            Event evt = Event.current;
            switch (evt.type)
            {
            case EventType.MouseDown:
                if (position.Contains(evt.mousePosition))
                {
                    GUIUtility.hotControl = id;
                    evt.Use();
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                {
                    window.rect.x += evt.delta.x;
                    window.rect.y += evt.delta.y;
                    window.movedItself = true;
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
            }
        }

        public static void DragWindow()
        {
            DragWindow(new Rect(0f, 0f, 10000f, 10000f));
        }

        public static void BringWindowToFront(int windowID)
        {
            WindowRecord window = FindWindow(windowID);
            if (window == null)
                return;
            s_Windows.Remove(window);
            s_Windows.Add(window);
        }

        public static void BringWindowToBack(int windowID)
        {
            WindowRecord window = FindWindow(windowID);
            if (window == null)
                return;
            s_Windows.Remove(window);
            s_Windows.Insert(0, window);
        }

        public static void FocusWindow(int windowID)
        {
            s_FocusedWindow = windowID;
            BringWindowToFront(windowID);
        }

        public static void UnfocusWindow()
        {
            s_FocusedWindow = -1;
        }

        // The engine's windows slot. Layout and input run the windows at once (input front to
        // back, until one uses the event, and a click on a window brings it to the front);
        // a repaint waits for the script that carries the windows (EndWindows).
        internal static void BeginWindows(Event evt, int skinMode, IDList idList, int editorWindowInstanceID)
        {
            if (evt.type == EventType.Repaint)
            {
                s_RepaintWindowsPending = true;
                return;
            }
            if (evt.type == EventType.Layout)
            {
                foreach (WindowRecord window in s_Windows.ToArray())
                    window.declared = false;
                foreach (WindowRecord window in s_Windows.ToArray())
                    RunWindow(window, evt);
                return;
            }
            WindowRecord[] order = s_Windows.ToArray();
            for (int i = order.Length - 1; i >= 0; --i)
            {
                WindowRecord window = order[i];
                bool inside = window.rect.Contains(evt.mousePosition);
                if (evt.type == EventType.MouseDown && inside)
                    FocusWindow(window.id);
                RunWindow(window, evt);
                if (evt.type == EventType.Used)
                {
                    GUIUtility.SetDidGUIWindowsEatLastEvent(true);
                    return;
                }
                // A window takes the clicks on its own area.
                if (inside && (evt.type == EventType.MouseDown || evt.type == EventType.MouseUp))
                {
                    evt.Use();
                    GUIUtility.SetDidGUIWindowsEatLastEvent(true);
                    return;
                }
            }
        }

        // After the script that carries the windows: in a layout, windows no script declared
        // go; in a repaint, the windows draw, back to front.
        internal static void EndWindows()
        {
            Event evt = Event.current;
            if (evt == null)
                return;
            if (evt.type == EventType.Layout)
            {
                s_Windows.RemoveAll(window => !window.declared);
                return;
            }
            if (evt.type != EventType.Repaint || !s_RepaintWindowsPending)
                return;
            s_RepaintWindowsPending = false;
            int instanceID = GUIUtility.s_InstanceID;
            GUIUtility.s_InstanceID = 0;
            foreach (WindowRecord window in s_Windows.ToArray())
                RunWindow(window, evt);
            GUIUtility.s_InstanceID = instanceID;
        }

        static void RunWindow(WindowRecord window, Event evt)
        {
            if (window.function == null)
                return;
            ControlIDList saved = GUIUtility.s_WindowIDs;
            WindowRecord savedWindow = s_CurrentWindow;
            GUISkin savedSkin = s_Skin;
            Color savedColor = s_Color, savedBackground = s_BackgroundColor, savedContent = s_ContentColor;
            bool savedEnabled = s_Enabled;
            GUIUtility.s_WindowIDs = window.ids;
            window.ids.Reset();
            s_CurrentWindow = window;
            if (!ReferenceEquals(window.skin, null))
                skin = window.skin;
            s_Color = window.color;
            s_BackgroundColor = window.backgroundColor;
            s_ContentColor = window.contentColor;
            Internal_UpdateColors(s_Color, s_BackgroundColor, s_ContentColor);
            enabled = window.enabled;
            if (evt.type == EventType.Repaint && window.style != null)
                window.style.Draw(window.rect, window.title, window.rect.Contains(evt.mousePosition), false,
                                  window.id == s_FocusedWindow, false);
            GUIClip.Push(window.rect, Vector2.zero);
            int clipDepth = GUIClip.depth;
            try
            {
                GUILayoutUtility.BeginWindow(window.id, window.style, window.rect);
                window.function(window.id);
                GUILayoutUtility.EndWindow();
            }
            catch (ExitGUIException)
            {
            }
            finally
            {
                while (GUIClip.depth > clipDepth)
                    GUIClip.Pop();
                GUIClip.Pop();
                GUIUtility.s_WindowIDs = saved;
                s_CurrentWindow = savedWindow;
                s_Skin = savedSkin;
                s_Color = savedColor;
                s_BackgroundColor = savedBackground;
                s_ContentColor = savedContent;
                Internal_UpdateColors(s_Color, s_BackgroundColor, s_ContentColor);
                enabled = savedEnabled;
            }
        }
    }
}
