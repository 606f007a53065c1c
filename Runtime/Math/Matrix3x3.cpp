/*
 * Builds, combines and inverts 3x3 matrices, and makes rotations from an axis and angle, from a
 * pair of directions, or from a forward and an up vector. The member setters overwrite the whole
 * matrix and return it for chaining. Inversion goes through the 4x4 routine and back. The rotation
 * builders take unit vectors as given and don't normalize them, except LookRotationToMatrix, which
 * scales its own input and reports when no basis can be made.
 */
#include "Runtime/Math/Matrix3x3.h"

#include "Runtime/Math/Matrix4x4.h"

#include <cmath>
#include <utility>

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    return SetScale(Vector3f::one);
}

Matrix3x3f& Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    *this = Matrix3x3f{{x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z}};
    return *this;
}

// Storage runs by column, so the initializer takes the x of all three rows first, then the y, then
// the z.
Matrix3x3f& Matrix3x3f::SetBasisTransposed(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2)
{
    *this = Matrix3x3f{{row0.x, row1.x, row2.x, row0.y, row1.y, row2.y, row0.z, row1.z, row2.z}};
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& scale)
{
    *this = Matrix3x3f{{scale.x, 0.0f, 0.0f, 0.0f, scale.y, 0.0f, 0.0f, 0.0f, scale.z}};
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    AxisAngleToMatrix3x3(axis, angle, *this);
    return *this;
}

Matrix3x3f& Matrix3x3f::MultiplyInPlace(const Matrix3x3f& other)
{
    // Collected apart because later elements still read the old ones, and other may be this same
    // matrix.
    Matrix3x3f product;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            product.Get(row, column) = Get(row, 0) * other.Get(0, column) + Get(row, 1) * other.Get(1, column) +
                                       Get(row, 2) * other.Get(2, column);
    *this = product;
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f embedded;
    embedded.FromMatrix3x3(*this);
    bool invertible = InvertMatrix4x4Full(embedded, embedded);
    // Copied back on failure too, so the old values are gone either way.
    FromMatrix4x4(embedded);
    return invertible;
}

bool Matrix3x3f::InvertTranspose()
{
    bool invertible = Invert();
    Transpose();
    return invertible;
}

// With the z axis and a quarter turn, c is 0 and s and t are 1: element (0, 1) becomes -1 and (1,
// 0) becomes 1, which turns x into y. An axis that is not of unit length gives a matrix that is no
// rotation.
void AxisAngleToMatrix3x3(const Vector3f& axis, float angle, Matrix3x3f& out)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    float t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    out.Get(0, 0) = c + t * x * x;
    out.Get(0, 1) = t * x * y - s * z;
    out.Get(0, 2) = t * x * z + s * y;
    out.Get(1, 0) = t * x * y + s * z;
    out.Get(1, 1) = c + t * y * y;
    out.Get(1, 2) = t * y * z - s * x;
    out.Get(2, 0) = t * x * z - s * y;
    out.Get(2, 1) = t * y * z + s * x;
    out.Get(2, 2) = c + t * z * z;
}

namespace
{
// Möller and Hughes, "Efficiently building a matrix to rotate one vector to
// another": stays accurate where from and to are nearly parallel, where an axis
// taken from their cross product would be lost in rounding. Fills mtx[row][column].
void BuildFromToRotation(const Vector3f& from, const Vector3f& to, float mtx[3][3])
{
    float e = Dot(from, to);
    // Nearly equal directions give the identity; further down, v would be close to zero and h
    // would divide by almost nothing.
    if (e > 0.999999f)
    {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                mtx[row][column] = row == column ? 1.0f : 0.0f;
        return;
    }
    if (e < -0.999999f)
    {
        // A half turn about an axis perpendicular to from.
        Vector3f left{0.0f, from.z, -from.y};
        // For from along x the first choice of left has no length, so a second one, perpendicular
        // in the xz plane, takes over.
        if (SquaredLength(left) < 0.000001f)
            left = Vector3f{-from.z, 0.0f, from.x};
        left = NormalizeVector3(left);
        Vector3f up = CrossProduct(left, from);
        const float u[3] = {up.x, up.y, up.z};
        const float f[3] = {from.x, from.y, from.z};
        const float l[3] = {left.x, left.y, left.z};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                mtx[row][column] = u[row] * u[column] - f[row] * f[column] - l[row] * l[column];
        return;
    }
    Vector3f v = CrossProduct(from, to);
    // For unit vectors Dot(v, v) is 1 - e², so h equals 1 / (1 + e) and no sine or angle is
    // needed. Turning x into y gives e = 0, v = (0, 0, 1) and h = 1.
    float h = (1.0f - e) / Dot(v, v);
    float hvx = h * v.x, hvz = h * v.z;
    float hvxy = hvx * v.y, hvxz = hvx * v.z, hvyz = hvz * v.y;
    mtx[0][0] = e + hvx * v.x;
    mtx[0][1] = hvxy - v.z;
    mtx[0][2] = hvxz + v.y;
    mtx[1][0] = hvxy + v.z;
    mtx[1][1] = e + h * v.y * v.y;
    mtx[1][2] = hvyz - v.x;
    mtx[2][0] = hvxz - v.y;
    mtx[2][1] = hvyz + v.x;
    mtx[2][2] = e + hvz * v.z;
}
} // namespace

void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& out)
{
    float mtx[3][3];
    BuildFromToRotation(from, to, mtx);
    // mtx is indexed by row first and the matrix stores by column, so elements are copied through
    // Get, not as a block.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.Get(row, column) = mtx[row][column];
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    float forwardLength = Magnitude(forward);
    if (forwardLength < 0.00001f)
        return false;
    Vector3f z = forward / forwardLength;

    Vector3f x = CrossProduct(up, z);
    float xLength = Magnitude(x);
    // The length shrinks to 0 as up nears the forward direction or zero itself; dividing by it
    // would give a meaningless axis.
    if (xLength < 0.00001f)
        return false;
    x /= xLength;

    // z and x are perpendicular unit vectors, so y already has length 1 without normalizing.
    // Forward (0, 0, 1) and up (0, 1, 0) give x = (1, 0, 0) and y = (0, 1, 0).
    Vector3f y = CrossProduct(z, x);
    // Accept only a basis that came out orthonormal; this also turns NaN input away.
    if (!(std::fabs(SquaredLength(y) - 1.0f) < 0.000001f))
        return false;
    out.SetAxes(x, y, z);
    return true;
}
