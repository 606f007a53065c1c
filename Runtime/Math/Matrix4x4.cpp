/*
 * Builds, combines, inverts and applies 4x4 transforms. The Set functions and FromMatrix3x3
 * overwrite all sixteen elements, while Translate, ScaleInPlace and MultiplyInPlace compose onto
 * the right of what is already there; both kinds return the matrix for chaining. Rotations come in
 * through QuaternionToMatrix4x4, and products go through MultiplyMatrices4x4ToArray. The three
 * inverses trade generality for work: full elimination, an affine inverse by cofactors, and a
 * transpose for rotation plus translation.
 */
#include "Runtime/Math/Matrix4x4.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Scalar.h"

#include <cmath>
#include <cstring>
#include <utility>

// SetScale clears the matrix itself and must not be built on this method, or the two would call
// each other without end.
Matrix4x4f& Matrix4x4f::SetIdentity()
{
    return SetScale(Vector3f::one);
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& m)
{
    SetIdentity();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& translation)
{
    SetIdentity();
    m_Data[12] = translation.x;
    m_Data[13] = translation.y;
    m_Data[14] = translation.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    *this = Matrix4x4f{};
    m_Data[0] = scale.x;
    m_Data[5] = scale.y;
    m_Data[10] = scale.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    // This call resets the whole matrix to identity before filling in the rotation, so the
    // position has to be written after it.
    QuaternionToMatrix4x4(rotation, *this);
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    SetTR(position, rotation);
    const float factors[3] = {scale.x, scale.y, scale.z};
    // Multiplying by S from the right scales whole columns: a scale of (2, 1, 1) doubles column 0
    // only. The translation column stays as it is, and row 3 can be skipped because SetTR left
    // zeros there.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= factors[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    // (T · R)⁻¹ is R⁻¹ · T⁻¹. The conjugate supplies R⁻¹, and Translate multiplies from the right,
    // so a point is moved by -position first and rotated afterwards.
    QuaternionToMatrix4x4(Conjugate(rotation), *this);
    return Translate(-position);
}

