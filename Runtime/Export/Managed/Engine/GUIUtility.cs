using System;
using System.Collections.Generic;

namespace QuarnEngine
{
    public enum FocusType
    {
        Native = 0,
        Keyboard = 1,
        Passive = 2,
    }

    // Thrown to leave the current "OnGUI" at once; the engine treats it as handled.
    public sealed class ExitGUIException : Exception
    {
    }

    // Control IDs by hint in call order, kept between events, for code that runs outside a
    // script's own list (the in-game windows, one list per window).
    internal sealed class ControlIDList
    {
        readonly List<int> m_Hints = new List<int>();
        readonly List<int> m_IDs = new List<int>();
        int m_Read;

        public void Reset()
        {
            m_Read = 0;
        }

        public int Next(int hint)
        {
            for (int i = m_Read; i < m_Hints.Count; ++i)
            {
                if (m_Hints[i] == hint)
                {
                    m_Read = i + 1;
                    return m_IDs[i];
                }
            }
            int id = GUIUtility.AllocateControlID();
            m_Hints.Add(hint);
            m_IDs.Add(id);
            m_Read = m_Hints.Count;
            return id;
        }
    }

    // The state of the immediate-mode GUI between controls: control IDs, the control that
    // holds the mouse and the one that holds the keyboard, and the engine's entry points
    // around every "OnGUI".
    public partial class GUIUtility
    {
        static IDList s_IDList;
        internal static ControlIDList s_WindowIDs;
        static int s_FreshHint = int.MinValue;
        static int s_HotControl;
        static int s_KeyboardControl;
        internal static int s_InstanceID;
        internal static int s_SkinMode;
        static bool s_TabSearch;
        static readonly List<int> s_TabControls = new List<int>();
        static readonly List<int> s_TabScripts = new List<int>();
        static readonly Dictionary<int, object> s_StateObjects = new Dictionary<int, object>();

        public static int hotControl
        {
            get { return s_HotControl; }
            set { s_HotControl = value; }
        }

        // Giving a control the keyboard also gives its script the keyboard focus.
        public static int keyboardControl
        {
            get { return s_KeyboardControl; }
            set
            {
                s_KeyboardControl = value;
                if (value != 0 && s_InstanceID != 0)
                    SetKeyboardScriptInstanceID(s_InstanceID);
            }
        }

        // Whether the code running now may act on keys: the script holds the keyboard focus
        // (the in-game windows share the focus of the control that has it).
        internal static bool HasFocus()
        {
            return s_InstanceID == 0 || CurrentScriptHasKeyboardFocus();
        }

        internal static int AllocateControlID()
        {
            IDList list = GetInGameWindowsIDList();
            return list != null ? list.CalculateNextFromHintList(s_FreshHint++) : 0;
        }

        public static int GetControlID(FocusType focus)
        {
            return GetControlID(0, focus);
        }

        public static int GetControlID(GUIContent contents, FocusType focus)
        {
            return GetControlID(contents != null && contents.text != null ? contents.text.GetHashCode() : 0, focus);
        }

        public static int GetControlID(int hint, FocusType focus)
        {
            int id;
            if (s_WindowIDs != null)
                id = s_WindowIDs.Next(hint);
            else if (s_IDList != null)
                id = s_IDList.CalculateNextFromHintList(hint);
            else
                return 0;
            if (focus == FocusType.Keyboard && GUI.enabled)
            {
                if (Event.current != null && Event.current.type == EventType.Layout)
                    SetHasKeyboardControl(true);
                if (s_TabSearch)
                {
                    s_TabControls.Add(id);
                    s_TabScripts.Add(s_InstanceID);
                }
                GUI.RegisterFocusableControl(id);
            }
            return id;
        }

