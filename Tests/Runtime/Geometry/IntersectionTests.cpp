/*
 * Pins down the edge rules of the ray, box, sphere, plane and segment intersection tests, mostly
 * through tables of hand-worked cases. The rules differ between functions: touching counts as a
 * hit for rays, plane culling and segment end points, but not for box against box or box against
 * sphere. Where a function writes a result, the tests also seed the output with -99 to prove that
 * a miss leaves it alone. Planes keep the side where dot(normal, point) + distance is not
 * negative.
 */
#include "Runtime/Geometry/Intersection.h"

#include "Tests/Runtime/Geometry/GeometryTestUtility.h"

#include <cmath>

namespace
{
// The second triple is the extent, a half size, so this box runs from -1 to 1 on each axis and is
// 2 wide.
const AABB kUnitBox{{0, 0, 0}, {1, 1, 1}};

TEST(IntersectRayAABBInterval, SlabTestCases)
{
    const AABB zeroSize{{0, 0, 0}, {0, 0, 0}};
    struct Case
    {
        const char* what;
        const AABB* box;
        Ray ray;
        bool hit;
        float enter;
        float exit;
    };
    // Enter and exit are ray parameters, in units of the direction's length. From x = 0.5 along +x
    // the faces at -1 and 1 give -1.5 and 0.5, so a start inside yields a negative entry. With
    // direction -2 from z = 5 the faces at 1 and -1 give 2 and 3. The diagonal misses because x
    // allows 2 to 4 while y allows -1 to 1.
    const Case cases[] = {
        {"through the box", &kUnitBox, {{-5, 0, 0}, {1, 0, 0}}, true, 4, 6},
        {"from inside", &kUnitBox, {{0.5f, 0, 0}, {1, 0, 0}}, true, -1.5f, 0.5f},
        {"box wholly behind", &kUnitBox, {{5, 0, 0}, {1, 0, 0}}, false, 0, 0},
        {"parallel, above the x slab", &kUnitBox, {{5, -5, 0}, {0, 1, 0}}, false, 0, 0},
        {"parallel, below the x slab", &kUnitBox, {{-5, -5, 0}, {0, 1, 0}}, false, 0, 0},
        {"parallel, inside the x slab", &kUnitBox, {{0.5f, -5, 0}, {0, 1, 0}}, true, 4, 6},
        {"parallel, on the x slab's face", &kUnitBox, {{1, -5, 0}, {0, 1, 0}}, true, 4, 6},
        {"negative zero direction", &kUnitBox, {{0.5f, -5, 0}, {-0.0f, 1, 0}}, true, 4, 6},
        {"unnormalized direction", &kUnitBox, {{0, 0, 5}, {0, 0, -2}}, true, 2, 3},
        {"diagonal miss", &kUnitBox, {{-3, 0, 0}, {1, 1, 0}}, false, 0, 0},
        {"zero-size box on the ray", &zeroSize, {{-1, 0, 0}, {1, 0, 0}}, true, 1, 1},
        {"zero-size box off the ray", &zeroSize, {{-1, 0.5f, 0}, {1, 0, 0}}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        float enter = -99.0f;
        float exit = -99.0f;
        // A wrong verdict ends the whole test here, since the interval checks below depend on it.
        ASSERT_EQ(IntersectRayAABBInterval(c.ray, *c.box, enter, exit), c.hit);
        if (c.hit)
        {
            // Exact comparison works because the inputs and results of these rows are exactly
            // representable as floats.
            EXPECT_EQ(enter, c.enter);
            EXPECT_EQ(exit, c.exit);
        }
        else
        {
            EXPECT_EQ(enter, -99.0f);
            EXPECT_EQ(exit, -99.0f);
        }
    }
}

TEST(IntersectRayAABB, DistanceIsTheEntryParameter)
{
    float distance = 0.0f;
    // The entry face x = -1 is 4 units away and the direction is 2 long, so the parameter is 2,
    // not 4.
    EXPECT_TRUE(IntersectRayAABB({{-5, 0.5f, 0}, {2, 0, 0}}, kUnitBox, distance));
    EXPECT_EQ(distance, 2.0f);
    // Starting inside, the entry lies behind the origin: going along -z the ray came in through z
    // = 1, at (1 - 0.25) / -1 = -0.75. The distance is not clamped to zero.
    EXPECT_TRUE(IntersectRayAABB({{0, 0, 0.25f}, {0, 0, -1}}, kUnitBox, distance));
    EXPECT_EQ(distance, -0.75f);
    EXPECT_FALSE(IntersectRayAABB({{0, 0, 5}, {0, 0, 1}}, kUnitBox, distance));
}

TEST(IntersectAABBAABB, OverlapIsStrictOnEveryAxis)
{
    const AABB zeroSize{{0, 0, 0}, {0, 0, 0}};
    struct Case
    {
        AABB a;
        AABB b;
        bool overlap;
    };
    // Two of these boxes overlap on an axis when the centre gap is less than the sum of extents,
    // here 2 for the full-size ones. A gap of exactly 2 fails and 1.5 passes. Two zero-size boxes
    // at the same spot fail too, since 0 < 0 is false.
    const Case cases[] = {
        {kUnitBox, {{2, 0, 0}, {1, 1, 1}}, false},  // touching faces
        {kUnitBox, {{-2, 0, 0}, {1, 1, 1}}, false},
        {kUnitBox, {{1.5f, 0, 0}, {1, 1, 1}}, true},
        {kUnitBox, {{-1.5f, 0, 0}, {1, 1, 1}}, true},
        {kUnitBox, {{1.9f, 1.9f, 1.9f}, {1, 1, 1}}, true},
        {kUnitBox, {{0, 0, 2.5f}, {1, 1, 1}}, false}, // apart along z only
        {kUnitBox, {{0.2f, 0, 0}, {0.1f, 0.1f, 0.1f}}, true},
        {zeroSize, zeroSize, false},
    };
    for (const Case& c : cases)
    {
        // Both argument orders are checked because the answer must be symmetric.
        EXPECT_EQ(IntersectAABBAABB(c.a, c.b), c.overlap) << ::testing::PrintToString(c.b);
        EXPECT_EQ(IntersectAABBAABB(c.b, c.a), c.overlap) << ::testing::PrintToString(c.b);
    }
}

TEST(IntersectAABBSphere, TouchingIsNotIntersecting)
{
    struct Case
    {
        Sphere sphere;
        bool overlap;
    };
    // The sphere's squared radius is compared with the squared distance from its centre to the
    // nearest point of the box. From (3, 0, 0) that point is (1, 0, 0), giving 4 against 4, which
    // is not less. From (2, 2, 0) it lies on the edge at (1, 1, 0). A centre inside the box has
    // distance 0.
    const Case cases[] = {
        {{{3, 0, 0}, 2.0f}, false},   // touches the +x face
        {{{3, 0, 0}, 2.001f}, true},
        {{{2, 2, 0}, 1.5f}, true},    // squared distance 2 < 2.25
        {{{2, 2, 0}, 1.4f}, false},   // 2 > 1.96
        {{{0, 0, 0}, 0.5f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntersectAABBSphere(kUnitBox, c.sphere), c.overlap) << ::testing::PrintToString(c.sphere.m_Center)
                                                                      << " r " << c.sphere.m_Radius;
}

// The inward planes of the box from (0, 0, 0) to (10, 10, 10), in camera order.
const Plane kRoomPlanes[6] = {
    {{1, 0, 0}, 0}, {{-1, 0, 0}, 10}, {{0, 1, 0}, 0}, {{0, -1, 0}, 10}, {{0, 0, 1}, 0}, {{0, 0, -1}, 10},
};

TEST(IntersectAABBPlanesMasked, RejectsOnlyBoxesWhollyBehindASelectedPlane)
{
    struct Case
    {
        const char* what;
        AABB box;
        PlaneMask mask;
        bool visible;
    };
    // Bit i of the mask selects plane i, in the order left, right, bottom, top, near, far: 63
    // selects all six, 62 leaves out left, 31 leaves out far and 32 is far alone. A box goes only
    // when its farthest corner is behind: centre x = -1 with extent 1 reaches 0 and stays, while
    // -1.5 reaches -0.5 and is rejected.
    const Case cases[] = {
        {"inside", {{5, 5, 5}, {1, 1, 1}}, 63, true},
        {"straddling the near plane", {{5, 5, 0}, {1, 1, 1}}, 63, true},
        {"farthest corner on the left plane", {{-1, 5, 5}, {1, 1, 1}}, 63, true},
        {"wholly behind the left plane", {{-1.5f, 5, 5}, {1, 1, 1}}, 63, false},
        {"behind left, left not selected", {{-1.5f, 5, 5}, {1, 1, 1}}, 62, true},
        {"behind left, only left selected", {{-1.5f, 5, 5}, {1, 1, 1}}, 1, false},
        {"behind far", {{5, 5, 12}, {1, 1, 1}}, 63, false},
        {"behind far, far not selected", {{5, 5, 12}, {1, 1, 1}}, 31, true},
        {"behind far, only far selected", {{5, 5, 12}, {1, 1, 1}}, 32, false},
        {"empty mask", {{-50, -50, -50}, {1, 1, 1}}, 0, true},
        {"zero-size box on a plane", {{0, 5, 5}, {0, 0, 0}}, 63, true},
        {"zero-size box just behind", {{-0.001f, 5, 5}, {0, 0, 0}}, 63, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntersectAABBPlanesMasked(c.box, kRoomPlanes, c.mask), c.visible) << c.what;
}

TEST(IntersectAABBPlanesMasked, BoxReachUsesAbsoluteNormalComponents)
{
    // Unit normals (0.6, 0.8, 0) and its negation, each 10 from the origin.
    const Plane planes[2] = {{{0.6f, 0.8f, 0}, -10}, {{-0.6f, -0.8f, 0}, -10}};
    struct Case
    {
        Vector3f extent;
        bool visible;
    };
    // reach = 0.6·e.x + 0.8·e.y against a signed distance of -10.
    const Case cases[] = {{{10, 5, 5}, true}, {{9, 5, 5}, false}, {{5, 5, 100}, false}};
    // The extents give reaches of 6 + 4 = 10, 5.4 + 4 = 9.4 and 3 + 4 = 7; the z extent of 100
    // adds nothing, as both normals have z = 0.
    for (const Case& c : cases)
    {
        // Each plane is tested alone. For the second one a reach summed without absolute values
        // would come out as -10 and wrongly reject the first box.
        for (PlaneMask mask : {1u, 2u})
            EXPECT_EQ(IntersectAABBPlanesMasked({{0, 0, 0}, c.extent}, planes, mask), c.visible)
                << ::testing::PrintToString(c.extent) << " mask " << mask;
    }
}

TEST(IntersectAABBPlanes, CountSelectsTheLeadingPlanes)
{
    const AABB behindFar{{5, 5, 12}, {1, 1, 1}};
    const AABB behindBottom{{5, -3, 5}, {1, 1, 1}};
    // The far plane has index 5, so a count of 6 includes it and 5 does not; the box starts at z =
    // 11, beyond 10. The bottom plane has index 2, so 3 includes it and 2 does not. A zero or
    // negative count tests no plane, and the box stays visible.
    EXPECT_FALSE(IntersectAABBPlanes(kRoomPlanes, 6, behindFar));
    EXPECT_TRUE(IntersectAABBPlanes(kRoomPlanes, 5, behindFar));
    EXPECT_FALSE(IntersectAABBPlanes(kRoomPlanes, 3, behindBottom));
    EXPECT_TRUE(IntersectAABBPlanes(kRoomPlanes, 2, behindBottom));
    EXPECT_TRUE(IntersectAABBPlanes(kRoomPlanes, 0, behindBottom));
    EXPECT_TRUE(IntersectAABBPlanes(kRoomPlanes, -3, behindBottom));
}

TEST(IntersectAABBPlanes, AtMostThirtyTwoPlanesAreRead)
{
    // Every plane keeps the box except the last, which wants x >= 100.
    Plane planes[32];
    for (Plane& plane : planes)
        plane = {{1, 0, 0}, 100};
    // The best corner of the box reaches x = 1, giving 1 - 100 = -99, so any call that reads this
    // plane must reject the box.
    planes[31] = {{1, 0, 0}, -100};
    const AABB box{{0, 0, 0}, {1, 1, 1}};

    EXPECT_FALSE(IntersectAABBPlanesMasked(box, planes, 1u << 31));
    EXPECT_TRUE(IntersectAABBPlanesMasked(box, planes, 0x7FFFFFFFu));
    EXPECT_TRUE(IntersectAABBPlanes(planes, 31, box));
    // A full count needs its own check: shifting a 32-bit one by 32 is undefined in C++, so the
    // mask for 32 planes cannot be formed as (1u << count) - 1.
    EXPECT_FALSE(IntersectAABBPlanes(planes, 32, box));
    // Counts beyond 32 still read only the 32 planes (the sanitizer would catch more).
    EXPECT_FALSE(IntersectAABBPlanes(planes, 40, box));
}

TEST(IntersectSegmentPlane, FindsTheCrossingWithEndPointsIncluded)
{
    const Plane zIsOne{{0, 0, 1}, -1};
    const Plane zIsZero{{0, 0, 1}, 0};
    const Plane tilted{{0.6f, 0.8f, 0}, -2};
    struct Case
    {
        const char* what;
        const Plane* plane;
        Vector3f start;
        Vector3f end;
        bool crosses;
        Vector3f point;
    };
    // The oblique row goes from signed distance -2 to 0.6 * 10 - 2 = 4, so it crosses at 2 / 6 of
    // the way, x = 10 / 3. A segment lying in the plane has no single crossing and reports none.
    // The near-parallel row does change sides, but its distance changes by only 5e-7, and it is
    // refused.
    const Case cases[] = {
        {"upwards", &zIsOne, {0, 0, 0}, {0, 0, 2}, true, {0, 0, 1}},
        {"downwards", &zIsOne, {0, 0, 2}, {0, 0, 0}, true, {0, 0, 1}},
        {"end on the plane", &zIsOne, {3, 4, 0}, {3, 4, 1}, true, {3, 4, 1}},
        {"start on the plane", &zIsOne, {3, 4, 1}, {5, 5, 5}, true, {3, 4, 1}},
        {"lying in the plane", &zIsOne, {0, 0, 1}, {5, 0, 1}, false, {}},
        {"short of the plane", &zIsOne, {0, 0, 0}, {0, 0, 0.5f}, false, {}},
        {"beyond the plane", &zIsOne, {0, 0, 2}, {0, 0, 3}, false, {}},
        {"crossing too close to parallel", &zIsZero, {0, 0, -1e-7f}, {1, 0, 4e-7f}, false, {}},
        {"oblique", &tilted, {0, 0, 0}, {10, 0, 0}, true, {10.0f / 3.0f, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Vector3f untouched{-99, -99, -99};
        Vector3f point = untouched;
        ASSERT_EQ(IntersectSegmentPlane(c.start, c.end, *c.plane, point), c.crosses);
        // On a miss the point must still hold the seed value; the table's empty point is not
        // looked at.
        EXPECT_TRUE(Near(point, c.crosses ? c.point : untouched, 1e-6f));
    }
}
} // namespace
