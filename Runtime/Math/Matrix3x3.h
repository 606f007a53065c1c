#pragma once
// 3x3 float matrix, column-major: the element of row r and column c is at index
// c * 3 + r. Vectors are columns and multiply from the right: v' = M · v.

#include "Runtime/Math/Vector3.h"

#include <type_traits>

struct Matrix4x4f;

struct Matrix3x3f
{
    float m_Data[9] = {};

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    float Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    bool operator==(const Matrix3x3f&) const = default;

    Matrix3x3f& SetIdentity();
    // The upper-left 3x3 of a 4x4 matrix.
    Matrix3x3f& FromMatrix4x4(const Matrix4x4f& m);
    // The three vectors become the columns.
    Matrix3x3f& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    // The three vectors become the rows.
    Matrix3x3f& SetBasisTransposed(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2);
    Matrix3x3f& SetScale(const Vector3f& scale);
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);

    // this = this · other
    Matrix3x3f& MultiplyInPlace(const Matrix3x3f& other);
    Matrix3x3f& Transpose();
    // False, leaving the zero matrix, when the matrix is singular.
    bool Invert();
    // The inverse transposed (the matrix for normals); false when singular.
    bool InvertTranspose();

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return {m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z};
    }
};

static_assert(sizeof(Matrix3x3f) == 36 && std::is_standard_layout_v<Matrix3x3f>);

// Rotation by angle (radians, counter-clockwise) about the unit axis.
void AxisAngleToMatrix3x3(const Vector3f& axis, float angle, Matrix3x3f& out);
// The rotation turning the unit vector from into the unit vector to.
void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& out);
// The rotation with its z axis along forward and its y axis leaning toward up; false
// when forward is (nearly) zero or parallel to up (out is then unchanged).
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
