/*
 * Converts between quaternions and rotation matrices, blends rotations and derives them from
 * directions. Both matrix sizes share one expansion into rows. The direction-based functions go
 * the other way: they build a 3x3 matrix and hand it to Matrix3x3ToQuaternion, which normalises
 * its result. Slerp passes small angles to QuaternionLerp.
 */
#include "Runtime/Math/Quaternion.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>

namespace
{
// Rotation matrix of a unit quaternion as rows: rows[r][c] is the element of row r, column c.
void QuaternionToRows(const Quaternionf& q, float rows[3][3])
{
    // For 90 degrees about z, z and w are about 0.7071, so zz and wz are both 1. Row 0 becomes (0,
    // -1, 0) and row 1 (1, 0, 0), which turns the x axis into the y axis.
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    rows[0][0] = 1.0f - (yy + zz);
    rows[0][1] = xy - wz;
    rows[0][2] = xz + wy;
    rows[1][0] = xy + wz;
    rows[1][1] = 1.0f - (xx + zz);
    rows[1][2] = yz - wx;
    rows[2][0] = xz - wy;
    rows[2][1] = yz + wx;
    rows[2][2] = 1.0f - (xx + yy);
}
} // namespace

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    float rows[3][3];
    QuaternionToRows(q, rows);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.Get(row, column) = rows[row][column];
}

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out)
{
    float rows[3][3];
    QuaternionToRows(q, rows);
    // Must precede the copy, which fills only the upper left nine elements and relies on this for
    // the rest.
    out.SetIdentity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.Get(row, column) = rows[row][column];
}

Quaternionf Matrix3x3ToQuaternion(const Matrix3x3f& m)
{
    Quaternionf q;
    // For a rotation the trace is 4w² - 1, so this branch means |w| is above 0.5 and is a good
    // divisor. The identity has trace 3: s is 2 and w is 1.
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Build from the largest diagonal element, where the square root is best conditioned.
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // j and k follow i cyclically, which keeps the signs of the differences right. A half turn
        // about x has diagonal (1, -1, -1), so i is 0, s is 2, x is 1 and w is 0.
        int j = (i + 1) % 3;
        int k = (j + 1) % 3;
        float* v[3] = {&q.x, &q.y, &q.z};
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        *v[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        *v[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        *v[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    // Removes the length error left by rounding or by a matrix that is not exactly orthonormal.
    return q / Magnitude(q);
}

Quaternionf QuaternionLerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf blended;
    // q and -q are the same rotation, so a negative dot product means -b is the nearer end. t is
    // not clamped.
    if (Dot(a, b) < 0.0f)
        blended = a + t * (-b - a);
    else
        blended = a + t * (b - a);
    return blended / Magnitude(blended);
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float cosAngle = Dot(a, b);
    Quaternionf target = b;
    if (cosAngle < 0.0f)
    {
        cosAngle = -cosAngle;
        target = -b;
    }
    // Close rotations: sin(angle) is too small to divide by reliably.
    if (cosAngle >= 0.95f)
        return QuaternionLerp(a, target, t);

    // The cosine is now between 0 and 0.95, so the angle is about 18 to 90 degrees and its sine at
    // least 0.31. Halfway across 90 degrees both weights are 0.7071.
    float angle = std::acos(cosAngle);
    float sinAngle = std::sin(angle);
    return (a * std::sin((1.0f - t) * angle) + target * std::sin(t * angle)) / sinAngle;
}

Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to)
{
    float fromLength = Magnitude(from);
    float toLength = Magnitude(to);
    // Tested before the divisions below, which need lengths clear of zero.
    if (fromLength < 0.00001f || toLength < 0.00001f)
        return Quaternionf::identity;
    Matrix3x3f m;
    FromToRotationMatrix(from / fromLength, to / toLength, m);
    return Matrix3x3ToQuaternion(m);
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    // The matrix is a local, so out is touched only after success.
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    out = Matrix3x3ToQuaternion(m);
    return true;
}
