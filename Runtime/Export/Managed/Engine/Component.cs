using System;

namespace QuarnEngine
{
    // A component's searches are its game object's.
    public partial class Component
    {
        public Component GetComponent(string type)
        {
            return AttachedGameObject().GetComponentByName(type);
        }

        public T GetComponent<T>() where T : Component
        {
            return GetComponent(typeof(T)) as T;
        }

        public T[] GetComponents<T>() where T : Component
        {
            return (T[])GetComponentsWithCorrectReturnType(typeof(T));
        }

        public Component GetComponentInChildren(Type type)
        {
            return AttachedGameObject().GetComponentInChildren(type);
        }

        public T GetComponentInChildren<T>() where T : Component
        {
            return GetComponentInChildren(typeof(T)) as T;
        }

        public Component[] GetComponentsInChildren(Type type)
        {
            return AttachedGameObject().GetComponentsInChildren(type, false);
        }

        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            return AttachedGameObject().GetComponentsInChildren(type, includeInactive);
        }

        // Raises as the engine's own component calls do when the component has no game object.
        GameObject AttachedGameObject()
        {
            GameObject owner = gameObject;
            if ((object)owner == null)
                throw new QuarnException("The component is not attached to any game object!");
            return owner;
        }
    }
}