Matrix4x4f& Matrix4x4f::SetAxesAndPosition(const Vector3f& x, const Vector3f& y, const Vector3f& z, const Vector3f& position)
{
    *this = Matrix4x4f{{x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, position.x, position.y, position.z, 1.0f}};
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2)
{
    *this = Matrix4x4f{{row0.x, row1.x, row2.x, 0.0f, row0.y, row1.y, row2.y, 0.0f, row0.z, row1.z, row2.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fieldOfView, float aspect, float zNear, float zFar)
{
    float halfAngle = Deg2Rad(fieldOfView) * 0.5f;
    // At 90 degrees the half angle is 45 and the cotangent 1; a narrower view gives a larger
    // factor. The field of view must not be 0, where the sine is 0.
    float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Replaces the x factor that SetPerspectiveCotan set for a square view, so it must follow that
    // call. An aspect of 2 halves x.
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    // Negative when zFar is beyond zNear. With near 1 and far 3 it is -2, element 10 is -2 and
    // element 14 is -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
    float depth = zNear - zFar;
    *this = Matrix4x4f{};
    m_Data[0] = cotangent;
    m_Data[5] = cotangent;
    m_Data[10] = (zNear + zFar) / depth;
    // Makes clip w equal to -z, the distance in front of the camera; element 15 has to stay 0 for
    // that.
    m_Data[11] = -1.0f;
    m_Data[14] = 2.0f * zNear * zFar / depth;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    *this = Matrix4x4f{};
    // Each axis is a scale and an offset that map its range to -1 … 1. With left 0 and right 4
    // they are 0.5 and -1, so x = 0 gives -1 and x = 4 gives 1. Opposite bounds must differ, since
    // their difference is the divisor.
    m_Data[0] = 2.0f / (right - left);
    m_Data[12] = -(right + left) / (right - left);
    m_Data[5] = 2.0f / (top - bottom);
    m_Data[13] = -(top + bottom) / (top - bottom);
    m_Data[10] = -2.0f / (zFar - zNear);
    m_Data[14] = -(zFar + zNear) / (zFar - zNear);
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& v)
{
    // Adds M · (v, 0) to the last column. Only columns 0 to 2 are read and only column 3 is
    // written, so no temporary is needed. Row 3 is included so that projections compose correctly
    // too.
    for (int row = 0; row < 4; ++row)
        m_Data[12 + row] += m_Data[row] * v.x + m_Data[4 + row] * v.y + m_Data[8 + row] * v.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::ScaleInPlace(const Vector3f& scale)
{
    const float factors[3] = {scale.x, scale.y, scale.z};
    // All four rows are scaled, unlike in SetTRS, because the matrix may be a projection with a
    // nonzero fourth row.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            Get(row, column) *= factors[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::MultiplyInPlace(const Matrix4x4f& other)
{
    MultiplyMatrices4x4(*this, *this, other);
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Visits only the pairs above the diagonal; running over all columns would swap each pair
    // twice and undo the transpose.
    for (int row = 0; row < 4; ++row)
        for (int column = row + 1; column < 4; ++column)
            std::swap(Get(row, column), Get(column, row));
    return *this;
}

bool Matrix4x4f::IsIdentity(float epsilon) const
{
    // The comparison is strict, so an epsilon of 0 rejects even the exact identity, and a NaN
    // element also gives false.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (!ApproximatelyEqual(Get(row, column), row == column ? 1.0f : 0.0f, epsilon))
                return false;
    return true;
}

void MultiplyMatrices4x4ToArray(float* out, const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Computed aside so that out may overlap an input.
    float product[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            product[column * 4 + row] = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) +
                                        a.Get(row, 2) * b.Get(2, column) + a.Get(row, 3) * b.Get(3, column);
    std::memcpy(out, product, sizeof(product));
}

void MultiplyMatrices4x4(Matrix4x4f& out, const Matrix4x4f& a, const Matrix4x4f& b)
{
    MultiplyMatrices4x4ToArray(out.m_Data, a, b);
}

bool InvertMatrix4x4Full(const Matrix4x4f& m, Matrix4x4f& out)
{
    // Gauss–Jordan elimination on [M | I] with partial pivoting. Rows are swapped by
    // pointer; a pivot of exactly zero means the matrix is singular.
    float rows[4][8];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            rows[row][column] = m.Get(row, column);
            rows[row][4 + column] = row == column ? 1.0f : 0.0f;
        }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    // m has already been copied into rows, so clearing out is harmless even when both are the same
    // matrix.
    auto singular = [&out] {
        out = Matrix4x4f{};
        return false;
    };
    // Subtracts the multiple of the pivot row that zeroes row's value in column pivotColumn.
    auto eliminate = [](float* row, const float* pivot, int pivotColumn) {
        // The entry in pivotColumn itself is left stale instead of being set to 0, because nothing
        // reads it again. With 6 in the row and 2 in the pivot the factor is 3.
        float factor = row[pivotColumn] / pivot[pivotColumn];
        for (int column = pivotColumn + 1; column < 8; ++column)
            row[column] -= factor * pivot[column];
    };

    // Bubble the largest |value| of the column up from the bottom; ties keep the upper row.
    if (std::fabs(r3[0]) > std::fabs(r2[0])) std::swap(r3, r2);
    if (std::fabs(r2[0]) > std::fabs(r1[0])) std::swap(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0])) std::swap(r1, r0);
    if (r0[0] == 0.0f)
        return singular();
    eliminate(r1, r0, 0);
    eliminate(r2, r0, 0);
    eliminate(r3, r0, 0);

    // r0 is settled now, so only the remaining three rows compete for the second pivot.
    if (std::fabs(r3[1]) > std::fabs(r2[1])) std::swap(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1])) std::swap(r2, r1);
    if (r1[1] == 0.0f)
        return singular();
    eliminate(r2, r1, 1);
    eliminate(r3, r1, 1);

    if (std::fabs(r3[2]) > std::fabs(r2[2])) std::swap(r3, r2);
    if (r2[2] == 0.0f)
        return singular();
    eliminate(r3, r2, 2);

    if (r3[3] == 0.0f)
        return singular();

    // Back substitution on the right halves.
    for (int column = 4; column < 8; ++column)
    {
        // Works from the bottom row up, since each row needs the finished values of the rows below
        // it. The pivots are divided out here, as the elimination never scaled them to 1.
        r3[column] /= r3[3];
        r2[column] = (r2[column] - r3[column] * r2[3]) / r2[2];
        r1[column] -= r3[column] * r1[3];
        r0[column] -= r3[column] * r0[3];
        r1[column] = (r1[column] - r2[column] * r1[2]) / r1[1];
        r0[column] -= r2[column] * r0[2];
        r0[column] = (r0[column] - r1[column] * r0[1]) / r0[0];
    }

    // The pointers, not the storage order of rows, hold the final row order after the swaps.
    const float* inverseRows[4] = {r0, r1, r2, r3};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.Get(row, column) = inverseRows[row][4 + column];
    return true;
}

