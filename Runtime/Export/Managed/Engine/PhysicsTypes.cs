using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // The result of a ray query. The query writes the engine collider into the last field
    // and the binding puts the collider's script twin there before a script sees it.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct RaycastHit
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

        // The hit's texture coordinates on a mesh collider, (0, 0) elsewhere.
        public Vector2 textureCoord
        {
            get { return CalculateRaycastTexCoord(collider, barycentricCoordinate, point, faceIndex, 0); }
        }

        public Vector2 textureCoord2
        {
            get { return CalculateRaycastTexCoord(collider, barycentricCoordinate, point, faceIndex, 1); }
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

        public override string ToString()
        {
            return ToString("F1");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("point", point.ToString(format)),
                                   ValueText.Field("normal", normal.ToString(format)),
                                   ValueText.Field("distance", distance, format),
                                   ValueText.Field("collider", collider));
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint
    {
        public Vector3 point;
        public Vector3 normal;
        public Collider thisCollider;
        public Collider otherCollider;

        public override string ToString()
        {
            return ToString("F1");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("point", point.ToString(format)),
                                   ValueText.Field("normal", normal.ToString(format)),
                                   ValueText.Field("thisCollider", thisCollider),
                                   ValueText.Field("otherCollider", otherCollider));
        }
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

    // Given to "OnControllerColliderHit" for each shape a controller's move meets; the
    // physics bindings fill the fields by name. Setting push asks the controller to push the
    // body it hit.
    public sealed class ControllerColliderHit
    {
#pragma warning disable 0649
        CharacterController m_Controller;
        Collider m_Collider;
        Vector3 m_Point;
        Vector3 m_Normal;
        Vector3 m_MoveDirection;
        float m_MoveLength;
        bool m_Push;
#pragma warning restore 0649

        public CharacterController controller
        {
            get { return m_Controller; }
        }

        public Collider collider
        {
            get { return m_Collider; }
        }

        public Rigidbody rigidbody
        {
            get { return m_Collider != null ? m_Collider.attachedRigidbody : null; }
        }

        public GameObject gameObject
        {
            get { return m_Collider != null ? m_Collider.gameObject : null; }
        }

        public Transform transform
        {
            get { return m_Collider != null ? m_Collider.transform : null; }
        }

        public Vector3 point
        {
            get { return m_Point; }
        }

        public Vector3 normal
        {
            get { return m_Normal; }
        }

        public Vector3 moveDirection
        {
            get { return m_MoveDirection; }
        }

        public float moveLength
        {
            get { return m_MoveLength; }
        }

        public bool push
        {
            get { return m_Push; }
            set { m_Push = value; }
        }
    }

    public sealed class ControllerControllerHit
    {
    }
}
