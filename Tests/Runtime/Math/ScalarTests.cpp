/*
 * Checks the scalar helpers at their edges: ties, limits that are just met, reversed bounds and
 * special bit patterns. Inputs are mostly exact binary fractions, so results can be compared with
 * EXPECT_EQ; only the degree conversions need a tolerance.
 */
#include "Runtime/Math/Scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

TEST(Scalar, RoundFloatToIntTakesHalvesAwayFromZero)
{
    struct Case
    {
        float x;
        int expected;
    };
    // 1000000.5 is exact in a float, so the last row is a true tie.
    const Case cases[] = {
        {2.5f, 3}, {-2.5f, -3}, {0.5f, 1}, {-0.5f, -1}, {1.49f, 1}, {-1.49f, -1},
        {0.4f, 0}, {-0.4f, 0}, {0.0f, 0}, {7.0f, 7}, {-7.0f, -7}, {1000000.5f, 1000001},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(RoundFloatToInt(c.x), c.expected) << c.x;
        // This variant rounds alike but is compared as a float.
        EXPECT_EQ(RoundToInt(c.x), static_cast<float>(c.expected)) << c.x;
    }
}

TEST(Scalar, ApproximatelyEqualIsStrict)
{
    EXPECT_TRUE(ApproximatelyEqual(1.0f, 1.25f, 0.5f));
    EXPECT_TRUE(ApproximatelyEqual(-1.0f, -1.25f, 0.5f));
    EXPECT_FALSE(ApproximatelyEqual(1.0f, 1.5f, 0.5f));
    EXPECT_FALSE(ApproximatelyEqual(1.5f, 1.0f, 0.5f));
    // The difference must be below the tolerance, so with zero even equal values fail.
    EXPECT_FALSE(ApproximatelyEqual(2.0f, 2.0f, 0.0f));
}

TEST(Scalar, ClampTestsTheLowerBoundFirst)
{
    EXPECT_EQ(Clamp(-3.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(Clamp(3.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Clamp(0.25f, 0.0f, 1.0f), 0.25f);
    EXPECT_EQ(Clamp(5, 2, 9), 5);
    // Bounds given the wrong way round: below min gives min, above it gives max.
    EXPECT_EQ(Clamp(5.0f, 10.0f, 0.0f), 10.0f);
    EXPECT_EQ(Clamp(15.0f, 10.0f, 0.0f), 0.0f);
}

TEST(Scalar, SmoothStepEasesAndClamps)
{
    struct Case
    {
        float t;
        float expected;
    };
    // from 2 to 10: 2 + 8 · (3t² − 2t³), exact in binary fractions.
    const Case cases[] = {
        {-1.0f, 2.0f}, {0.0f, 2.0f}, {0.25f, 3.25f}, {0.5f, 6.0f}, {0.75f, 8.75f}, {1.0f, 10.0f}, {2.0f, 10.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmoothStep(2.0f, 10.0f, c.t), c.expected) << c.t;
    // A falling range works too: 10 - 8 · 0.15625 = 8.75.
    EXPECT_EQ(SmoothStep(10.0f, 2.0f, 0.25f), 8.75f);
}

TEST(Scalar, StepTowardsFloatStopsAtTheTarget)
{
    struct Case
    {
        float current, target, maxDelta, expected;
    };
    // maxDelta is a positive distance in both directions: -1 toward -4 by 0.5 gives -1.5. A step
    // of 5 from 1 toward 2 would overshoot and ends on 2.
    const Case cases[] = {
        {1.0f, 5.0f, 2.0f, 3.0f}, {5.0f, 1.0f, 2.0f, 3.0f},  {1.0f, 2.0f, 5.0f, 2.0f},
        {2.0f, 1.0f, 5.0f, 1.0f}, {3.0f, 3.0f, 1.0f, 3.0f}, {-1.0f, -4.0f, 0.5f, -1.5f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepTowardsFloat(c.current, c.target, c.maxDelta), c.expected)
            << c.current << " -> " << c.target << " by " << c.maxDelta;
}

TEST(Scalar, SqrtAndDegreeConversions)
{
    EXPECT_EQ(SqrtFloat(6.25f), 2.5f);
    EXPECT_NEAR(Deg2Rad(180.0f), 3.14159265f, 1e-6f);
    EXPECT_NEAR(Rad2Deg(3.14159265f), 180.0f, 1e-4f);
}

TEST(Scalar, CopyFloat4KeepsTheBitPatterns)
{
    // Ordinary comparison would not do here: NaN differs from itself, and -0 equals +0. Comparing
    // the bytes catches a lost sign or an altered NaN.
    const float source[4] = {-0.0f, std::numeric_limits<float>::quiet_NaN(), 1.5f, -std::numeric_limits<float>::infinity()};
    float destination[4] = {};
    CopyFloat4(destination, source);
    EXPECT_EQ(std::memcmp(destination, source, sizeof(source)), 0);
}
