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

    // The twin of one of an animation component's states: the first field points at the
    // state's weak-handle cell; the engine clears it when the state goes.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationState
    {
        IntPtr m_Ptr;
    }

    // A key-framed float function of time. The object owns its native curve: Init makes it,
    // the finalizer's Cleanup frees it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationCurve
    {
        IntPtr m_Ptr;

        public AnimationCurve(params Keyframe[] keys)
        {
            Init(keys);
        }

        public AnimationCurve()
        {
            Init(null);
        }

        ~AnimationCurve()
        {
            Cleanup();
        }

        // Adds a key with the given slopes; -1 when a key already has that time.
        public int AddKey(Keyframe key)
        {
            return AddKey_Internal(key);
        }

        public Keyframe[] keys
        {
            get { return GetKeys(); }
            set { SetKeys(value); }
        }

        public Keyframe this[int index]
        {
            get { return GetKey_Internal(index); }
        }
    }

    // An animation event's record. The engine constructs it (a script's own event, which
    // the finalizer frees) or lends one of a clip's events for the duration of an event
    // function (read-only); m_Source tells which: 1 constructed, 0 lent.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationEvent
    {
        IntPtr m_Ptr;
        int m_Source;

        ~AnimationEvent()
        {
            Destroy();
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class BitStream
    {
        IntPtr m_Ptr;
    }

    // The twin of a GUI control-ID list; the engine constructs it with the list's address.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class IDList
    {
        IntPtr m_Ptr;

        public IDList(IntPtr list)
        {
            m_Ptr = list;
        }
    }
}
