/*
 * Pins down two forms of an axis-aligned box: min and max corners, which grow point by point, and
 * centre with extent, which the distance query takes. An empty corner box holds inverted
 * infinities, so the first point replaces both corners without a special case. Inputs are chosen
 * to give exact float results, so plain equality is enough.
 */
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Scalar.h"

#include "Tests/Runtime/Math/MathTestUtility.h"

#include <gtest/gtest.h>

#include <limits>

TEST(AABB, MinMaxStartsEmpty)
{
    MinMaxAABB box;
    EXPECT_EQ(box.min, (Vector3f{kInfinity, kInfinity, kInfinity}));
    EXPECT_EQ(box.max, (Vector3f{-kInfinity, -kInfinity, -kInfinity}));
    EXPECT_FALSE(box.IsValid());
}

TEST(AABB, EncapsulatingPointsGrowsTheBox)
{
    MinMaxAABB box;
    box.Encapsulate(Vector3f{1.0f, -2.0f, 3.0f});
    EXPECT_TRUE(box.IsValid());
    EXPECT_EQ(box.min, box.max);
    EXPECT_EQ(box.min, (Vector3f{1.0f, -2.0f, 3.0f}));

    box.Encapsulate(Vector3f{-1.0f, 5.0f, 3.5f});
    // Only z falls outside the box here, taking min.z from 3 to 0.
    box.Encapsulate(Vector3f{0.0f, 0.0f, 0.0f});
    EXPECT_EQ(box.min, (Vector3f{-1.0f, -2.0f, 0.0f}));
    EXPECT_EQ(box.max, (Vector3f{1.0f, 5.0f, 3.5f}));

    box.Init();
    EXPECT_FALSE(box.IsValid());
}

TEST(AABB, IsValidLooksForTheExactEmptyCorners)
{
    struct Case
    {
        const char* name;
        MinMaxAABB box;
        bool expected;
    };
    // A box counts as empty only when a whole corner holds the empty value. One infinite axis or
    // swapped finite corners still pass, so true does not imply min <= max.
    const Case cases[] = {
        {"empty min", {Vector3f::infinityVec, Vector3f::zero}, false},
        {"empty max", {Vector3f::zero, -Vector3f::infinityVec}, false},
        {"partly infinite", {{kInfinity, 0.0f, 0.0f}, {-kInfinity, 1.0f, 1.0f}}, true},
        {"inverted", {Vector3f::one, Vector3f::zero}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.box.IsValid(), c.expected) << c.name;
}

TEST(AABB, CenterExtentAndMinMaxConvert)
{
    const AABB centered{{1.0f, 2.0f, 3.0f}, {0.5f, 1.0f, 2.0f}};
    MinMaxAABB corners;
    corners.FromAABB(centered);
    EXPECT_EQ(corners.min, (Vector3f{0.5f, 1.0f, 1.0f}));
    EXPECT_EQ(corners.max, (Vector3f{1.5f, 3.0f, 5.0f}));

    AABB back;
    back.FromMinMaxAABB(corners);
    EXPECT_EQ(back, centered);
}

TEST(AABB, SqrDistanceToAABB)
{
    // Spans (0, -2, -4) to (2, 2, 2). The last point is inside on x, 0.5 below on y and 1 above on
    // z: 0.25 + 1 = 1.25.
    const AABB box{{1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 3.0f}};
    struct Case
    {
        Vector3f point;
        float expected;
    };
    const Case cases[] = {
        {{1.5f, -1.0f, 1.0f}, 0.0f},
        // On a face.
        {{2.0f, 0.0f, -1.0f}, 0.0f},
        {{4.0f, 0.0f, -1.0f}, 4.0f},
        // Beyond a corner: 2² + 2² + 2² on the three axes.
        {{-2.0f, 4.0f, -6.0f}, 12.0f},
        {{1.0f, -2.5f, 3.0f}, 1.25f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SqrDistanceToAABB(c.point, box), c.expected) << ::testing::PrintToString(c.point);
}
