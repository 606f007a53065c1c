using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // The script twin of an engine object. The engine reads and writes the two fields by
    // name: the object's instance ID, then the cached pointer to the engine object (zero
    // until the twin is bound, and again once the engine object is gone).
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
        int m_InstanceID;
        internal IntPtr m_CachedPtr;

        public int GetInstanceID()
        {
            return m_InstanceID;
        }

        public override int GetHashCode()
        {
            return m_InstanceID;
        }

        // Two twins stand for the same engine object when their instance IDs agree.
        public override bool Equals(object other)
        {
            Object otherObject = other as Object;
            if (otherObject == null)
                return false;
            return ReferenceEquals(this, otherObject) || (m_InstanceID != 0 && m_InstanceID == otherObject.m_InstanceID);
        }
    }

    public partial class Component : Object
    {
    }

    public partial class Behaviour : Component
    {
    }

    // The base of script components; the engine creates them, never a script.
    public partial class MonoBehaviour : Behaviour
    {
    }

    // The base of script objects that are not components.
    public partial class ScriptableObject : Object
    {
    }
}