        // The object kept for the control between events, made on first use.
        public static object GetStateObject(Type type, int controlID)
        {
            object state;
            if (!s_StateObjects.TryGetValue(controlID, out state) || state == null || state.GetType() != type)
            {
                state = Activator.CreateInstance(type);
                s_StateObjects[controlID] = state;
            }
            return state;
        }

        public static object QueryStateObject(Type type, int controlID)
        {
            object state;
            return s_StateObjects.TryGetValue(controlID, out state) && state != null && state.GetType() == type ? state : null;
        }

        public static void ExitGUI()
        {
            Internal_ExitGUI();
            throw new ExitGUIException();
        }

        public static Vector2 GUIToScreenPoint(Vector2 guiPoint)
        {
            return GUIClip.Unclip(guiPoint);
        }

        public static Vector2 ScreenToGUIPoint(Vector2 screenPoint)
        {
            return GUIClip.Clip(screenPoint);
        }

        public static void RotateAroundPivot(float angle, Vector2 pivotPoint)
        {
            Matrix4x4 matrix = GUI.matrix;
            GUI.matrix = Matrix4x4.identity;
            Vector2 point = GUIClip.Unclip(pivotPoint);
            Matrix4x4 turn = Matrix4x4.TRS(new Vector3(point.x, point.y, 0f), Quaternion.Euler(0f, 0f, angle), Vector3.one) *
                             Matrix4x4.TRS(new Vector3(-point.x, -point.y, 0f), Quaternion.identity, Vector3.one);
            GUI.matrix = turn * matrix;
        }

        public static void ScaleAroundPivot(Vector2 scale, Vector2 pivotPoint)
        {
            Matrix4x4 matrix = GUI.matrix;
            GUI.matrix = Matrix4x4.identity;
            Vector2 point = GUIClip.Unclip(pivotPoint);
            Matrix4x4 grow = Matrix4x4.TRS(new Vector3(point.x, point.y, 0f), Quaternion.identity, new Vector3(scale.x, scale.y, 1f)) *
                             Matrix4x4.TRS(new Vector3(-point.x, -point.y, 0f), Quaternion.identity, Vector3.one);
            GUI.matrix = grow * matrix;
        }

        // Before a script's "OnGUI" (and before the windows, with ID 0): the event becomes
        // current and the GUI's state starts afresh.
        internal static void BeginGUI(Event evt, int skinMode, int instanceID, IDList idList)
        {
            Event.current = evt;
            s_IDList = idList;
            s_WindowIDs = null;
            if (idList != null)
                idList.ResetIdx();
            s_InstanceID = instanceID;
            s_SkinMode = skinMode;
            GUI.BeginGUI();
            GUILayoutUtility.Begin(instanceID);
        }

        // After an "OnGUI" that returned: the layout of its GUILayout controls, and the
        // in-game windows at the script that carries them.
        internal static void EndGUI(int layoutType, int windowsFlag, IDList idList)
        {
            if (Event.current != null && Event.current.type == EventType.Layout && layoutType != 0)
                GUILayoutUtility.Layout();
            GUIClip.EndAll();
            if (windowsFlag != 0)
                GUI.EndWindows();
            s_IDList = null;
        }

        // After an "OnGUI" that threw: an ExitGUI counts as handled.
        internal static bool EndGUIFromException(Exception exception)
        {
            GUIClip.EndAll();
            s_IDList = null;
            s_WindowIDs = null;
            return exception is ExitGUIException;
        }

        internal static void BeginTabControlSearch()
        {
            s_TabSearch = true;
            s_TabControls.Clear();
            s_TabScripts.Clear();
        }

        // Tab moves the keyboard to the next focusable control in control order, Shift-Tab to
        // the one before, wrapping around.
        internal static void EndTabControlSearch(int direction)
        {
            s_TabSearch = false;
            int count = s_TabControls.Count;
            if (count == 0 || direction == 0)
                return;
            int index = s_TabControls.IndexOf(s_KeyboardControl);
            if (index < 0)
                index = direction > 0 ? 0 : count - 1;
            else
                index = ((index + direction) % count + count) % count;
            s_KeyboardControl = s_TabControls[index];
            SetKeyboardScriptInstanceID(s_TabScripts[index]);
        }
    }

