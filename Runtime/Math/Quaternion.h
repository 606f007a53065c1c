#pragma once
// Rotation quaternion (x, y, z, w): (x, y, z) is the vector part. Products are
// Hamilton products, and a · b rotates by b first.

#include "Runtime/Math/Vector3.h"

#include <cmath>
#include <type_traits>

struct Matrix3x3f;
struct Matrix4x4f;

struct Quaternionf
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    static constexpr const char* GetTypeString() { return "Quaternionf"; }

    static const Quaternionf identity;

    bool operator==(const Quaternionf&) const = default;
};

inline bool IsFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

inline constexpr Quaternionf Quaternionf::identity{0.0f, 0.0f, 0.0f, 1.0f};

// Script value types share this layout.
static_assert(sizeof(Quaternionf) == 16 && std::is_standard_layout_v<Quaternionf>);

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Quaternionf operator-(const Quaternionf& q) { return {-q.x, -q.y, -q.z, -q.w}; }
inline Quaternionf operator*(const Quaternionf& q, float s) { return {q.x * s, q.y * s, q.z * s, q.w * s}; }
inline Quaternionf operator*(float s, const Quaternionf& q) { return {q.x * s, q.y * s, q.z * s, q.w * s}; }
inline Quaternionf operator/(const Quaternionf& q, float s) { return {q.x / s, q.y / s, q.z / s, q.w / s}; }

inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(Dot(q, q)); }
inline Quaternionf Conjugate(const Quaternionf& q) { return {-q.x, -q.y, -q.z, q.w}; }

inline Quaternionf QuaternionMultiply(const Quaternionf& a, const Quaternionf& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rotates v by the unit quaternion q through q's rotation matrix.
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return {(1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
            (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
            (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z};
}

inline Quaternionf NormalizeQuaternionSafe(const Quaternionf& q)
{
    float length = Magnitude(q);
    if (length < 0.00001f)
        return Quaternionf::identity;
    return q / length;
}

// axis must be of unit length; angle in radians, counter-clockwise about the axis.
inline Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    float half = angle * 0.5f;
    float s = std::sin(half);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out);
Quaternionf Matrix3x3ToQuaternion(const Matrix3x3f& m);

// Component lerp on the shorter arc, then divided by its length (no zero guard).
Quaternionf QuaternionLerp(const Quaternionf& a, const Quaternionf& b, float t);
// Spherical interpolation on the shorter arc; nearly equal rotations use
// QuaternionLerp. The spherical result is not renormalised.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
// The rotation turning the direction of from into the direction of to; the identity
// when either is (nearly) zero.
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);
// The rotation whose z axis looks along forward and whose y axis leans toward up.
// False, with out unchanged, when forward is (nearly) zero or parallel to up.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out);
