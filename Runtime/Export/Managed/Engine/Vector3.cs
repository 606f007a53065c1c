using System;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Vector arithmetic in plain fields. The operators, products and constructors ask to be
    // inlined: the runtime's JIT inlines on its own only methods of up to 20 bytes of code,
    // and a call per operator would make a script's loop of vector maths many times slower
    // than the same arithmetic written out on floats. The inlined operators fill a result
    // field by field rather than through the constructor: the JIT keeps value types in
    // memory, and a constructed result costs it a zeroed temporary and a copy more.
    public partial struct Vector3
    {
        // Vectors shorter than this have no direction.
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
                    default: throw new IndexOutOfRangeException("Invalid Vector3 index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    case 2: z = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Vector3 index!");
                }
            }
        }

        public Vector3(float x, float y)
        {
            this.x = x;
            this.y = y;
            z = 0f;
        }

        public void Set(float newX, float newY, float newZ)
        {
            x = newX;
            y = newY;
            z = newZ;
        }

        public static Vector3 zero
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector3(0f, 0f, 0f); }
        }

        public static Vector3 one
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector3(1f, 1f, 1f); }
        }

        public static Vector3 forward
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector3(0f, 0f, 1f); }
        }

        public static Vector3 back
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector3(0f, 0f, -1f); }
        }

        public static Vector3 up
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector3(0f, 1f, 0f); }
        }

        public static Vector3 down
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector3(0f, -1f, 0f); }
        }

        public static Vector3 left
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector3(-1f, 0f, 0f); }
        }

        public static Vector3 right
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector3(1f, 0f, 0f); }
        }

        public float magnitude
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return (float)Math.Sqrt(x * x + y * y + z * z); }
        }

        public float sqrMagnitude
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return x * x + y * y + z * z; }
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Magnitude(Vector3 a)
        {
            return (float)Math.Sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float SqrMagnitude(Vector3 a)
        {
            return a.x * a.x + a.y * a.y + a.z * a.z;
        }

        // The vector scaled to length 1, or zero when it is too short to have a direction.
        public static Vector3 Normalize(Vector3 value)
        {
            float length = Magnitude(value);
            if (length > kEpsilon)
                return new Vector3(value.x / length, value.y / length, value.z / length);
            return new Vector3(0f, 0f, 0f);
        }

        public void Normalize()
        {
            this = Normalize(this);
        }

        public Vector3 normalized
        {
            get { return Normalize(this); }
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Dot(Vector3 lhs, Vector3 rhs)
        {
            return lhs.x * rhs.x + lhs.y * rhs.y + lhs.z * rhs.z;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 Cross(Vector3 lhs, Vector3 rhs)
        {
            Vector3 result;
            result.x = lhs.y * rhs.z - lhs.z * rhs.y;
            result.y = lhs.z * rhs.x - lhs.x * rhs.z;
            result.z = lhs.x * rhs.y - lhs.y * rhs.x;
            return result;
        }

        public static float Distance(Vector3 a, Vector3 b)
        {
            float dx = a.x - b.x;
            float dy = a.y - b.y;
            float dz = a.z - b.z;
            return (float)Math.Sqrt(dx * dx + dy * dy + dz * dz);
        }

        // t is clamped to [0, 1].
        public static Vector3 Lerp(Vector3 from, Vector3 to, float t)
        {
            t = Mathf.Clamp01(t);
            return new Vector3(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t);
        }

        // Makes normal a unit vector and tangent a unit vector perpendicular to it.
        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent)
        {
            Internal_OrthoNormalize2(ref normal, ref tangent);
        }

        // As the two-vector form, then makes binormal a unit vector perpendicular to both.
        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent, ref Vector3 binormal)
        {
            Internal_OrthoNormalize3(ref normal, ref tangent, ref binormal);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 Scale(Vector3 a, Vector3 b)
        {
            Vector3 result;
            result.x = a.x * b.x;
            result.y = a.y * b.y;
            result.z = a.z * b.z;
            return result;
        }

        public void Scale(Vector3 scale)
        {
            x *= scale.x;
            y *= scale.y;
            z *= scale.z;
        }

        // The part of the vector along the normal; zero for a normal of no length, which
        // has no direction to project on.
        public static Vector3 Project(Vector3 vector, Vector3 onNormal)
        {
            float normalSquared = Dot(onNormal, onNormal);
            if (normalSquared < Mathf.Epsilon)
                return new Vector3(0f, 0f, 0f);
            float along = Dot(vector, onNormal) / normalSquared;
            return new Vector3(onNormal.x * along, onNormal.y * along, onNormal.z * along);
        }

        // What is left of fromThat without its part along excludeThis.
        public static Vector3 Exclude(Vector3 excludeThis, Vector3 fromThat)
        {
            return fromThat - Project(fromThat, excludeThis);
        }

        // The direction mirrored on the plane of the (unit) normal.
        public static Vector3 Reflect(Vector3 inDirection, Vector3 inNormal)
        {
            float twice = -2f * Dot(inNormal, inDirection);
            return new Vector3(inNormal.x * twice + inDirection.x, inNormal.y * twice + inDirection.y,
                               inNormal.z * twice + inDirection.z);
        }

        // The angle in degrees between the directions, from 0 to 180.
        public static float Angle(Vector3 from, Vector3 to)
        {
            return Mathf.Acos(Mathf.Clamp(Dot(Normalize(from), Normalize(to)), -1f, 1f)) * Mathf.Rad2Deg;
        }

        public static Vector3 Min(Vector3 lhs, Vector3 rhs)
        {
            return new Vector3(Mathf.Min(lhs.x, rhs.x), Mathf.Min(lhs.y, rhs.y), Mathf.Min(lhs.z, rhs.z));
        }

        public static Vector3 Max(Vector3 lhs, Vector3 rhs)
        {
            return new Vector3(Mathf.Max(lhs.x, rhs.x), Mathf.Max(lhs.y, rhs.y), Mathf.Max(lhs.z, rhs.z));
        }

        // A step of at most maxDistanceDelta from current towards target, never past it.
        public static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta)
        {
            Vector3 toTarget = new Vector3(target.x - current.x, target.y - current.y, target.z - current.z);
            float distance = Magnitude(toTarget);
            if (distance <= maxDistanceDelta || distance == 0f)
                return target;
            float step = maxDistanceDelta / distance;
            return new Vector3(current.x + toTarget.x * step, current.y + toTarget.y * step,
                               current.z + toTarget.z * step);
        }

        public static Vector3 SmoothDamp(Vector3 current, Vector3 target, ref Vector3 currentVelocity, float smoothTime)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, Mathf.Infinity, Time.deltaTime);
        }

        public static Vector3 SmoothDamp(Vector3 current, Vector3 target, ref Vector3 currentVelocity, float smoothTime,
                                         float maxSpeed)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, maxSpeed, Time.deltaTime);
        }

        // Mathf.SmoothDamp's spring on each axis; maxSpeed limits the length of the way taken
        // at once, and a step that would pass the target stops there with no velocity left.
        public static Vector3 SmoothDamp(Vector3 current, Vector3 target, ref Vector3 currentVelocity, float smoothTime,
                                         float maxSpeed, float deltaTime)
        {
            float omega, decay;
            Mathf.SmoothDampSpring(ref smoothTime, deltaTime, out omega, out decay);
            Vector3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
            Vector3 limitedTarget = current - change;
            Vector3 left = new Vector3(Mathf.SmoothDampAxis(change.x, ref currentVelocity.x, omega, deltaTime, decay),
                                       Mathf.SmoothDampAxis(change.y, ref currentVelocity.y, omega, deltaTime, decay),
                                       Mathf.SmoothDampAxis(change.z, ref currentVelocity.z, omega, deltaTime, decay));
            Vector3 result = limitedTarget + left;
            if (Dot(target - current, result - target) > 0f)
            {
                currentVelocity = zero;
                return target;
            }
            return result;
        }

        // The vector shortened to maxLength when it is longer.
        public static Vector3 ClampMagnitude(Vector3 vector, float maxLength)
        {
            if (SqrMagnitude(vector) > maxLength * maxLength)
            {
                float scale = maxLength / Magnitude(vector);
                return new Vector3(vector.x * scale, vector.y * scale, vector.z * scale);
            }
            return vector;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator +(Vector3 a, Vector3 b)
        {
            Vector3 result;
            result.x = a.x + b.x;
            result.y = a.y + b.y;
            result.z = a.z + b.z;
            return result;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator -(Vector3 a, Vector3 b)
        {
            Vector3 result;
            result.x = a.x - b.x;
            result.y = a.y - b.y;
            result.z = a.z - b.z;
            return result;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator -(Vector3 a)
        {
            Vector3 result;
            result.x = -a.x;
            result.y = -a.y;
            result.z = -a.z;
            return result;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator *(Vector3 a, float d)
        {
            Vector3 result;
            result.x = a.x * d;
            result.y = a.y * d;
            result.z = a.z * d;
            return result;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator *(float d, Vector3 a)
        {
            Vector3 result;
            result.x = a.x * d;
            result.y = a.y * d;
            result.z = a.z * d;
            return result;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator /(Vector3 a, float d)
        {
            Vector3 result;
            result.x = a.x / d;
            result.y = a.y / d;
            result.z = a.z / d;
            return result;
        }

        // Equal when the difference is shorter than kEpsilon.
        public static bool operator ==(Vector3 lhs, Vector3 rhs)
        {
            float dx = lhs.x - rhs.x;
            float dy = lhs.y - rhs.y;
            float dz = lhs.z - rhs.z;
            return dx * dx + dy * dy + dz * dz < kEpsilon * kEpsilon;
        }

        public static bool operator !=(Vector3 lhs, Vector3 rhs)
        {
            return !(lhs == rhs);
        }

        // Exact equality of the components, as hashing needs.
        public override bool Equals(object other)
        {
            if (!(other is Vector3))
                return false;
            Vector3 v = (Vector3)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z);
        }

        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2);
        }
    }
}
