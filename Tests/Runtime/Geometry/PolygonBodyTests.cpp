/*
 * Checks the chain that turns a view slice into shadow volume points: building the six faces of a
 * frustum, clipping them by planes, closing each cut with a cap polygon, and sending rays from the
 * resulting points to the far side of a box. The lower-level steps (segment lookup, approximate
 * comparison, ray clipping) get their own tables. Most expectations compare polygons exactly,
 * including start point and winding, so a change in the order in which points or faces are emitted
 * fails here even if the shape is the same. Several functions differ in whether they append to
 * their outputs or replace them, and the tests seed old contents to tell which.
 */
#include "Runtime/Geometry/PolygonBody.h"

#include "Tests/Runtime/Geometry/GeometryTestUtility.h"

#include <cmath>
#include <limits>
#include <map>
#include <tuple>

namespace
{
// The cube from (-1, -1, -1) to (1, 1, 1) as view-volume corners: the ring at
// z = -1, then the ring at z = 1.
const Vector3f c0{-1, -1, -1}, c1{1, -1, -1}, c2{1, 1, -1}, c3{-1, 1, -1};
// The second ring runs in the same order as the first, so corner i + 4 is corner i moved from z =
// -1 to z = 1.
const Vector3f c4{-1, -1, 1}, c5{1, -1, 1}, c6{1, 1, 1}, c7{-1, 1, 1};
// This has to follow the corners: objects in one source file are initialised in order of
// definition, and the array copies their values.
const Vector3f kCube[8] = {c0, c1, c2, c3, c4, c5, c6, c7};

PolygonBody CubeBody()
{
    // Clipping changes a body in place, so each case starts from a newly built one.
    PolygonBody body;
    BuildFrustumFacePolygons(body, kCube);
    return body;
}

TEST(BuildFrustumFacePolygons, SixQuadsOverwritingEarlierContents)
{
    // There are more faces than six and more points than four, so leftovers at either level would
    // show up in the comparison.
    PolygonBody body(9, Polygon(7, Vector3f{5, 5, 5}));
    BuildFrustumFacePolygons(body, kCube);
    const PolygonBody expected = {
        {c0, c1, c2, c3}, // near
        {c7, c6, c5, c4}, // far
        {c0, c3, c7, c4}, // left
        {c1, c5, c6, c2}, // right
        {c4, c5, c1, c0}, // bottom
        {c6, c7, c3, c2}, // top
    };
    EXPECT_EQ(body, expected);

    // Each face lies on the side of the cube it is named for.
    const float sides[6][2] = {{2, -1}, {2, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 1}};
    for (int face = 0; face < 6; ++face)
    {
        for (const Vector3f& p : body[face])
        {
            // Each entry of sides is an axis index and the coordinate expected on it: {2, -1} says
            // that all points of the near face have z = -1.
            const float components[3] = {p.x, p.y, p.z};
            EXPECT_EQ(components[int(sides[face][0])], sides[face][1]) << "face " << face;
        }
    }
}

TEST(ClipPolygonByPlane, KeepsThePartInFrontAndRecordsTheCut)
{
    const Polygon square{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const Polygon triangle{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const Vector3f corner{1, 1, 0};
    struct Case
    {
        const char* what;
        Polygon polygon;
        Plane plane;
        Polygon output;
        Polygon cut;
    };
    // The clipper walks the edges and emits each kept edge end, which is why a whole polygon comes
    // out starting at its second point. In the first row the edge from (-1, -1) to (1, -1) enters,
    // giving the crossing (0, -1) and then (1, -1); (1, 1) follows, and the next edge leaves at
    // (0, 1). The two crossings also form the cut. Points on the plane count as kept, so a plane
    // that merely touches two vertices from outside records no cut.
    const Case cases[] = {
        {"cut in half", square, {{1, 0, 0}, 0}, {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, -1, 0}, {0, 1, 0}}},
        {"wholly kept: starts with the second point", square, {{1, 0, 0}, 5},
         {{1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}}, {}},
        {"wholly removed", square, {{1, 0, 0}, -5}, {}, {}},
        {"plane through two vertices keeps them", triangle, {{1, 0, 0}, 0}, {{2, 0, 0}, {0, 2, 0}, {0, 0, 0}}, {}},
        // Only (1, 1) is kept: both crossings land on it.
        {"plane through one vertex", square, {{1, 1, 0}, -2}, {corner, corner, corner}, {corner, corner}},
        {"two points are not a face", {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, 5}, {}, {}},
        {"no points", {}, {{1, 0, 0}, 5}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Polygon output;
        Polygon cut;
        // Output and cut are declared inside the loop because the call appends to them.
        ClipPolygonByPlane(c.polygon, c.plane, output, cut);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(cut, c.cut);
    }
}

TEST(ClipPolygonByPlane, AppendsToWhatTheOutputsHold)
{
    const Polygon square{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const Vector3f marker{9, 9, 9};
    Polygon output{marker};
    Polygon cut{marker};
    // Callers that reuse the two lists must clear them first, or old points become part of the new
    // polygon.
    ClipPolygonByPlane(square, {{1, 0, 0}, 0}, output, cut);
    // The parentheses around the polygon are needed: the preprocessor would otherwise split the
    // macro arguments at the commas inside the braces.
    EXPECT_EQ(output, (Polygon{marker, {0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}}));
    EXPECT_EQ(cut, (Polygon{marker, {0, -1, 0}, {0, 1, 0}}));
}

TEST(ClipBodyByPlane, CutsTheCubeAndCapsTheHole)
{
    // Hand-traced: faces keep their order, every kept face starts after its first
    // kept point, and the cap chains the cut segments starting from the last face's.
    const Vector3f v{1, 1, 1};
    struct Case
    {
        const char* what;
        Plane plane;
        PolygonBody expected;
    };
    // In the z >= 0 row the left, right, bottom and top faces each record a cut segment. The cap
    // starts with the top's (-1, 1, 0) to (1, 1, 0), continues through the right's to (1, -1, 0)
    // and the bottom's to (-1, -1, 0), and the left's closes it. With z >= 1 the far face is kept
    // and a cap is added on the same spot, while the side faces collapse to doubled points. For
    // the corner, the three faces that share it shrink to triples and their cuts form a fourth.
    const Case cases[] = {
        {"wholly in front",
         {{0, 0, 1}, 5},
         {{c1, c2, c3, c0}, {c6, c5, c4, c7}, {c3, c7, c4, c0}, {c5, c6, c2, c1}, {c5, c1, c0, c4}, {c7, c3, c2, c6}}},
        {"wholly behind", {{0, 0, 1}, -5}, {}},
        {"through the four side faces (z >= 0)",
         {{0, 0, 1}, 0},
         {{c6, c5, c4, c7},
          {{-1, 1, 0}, c7, c4, {-1, -1, 0}},
          {{1, -1, 0}, c5, c6, {1, 1, 0}},
          {c5, {1, -1, 0}, {-1, -1, 0}, c4},
          {c7, {-1, 1, 0}, {1, 1, 0}, c6},
          {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}}},
        {"along the far face (z >= 1)",
         {{0, 0, 1}, -1},
         {{c6, c5, c4, c7}, {c7, c7, c4, c4}, {c5, c5, c6, c6}, {c5, c5, c4, c4}, {c7, c7, c6, c6}, {c7, c6, c5, c4}}},
        {"touching one corner (x + y + z >= 3)",
         {{1, 1, 1}, -3},
         {{v, v, v}, {v, v, v}, {v, v, v}, {v, v, v}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PolygonBody body = CubeBody();
        ClipBodyByPlane(body, c.plane);
        EXPECT_EQ(body, c.expected);
    }
}

TEST(ClipBodyByPlane, DropsDegenerateFacesAndLeavesEmptyBodiesAlone)
{
    PolygonBody empty;
    ClipBodyByPlane(empty, {{0, 0, 1}, 0});
    EXPECT_TRUE(empty.empty());

    PolygonBody body = CubeBody();
    // A two-point face in the middle and an empty one at the end must both vanish, although the
    // plane cuts nothing. The checks on entries 1 and 2 show that the faces around the gap keep
    // their order.
    body.insert(body.begin() + 2, Polygon{{0, 0, 0}, {0.5f, 0, 0}});
    body.push_back(Polygon{});
    ClipBodyByPlane(body, {{0, 0, 1}, 5});
    // The size is asserted first because the lines below index into the body.
    ASSERT_EQ(body.size(), 6u);
    EXPECT_EQ(body[1], (Polygon{c6, c5, c4, c7}));
    EXPECT_EQ(body[2], (Polygon{c3, c7, c4, c0}));
}

TEST(BuildCapPolygon, NeedsThreeSegmentsAndEndsOnBrokenChains)
{
    const Vector3f a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0}, x{5, 5, 5}, y{6, 6, 6};

    PolygonBody body;
    std::vector<Polygon> cuts{{a, b}, {b, c}};
    BuildCapPolygon(body, cuts);
    EXPECT_TRUE(body.empty());

    // Trailing entries that are not segments go first, leaving too few.
    cuts = {{a, b}, {b, c}, {c}, {}, {a, b, c}};
    BuildCapPolygon(body, cuts);
    EXPECT_TRUE(body.empty());

    // Segments in any order and either direction; entries that are not segments are
    // skipped in the middle of the list.
    cuts = {{c, d}, {}, {a, d}, {c, b}, {a, b}};
    // The chain starts from the last entry {a, b} and puts out a. Point b is found in {c, b},
    // whose other end c leads to {c, d}, and d leads to {a, d}, which closes the loop. Each
    // segment contributes one point, so four segments give a, b, c, d, and the list is used up.
    BuildCapPolygon(body, cuts);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0], (Polygon{a, b, c, d}));
    EXPECT_TRUE(cuts.empty());

    // A chain that breaks after its first segment still ends: one entry goes per pass.
    body.clear();
    cuts = {{c, d}, {x, y}, {a, b}};
    BuildCapPolygon(body, cuts);
    ASSERT_EQ(body.size(), 1u);
    // Nothing matches b, so the chain stops after putting out a. The one-point polygon is still
    // added to the body, so a cap is not certain to be a usable face.
    EXPECT_EQ(body[0], (Polygon{a}));
    EXPECT_TRUE(cuts.empty());
}

TEST(TakeSegmentWithPoint, MovesTheMatchToTheBack)
{
    const Vector3f a{0, 0, 0}, b{1, 0, 0}, c{2, 0, 0}, d{3, 0, 0}, e{4, 0, 0}, f{5, 0, 0};
    const std::vector<Polygon> segments{{a, b}, {c, d}, {e, f}};
    struct Case
    {
        const char* what;
        std::vector<Polygon> cuts;
        Vector3f point;
        int match;
        std::vector<Polygon> after;
    };
    // The result is the index of the matching end within its segment, so the other end is at 1 -
    // match. The match changes places with the last entry instead of the rest shifting along:
    // taking {a, b} from the front puts {e, f} there. Without a match the list keeps its order and
    // the result is -1.
    const Case cases[] = {
        {"only match is the first entry", segments, b, 1, {{e, f}, {c, d}, {a, b}}},
        {"match in the middle", segments, c, 0, {{a, b}, {e, f}, {c, d}}},
        {"match already last", segments, e, 0, segments},
        {"approximate match", segments, {1.0005f, 0.0005f, 0}, 1, {{e, f}, {c, d}, {a, b}}},
        {"no match", segments, {9, 9, 9}, -1, segments},
        {"the last matching entry wins", {{a, b}, {b, c}}, b, 0, {{a, b}, {b, c}}},
        {"only two-point entries count", {{b}, {a, b, c}, {d, e}}, b, -1, {{b}, {a, b, c}, {d, e}}},
        {"empty list", {}, a, -1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<Polygon> cuts = c.cuts;
        EXPECT_EQ(TakeSegmentWithPoint(cuts, c.point), c.match);
        EXPECT_EQ(cuts, c.after);
    }
}

TEST(FindApproximatePoint, FirstPointWithinTolerance)
{
    const Polygon polygon{{0, 0, 0}, {1, 2, 3}, {1, 2, 3}};
    // Points 1 and 2 are equal, and the lower index is returned.
    EXPECT_EQ(FindApproximatePoint(polygon, {1, 2, 3}), 1);
    EXPECT_EQ(FindApproximatePoint(polygon, {0.0009f, -0.0009f, 0}), 0);
    EXPECT_EQ(FindApproximatePoint(polygon, {0.002f, 0, 0}), -1);
    EXPECT_EQ(FindApproximatePoint(Polygon{}, {0, 0, 0}), -1);
}

TEST(CompareApproximately, AbsoluteBelowOneRelativeAbove)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        double a;
        double b;
        bool equal;
    };
    // The tolerance of 0.001 is scaled by the size of the values once they exceed 1, so 1000 may
    // differ by about 1 while 0.5 may differ by just 0.001. Equal infinities must match even
    // though their difference is NaN, which a plain difference test would reject.
    const Case cases[] = {
        {1000, 1000.9, true},  // tolerance 1.0
        {1000, 1001.1, false},
        {1000, 999.1, true},
        {-1000, -1000.9, true},
        {-1000, -1001.1, false},
        {0.5, 0.5009, true},   // tolerance 0.001
        {0.5, 0.502, false},
        {0, 0.001, true},      // bounds included
        {0, 0.0011, false},
        {0, 0, true},
        {infinity, infinity, true},
        {nan, nan, false},
        {1, nan, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareApproximately(c.a, c.b, 0.001), c.equal) << c.a << " vs " << c.b;

    // The components must all match. The two failing calls differ in z alone and in x alone, so an
    // early exit on either side would be noticed.
    EXPECT_TRUE(CompareApproximatelyVector3({1000, 0.5f, 0}, {1000.9f, 0.5009f, 0}, 0.001));
    EXPECT_FALSE(CompareApproximatelyVector3({1, 1, 1}, {1, 1, 1.01f}, 0.001));
    EXPECT_FALSE(CompareApproximatelyVector3({1, 1, 1}, {1.01f, 1, 1}, 0.001));
}

TEST(GetMinMaxAABBPlanes, InwardPlanesYThenXThenZ)
{
    Plane planes[6];
    GetMinMaxAABBPlanes({{1, 2, 3}, {4, 5, 6}}, planes);
    // An inward plane for a minimum has distance -min and one for a maximum has +max: y >= 2
    // becomes {(0, 1, 0), -2} and y <= 5 becomes {(0, -1, 0), 5}.
    const Plane expected[6] = {{{0, 1, 0}, -2}, {{0, -1, 0}, 5}, {{1, 0, 0}, -1},
                               {{-1, 0, 0}, 4}, {{0, 0, 1}, -3}, {{0, 0, -1}, 6}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(planes[i], expected[i]) << "plane " << i;
}

TEST(ClipRayParameter, OneLiangBarskyStep)
{
    struct Case
    {
        double denominator;
        double numerator;
        bool kept;
        double entry;
        double exit;
    };
    // Every case starts from the interval [0, 10].
    const Case cases[] = {
        {-2, 1, true, 0, 10},     // entering at -0.5: already past
        {-2, -4, true, 2, 10},    // entering at 2
        {-2, -30, false, 0, 10},  // entering at 15, after the exit
        {2, 4, true, 0, 2},       // leaving at 2
        {2, 40, true, 0, 10},     // leaving at 20: later than the exit
        {2, -2, false, 0, 10},    // leaving at -1, before the entry
        {0, 1, true, 0, 10},      // parallel, inside
        {0, 0, true, 0, 10},      // parallel, on the boundary
        {0, -1, false, 0, 10},    // parallel, outside
        {1e-11, -1, false, 0, 10},
        {-1e-10, -1, false, 0, 10},
        {2e-10, 1, true, 0, 10},  // not parallel: leaving at 5e9
    };
    for (const Case& c : cases)
    {
        double entry = 0;
        double exit = 10;
        EXPECT_EQ(ClipRayParameter(c.denominator, c.numerator, entry, exit), c.kept)
            << c.denominator << ", " << c.numerator;
        // Rejected rows are checked as well: they must leave the interval at [0, 10].
        EXPECT_EQ(entry, c.entry);
        EXPECT_EQ(exit, c.exit);
    }
}

TEST(FindRayExitPoint, WhereTheRayLeavesTheBox)
{
    const MinMaxAABB box{{-1, -1, -1}, {1, 1, 1}};
    const MinMaxAABB flat{{0, 0, 0}, {0, 0, 0}};
    struct Case
    {
        const char* what;
        const MinMaxAABB* box;
        Vector3f origin;
        Vector3f direction;
        bool leaves;
        Vector3f exit;
    };
    // The first exit face reached decides: along (1, 2, 0) from the centre, y = 1 comes at t = 0.5
    // and x = 1 at t = 1, so the ray leaves at (0.5, 1, 0). An origin outside still gives the far
    // exit if the ray passes through. With no direction, an origin inside the box is its own exit.
    const Case cases[] = {
        {"from inside along +x", &box, {0.25f, 0.5f, -0.5f}, {1, 0, 0}, true, {1, 0.5f, -0.5f}},
        {"from outside, through", &box, {-5, 0, 0}, {1, 0, 0}, true, {1, 0, 0}},
        {"from outside, through, longer direction", &box, {-5, 0.5f, 0}, {2, 0, 0}, true, {1, 0.5f, 0}},
        {"from outside, away", &box, {5, 0, 0}, {1, 0, 0}, false, {}},
        {"parallel outside a slab", &box, {0, 5, 0}, {1, 0, 0}, false, {}},
        {"diagonal", &box, {0, 0, 0}, {1, 2, 0}, true, {0.5f, 1, 0}},
        {"along -z", &box, {0, 0, 0}, {0, 0, -0.5f}, true, {0, 0, -1}},
        {"on the exit face", &box, {1, 0, 0}, {1, 0, 0}, true, {1, 0, 0}},
        {"no direction", &box, {0.5f, 0, 0}, {0, 0, 0}, true, {0.5f, 0, 0}},
        {"zero-size box", &flat, {0, 0, 0}, {1, 0, 0}, true, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Vector3f untouched{-99, -99, -99};
        Vector3f exit = untouched;
        ASSERT_EQ(FindRayExitPoint(c.origin, c.direction, *c.box, exit), c.leaves);
        EXPECT_TRUE(Near(exit, c.leaves ? c.exit : untouched, 1e-6f));
    }
}

TEST(AddLightExitPoints, BodyPointsThenTheExitsOfThoseThatLeave)
{
    const MinMaxAABB box{{-1, -1, -1}, {1, 1, 1}};
    const PolygonBody body{{{0, 0, 0}, {5, 0, 0}}, {{0, 5, 0}}};
    std::vector<Vector3f> points{{9, 9, 9}};
    // The light shines along -x, so the rays run along +x.
    AddLightExitPoints(points, body, {-1, 0, 0}, box);
    // The old point (9, 9, 9) is gone, so the list is replaced. The origin leaves at (1, 0, 0);
    // (5, 0, 0) is already past the box and (0, 5, 0) runs beside it, so neither adds an exit, but
    // both stay as body points.
    EXPECT_EQ(points, (std::vector<Vector3f>{{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {1, 0, 0}}));

    AddLightExitPoints(points, PolygonBody{}, {-1, 0, 0}, box);
    EXPECT_TRUE(points.empty());
}

TEST(CollectShadowVolumePoints, ClipsTheSliceAndStretchesItTowardsTheLight)
{
    // The box keeps the lower half (z from -1 to 0) of the cube; the light shines
    // along +z, so every point also gets its twin on the box's z = -2 face.
    const MinMaxAABB box{{-2, -2, -2}, {2, 2, 0}};
    std::vector<Vector3f> points;
    PolygonBody scratch;
    CollectShadowVolumePoints(kCube, {0, 0, 1}, box, points, scratch);

    // Bottom face (4 corners) + 4 side faces (2 corners, 2 cut points each) + the cap
    // (4 cut points): each of the 8 corners of the half cube appears three times.
    ASSERT_EQ(points.size(), 48u);
    // The corners are counted rather than listed, so this part does not depend on the order of
    // faces or points.
    std::map<std::tuple<float, float, float>, int> counts;
    for (size_t i = 0; i < 24; ++i)
    {
        const Vector3f& p = points[i];
        ++counts[{p.x, p.y, p.z}];
        // Each of the 24 body points has an exit, so the exits line up with them one to one, 24
        // places later.
        EXPECT_EQ(points[24 + i], (Vector3f{p.x, p.y, -2})) << "point " << i;
    }
    const std::map<std::tuple<float, float, float>, int> expected = {
        {{-1, -1, -1}, 3}, {{1, -1, -1}, 3}, {{1, 1, -1}, 3}, {{-1, 1, -1}, 3},
        {{-1, -1, 0}, 3},  {{1, -1, 0}, 3},  {{1, 1, 0}, 3},  {{-1, 1, 0}, 3},
    };
    EXPECT_EQ(counts, expected);
    // The scratch body keeps the clipped slice: near face, four halved sides and the cap at z = 0.
    // The far face at z = 1 was removed.
    EXPECT_EQ(scratch.size(), 6u);
}

TEST(CollectShadowVolumePoints, SliceMissingTheBoxGivesNothing)
{
    const MinMaxAABB box{{5, 5, 5}, {6, 6, 6}};
    std::vector<Vector3f> points{{1, 2, 3}};
    // Both lists start with stale data, since an empty result must clear them instead of leaving
    // the previous slice behind.
    PolygonBody scratch{{{7, 7, 7}}};
    CollectShadowVolumePoints(kCube, {0, 0, 1}, box, points, scratch);
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(scratch.empty());
}

TEST(ClipBodyByMinMaxAABB, EnclosingBoxKeepsEveryFace)
{
    PolygonBody body = CubeBody();
    // The box lies outside the cube on each side, so no plane cuts and no cap is added. Each pass
    // still moves the start by one point, and six steps around four points leave a shift of two:
    // c0, c1, c2, c3 becomes c2, c3, c0, c1.
    ClipBodyByMinMaxAABB(body, {{-2, -2, -2}, {2, 2, 2}});
    // Six whole-face passes turn every point list by two.
    const PolygonBody expected = {{c2, c3, c0, c1}, {c5, c4, c7, c6}, {c7, c4, c0, c3},
                                  {c6, c2, c1, c5}, {c1, c0, c4, c5}, {c3, c2, c6, c7}};
    EXPECT_EQ(body, expected);
}
} // namespace
