#pragma once
// 4x4 float matrix, column-major: row r, column c at index c * 4 + r; the
// translation is in elements 12, 13 and 14. Vectors are columns and multiply from
// the right, so A · B applies B first. Projections follow the OpenGL clip
// conventions: depth maps to -1 … 1 and the camera looks along -z.

#include "Runtime/Math/Vector3.h"

#include <cmath>
#include <type_traits>

struct Matrix3x3f;
struct Quaternionf;

struct Matrix4x4f
{
    float m_Data[16] = {};

    static constexpr const char* GetTypeString() { return "Matrix4x4f"; }

    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    float Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    bool operator==(const Matrix4x4f&) const = default;

    Matrix4x4f& SetIdentity();
    // The 3x3 in the upper left, no translation, (0, 0, 0, 1) as the fourth row.
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& m);
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    Matrix4x4f& SetScale(const Vector3f& scale);
    // T · R
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    // T · R · S
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // (T · R)⁻¹ for a unit quaternion.
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);
    // The three axes become columns 0 to 2, the position the translation.
    Matrix4x4f& SetAxesAndPosition(const Vector3f& x, const Vector3f& y, const Vector3f& z, const Vector3f& position);
    // The three vectors become rows 0 to 2 of the rotation part; no translation.
    Matrix4x4f& SetBasisTransposed(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2);
    // Vertical field of view in degrees.
    Matrix4x4f& SetPerspective(float fieldOfView, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    // this = this · translation(v)
    Matrix4x4f& Translate(const Vector3f& v);
    // this = this · diag(x, y, z, 1)
    Matrix4x4f& ScaleInPlace(const Vector3f& scale);
    // this = this · other
    Matrix4x4f& MultiplyInPlace(const Matrix4x4f& other);
    Matrix4x4f& Transpose();

    // Every element strictly within epsilon of the identity's.
    bool IsIdentity(float epsilon) const;

    // (M · (p, 1)).xyz without the perspective division.
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return {m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]};
    }

    // (M · (p, 1)).xyz / w; false, with the zero point, when |w| is at most 1e-7.
    bool PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const
    {
        float w = m_Data[3] * p.x + m_Data[7] * p.y + m_Data[11] * p.z + m_Data[15];
        if (std::fabs(w) > 1.0e-7f)
        {
            out = MultiplyPoint3(p) / w;
            return true;
        }
        out = Vector3f::zero;
        return false;
    }
};

static_assert(sizeof(Matrix4x4f) == 64 && std::is_standard_layout_v<Matrix4x4f>);

// out = a · b
void MultiplyMatrices4x4(Matrix4x4f& out, const Matrix4x4f& a, const Matrix4x4f& b);
// a · b into a plain array of 16 floats, column-major.
void MultiplyMatrices4x4ToArray(float* out, const Matrix4x4f& a, const Matrix4x4f& b);

// General inverse; false, leaving the zero matrix, when m is singular. out may be m.
bool InvertMatrix4x4Full(const Matrix4x4f& m, Matrix4x4f& out);
// Inverse of an affine matrix. Writes only the upper three rows of out (its fourth
// row keeps what the caller put there); false, leaving the zero matrix, when the
// 3x3 part is (nearly) singular. out may be m.
bool InvertMatrix3x3Part(const Matrix4x4f& m, Matrix4x4f& out);

// Inverse of a rotation-and-translation matrix: the transposed rotation and the
// position moved back through it. out may be m.
void InvertMatrix4x4Rigid(const Matrix4x4f& m, Matrix4x4f& out);

// The inverse of a rotation-and-translation matrix applied to p.
inline Vector3f InverseTransformPointRigid(const Matrix4x4f& m, const Vector3f& p)
{
    Vector3f d = p - Vector3f{m.m_Data[12], m.m_Data[13], m.m_Data[14]};
    return {m.m_Data[0] * d.x + m.m_Data[1] * d.y + m.m_Data[2] * d.z,
            m.m_Data[4] * d.x + m.m_Data[5] * d.y + m.m_Data[6] * d.z,
            m.m_Data[8] * d.x + m.m_Data[9] * d.y + m.m_Data[10] * d.z};
}

// out[i] = (M · (in[i], 1)).xyz for count points; M's fourth row is ignored.
void TransformPointArray3x4(Matrix4x4f m, const Vector3f* in, Vector3f* out, int count);
