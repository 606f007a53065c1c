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

        // "<name> (<class>)", as "Player (QuarnEngine.GameObject)"; a twin whose engine object
        // is gone answers "null" instead of raising, so that logging it is always safe.
        public override string ToString()
        {
            if (CompareBaseObjects(this, null))
                return "null";
            return name + " (" + GetType().FullName + ")";
        }

        // The first scene object of the type, or null when there is none.
        public static Object FindObjectOfType(Type type)
        {
            Object[] objects = FindObjectsOfType(type);
            return objects != null && objects.Length > 0 ? objects[0] : null;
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
