using System;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Single-precision maths for scripts. Angles are in radians for the trigonometric
    // functions and in degrees for the *Angle functions. The one-line functions ask to be
    // inlined: the JIT left them as calls in a script's loop.
    public sealed partial class Mathf
    {
        Mathf()
        {
        }

        public const float PI = 3.14159274f;
        public const float Infinity = float.PositiveInfinity;
        public const float NegativeInfinity = float.NegativeInfinity;
        public const float Deg2Rad = PI * 2f / 360f;
        public const float Rad2Deg = 1f / Deg2Rad;
        // The smallest positive float.
        public static readonly float Epsilon = float.Epsilon;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Sin(float f) { return (float)Math.Sin(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Cos(float f) { return (float)Math.Cos(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Tan(float f) { return (float)Math.Tan(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Asin(float f) { return (float)Math.Asin(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Acos(float f) { return (float)Math.Acos(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Atan(float f) { return (float)Math.Atan(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Atan2(float y, float x) { return (float)Math.Atan2(y, x); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Sqrt(float f) { return (float)Math.Sqrt(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Abs(float f) { return Math.Abs(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static int Abs(int value) { return Math.Abs(value); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Pow(float f, float p) { return (float)Math.Pow(f, p); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Exp(float power) { return (float)Math.Exp(power); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Log(float f, float p) { return (float)Math.Log(f, p); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Log(float f) { return (float)Math.Log(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Log10(float f) { return (float)Math.Log10(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Ceil(float f) { return (float)Math.Ceiling(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Floor(float f) { return (float)Math.Floor(f); }
        // Halves go to the even neighbour.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Round(float f) { return (float)Math.Round(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static int CeilToInt(float f) { return (int)Math.Ceiling(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static int FloorToInt(float f) { return (int)Math.Floor(f); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static int RoundToInt(float f) { return (int)Math.Round(f); }

        // 1 for zero and positive values, -1 for negative ones.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Sign(float f) { return f >= 0f ? 1f : -1f; }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Min(float a, float b) { return a < b ? a : b; }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static int Min(int a, int b) { return a < b ? a : b; }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Max(float a, float b) { return a > b ? a : b; }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static int Max(int a, int b) { return a > b ? a : b; }

        // The smallest value; 0 for no values.
        public static float Min(params float[] values)
        {
            if (values == null || values.Length == 0)
                return 0f;
            float result = values[0];
            for (int i = 1; i < values.Length; ++i)
                if (values[i] < result)
                    result = values[i];
            return result;
        }

        public static int Min(params int[] values)
        {
            if (values == null || values.Length == 0)
                return 0;
            int result = values[0];
            for (int i = 1; i < values.Length; ++i)
                if (values[i] < result)
                    result = values[i];
            return result;
        }

        // The largest value; 0 for no values.
        public static float Max(params float[] values)
        {
            if (values == null || values.Length == 0)
                return 0f;
            float result = values[0];
            for (int i = 1; i < values.Length; ++i)
                if (values[i] > result)
                    result = values[i];
            return result;
        }

        public static int Max(params int[] values)
        {
            if (values == null || values.Length == 0)
                return 0;
            int result = values[0];
            for (int i = 1; i < values.Length; ++i)
                if (values[i] > result)
                    result = values[i];
            return result;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Clamp(float value, float min, float max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        public static int Clamp(int value, int min, int max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Clamp01(float value)
        {
            if (value < 0f)
                return 0f;
            if (value > 1f)
                return 1f;
            return value;
        }

        // t is clamped to [0, 1].
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Lerp(float from, float to, float t)
        {
            return from + (to - from) * Clamp01(t);
        }

        // Interpolates along the shorter way round the circle.
        public static float LerpAngle(float a, float b, float t)
        {
            return a + DeltaAngle(a, b) * Clamp01(t);
        }

        // Where value lies between from and to, clamped to [0, 1]; 0 when from equals to.
        public static float InverseLerp(float from, float to, float value)
        {
            if (from == to)
                return 0f;
            return Clamp01((value - from) / (to - from));
        }

        // A step of at most maxDelta from current towards target, never past it.
        public static float MoveTowards(float current, float target, float maxDelta)
        {
            if (Math.Abs(target - current) <= maxDelta)
                return target;
            return current + Sign(target - current) * maxDelta;
        }

        // As MoveTowards, along the shorter way round to target (degrees).
        public static float MoveTowardsAngle(float current, float target, float maxDelta)
        {
            float delta = DeltaAngle(current, target);
            if (-maxDelta < delta && delta < maxDelta)
                return target;
            return MoveTowards(current, current + delta, maxDelta);
        }

        // Hermite interpolation from from to to, easing in and out; t is clamped to [0, 1].
        public static float SmoothStep(float from, float to, float t)
        {
            t = Clamp01(t);
            t = -2f * t * t * t + 3f * t * t;
            return to * t + from * (1f - t);
        }

        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime,
                                       float maxSpeed)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, maxSpeed, Time.deltaTime);
        }

        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, Infinity, Time.deltaTime);
        }

        // A critically damped spring towards target that reaches it in about smoothTime seconds,
        // moving at most maxSpeed. The step never passes the target: when it would, it stops
        // there and the velocity becomes 0.
        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime,
                                       float maxSpeed, float deltaTime)
        {
            float omega, decay;
            SmoothDampSpring(ref smoothTime, deltaTime, out omega, out decay);
            float originalTarget = target;
            float maxChange = maxSpeed * smoothTime;
            float change = Clamp(current - target, -maxChange, maxChange);
            target = current - change;
            float result = target + SmoothDampAxis(change, ref currentVelocity, omega, deltaTime, decay);
            if (originalTarget - current > 0f == result > originalTarget)
            {
                result = originalTarget;
                currentVelocity = 0f;
            }
            return result;
        }

        public static float SmoothDampAngle(float current, float target, ref float currentVelocity, float smoothTime)
        {
            return SmoothDampAngle(current, target, ref currentVelocity, smoothTime, Infinity, Time.deltaTime);
        }

        public static float SmoothDampAngle(float current, float target, ref float currentVelocity, float smoothTime,
                                            float maxSpeed)
        {
            return SmoothDampAngle(current, target, ref currentVelocity, smoothTime, maxSpeed, Time.deltaTime);
        }

        // SmoothDamp in degrees, the shorter way round to target.
        public static float SmoothDampAngle(float current, float target, ref float currentVelocity, float smoothTime,
                                            float maxSpeed, float deltaTime)
        {
            return SmoothDamp(current, current + DeltaAngle(current, target), ref currentVelocity, smoothTime, maxSpeed,
                              deltaTime);
        }

        // The spring of the SmoothDamp functions, shared by the scalar and the vector forms:
        // its stiffness omega for a smoothing time (at least 0.0001 s) and its decay over the
        // step, a Pade approximation of exp(-omega deltaTime), close enough for the step sizes
        // of a frame.
        internal static void SmoothDampSpring(ref float smoothTime, float deltaTime, out float omega, out float decay)
        {
            smoothTime = Max(0.0001f, smoothTime);
            omega = 2f / smoothTime;
            float x = omega * deltaTime;
            decay = 1f / (1f + x + 0.48f * x * x + 0.235f * x * x * x);
        }

        // One axis of a spring step: change is the (limited) way still to go, current less
        // target; the result is what remains of it after the step.
        internal static float SmoothDampAxis(float change, ref float velocity, float omega, float deltaTime, float decay)
        {
            float temp = (velocity + omega * change) * deltaTime;
            velocity = (velocity - omega * temp) * decay;
            return (change + temp) * decay;
        }

        // t wrapped into [0, length]: t - floor(t / length) * length, so negatives wrap too.
        // The clamp keeps a result that rounding carried just past either end inside.
        public static float Repeat(float t, float length)
        {
            return Clamp(t - Floor(t / length) * length, 0f, length);
        }

        // t bounced between 0 and length.
        public static float PingPong(float t, float length)
        {
            t = Repeat(t, length * 2f);
            return length - Math.Abs(t - length);
        }

        // The shortest turn from current to target in degrees, in (-180, 180].
        public static float DeltaAngle(float current, float target)
        {
            float delta = Repeat(target - current, 360f);
            if (delta > 180f)
                delta -= 360f;
            return delta;
        }

        // Equal within a small amount relative to the larger magnitude, and within a few
        // multiples of the smallest float near zero.
        public static bool Approximately(float a, float b)
        {
            return Math.Abs(b - a) < Max(1E-06f * Max(Math.Abs(a), Math.Abs(b)), Epsilon * 8f);
        }
    }
}
