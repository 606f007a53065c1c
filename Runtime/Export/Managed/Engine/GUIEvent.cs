using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        Ignore = 11,
        Used = 12,
    }

    [Flags]
    public enum EventModifiers
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        CapsLock = 32,
        FunctionKey = 64,
    }

    // A GUI input event. Its fields are the engine's event record, in the record's order, so
    // that the engine fills and reads an event in place; the command name is a C string the
    // event owns.
#pragma warning disable 169, 414, 649
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Event
    {
        int m_Type;
        Vector2 m_MousePosition;
        Vector2 m_Delta;
        float m_Further0, m_Further1, m_Further2, m_Further3, m_Further4, m_Further5;
        float m_Further6, m_Further7, m_Further8, m_Further9, m_Further10, m_Further11;
        int m_Button;
        int m_Modifiers;
        float m_Pressure;
        int m_ClickCount;
        int m_FurtherInt;
        char m_Character;
        ushort m_KeyCode;
        IntPtr m_CommandName;
#pragma warning restore 169, 414, 649

        static Event s_Current;

        public Event()
        {
        }

        public Event(Event other)
        {
            CopyInternal(other, this);
        }

        ~Event()
        {
            m_CommandName = ConvertStringToCString(m_CommandName, null);
        }

        // The event being handled.
        public static Event current
        {
            get { return s_Current; }
            set { s_Current = value; }
        }

        public EventType type
        {
            get { return (EventType)m_Type; }
            set { m_Type = (int)value; }
        }

        public Vector2 mousePosition
        {
            get { return m_MousePosition; }
            set { m_MousePosition = value; }
        }

        public Vector2 delta
        {
            get { return m_Delta; }
            set { m_Delta = value; }
        }

        public int button
        {
            get { return m_Button; }
            set { m_Button = value; }
        }

        public EventModifiers modifiers
        {
            get { return (EventModifiers)m_Modifiers; }
            set { m_Modifiers = (int)value; }
        }

        public int clickCount
        {
            get { return m_ClickCount; }
            set { m_ClickCount = value; }
        }

        public char character
        {
            get { return m_Character; }
            set { m_Character = value; }
        }

        public KeyCode keyCode
        {
            get { return (KeyCode)m_KeyCode; }
            set { m_KeyCode = (ushort)value; }
        }

        public string commandName
        {
            get { return ConvertCStringToString(m_CommandName); }
            set { m_CommandName = ConvertStringToCString(m_CommandName, value); }
        }

        public bool shift
        {
            get { return (m_Modifiers & (int)EventModifiers.Shift) != 0; }
        }

        public bool control
        {
            get { return (m_Modifiers & (int)EventModifiers.Control) != 0; }
        }

        public bool alt
        {
            get { return (m_Modifiers & (int)EventModifiers.Alt) != 0; }
        }

        public bool command
        {
            get { return (m_Modifiers & (int)EventModifiers.Command) != 0; }
        }

        public bool isMouse
        {
            get { return m_Type == (int)EventType.MouseDown || m_Type == (int)EventType.MouseUp || m_Type == (int)EventType.MouseMove || m_Type == (int)EventType.MouseDrag; }
        }

        public bool isKey
        {
            get { return m_Type == (int)EventType.KeyDown || m_Type == (int)EventType.KeyUp; }
        }

        // Marks the event as consumed: the controls after this one and the scripts below
        // this one do not see it.
        public void Use()
        {
            m_Type = (int)EventType.Used;
        }

        public override string ToString()
        {
            return "Event:" + type;
        }
    }
}
