using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // The joint records cross to the engine by value: their layouts are the engine's.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointMotor
    {
        // Degrees per second.
        public float targetVelocity;
        public float force;
        int m_FreeSpin;

        public bool freeSpin
        {
            get { return m_FreeSpin != 0; }
            set { m_FreeSpin = value ? 1 : 0; }
        }

        public override string ToString()
        {
            return ToString("F2");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("targetVelocity", targetVelocity, format),
                                   ValueText.Field("force", force, format),
                                   ValueText.Field("freeSpin", freeSpin));
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointSpring
    {
        public float spring;
        public float damper;
        // Degrees for a hinge.
        public float targetPosition;

        public override string ToString()
        {
            return ToString("F2");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("spring", spring, format),
                                   ValueText.Field("damper", damper, format),
                                   ValueText.Field("targetPosition", targetPosition, format));
        }
    }

    // Degrees; the hardness values live only while the game runs.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointLimits
    {
        public float min;
        public float minBounce;
        public float minHardness;
        public float max;
        public float maxBounce;
        public float maxHardness;

        public override string ToString()
        {
            return ToString("F2");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("min", min, format),
                                   ValueText.Field("minBounce", minBounce, format),
                                   ValueText.Field("minHardness", minHardness, format),
                                   ValueText.Field("max", max, format),
                                   ValueText.Field("maxBounce", maxBounce, format),
                                   ValueText.Field("maxHardness", maxHardness, format));
        }
    }

    // Degrees for angular limits, a distance for the linear one.
    [StructLayout(LayoutKind.Sequential)]
    public struct SoftJointLimit
    {
        public float limit;
        public float bouncyness;
        public float spring;
        public float damper;

        public override string ToString()
        {
            return ToString("F2");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("limit", limit, format),
                                   ValueText.Field("bouncyness", bouncyness, format),
                                   ValueText.Field("spring", spring, format),
                                   ValueText.Field("damper", damper, format));
        }
    }

    public enum JointDriveMode
    {
        None = 0,
        Position = 1,
        Velocity = 2,
        PositionAndVelocity = 3,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointDrive
    {
        public JointDriveMode mode;
        public float positionSpring;
        public float positionDamper;
        public float maximumForce;

        public override string ToString()
        {
            return ToString("F2");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("mode", mode.ToString()),
                                   ValueText.Field("positionSpring", positionSpring, format),
                                   ValueText.Field("positionDamper", positionDamper, format),
                                   ValueText.Field("maximumForce", maximumForce, format));
        }
    }

    public enum ConfigurableJointMotion
    {
        Locked = 0,
        Limited = 1,
        Free = 2,
    }

    public enum RotationDriveMode
    {
        XYAndZ = 0,
        Slerp = 1,
    }

    public enum JointProjectionMode
    {
        None = 0,
        PositionOnly = 1,
        PositionAndRotation = 2,
    }

    public partial class FixedJoint : Joint
    {
    }

    public partial class SpringJoint : Joint
    {
    }

    public partial class CharacterJoint : Joint
    {
    }

    public partial class ConfigurableJoint : Joint
    {
    }
}
