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
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint
    {
        public Vector3 point;
        public Vector3 normal;
        public Collider thisCollider;
        public Collider otherCollider;
    }

    // Given to collision messages; the physics bindings fill it.
    public sealed class Collision
    {
    }

    // Given to the character controller's hit messages; the physics bindings fill them.
    public sealed class ControllerColliderHit
    {
    }

    public sealed class ControllerControllerHit
    {
    }
}