    // The stack of clip rectangles and coordinate offsets of groups, scroll views and
    // windows. Controls work in the coordinates of the innermost one; the engine draws in
    // screen pixels, clipped to the visible part.
    public partial class GUIClip
    {
        struct Entry
        {
            public Rect visible;
            public Vector2 origin;
            public Vector2 mouse;
        }

        static readonly List<Entry> s_Stack = new List<Entry>();
        static Rect s_Visible;
        static Vector2 s_Origin;
        static readonly Vector2 kFarAway = new Vector2(-1000000f, -1000000f);
        const float kNoScreenSize = 100000f;

        internal static void BeginScreen()
        {
            s_Stack.Clear();
            s_Origin = Vector2.zero;
            // Without a window (batch mode) nothing is cut away.
            int width = Screen.width, height = Screen.height;
            s_Visible = width > 0 && height > 0 ? new Rect(0f, 0f, width, height) : new Rect(-kNoScreenSize, -kNoScreenSize, 2f * kNoScreenSize, 2f * kNoScreenSize);
            SetGUIClipRect(s_Visible);
        }

        internal static void EndAll()
        {
            while (s_Stack.Count > 0)
                Pop();
        }

        // A rectangle of the current coordinates becomes the clip; its top-left corner moved
        // by the offset becomes the origin.
        internal static void Push(Rect rect, Vector2 offset)
        {
            Entry saved;
            saved.visible = s_Visible;
            saved.origin = s_Origin;
            Event evt = Event.current;
            saved.mouse = evt != null ? evt.mousePosition : Vector2.zero;
            s_Stack.Add(saved);

            Rect screen = new Rect(rect.x + s_Origin.x, rect.y + s_Origin.y, rect.width, rect.height);
            float left = Mathf.Max(screen.xMin, s_Visible.xMin);
            float top = Mathf.Max(screen.yMin, s_Visible.yMin);
            float right = Mathf.Min(screen.xMax, s_Visible.xMax);
            float bottom = Mathf.Min(screen.yMax, s_Visible.yMax);
            s_Visible = new Rect(left, top, Mathf.Max(0f, right - left), Mathf.Max(0f, bottom - top));
            s_Origin = new Vector2(screen.x + offset.x, screen.y + offset.y);
            if (evt != null)
            {
                Vector2 absolute = saved.mouse + saved.origin;
                // A pointer outside the visible part reaches none of the controls inside.
                evt.mousePosition = s_Visible.Contains(absolute) ? absolute - s_Origin : kFarAway;
            }
            SetGUIClipRect(s_Visible);
        }

        internal static void Pop()
        {
            if (s_Stack.Count == 0)
                return;
            Entry saved = s_Stack[s_Stack.Count - 1];
            s_Stack.RemoveAt(s_Stack.Count - 1);
            s_Visible = saved.visible;
            s_Origin = saved.origin;
            if (Event.current != null)
                Event.current.mousePosition = saved.mouse;
            SetGUIClipRect(s_Visible);
        }

        internal static int depth
        {
            get { return s_Stack.Count; }
        }

        public static Rect Unclip(Rect rect)
        {
            return new Rect(rect.x + s_Origin.x, rect.y + s_Origin.y, rect.width, rect.height);
        }

        public static Vector2 Unclip(Vector2 point)
        {
            return point + s_Origin;
        }

        public static Vector2 Clip(Vector2 point)
        {
            return point - s_Origin;
        }

        // The visible part in the current coordinates.
        public static Rect visibleRect
        {
            get { return new Rect(s_Visible.x - s_Origin.x, s_Visible.y - s_Origin.y, s_Visible.width, s_Visible.height); }
        }
    }
}
