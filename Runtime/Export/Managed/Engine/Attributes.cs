using System;

namespace QuarnEngine
{
    // Attributes the engine looks up by class name.

    // A private field that is serialized all the same.
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class HideInInspector : Attribute
    {
    }

    // Every private field of the class is serialized.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SerializePrivateVariables : Attribute
    {
    }

    // A method that remote peers may call.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class RPC : Attribute
    {
    }

    // The render queues before which a script's rendering callback runs.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class RenderBeforeQueues : Attribute
    {
        public int[] queues;

        public RenderBeforeQueues(params int[] queues)
        {
            this.queues = queues;
        }
    }

    // Components that the engine adds with a script component that needs them.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequireComponent(Type requiredComponent)
        {
            m_Type0 = requiredComponent;
        }

        public RequireComponent(Type requiredComponent, Type requiredComponent2)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
        }

        public RequireComponent(Type requiredComponent, Type requiredComponent2, Type requiredComponent3)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
            m_Type2 = requiredComponent3;
        }
    }
}
