using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GameObject : Object
    {
        // A new game object with a Transform, bound to this twin.
        public GameObject(string name)
        {
            Internal_CreateGameObject(this, name);
        }

        public GameObject()
        {
            Internal_CreateGameObject(this, null);
        }

        public Component GetComponent(string type)
        {
            return GetComponentByName(type);
        }

        public void SendMessageUpwards(string methodName)
        {
            SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void SendMessageUpwards(string methodName, object value)
        {
            SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver);
        }

        public void SendMessageUpwards(string methodName, SendMessageOptions options)
        {
            SendMessageUpwards(methodName, null, options);
        }

        public void SendMessage(string methodName)
        {
            SendMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void SendMessage(string methodName, object value)
        {
            SendMessage(methodName, value, SendMessageOptions.RequireReceiver);
        }

        public void SendMessage(string methodName, SendMessageOptions options)
        {
            SendMessage(methodName, null, options);
        }

        public void BroadcastMessage(string methodName)
        {
            BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void BroadcastMessage(string methodName, object parameter)
        {
            BroadcastMessage(methodName, parameter, SendMessageOptions.RequireReceiver);
        }

        public void BroadcastMessage(string methodName, SendMessageOptions options)
        {
            BroadcastMessage(methodName, null, options);
        }

        public static GameObject FindWithTag(string tag)
        {
            return FindGameObjectWithTag(tag);
        }

        // Engine and script classes are both added by their class name.
        public Component AddComponent(Type componentType)
        {
            if (componentType == null)
                throw new ArgumentNullException("componentType");
            return AddComponent(componentType.Name);
        }

        public T AddComponent<T>() where T : Component
        {
            return AddComponent(typeof(T)) as T;
        }

        public T GetComponent<T>() where T : Component
        {
            return GetComponent(typeof(T)) as T;
        }

        public T[] GetComponents<T>() where T : Component
        {
            return (T[])GetComponentsWithCorrectReturnType(typeof(T));
        }

        // The first component of the type on this game object, or else on its children,
        // depth-first in child order. Activity is each game object's own: an inactive game
        // object offers none of its components, while its children are still searched.
        public Component GetComponentInChildren(Type type)
        {
            return SearchHierarchy(type, false, null);
        }

        public T GetComponentInChildren<T>() where T : Component
        {
            return GetComponentInChildren(typeof(T)) as T;
        }

        public Component[] GetComponentsInChildren(Type type)
        {
            return GetComponentsInChildren(type, false);
        }

        // Every component of the type in the same order; an array of the type itself when it
        // is a component class, so that scripts can cast it.
        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            List<Component> found = new List<Component>();
            SearchHierarchy(type, includeInactive, found);
            Type elementType = type != null && typeof(Component).IsAssignableFrom(type) ? type : typeof(Component);
            Component[] result = (Component[])Array.CreateInstance(elementType, found.Count);
            found.CopyTo(result);
            return result;
        }

        // Walks this game object, then its children depth-first. With a list, every component
        // of the type goes into it and the walk covers the whole hierarchy; without one, the
        // first component found ends the walk and is returned.
        Component SearchHierarchy(Type type, bool includeInactive, List<Component> all)
        {
            if (includeInactive || active)
            {
                if (all == null)
                {
                    Component own = GetComponent(type);
                    if ((object)own != null)
                        return own;
                }
                else
                {
                    Component[] own = GetComponents(type);
                    if (own != null)
                        all.AddRange(own);
                }
            }
            Transform parent = transform;
            if ((object)parent == null)
                return null;
            int count = parent.childCount;
            for (int i = 0; i < count; ++i)
            {
                GameObject child = parent.GetChild(i).gameObject;
                Component found = (object)child != null ? child.SearchHierarchy(type, includeInactive, all) : null;
                if ((object)found != null)
                    return found;
            }
            return null;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class Transform : Component
    {
        protected Transform()
        {
        }

        public void LookAt(Transform target)
        {
            LookAt(target.position, new Vector3(0, 1, 0));
        }

        public void LookAt(Transform target, Vector3 worldUp)
        {
            LookAt(target.position, worldUp);
        }

        public void LookAt(Vector3 worldPosition)
        {
            LookAt(worldPosition, new Vector3(0, 1, 0));
        }
    }

    public partial class Component
    {
        public void SendMessageUpwards(string methodName)
        {
            SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void SendMessageUpwards(string methodName, object value)
        {
            SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver);
        }

        public void SendMessage(string methodName)
        {
            SendMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void SendMessage(string methodName, object value)
        {
            SendMessage(methodName, value, SendMessageOptions.RequireReceiver);
        }

        public void BroadcastMessage(string methodName)
        {
            BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void BroadcastMessage(string methodName, object parameter)
        {
            BroadcastMessage(methodName, parameter, SendMessageOptions.RequireReceiver);
        }
    }
}
