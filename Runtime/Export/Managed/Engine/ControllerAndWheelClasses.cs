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

        public override string ToString()
        {
            return ToString("F2");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("extremumSlip", extremumSlip, format),
                                   ValueText.Field("extremumValue", extremumValue, format),
                                   ValueText.Field("asymptoteSlip", asymptoteSlip, format),
                                   ValueText.Field("asymptoteValue", asymptoteValue, format),
                                   ValueText.Field("stiffness", stiffness, format));
        }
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

        public override string ToString()
        {
            return ToString("F1");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("point", point.ToString(format)),
                                   ValueText.Field("normal", normal.ToString(format)),
                                   ValueText.Field("forwardDir", forwardDir.ToString(format)),
                                   ValueText.Field("sidewaysDir", sidewaysDir.ToString(format)),
                                   ValueText.Field("force", force, format),
                                   ValueText.Field("forwardSlip", forwardSlip, format),
                                   ValueText.Field("sidewaysSlip", sidewaysSlip, format),
                                   ValueText.Field("collider", collider));
        }
    }

    public partial class WheelCollider : Collider
    {
    }
}
