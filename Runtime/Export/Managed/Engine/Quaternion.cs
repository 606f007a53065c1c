using System;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Rotations as unit quaternions (x, y, z, w), w the scalar part.
    public partial struct Quaternion
    {
        public const float kEpsilon = 1E-06f;

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    case 2: return z;
                    case 3: return w;
                    default: throw new IndexOutOfRangeException("Invalid Quaternion index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    case 2: z = value; break;
                    case 3: w = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Quaternion index!");
                }
            }
        }

        public void Set(float newX, float newY, float newZ, float newW)
        {
            x = newX;
            y = newY;
            z = newZ;
            w = newW;
        }

        public static Quaternion identity
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Quaternion(0f, 0f, 0f, 1f); }
        }

        // The rotation rhs followed by the rotation lhs.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Quaternion operator *(Quaternion lhs, Quaternion rhs)
        {
            Quaternion result;
            result.x = lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y;
            result.y = lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z;
            result.z = lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x;
            result.w = lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z;
            return result;
        }

        // The point rotated by the (unit) rotation, through the rotation's matrix.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator *(Quaternion rotation, Vector3 point)
        {
            float x2 = rotation.x * 2f;
            float y2 = rotation.y * 2f;
            float z2 = rotation.z * 2f;
            float xx = rotation.x * x2;
            float yy = rotation.y * y2;
            float zz = rotation.z * z2;
            float xy = rotation.x * y2;
            float xz = rotation.x * z2;
            float yz = rotation.y * z2;
            float wx = rotation.w * x2;
            float wy = rotation.w * y2;
            float wz = rotation.w * z2;
            Vector3 result;
            result.x = (1f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z;
            result.y = (xy + wz) * point.x + (1f - (xx + zz)) * point.y + (yz - wx) * point.z;
            result.z = (xz - wy) * point.x + (yz + wx) * point.y + (1f - (xx + yy)) * point.z;
            return result;
        }

        // The rotation that looks along forward with the world's up as its up.
        public static Quaternion LookRotation(Vector3 forward)
        {
            return LookRotation(forward, Vector3.up);
        }

        public void SetLookRotation(Vector3 view)
        {
            this = LookRotation(view);
        }

        public void SetLookRotation(Vector3 view, Vector3 up)
        {
            this = LookRotation(view, up);
        }

        public void SetFromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            this = FromToRotation(fromDirection, toDirection);
        }

        // A turn from from towards to of at most maxDegreesDelta degrees, never past to.
        public static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta)
        {
            float angle = Angle(from, to);
            if (angle == 0f)
                return to;
            return Slerp(from, to, Mathf.Min(1f, maxDegreesDelta / angle));
        }

        // The rotation by z, then x, then y degrees about the axes.
        public static Quaternion Euler(float x, float y, float z)
        {
            return Internal_FromEulerRad(new Vector3(x, y, z) * Mathf.Deg2Rad);
        }

        public static Quaternion Euler(Vector3 euler)
        {
            return Internal_FromEulerRad(euler * Mathf.Deg2Rad);
        }

        // The angles in degrees, each in [0, 360).
        public Vector3 eulerAngles
        {
            get { return Internal_ToEulerRad(this) * Mathf.Rad2Deg; }
            set { this = Internal_FromEulerRad(value * Mathf.Deg2Rad); }
        }

        // The angle in degrees and the unit axis of the rotation; the identity gives 0 about
        // the x axis.
        public void ToAngleAxis(out float angle, out Vector3 axis)
        {
            Internal_ToAxisAngleRad(this, out axis, out angle);
            angle *= Mathf.Rad2Deg;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Dot(Quaternion a, Quaternion b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        }

        // The angle in degrees of the turn from a to b, from 0 to 180.
        public static float Angle(Quaternion a, Quaternion b)
        {
            float dot = Dot(a, b);
            return Mathf.Acos(Mathf.Min(Math.Abs(dot), 1f)) * 2f * Mathf.Rad2Deg;
        }

        // Equal when the unit quaternions are (nearly) the same.
        public static bool operator ==(Quaternion lhs, Quaternion rhs)
        {
            return Dot(lhs, rhs) > 1f - kEpsilon;
        }

        public static bool operator !=(Quaternion lhs, Quaternion rhs)
        {
            return !(lhs == rhs);
        }

        // Exact equality of the components, as hashing needs.
        public override bool Equals(object other)
        {
            if (!(other is Quaternion))
                return false;
            Quaternion q = (Quaternion)other;
            return x.Equals(q.x) && y.Equals(q.y) && z.Equals(q.z) && w.Equals(q.w);
        }

        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1);
        }
    }
}
