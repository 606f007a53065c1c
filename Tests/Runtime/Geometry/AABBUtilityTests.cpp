/*
 * Checks the box helpers against results worked out by hand. AABB values are written as centre and
 * half size, MinMaxAABB values as low and high corner, so the same braces mean different boxes in
 * the two types. Tests whose arithmetic is exact in float compare for equality; the transform
 * tests allow 1e-5 because their rotations use rounded factors. Most are tables of cases run
 * through one loop, with a trace or message that identifies the failing entry.
 */
#include "Runtime/Geometry/AABBUtility.h"

#include "Runtime/Geometry/ScaleClass.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Runtime/Geometry/GeometryTestUtility.h"

namespace
{
// The closest point is the input clamped to the box on each axis, and the distance is the sum of
// the squares of what clamping removed. A point inside or on the surface comes back unchanged with
// distance 0.
TEST(ClosestPointOnAABB, ClampsEachAxisAndSumsTheSquaredExcess)
{
    // Box from (0, 1, 2) to (2, 3, 4).
    const AABB box{{1.0f, 2.0f, 3.0f}, {1.0f, 1.0f, 1.0f}};
    struct Case
    {
        Vector3f point;
        Vector3f closest;
        float sqrDistance;
    };
    const Case cases[] = {
        {{1.5f, 2.5f, 3.5f}, {1.5f, 2.5f, 3.5f}, 0.0f},   // inside
        {{2.0f, 2.2f, 3.3f}, {2.0f, 2.2f, 3.3f}, 0.0f},   // on a face
        {{0.0f, 1.0f, 2.0f}, {0.0f, 1.0f, 2.0f}, 0.0f},   // on a corner
        {{5.0f, 2.0f, 3.0f}, {2.0f, 2.0f, 3.0f}, 9.0f},   // beyond the +x face
        {{4.0f, 0.0f, 3.0f}, {2.0f, 1.0f, 3.0f}, 5.0f},   // beyond an edge: 2² + 1²
        {{-1.0f, 6.0f, 7.0f}, {0.0f, 3.0f, 4.0f}, 19.0f}, // beyond a corner: 1² + 3² + 3²
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.point));
        // Starting values that no case expects, so an output left unwritten fails.
        Vector3f closest{-99.0f, -99.0f, -99.0f};
        float sqrDistance = -1.0f;
        ClosestPointOnAABB(c.point, box, closest, sqrDistance);
        EXPECT_EQ(closest, c.closest);
        EXPECT_EQ(sqrDistance, c.sqrDistance);
    }
}

