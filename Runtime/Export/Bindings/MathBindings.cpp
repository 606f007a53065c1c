// QuarnEngine.Vector3, Quaternion, Matrix4x4, Bounds and Mathf: the maths library on
// script values. Interpolation parameters are clamped to [0, 1] here; the library
// extrapolates.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Math/Vector3Rotation.h"
#include "Runtime/Terrain/PerlinNoise.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

namespace
{
float Clamp01(float t)
{
    return Clamp(t, 0.0f, 1.0f);
}

// The rotation by angle radians about axis, which need not be of unit length; the
// identity for an axis too short to have a direction.
Quaternionf AxisAngleQuaternion(const Vector3f& axis, float angle)
{
    const float length = Magnitude(axis);
    if (!(length > 0.000001f))
        return Quaternionf::identity;
    const float half = angle * 0.5f;
    const Vector3f v = axis * std::sin(half) / length;
    return {v.x, v.y, v.z, std::cos(half)};
}
} // namespace

namespace script_bindings
{
Vector3f Vector3_Slerp(Vector3f from, Vector3f to, float t)
{
    return Vector3Slerp(from, to, Clamp01(t));
}

void Vector3_Internal_OrthoNormalize2(Vector3f* a, Vector3f* b)
{
    OrthoNormalize(*a, *b);
}

void Vector3_Internal_OrthoNormalize3(Vector3f* a, Vector3f* b, Vector3f* c)
{
    OrthoNormalize3(*a, *b, *c);
}

Vector3f Vector3_RotateTowards(Vector3f current, Vector3f target, float maxRadiansDelta, float maxMagnitudeDelta)
{
    return RotateTowards(current, target, maxRadiansDelta, maxMagnitudeDelta);
}

Quaternionf Quaternion_AngleAxis(float angle, Vector3f axis)
{
    return AxisAngleQuaternion(axis, angle / 360.0f * 2.0f * kPI);
}

Quaternionf Quaternion_FromToRotation(Vector3f fromDirection, Vector3f toDirection)
{
    return FromToRotation(fromDirection, toDirection);
}

Quaternionf Quaternion_LookRotation(Vector3f forward, Vector3f upwards)
{
    Quaternionf result = Quaternionf::identity;
    if (LookRotationToQuaternion(forward, upwards, result))
        return result;
    // Forward along up: turn the z axis onto forward, whatever the roll.
    if (Magnitude(forward) > 0.00001f)
        return FromToRotation(Vector3f{0.0f, 0.0f, 1.0f}, forward);
    LogString("Look rotation viewing vector is zero");
    return Quaternionf::identity;
}

Quaternionf Quaternion_Slerp(Quaternionf from, Quaternionf to, float t)
{
    return Slerp(from, to, Clamp01(t));
}

Quaternionf Quaternion_Lerp(Quaternionf from, Quaternionf to, float t)
{
    return QuaternionLerp(from, to, Clamp01(t));
}

Quaternionf Quaternion_Inverse(Quaternionf rotation)
{
    return Conjugate(rotation);
}

Vector3f Quaternion_Internal_ToEulerRad(Quaternionf rotation)
{
    return QuaternionToEuler(NormalizeQuaternionSafe(rotation));
}

Quaternionf Quaternion_Internal_FromEulerRad(Vector3f euler)
{
    return EulerToQuaternion(euler);
}

void Quaternion_Internal_ToAxisAngleRad(Quaternionf q, Vector3f* axis, float* angle)
{
    q = NormalizeQuaternionSafe(q);
    *angle = 2.0f * std::acos(q.w);
    // sin of the half angle; 0 for the whole turn (w = −1), which has no axis either.
    const float sinHalf = std::sqrt(1.0f - q.w * q.w);
    if (std::fabs(*angle) < 0.000001f || !(sinHalf > 0.0f))
        *axis = Vector3f{1.0f, 0.0f, 0.0f};
    else
        *axis = Vector3f{q.x, q.y, q.z} / sinHalf;
}

Quaternionf Quaternion_AxisAngle(Vector3f axis, float angle)
{
    return AxisAngleQuaternion(axis, angle);
}

Matrix4x4f Matrix4x4_Inverse(Matrix4x4f m)
{
    // A singular matrix leaves the zero matrix.
    InvertMatrix4x4Full(m, m);
    return m;
}

Matrix4x4f Matrix4x4_Transpose(Matrix4x4f m)
{
    return m.Transpose();
}

ScriptBool Matrix4x4_Invert(Matrix4x4f inMatrix, Matrix4x4f* dest)
{
    return ToScriptBool(InvertMatrix4x4Full(inMatrix, *dest));
}

ScriptBool Matrix4x4_get_isIdentity(Matrix4x4f m)
{
    return ToScriptBool(m.IsIdentity(0.00001f));
}

Matrix4x4f Matrix4x4_TRS(Vector3f pos, Quaternionf q, Vector3f s)
{
    Matrix4x4f m;
    return m.SetTRS(pos, q, s);
}

Matrix4x4f Matrix4x4_Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4f m;
    return m.SetOrtho(left, right, bottom, top, zNear, zFar);
}

Matrix4x4f Matrix4x4_Perspective(float fov, float aspect, float zNear, float zFar)
{
    Matrix4x4f m;
    return m.SetPerspective(fov, aspect, zNear, zFar);
}

ScriptBool Bounds_Internal_Contains(AABB m, Vector3f point)
{
    return ToScriptBool(AABBContains(m, point));
}

float Bounds_Internal_SqrDistance(AABB m, Vector3f point)
{
    return SqrDistanceToAABB(point, m);
}

ScriptBool Bounds_Internal_IntersectRay(Ray ray, AABB bounds, float* distance)
{
    // A miss leaves the intersection's distance unset; the script gets 0 then.
    *distance = 0.0f;
    return ToScriptBool(IntersectRayAABB(ray, bounds, *distance));
}

std::int32_t Mathf_ClosestPowerOfTwo(std::int32_t value)
{
    return static_cast<std::int32_t>(ClosestPowerOfTwo(static_cast<std::uint32_t>(value)));
}

float Mathf_PerlinNoise(float x, float y)
{
    // Brings the noise to about [0, 1]; the sum and quotient are taken in double.
    return static_cast<float>((static_cast<double>(PerlinNoise(x, y)) + static_cast<double>(0.69f)) /
                              static_cast<double>(1.483f));
}
} // namespace script_bindings
