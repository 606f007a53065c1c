/*
 * Compares the free functions on Vector3f with values worked out by hand: products, interpolation,
 * normalization, reciprocals, component minimum and maximum, a perpendicular and a bounded step.
 * The tests share no state and can run in any order. Results that should match to the last bit are
 * compared with EXPECT_EQ, while those open to rounding go through Near with a tolerance.
 */
#include "Runtime/Math/Vector3.h"

#include "Tests/Runtime/Math/MathTestUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Vector3, SharedConstants)
{
    EXPECT_EQ(Vector3f::zero, (Vector3f{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Vector3f::one, (Vector3f{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(Vector3f::infinityVec, (Vector3f{kInfinity, kInfinity, kInfinity}));
}

TEST(Vector3, LengthsAndProducts)
{
    EXPECT_EQ(SquaredLength(Vector3f{1.0f, 2.0f, 3.0f}), 14.0f);
    EXPECT_EQ(CrossProduct(Vector3f{1.0f, 2.0f, 3.0f}, Vector3f{4.0f, 5.0f, 6.0f}), (Vector3f{-3.0f, 6.0f, -3.0f}));
    // Right-handed: x × y = z.
    EXPECT_EQ(CrossProduct(Vector3f{1.0f, 0.0f, 0.0f}, Vector3f{0.0f, 1.0f, 0.0f}), (Vector3f{0.0f, 0.0f, 1.0f}));
    // A quarter of the way along each axis: 0 + 10 * 0.25 = 2.5, 10 + 10 * 0.25 = 12.5 and -2 + 4
    // * 0.25 = -1.
    EXPECT_EQ(LerpVector3(Vector3f{0.0f, 10.0f, -2.0f}, Vector3f{10.0f, 20.0f, 2.0f}, 0.25f), (Vector3f{2.5f, 12.5f, -1.0f}));
}

TEST(Vector3, Normalization)
{
    EXPECT_TRUE(Near(NormalizeVector3(Vector3f{3.0f, 0.0f, 4.0f}), Vector3f{0.6f, 0.0f, 0.8f}, 1e-7f));
    // The plain version does not guard against zero length and yields NaN. NaN equals nothing,
    // itself included, so isnan is needed here.
    EXPECT_TRUE(std::isnan(NormalizeVector3(Vector3f::zero).x));

    EXPECT_TRUE(Near(NormalizeSafe(Vector3f{0.0f, -3.0f, 4.0f}), Vector3f{0.0f, -0.6f, 0.8f}, 1e-7f));
    // A length of 0.00002 is still normalized and 0.000001 is not, so the cut-off lies between
    // them.
    EXPECT_EQ(NormalizeSafe(Vector3f{0.00002f, 0.0f, 0.0f}), (Vector3f{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(NormalizeSafe(Vector3f{0.000001f, 0.0f, 0.0f}), Vector3f::zero);
    EXPECT_EQ(NormalizeSafe(Vector3f::zero), Vector3f::zero);
}

TEST(Vector3, ReciprocalSafeZeroesTinyComponents)
{
    EXPECT_EQ(ReciprocalSafe(Vector3f{2.0f, 0.000001f, -4.0f}), (Vector3f{0.5f, 0.0f, -0.25f}));
    // The cut-off looks at magnitude, not sign, and 0.00001 itself still counts as tiny.
    EXPECT_EQ(ReciprocalSafe(Vector3f{0.0f, -0.000001f, 0.00001f}), Vector3f::zero);
    EXPECT_FLOAT_EQ(ReciprocalSafe(-0.00002f), -50000.0f);
}

TEST(Vector3, ComponentMinMaxKeepTheFirstOnATie)
{
    Vector3f a{-0.0f, 1.0f, 5.0f};
    Vector3f b{0.0f, 2.0f, 3.0f};
    Vector3f min = ComponentMin(a, b);
    Vector3f max = ComponentMax(a, b);
    EXPECT_EQ(min, (Vector3f{0.0f, 1.0f, 3.0f}));
    EXPECT_EQ(max, (Vector3f{0.0f, 2.0f, 5.0f}));
    // -0 and +0 compare equal; the first argument's sign survives.
    EXPECT_TRUE(std::signbit(min.x));
    EXPECT_TRUE(std::signbit(max.x));
}

TEST(Vector3, AnyPerpendicularPicksThePlaneByTheZComponent)
{
    struct Case
    {
        Vector3f v;
        Vector3f expected;
    };
    // The last case has z equal to the threshold and still takes the second branch, so the
    // comparison has to stay strict.
    const Case cases[] = {
        // |z| above 0.70710677: (0, -z, y) / |(y, z)|
        {{0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},
        {{0.0f, 0.6f, 0.8f}, {0.0f, -0.8f, 0.6f}},
        {{0.6f, 0.0f, -0.8f}, {0.0f, 1.0f, 0.0f}},
        // otherwise (-y, x, 0) / |(x, y)|
        {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{0.6f, 0.8f, 0.0f}, {-0.8f, 0.6f, 0.0f}},
        {{0.0f, 0.70710677f, 0.70710677f}, {-1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        Vector3f perpendicular = AnyPerpendicular(c.v);
        EXPECT_TRUE(Near(perpendicular, c.expected, 1e-7f)) << "for " << ::testing::PrintToString(c.v);
    }
}

TEST(Vector3, StepTowardsMovesAlongTheLine)
{
    Vector3f origin = Vector3f::zero;
    Vector3f target{3.0f, 4.0f, 0.0f};
    EXPECT_TRUE(Near(StepTowards(origin, target, 1.0f), Vector3f{0.6f, 0.8f, 0.0f}, kTolerance));
    // The target is 5 away: a step of exactly 5 lands on it, and 6 must not overshoot.
    EXPECT_EQ(StepTowards(origin, target, 5.0f), target);
    EXPECT_EQ(StepTowards(origin, target, 6.0f), target);
    // Within 0.00001 of the target but not allowed to reach it: stays put.
    Vector3f current{1.0f, 1.0f, 1.0f};
    EXPECT_EQ(StepTowards(current, Vector3f{1.0f, 1.0f, 1.000005f}, 0.000001f), current);
}
