#pragma once
// Tolerant comparisons and printers for the maths types in test failures, and the values
// and helpers the maths tests share.

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

inline void PrintTo(const Vector3f& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline void PrintTo(const Quaternionf& q, std::ostream* os)
{
    *os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

// Every actual[i] within tolerance of expected[i].
inline ::testing::AssertionResult FloatsNear(const float* actual, const float* expected, int count, float tolerance)
{
    for (int i = 0; i < count; ++i)
    {
        // Written so that NaN fails.
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance))
        {
            auto result = ::testing::AssertionFailure();
            result << "element " << i << " is " << actual[i] << ", expected " << expected[i] << " ± " << tolerance
                   << "\n  actual:   ";
            for (int j = 0; j < count; ++j)
                result << actual[j] << " ";
            result << "\n  expected: ";
            for (int j = 0; j < count; ++j)
                result << expected[j] << " ";
            return result;
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    const float a[3] = {actual.x, actual.y, actual.z};
    const float e[3] = {expected.x, expected.y, expected.z};
    return FloatsNear(a, e, 3, tolerance);
}

inline ::testing::AssertionResult Near(const Quaternionf& actual, const Quaternionf& expected, float tolerance)
{
    const float a[4] = {actual.x, actual.y, actual.z, actual.w};
    const float e[4] = {expected.x, expected.y, expected.z, expected.w};
    return FloatsNear(a, e, 4, tolerance);
}

// expected holds the nine elements in column-major order.
inline ::testing::AssertionResult Near(const Matrix3x3f& actual, const float (&expected)[9], float tolerance)
{
    return FloatsNear(actual.m_Data, expected, 9, tolerance);
}

// expected holds the sixteen elements in column-major order.
inline ::testing::AssertionResult Near(const Matrix4x4f& actual, const float (&expected)[16], float tolerance)
{
    return FloatsNear(actual.m_Data, expected, 16, tolerance);
}

inline constexpr float kTolerance = 2e-6f;
inline constexpr float kHalfSqrt2 = 0.707106781f;

// T · R · S with position (1, -2, 3), rotation (0.1, 0.2, 0.3, 0.9) normalised and scale
// (2, 3, 0.5), column-major.
inline constexpr float kTRS[16] = {1.45263151f,  1.22105257f, -0.631578916f, 0.0f, -1.57894729f, 2.36842094f,
                                   0.947368374f, 0.0f,        0.221052621f,  -0.0315789458f, 0.447368399f, 0.0f,
                                   1.0f,         -2.0f,       3.0f,          1.0f};

// A matrix from its sixteen elements in column-major order.
inline Matrix4x4f FromArray(const float (&elements)[16])
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = elements[i];
    return m;
}
