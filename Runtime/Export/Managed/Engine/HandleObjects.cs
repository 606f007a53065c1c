using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Script objects that stand for an engine record other than an engine object: the
    // first field points to the record.

    // A native record that the engine and scripts count their references to; the object
    // lets go of the scripts' reference when it is finalized.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class RefCounted
    {
        IntPtr m_Ptr;

        ~RefCounted()
        {
            Internal_ReleaseRefCounted();
        }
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

    // The state of one network view on its way out or in: "OnSerializeNetworkView" gets one
    // whose packer writes while sending and reads while receiving, so one method serves
    // both. The first field points to the packer during that call only.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class BitStream
    {
        IntPtr m_Ptr;

        // The tolerance below which a float is taken as unchanged in delta-compressed state.
        const float kDefaultMaxDelta = 0.00001f;

        public void Serialize(ref bool value)
        {
            Serializeb(ref value);
        }

        // The character's low 8 bits.
        public void Serialize(ref char value)
        {
            Serializec(ref value);
        }

        public void Serialize(ref short value)
        {
            Serializes(ref value);
        }

        public void Serialize(ref int value)
        {
            Serializei(ref value);
        }

        public void Serialize(ref float value)
        {
            Serializef(ref value, kDefaultMaxDelta);
        }

        public void Serialize(ref float value, float maxDelta)
        {
            Serializef(ref value, maxDelta);
        }

        public void Serialize(ref Quaternion value)
        {
            Serializeq(ref value, kDefaultMaxDelta);
        }

        public void Serialize(ref Quaternion value, float maxDelta)
        {
            Serializeq(ref value, maxDelta);
        }

        public void Serialize(ref Vector3 value)
        {
            Serializev(ref value, kDefaultMaxDelta);
        }

        public void Serialize(ref Vector3 value, float maxDelta)
        {
            Serializev(ref value, maxDelta);
        }

        public void Serialize(ref NetworkPlayer value)
        {
            int index = value.index;
            Serializei(ref index);
            value.index = index;
        }

        public void Serialize(ref NetworkViewID viewID)
        {
            Serializen(ref viewID);
        }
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
