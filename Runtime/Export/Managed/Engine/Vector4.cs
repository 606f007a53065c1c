using System;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Vector arithmetic in plain fields, as for Vector3.
    public partial struct Vector4
    {
        public const float kEpsilon = 1E-05f;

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
                    default: throw new IndexOutOfRangeException("Invalid Vector4 index!");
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
                    default: throw new IndexOutOfRangeException("Invalid Vector4 index!");
                }
            }
        }

        public Vector4(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            w = 0f;
        }

        public void Set(float newX, float newY, float newZ, float newW)
        {
            x = newX;
            y = newY;
            z = newZ;
            w = newW;
        }

        public static Vector4 zero { get { return new Vector4(0f, 0f, 0f, 0f); } }
        public static Vector4 one { get { return new Vector4(1f, 1f, 1f, 1f); } }

        public float magnitude
        {
            get { return (float)Math.Sqrt(x * x + y * y + z * z + w * w); }
        }

        public float sqrMagnitude
        {
            get { return x * x + y * y + z * z + w * w; }
        }

        public static float SqrMagnitude(Vector4 a)
        {
            return a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w;
        }

        // The vector scaled to length 1, or zero when it is too short to have a direction.
        public static Vector4 Normalize(Vector4 value)
        {
            float length = value.magnitude;
            if (length > kEpsilon)
                return new Vector4(value.x / length, value.y / length, value.z / length, value.w / length);
            return new Vector4(0f, 0f, 0f, 0f);
        }

        public void Normalize()
        {
            this = Normalize(this);
        }

        public Vector4 normalized
        {
            get { return Normalize(this); }
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Dot(Vector4 a, Vector4 b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        }

        public static float Distance(Vector4 a, Vector4 b)
        {
            return (a - b).magnitude;
        }

        // t is clamped to [0, 1].
        public static Vector4 Lerp(Vector4 from, Vector4 to, float t)
        {
            t = Mathf.Clamp01(t);
            return new Vector4(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t,
                               from.w + (to.w - from.w) * t);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 Scale(Vector4 a, Vector4 b)
        {
            return new Vector4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
        }

        public void Scale(Vector4 scale)
        {
            x *= scale.x;
            y *= scale.y;
            z *= scale.z;
            w *= scale.w;
        }

        // The part of a along b; zero for a b of no length.
        public static Vector4 Project(Vector4 a, Vector4 b)
        {
            float bSquared = Dot(b, b);
            if (bSquared < Mathf.Epsilon)
                return new Vector4(0f, 0f, 0f, 0f);
            return b * (Dot(a, b) / bSquared);
        }

        public static Vector4 Min(Vector4 lhs, Vector4 rhs)
        {
            return new Vector4(Mathf.Min(lhs.x, rhs.x), Mathf.Min(lhs.y, rhs.y), Mathf.Min(lhs.z, rhs.z),
                               Mathf.Min(lhs.w, rhs.w));
        }

        public static Vector4 Max(Vector4 lhs, Vector4 rhs)
        {
            return new Vector4(Mathf.Max(lhs.x, rhs.x), Mathf.Max(lhs.y, rhs.y), Mathf.Max(lhs.z, rhs.z),
                               Mathf.Max(lhs.w, rhs.w));
        }

        // A step of at most maxDistanceDelta from current towards target, never past it.
        public static Vector4 MoveTowards(Vector4 current, Vector4 target, float maxDistanceDelta)
        {
            Vector4 toTarget = target - current;
            float distance = toTarget.magnitude;
            if (distance <= maxDistanceDelta || distance == 0f)
                return target;
            return current + toTarget * (maxDistanceDelta / distance);
        }

        // The vector shortened to maxLength when it is longer.
        public static Vector4 ClampMagnitude(Vector4 vector, float maxLength)
        {
            if (SqrMagnitude(vector) > maxLength * maxLength)
                return vector * (maxLength / vector.magnitude);
            return vector;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 operator +(Vector4 a, Vector4 b)
        {
            return new Vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 operator -(Vector4 a, Vector4 b)
        {
            return new Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 operator -(Vector4 a)
        {
            return new Vector4(-a.x, -a.y, -a.z, -a.w);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 operator *(Vector4 a, float d)
        {
            return new Vector4(a.x * d, a.y * d, a.z * d, a.w * d);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 operator *(float d, Vector4 a)
        {
            return new Vector4(a.x * d, a.y * d, a.z * d, a.w * d);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 operator /(Vector4 a, float d)
        {
            return new Vector4(a.x / d, a.y / d, a.z / d, a.w / d);
        }

        // Equal when the difference is shorter than kEpsilon.
        public static bool operator ==(Vector4 lhs, Vector4 rhs)
        {
            return SqrMagnitude(lhs - rhs) < kEpsilon * kEpsilon;
        }

        public static bool operator !=(Vector4 lhs, Vector4 rhs)
        {
            return !(lhs == rhs);
        }

        // w is 0.
        public static implicit operator Vector4(Vector3 v)
        {
            return new Vector4(v.x, v.y, v.z, 0f);
        }

        // w is dropped.
        public static implicit operator Vector3(Vector4 v)
        {
            return new Vector3(v.x, v.y, v.z);
        }

        // z and w are 0.
        public static implicit operator Vector4(Vector2 v)
        {
            return new Vector4(v.x, v.y, 0f, 0f);
        }

        // z and w are dropped.
        public static implicit operator Vector2(Vector4 v)
        {
            return new Vector2(v.x, v.y);
        }

        // Exact equality of the components, as hashing needs.
        public override bool Equals(object other)
        {
            if (!(other is Vector4))
                return false;
            Vector4 v = (Vector4)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z) && w.Equals(v.w);
        }

        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1);
        }
    }
}
