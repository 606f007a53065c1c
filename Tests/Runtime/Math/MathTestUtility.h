#pragma once
// Tolerant comparisons and printers for the maths types in test failures.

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