void InvertMatrix4x4Rigid(const Matrix4x4f& m, Matrix4x4f& out)
{
    const Vector3f position{m.m_Data[12], m.m_Data[13], m.m_Data[14]};
    Matrix4x4f inverse;
    inverse.SetIdentity();
    // The transpose inverts only a pure rotation; a scale of 2 on the diagonal would remain 2
    // instead of becoming 0.5.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            inverse.Get(row, column) = m.Get(column, row);
    // Uses the rotation rows just transposed, so it must run after the loop above.
    for (int row = 0; row < 3; ++row)
        inverse.Get(row, 3) = -(inverse.Get(row, 0) * position.x + inverse.Get(row, 1) * position.y +
                                inverse.Get(row, 2) * position.z);
    out = inverse;
}

bool InvertMatrix3x3Part(const Matrix4x4f& m, Matrix4x4f& out)
{
    float m00 = m.Get(0, 0), m01 = m.Get(0, 1), m02 = m.Get(0, 2);
    float m10 = m.Get(1, 0), m11 = m.Get(1, 1), m12 = m.Get(1, 2);
    float m20 = m.Get(2, 0), m21 = m.Get(2, 1), m22 = m.Get(2, 2);

    // Summing the positive and negative products apart loses less to cancellation.
    const float products[6] = {m00 * m11 * m22, m10 * m21 * m02, m20 * m01 * m12,
                               -m20 * m11 * m02, -m10 * m01 * m22, -m00 * m21 * m12};
    float positive = 0.0f;
    float negative = 0.0f;
    for (float product : products)
    {
        if (product >= 0.0f)
            positive += product;
        else
            negative += product;
    }
    float det = positive + negative;
    // Rejects |det| below about 3.2e-13, whatever its sign. A uniform scale of 0.0001 (det 1e-12)
    // still passes, while 0.00005 (det 1.25e-13) does not.
    if (det * det < 1e-25f)
    {
        out = Matrix4x4f{};
        return false;
    }

    float inverse[3][3];
    // Cofactors over the determinant, stored transposed: the cofactor of row 0, column 1 goes to
    // inverse[1][0].
    inverse[0][0] = (m11 * m22 - m21 * m12) / det;
    inverse[1][0] = -(m10 * m22 - m20 * m12) / det;
    inverse[2][0] = (m10 * m21 - m20 * m11) / det;
    inverse[0][1] = -(m01 * m22 - m21 * m02) / det;
    inverse[1][1] = (m00 * m22 - m20 * m02) / det;
    inverse[2][1] = -(m00 * m21 - m20 * m01) / det;
    inverse[0][2] = (m01 * m12 - m11 * m02) / det;
    inverse[1][2] = -(m00 * m12 - m10 * m02) / det;
    inverse[2][2] = (m00 * m11 - m10 * m01) / det;

    // Copied before the loop writes column 3 of out, which may be the same memory as m.
    float t[3] = {m.m_Data[12], m.m_Data[13], m.m_Data[14]};
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            out.Get(row, column) = inverse[row][column];
        out.Get(row, 3) = -(inverse[row][0] * t[0] + inverse[row][1] * t[1] + inverse[row][2] * t[2]);
    }
    return true;
}

// m is taken by value, so writes through out cannot alter it midway. An out starting slightly
// after in would overwrite points of a longer run before they are read.
void TransformPointArray3x4(Matrix4x4f m, const Vector3f* in, Vector3f* out, int count)
{
    // Four points per step; the four are read before any is written, so out may be in.
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        Vector3f p0 = in[i], p1 = in[i + 1], p2 = in[i + 2], p3 = in[i + 3];
        out[i] = m.MultiplyPoint3(p0);
        out[i + 1] = m.MultiplyPoint3(p1);
        out[i + 2] = m.MultiplyPoint3(p2);
        out[i + 3] = m.MultiplyPoint3(p3);
    }
    // Finishes the remainder: a count of 10 takes two steps of four and leaves 2 here. A count of
    // 0 or less writes nothing.
    for (; i < count; ++i)
        out[i] = m.MultiplyPoint3(in[i]);
}
