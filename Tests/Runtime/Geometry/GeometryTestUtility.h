/*
 * Lets googletest failures show vectors, planes and boxes as readable numbers, and compares them
 * component by component within an absolute tolerance. The Near overloads come down to FloatNear
 * and return an AssertionResult, so a failed EXPECT_TRUE reports both values and the tolerance.
 * The text for those values comes from the PrintTo overloads, which googletest picks up by
 * overload resolution without any registration.
 */
#pragma once
// Printers and tolerant comparisons for geometry test failures, and values the geometry
// tests share.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <ostream>

inline constexpr float kHalfSqrt2 = 0.70710678f;

inline void PrintTo(const Vector3f& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline void PrintTo(const Plane& p, std::ostream* os)
{
    *os << "(" << p.m_Normal.x << ", " << p.m_Normal.y << ", " << p.m_Normal.z << "; " << p.m_Distance << ")";
}

inline void PrintTo(const AABB& b, std::ostream* os)
{
    *os << "centre ";
    PrintTo(b.m_Center, os);
    *os << " extent ";
    PrintTo(b.m_Extent, os);
}

inline void PrintTo(const MinMaxAABB& b, std::ostream* os)
{
    *os << "min ";
    PrintTo(b.min, os);
    *os << " max ";
    PrintTo(b.max, os);
}

// Written so that NaN fails.
inline bool FloatNear(float actual, float expected, float tolerance)
{
    // The bound is inclusive. Two equal infinities fail as well, because their difference is NaN.
    return std::fabs(actual - expected) <= tolerance;
}

inline ::testing::AssertionResult Near(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    if (FloatNear(actual.x, expected.x, tolerance) && FloatNear(actual.y, expected.y, tolerance) &&
        FloatNear(actual.z, expected.z, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not within " << tolerance
                                         << " of " << ::testing::PrintToString(expected);
}

inline ::testing::AssertionResult Near(const Plane& actual, const Plane& expected, float tolerance)
{
    // A plane with normal and distance both negated describes the same surface but counts as
    // different here, and nothing is normalised before comparing.
    if (Near(actual.m_Normal, expected.m_Normal, tolerance) &&
        FloatNear(actual.m_Distance, expected.m_Distance, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not within " << tolerance
                                         << " of " << ::testing::PrintToString(expected);
}

inline ::testing::AssertionResult Near(const AABB& actual, const AABB& expected, float tolerance)
{
    if (Near(actual.m_Center, expected.m_Center, tolerance) && Near(actual.m_Extent, expected.m_Extent, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not within " << tolerance
                                         << " of " << ::testing::PrintToString(expected);
}

// A matrix written the way it reads on paper: four rows of four.
inline Matrix4x4f MatrixFromRows(std::initializer_list<std::initializer_list<float>> rows)
{
    // Only cells that have a value in rows are written and nothing checks the counts, so callers
    // must pass exactly four rows of four; a fifth value would index past the matrix.
    Matrix4x4f m;
    int row = 0;
    for (const auto& values : rows)
    {
        int column = 0;
        for (float value : values)
            m.Get(row, column++) = value;
        ++row;
    }
    return m;
}