TEST(ClosestPointOnAABB, ZeroSizeBoxIsItsCentre)
{
    const AABB point{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    Vector3f closest;
    float sqrDistance = -1.0f;
    ClosestPointOnAABB({3.0f, 4.0f, 0.0f}, point, closest, sqrDistance);
    EXPECT_EQ(closest, (Vector3f{0.0f, 0.0f, 0.0f}));
    // The distance stays squared: 3² + 4² = 25, not 5.
    EXPECT_EQ(sqrDistance, 25.0f);
}

TEST(AABBContains, IncludesFacesEdgesAndCorners)
{
    // Spans -1 to 1, -2 to 2 and -3 to 3. The limits themselves count as inside, while 0.0001
    // beyond one of them does not.
    const AABB box{{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}};
    const AABB zeroSize{{5.0f, 5.0f, 5.0f}, {0.0f, 0.0f, 0.0f}};
    struct Case
    {
        // A pointer lets one table cover both boxes; the zero-size one contains just its own
        // centre.
        const AABB* box;
        Vector3f point;
        bool inside;
    };
    const Case cases[] = {
        {&box, {0.0f, 0.0f, 0.0f}, true},      {&box, {1.0f, 0.5f, 0.5f}, true},     // face
        {&box, {1.0f, -2.0f, 0.0f}, true},     {&box, {-1.0f, 2.0f, -3.0f}, true},   // edge, corner
        {&box, {1.0001f, 0.0f, 0.0f}, false},  {&box, {0.0f, -2.0001f, 0.0f}, false},
        {&box, {0.0f, 0.0f, 3.0001f}, false},  {&zeroSize, {5.0f, 5.0f, 5.0f}, true},
        {&zeroSize, {5.0f, 5.0f, 5.001f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AABBContains(*c.box, c.point), c.inside) << ::testing::PrintToString(c.point);
}

TEST(AABBEncapsulate, GrowsTheBoxToThePoint)
{
    struct Case
    {
        AABB box;
        Vector3f point;
        AABB expected;
    };
    // In the first case x runs from -1 to 1 and grows to reach 3, so the new range -1 to 3 has
    // centre 1 and half size 2. A point already inside must leave the box exactly as it was.
    const Case cases[] = {
        {{{0, 0, 0}, {1, 1, 1}}, {3, 0, 0}, {{1, 0, 0}, {2, 1, 1}}},
        {{{0, 0, 0}, {1, 1, 1}}, {0.5f, -0.5f, 0.5f}, {{0, 0, 0}, {1, 1, 1}}},
        // A zero-size box grows into a flat one.
        {{{1, 1, 1}, {0, 0, 0}}, {3, -1, 1}, {{2, 0, 1}, {1, 1, 0}}},
    };
    for (const Case& c : cases)
    {
        AABB box = c.box;
        AABBEncapsulate(box, c.point);
        EXPECT_EQ(box, c.expected) << ::testing::PrintToString(box);
    }
}

TEST(AABBGetCorners, FollowsTheBitsOfTheIndex)
{
    const AABB box{{10.0f, 20.0f, 30.0f}, {1.0f, 2.0f, 3.0f}};
    // Bit 0 of the index picks the high x, bit 1 the high y and bit 2 the high z. Corner 5 is
    // binary 101: high x, low y, high z, or (11, 18, 33).
    const Vector3f expected[8] = {{9, 18, 27}, {11, 18, 27}, {9, 22, 27}, {11, 22, 27},
                                  {9, 18, 33}, {11, 18, 33}, {9, 22, 33}, {11, 22, 33}};
    Vector3f corners[8];
    AABBGetCorners(box, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], expected[i]) << "corner " << i;
}

TEST(MinMaxAABBGetCorners, RingsTheLowThenTheHighZFace)
{
    const MinMaxAABB box{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
    // Neighbours in a ring differ along one axis. Corners 2 and 3, and likewise 6 and 7, are
    // therefore swapped compared with AABBGetCorners, and the two orders cannot stand in for each
    // other.
    const Vector3f expected[8] = {{1, 2, 3}, {4, 2, 3}, {4, 5, 3}, {1, 5, 3},
                                  {1, 2, 6}, {4, 2, 6}, {4, 5, 6}, {1, 5, 6}};
    Vector3f corners[8];
    MinMaxAABBGetCorners(box, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], expected[i]) << "corner " << i;
}

TEST(CombineMinMaxAABB, EmptyInputsContributeNothing)
{
    // A default box has min at +infinity and max at -infinity, so taking the smaller min and the
    // larger max leaves the other box as it is.
    const MinMaxAABB empty;
    const MinMaxAABB a{{0, 0, 0}, {1, 1, 1}};
    const MinMaxAABB b{{-1, 0.5f, 0.5f}, {0.5f, 2, 0.5f}};

    EXPECT_EQ(CombineMinMaxAABB(empty, a), a);
    EXPECT_EQ(CombineMinMaxAABB(a, empty), a);
    EXPECT_EQ(CombineMinMaxAABB(a, b), (MinMaxAABB{{-1, 0, 0}, {1, 2, 1}}));

    // Two empty boxes must combine to an empty one, still inverted, so that it can take part in
    // further combining.
    MinMaxAABB none = CombineMinMaxAABB(empty, empty);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.min, Vector3f::infinityVec);
    EXPECT_EQ(none.max, -Vector3f::infinityVec);
}

TEST(TransformExtent, SumsAbsoluteProductsPerRow)
{
    // Rows (1, -2, 0), (0, 0, 3), (-1, 1, 1) applied to extent (1, 2, 3).
    const float rows[3][3] = {{1, -2, 0}, {0, 0, 3}, {-1, 1, 1}};
    Matrix3x3f m3;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m3.Get(r, c) = rows[r][c];
    // The same 3x3 part, with a translation column and a last row added. Neither may affect the
    // result, because a half size has no position.
    const Matrix4x4f m4 = MatrixFromRows({{1, -2, 0, 7}, {0, 0, 3, 8}, {-1, 1, 1, 9}, {5, 5, 5, 5}});

    // Row by row: 1·1 + 2·2 + 0·3 = 5, 3·3 = 9 and 1·1 + 1·2 + 1·3 = 6. Without the absolute
    // values the first row would give -3.
    const Vector3f expected{5.0f, 9.0f, 6.0f};
    EXPECT_EQ(TransformExtentByMatrix3x3({1, 2, 3}, m3), expected);
    EXPECT_EQ(TransformExtentByMatrix4x4({1, 2, 3}, m4), expected);
}

TEST(TransformAABB, BothPathsGiveTheBoundsOfTheMovedBox)
{
    // 90° about z (x → y, y → -x), then moved by (10, 0, 0).
    const Matrix4x4f turn = MatrixFromRows({{0, -1, 0, 10}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    // The same turn scaled by 2.
    const Matrix4x4f turnScaled = MatrixFromRows({{0, -2, 0, 10}, {2, 0, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}});
    // 45° about z: half sizes (1, 1) grow to √2 each, since the new box has to enclose the turned
    // square.
    const Matrix4x4f eighth = MatrixFromRows(
        {{kHalfSqrt2, -kHalfSqrt2, 0, 0}, {kHalfSqrt2, kHalfSqrt2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    const Matrix4x4f stretch = MatrixFromRows({{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 1}});
    const Matrix4x4f mirror = MatrixFromRows({{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});

    const AABB box{{1, 0, 0}, {1, 2, 3}};
    struct Case
    {
        const Matrix4x4f* m;
        AABB box;
        AABB expected;
    };
    // For the first case the centre (1, 0, 0) turns to (0, 1, 0) and moves to (10, 1, 0), while
    // the x and y half sizes change places. Mirroring flips the centre's x but leaves the extent
    // positive.
    const Case cases[] = {
        {&turn, box, {{10, 1, 0}, {2, 1, 3}}},
        {&turnScaled, box, {{10, 2, 0}, {4, 2, 6}}},
        {&eighth, {{0, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1.41421356f, 1.41421356f, 0}}},
        {&stretch, {{1, 1, 1}, {1, 1, 1}}, {{1, 2, 3}, {1, 2, 3}}},
        {&mirror, box, {{-1, 0, 0}, {1, 2, 3}}},
    };
    // Each matrix runs with each class, even one that does not describe it: the class may choose
    // how the bounds are computed but must not change them.
    const int classes[] = {ScaleClassUnit, ScaleClassUnit | ScaleClassMirrored, ScaleClassUniform,
                           ScaleClassNonUniform, ScaleClassNonUniform | ScaleClassMirrored};
    for (const Case& c : cases)
    {
        for (int scaleClass : classes)
        {
            // The case number comes from pointer subtraction, so c has to stay a reference into
            // the array.
            SCOPED_TRACE(::testing::Message() << "case " << (&c - cases) << " class " << scaleClass);
            EXPECT_TRUE(Near(TransformAABB(c.box, *c.m, scaleClass), c.expected, 1e-5f));
        }
    }
}

TEST(TransformAABBByQuaternion, RotatesThenMovesAndTheInverseUndoesIt)
{
    struct Case
    {
        Quaternionf rotation;
        Vector3f position;
        AABB local;
        AABB world;
    };
    // The rotations are quarter turns or the identity, so boxes map onto boxes exactly and the
    // inverse can return the original. After a 45° turn the enclosing box would be larger and
    // would not shrink back. The inverse has to subtract the position before turning: (10, 1, 0)
    // becomes (0, 1, 0), then (1, 0, 0).
    const Case cases[] = {
        // 90° about z: x → y, y → -x.
        {{0, 0, kHalfSqrt2, kHalfSqrt2}, {10, 0, 0}, {{1, 0, 0}, {1, 2, 3}}, {{10, 1, 0}, {2, 1, 3}}},
        // 90° about x: y → z, z → -y.
        {{kHalfSqrt2, 0, 0, kHalfSqrt2}, {0, 0, 5}, {{0, 1, 2}, {1, 2, 3}}, {{0, -2, 6}, {1, 3, 2}}},
        {Quaternionf::identity, {1, 2, 3}, {{1, 1, 1}, {0, 0, 0}}, {{2, 3, 4}, {0, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        EXPECT_TRUE(Near(TransformAABBByQuaternion(c.local, c.rotation, c.position), c.world, 1e-5f));
        EXPECT_TRUE(Near(InverseTransformAABBByQuaternion(c.world, c.rotation, c.position), c.local, 1e-5f));
    }
}
} // namespace
