#pragma once
// Scalar helpers shared by the vector, quaternion and matrix code. Everything is
// single precision: each intermediate result is a 32-bit float.

#include <cmath>
#include <cstring>
#include <limits>

constexpr float kPI = 3.1415927f;
constexpr float kDeg2Rad = 0.017453292f;
constexpr float kRad2Deg = 57.295776f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

inline float Deg2Rad(float degrees)
{
    return degrees * kDeg2Rad;
}

inline float Rad2Deg(float radians)
{
    return radians * kRad2Deg;
}

inline float SqrtFloat(float value)
{
    return std::sqrt(value);
}

// Halves go away from zero. The negative branch rounds 0.5 - x to a float before
// truncating, so it mirrors the positive branch exactly.
inline int RoundFloatToInt(float x)
{
    if (x > 0.0f)
        return static_cast<int>(x + 0.5f);
    float mirrored = 0.5f - x;
    return -static_cast<int>(mirrored);
}

inline float RoundToInt(float x)
{
    return static_cast<float>(RoundFloatToInt(x));
}

inline bool ApproximatelyEqual(float a, float b, float epsilon)
{
    return std::fabs(a - b) < epsilon;
}

// The lower bound is tested first, so with min > max a value below min gives min.
template <class T>
inline T Clamp(T value, T min, T max)
{
    if (min > value)
        return min;
    if (max < value)
        return max;
    return value;
}

inline float SmoothStep(float from, float to, float t)
{
    t = Clamp(t, 0.0f, 1.0f);
    float t2 = t * t;
    float eased = 3.0f * t2 - 2.0f * t2 * t;
    return (1.0f - eased) * from + eased * to;
}

// Moves current toward target by at most maxDelta, never past it.
inline float StepTowardsFloat(float current, float target, float maxDelta)
{
    if (target > current)
    {
        float remaining = target - current;
        return current + (maxDelta < remaining ? maxDelta : remaining);
    }
    float remaining = current - target;
    return current - (maxDelta < remaining ? maxDelta : remaining);
}

// Copies the 32-bit patterns unchanged (also NaN payloads and negative zero).
inline void CopyFloat4(float* destination, const float* source)
{
    std::memcpy(destination, source, 4 * sizeof(float));
}
