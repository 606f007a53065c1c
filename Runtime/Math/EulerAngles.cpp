#include "Runtime/Math/EulerAngles.h"

#include "Runtime/Math/Matrix3x3.h"

#include <cmath>

namespace
{
constexpr float kTwoPI = 6.2831855f;
constexpr float kHalfPI = 1.5707964f;

float WrapAnglePositive(float angle)
{
    if (angle < -0.0001f)
        return angle + kTwoPI;
    if (angle > 6.2830853f)
        return angle - kTwoPI;
    return angle;
}
} // namespace

Quaternionf EulerToQuaternion(const Vector3f& euler)
{
    float hx = euler.x * 0.5f, hy = euler.y * 0.5f, hz = euler.z * 0.5f;
    Quaternionf qx{std::sin(hx), 0.0f, 0.0f, std::cos(hx)};
    Quaternionf qy{0.0f, std::sin(hy), 0.0f, std::cos(hy)};
    Quaternionf qz{0.0f, 0.0f, std::sin(hz), std::cos(hz)};
    return QuaternionMultiply(QuaternionMultiply(qy, qx), qz);
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    Vector3f euler;
    MatrixToEuler(m, euler);
    return euler;
}

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler)
{
    // For Ry · Rx · Rz the element of row 1, column 2 is -sin(x).
    float m12 = m.Get(1, 2);
    bool regular = true;
    if (m12 < 0.999f && m12 > -0.999f)
    {
        euler.x = std::asin(-m12);
        euler.y = std::atan2(m.Get(0, 2), m.Get(2, 2));
        euler.z = std::atan2(m.Get(1, 0), m.Get(1, 1));
    }
    else if (m12 <= -0.999f)
    {
        // x = π/2: only y - z is determined; it all goes to y.
        euler.x = kHalfPI;
        euler.y = std::atan2(m.Get(0, 1), m.Get(0, 0));
        euler.z = 0.0f;
        regular = false;
    }
    else
    {
        // x = -π/2: only y + z is determined; it all goes to y.
        euler.x = -kHalfPI;
        euler.y = std::atan2(-m.Get(0, 1), m.Get(0, 0));
        euler.z = 0.0f;
        regular = false;
    }
    WrapEulerAnglesPositive(euler);
    return regular;
}

void WrapEulerAnglesPositive(Vector3f& euler)
{
    euler.x = WrapAnglePositive(euler.x);
    euler.y = WrapAnglePositive(euler.y);
    euler.z = WrapAnglePositive(euler.z);
}
