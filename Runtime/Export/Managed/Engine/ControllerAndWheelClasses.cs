using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // What a character controller's move touched: bits of the move's result.
    public enum CollisionFlags
    {
        None = 0,
        Sides = 1,
        Above = 2,
        Below = 4,
    }

    public partial class CharacterController : Collider
    {
    }

    public partial class MeshCollider : Collider
    {
    }

    // Tire force against slip, scaled by the stiffness; crosses by value.
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelFrictionCurve
    {
        public float extremumSlip;
        public float extremumValue;
        public float asymptoteSlip;
        public float asymptoteValue;
        public float stiffness;
    }

    // A wheel's contact with the ground.
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelHit
    {
        public Vector3 point;
        public Vector3 normal;
        public Vector3 forwardDir;
        public Vector3 sidewaysDir;
        public float force;
        public float forwardSlip;
        public float sidewaysSlip;
        public Collider collider;
    }

    public partial class WheelCollider : Collider
    {
    }
}
