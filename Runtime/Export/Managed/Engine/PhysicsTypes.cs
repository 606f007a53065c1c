using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // The result of a ray query. The query writes the engine collider into the last field
    // and the binding puts the collider's script twin there before a script sees it.
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit
    {
        public Vector3 point;
        public Vector3 normal;
        public int faceIndex;
        public float distance;
        public Vector2 barycentricCoordinate;
        public Collider collider;

        public Rigidbody rigidbody
        {
            get { return collider != null ? collider.attachedRigidbody : null; }
        }

        public Transform transform
        {
            get
            {
                Rigidbody body = rigidbody;
                if (body != null)
                    return body.transform;
                return collider != null ? collider.transform : null;
            }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint
    {
        public Vector3 point;
        public Vector3 normal;
        public Collider thisCollider;
        public Collider otherCollider;
    }

    // Given to collision messages: the other party's body (null for a static one) and
    // collider, its velocity relative to the receiver and the contact points. The engine
    // fills the fields by name.
    public sealed class Collision
    {
#pragma warning disable 0649
        Vector3 m_RelativeVelocity;
        Rigidbody m_Rigidbody;
        Collider m_Collider;
        ContactPoint[] m_Contacts;
#pragma warning restore 0649

        public Vector3 relativeVelocity
        {
            get { return m_RelativeVelocity; }
        }

        public Rigidbody rigidbody
        {
            get { return m_Rigidbody; }
        }

        public Collider collider
        {
            get { return m_Collider; }
        }

        public Transform transform
        {
            get { return m_Rigidbody != null ? m_Rigidbody.transform : m_Collider.transform; }
        }

        public GameObject gameObject
        {
            get { return m_Rigidbody != null ? m_Rigidbody.gameObject : m_Collider.gameObject; }
        }

        public ContactPoint[] contacts
        {
            get { return m_Contacts; }
        }
    }

    // Given to the character controller's hit messages; the physics bindings fill them.
    public sealed class ControllerColliderHit
    {
    }

    public sealed class ControllerControllerHit
    {
    }
}
