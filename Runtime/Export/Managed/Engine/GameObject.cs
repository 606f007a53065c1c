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
        // Scripts read their own transform most of all, so a script component keeps the
        // transform it handed out (MonoBehaviour.m_KeptTransform) and hands it out again for as
        // long as both twins are still bound to their engine objects: a component never
        // changes game object and a game object keeps its transform. Once either twin is not
        // bound (a destroyed object, an unbound twin) the engine is asked again, and raises
        // what it raises for this component. Other components ask every time, which keeps
        // their twins, and the transforms' own, one field smaller.
        public Transform transform
        {
            get
            {
                MonoBehaviour script = this as MonoBehaviour;
                if ((object)script == null)
                    return Internal_GetTransform();
                Transform kept = script.m_KeptTransform;
                if ((object)kept != null && kept.m_CachedPtr != System.IntPtr.Zero && m_CachedPtr != System.IntPtr.Zero)
                    return kept;
                kept = Internal_GetTransform();
                script.m_KeptTransform = kept;
                return kept;
            }
        }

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
