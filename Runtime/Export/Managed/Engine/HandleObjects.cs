using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Script objects that stand for an engine record other than an engine object: the
    // first field points to the record.

    [StructLayout(LayoutKind.Sequential)]
    public sealed class RefCounted
    {
        IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationState
    {
        IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationCurve
    {
        IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationEvent
    {
        IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyle
    {
        IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class BitStream
    {
        IntPtr m_Ptr;
    }

    // The twin of a GUI control-ID list; the engine constructs it with the list's address.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class IDList
    {
        IntPtr m_Ptr;

        public IDList(IntPtr list)
        {
            m_Ptr = list;
        }
    }

    // A GUI input event; its fields arrive with the GUI's input event record.
    public sealed class Event
    {
    }
}
