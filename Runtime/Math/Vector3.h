#pragma once
// Three-component float vector and the small operations on it.

#include <cmath>
#include <limits>
#include <type_traits>

struct Vector3f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    static constexpr const char* GetTypeString() { return "Vector3f"; }

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f infinityVec;

    bool operator==(const Vector3f&) const = default;

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
};

// Constant-initialised, so they are ready before any code runs.
inline constexpr Vector3f Vector3f::zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::one{1.0f, 1.0f, 1.0f};
inline constexpr Vector3f Vector3f::infinityVec{std::numeric_limits<float>::infinity(),
                                                 std::numeric_limits<float>::infinity(),
                                                 std::numeric_limits<float>::infinity()};

// Script value types share this layout.
static_assert(sizeof(Vector3f) == 12 && std::is_standard_layout_v<Vector3f>);

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3f operator-(const Vector3f& v) { return {-v.x, -v.y, -v.z}; }
inline Vector3f operator*(const Vector3f& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline Vector3f operator*(float s, const Vector3f& v) { return {v.x * s, v.y * s, v.z * s}; }
inline Vector3f operator/(const Vector3f& v, float s) { return {v.x / s, v.y / s, v.z / s}; }

// The component-wise product.
inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float SquaredLength(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(SquaredLength(v)); }
inline bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline Vector3f CrossProduct(const Vector3f& a, const Vector3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// No guard: a zero vector gives NaN components.
inline Vector3f NormalizeVector3(const Vector3f& v)
{
    return v / Magnitude(v);
}

inline Vector3f NormalizeSafe(const Vector3f& v)
{
    float length = Magnitude(v);
    if (length > 0.00001f)
        return v / length;
    return Vector3f::zero;
}

inline float ReciprocalSafe(float c)
{
    return std::fabs(c) > 0.00001f ? 1.0f / c : 0.0f;
}

inline Vector3f ReciprocalSafe(const Vector3f& v)
{
    return {ReciprocalSafe(v.x), ReciprocalSafe(v.y), ReciprocalSafe(v.z)};
}

inline Vector3f LerpVector3(const Vector3f& a, const Vector3f& b, float t)
{
    float s = 1.0f - t;
    return {s * a.x + t * b.x, s * a.y + t * b.y, s * a.z + t * b.z};
}

// On a tie the first argument wins (this keeps the sign of a zero).
inline Vector3f ComponentMin(const Vector3f& a, const Vector3f& b)
{
    return {b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y, b.z < a.z ? b.z : a.z};
}

inline Vector3f ComponentMax(const Vector3f& a, const Vector3f& b)
{
    return {b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y, b.z > a.z ? b.z : a.z};
}

// A unit vector perpendicular to the unit vector v, built in the plane where v's
// components are largest so the division stays well away from zero.
inline Vector3f AnyPerpendicular(const Vector3f& v)
{
    if (std::fabs(v.z) > 0.70710677f)
    {
        float length = std::sqrt(v.y * v.y + v.z * v.z);
        return {0.0f, -v.z / length, v.y / length};
    }
    float length = std::sqrt(v.x * v.x + v.y * v.y);
    return {-v.y / length, v.x / length, 0.0f};
}

// Moves current toward target by at most maxDelta along the straight line.
inline Vector3f StepTowards(const Vector3f& current, const Vector3f& target, float maxDelta)
{
    Vector3f delta = target - current;
    float squaredDistance = SquaredLength(delta);
    if (maxDelta * maxDelta >= squaredDistance)
        return target;
    float distance = std::sqrt(squaredDistance);
    if (distance <= 0.00001f)
        return current;
    return current + delta / distance * maxDelta;
}
