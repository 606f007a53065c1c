using System;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Vector arithmetic in plain fields, as for Vector3.
    public partial struct Vector2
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
                    default: throw new IndexOutOfRangeException("Invalid Vector2 index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Vector2 index!");
                }
            }
        }

        public void Set(float newX, float newY)
        {
            x = newX;
            y = newY;
        }

        public static Vector2 zero
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector2(0f, 0f); }
        }

        public static Vector2 one
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector2(1f, 1f); }
        }

        public static Vector2 up
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector2(0f, 1f); }
        }

        public static Vector2 down
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector2(0f, -1f); }
        }

        public static Vector2 left
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector2(-1f, 0f); }
        }

        public static Vector2 right
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return new Vector2(1f, 0f); }
        }

        public float magnitude
        {
            get { return (float)Math.Sqrt(x * x + y * y); }
        }

        public float sqrMagnitude
        {
            get { return x * x + y * y; }
        }

        public static float SqrMagnitude(Vector2 a)
        {
            return a.x * a.x + a.y * a.y;
        }

        // The vector scaled to length 1, or zero when it is too short to have a direction.
        public static Vector2 Normalize(Vector2 value)
        {
            float length = (float)Math.Sqrt(value.x * value.x + value.y * value.y);
            if (length > kEpsilon)
                return new Vector2(value.x / length, value.y / length);
            return new Vector2(0f, 0f);
        }

        public void Normalize()
        {
            this = Normalize(this);
        }

        public Vector2 normalized
        {
            get { return Normalize(this); }
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Dot(Vector2 lhs, Vector2 rhs)
        {
            return lhs.x * rhs.x + lhs.y * rhs.y;
        }

        public static float Distance(Vector2 a, Vector2 b)
        {
            float dx = a.x - b.x;
            float dy = a.y - b.y;
            return (float)Math.Sqrt(dx * dx + dy * dy);
        }

        // t is clamped to [0, 1].
        public static Vector2 Lerp(Vector2 from, Vector2 to, float t)
        {
            t = Mathf.Clamp01(t);
            return new Vector2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 Scale(Vector2 a, Vector2 b)
        {
            return new Vector2(a.x * b.x, a.y * b.y);
        }

        public void Scale(Vector2 scale)
        {
            x *= scale.x;
            y *= scale.y;
        }

        // The direction mirrored on the line of the (unit) normal.
        public static Vector2 Reflect(Vector2 inDirection, Vector2 inNormal)
        {
            float twice = -2f * Dot(inNormal, inDirection);
            return new Vector2(inNormal.x * twice + inDirection.x, inNormal.y * twice + inDirection.y);
        }

        // The angle in degrees between the directions, from 0 to 180.
        public static float Angle(Vector2 from, Vector2 to)
        {
            return Mathf.Acos(Mathf.Clamp(Dot(Normalize(from), Normalize(to)), -1f, 1f)) * Mathf.Rad2Deg;
        }

        public static Vector2 Min(Vector2 lhs, Vector2 rhs)
        {
            return new Vector2(Mathf.Min(lhs.x, rhs.x), Mathf.Min(lhs.y, rhs.y));
        }

        public static Vector2 Max(Vector2 lhs, Vector2 rhs)
        {
            return new Vector2(Mathf.Max(lhs.x, rhs.x), Mathf.Max(lhs.y, rhs.y));
        }

        // A step of at most maxDistanceDelta from current towards target, never past it.
        public static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta)
        {
            Vector2 toTarget = new Vector2(target.x - current.x, target.y - current.y);
            float distance = toTarget.magnitude;
            if (distance <= maxDistanceDelta || distance == 0f)
                return target;
            float step = maxDistanceDelta / distance;
            return new Vector2(current.x + toTarget.x * step, current.y + toTarget.y * step);
        }

        public static Vector2 SmoothDamp(Vector2 current, Vector2 target, ref Vector2 currentVelocity, float smoothTime)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, Mathf.Infinity, Time.deltaTime);
        }

        public static Vector2 SmoothDamp(Vector2 current, Vector2 target, ref Vector2 currentVelocity, float smoothTime,
                                         float maxSpeed)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, maxSpeed, Time.deltaTime);
        }

        // Vector3.SmoothDamp in the plane.
        public static Vector2 SmoothDamp(Vector2 current, Vector2 target, ref Vector2 currentVelocity, float smoothTime,
                                         float maxSpeed, float deltaTime)
        {
            Vector3 velocity = currentVelocity;
            Vector2 result = Vector3.SmoothDamp(current, target, ref velocity, smoothTime, maxSpeed, deltaTime);
            currentVelocity = velocity;
            return result;
        }

        // The vector shortened to maxLength when it is longer.
        public static Vector2 ClampMagnitude(Vector2 vector, float maxLength)
        {
            if (SqrMagnitude(vector) > maxLength * maxLength)
            {
                float scale = maxLength / vector.magnitude;
                return new Vector2(vector.x * scale, vector.y * scale);
            }
            return vector;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator +(Vector2 a, Vector2 b)
        {
            return new Vector2(a.x + b.x, a.y + b.y);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator -(Vector2 a, Vector2 b)
        {
            return new Vector2(a.x - b.x, a.y - b.y);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator -(Vector2 a)
        {
            return new Vector2(-a.x, -a.y);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator *(Vector2 a, float d)
        {
            return new Vector2(a.x * d, a.y * d);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator *(float d, Vector2 a)
        {
            return new Vector2(a.x * d, a.y * d);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator /(Vector2 a, float d)
        {
            return new Vector2(a.x / d, a.y / d);
        }

        // Equal when the difference is shorter than kEpsilon.
        public static bool operator ==(Vector2 lhs, Vector2 rhs)
        {
            float dx = lhs.x - rhs.x;
            float dy = lhs.y - rhs.y;
            return dx * dx + dy * dy < kEpsilon * kEpsilon;
        }

        public static bool operator !=(Vector2 lhs, Vector2 rhs)
        {
            return !(lhs == rhs);
        }

        // The first two components; z is dropped.
        public static implicit operator Vector2(Vector3 v)
        {
            return new Vector2(v.x, v.y);
        }

        // z is 0.
        public static implicit operator Vector3(Vector2 v)
        {
            return new Vector3(v.x, v.y, 0f);
        }

        // Exact equality of the components, as hashing needs.
        public override bool Equals(object other)
        {
            if (!(other is Vector2))
                return false;
            Vector2 v = (Vector2)other;
            return x.Equals(v.x) && y.Equals(v.y);
        }

        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2);
        }
    }
}
