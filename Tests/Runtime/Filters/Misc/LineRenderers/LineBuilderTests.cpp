// The ribbon builder against the geometry of its offsets, its texture coordinates and its
// colours.

#include "Runtime/Filters/Misc/LineRenderers/LineBuilder.h"
#include "Runtime/Math/ColorBlend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// An unrotated camera at the origin: view space is world space with z turned around.
Matrix4x4f CameraAtOrigin()
{
    Matrix4x4f view;
    // A point 10 in front of the camera lands at z = -10, which is the depth the expected
    // positions below use.
    view.SetScale(Vector3f{1.0f, 1.0f, -1.0f});
    return view;
}

// Takes the parameters by value, so the pointers to this call's vertices and bounds go into a copy
// and never into the caller's object. The builder writes two vertices for each point, hence the
// size. Vertices, bounds and view matrix set by a caller are overwritten here.
std::vector<StripVertex> Build(LineParameters parameters, const std::vector<Vector3f>& points, MinMaxAABB* bounds = nullptr)
{
    std::vector<StripVertex> vertices(2 * points.size());
    parameters.outVertices = vertices.data();
    parameters.outBounds = bounds;
    parameters.viewMatrix = CameraAtOrigin();
    BuildLineStrip(parameters, points.data(), static_cast<int>(points.size()));
    return vertices;
}
} // namespace

TEST(LineBuilder, TwoPointsSeenSideOnMakeABandOfTheirWidth)
{
    MinMaxAABB bounds;
    // The line runs up the y axis in front of the camera, so its width has to open along x.
    const std::vector<StripVertex> v = Build(LineParameters(), {{0, 0, 10}, {0, 1, 10}}, &bounds);
    // Vertices 2i and 2i + 1 are the two sides of point i, in view space. The default width of 1
    // puts them 0.5 to either side.
    const Vector3f expected[4] = {{0.5f, 0, -10}, {-0.5f, 0, -10}, {0.5f, 1, -10}, {-0.5f, 1, -10}};
    // The first coordinate runs along the line from 0 to 1, the second across it: 1 on the even
    // vertex, 0 on the odd one.
    const Vector2f uvs[4] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v[i].position, expected[i]) << i;
        EXPECT_EQ(v[i].uv.x, uvs[i].x) << i;
        EXPECT_EQ(v[i].uv.y, uvs[i].y) << i;
    }
    // The bounds stay in the space of the input points, with z = 10 rather than -10, and hold the
    // points alone without the half width.
    EXPECT_EQ(bounds.min, (Vector3f{0, 0, 10}));
    EXPECT_EQ(bounds.max, (Vector3f{0, 1, 10}));
}

// Checks properties of the ribbon instead of fixed positions: the pair is centred on its point,
// keeps its depth, is as far apart as the width there and lies across the segment. Which side
// comes first is left open.
TEST(LineBuilder, OffsetsLieAcrossTheSegmentOnScreen)
{
    struct Case
    {
        const char* name;
        std::vector<Vector3f> points;
        float startWidth, endWidth;
    };
    // End-on, the eye and both points are in line, so no sideways direction exists. The tapering
    // row ends with a width of 0, where both vertices meet.
    const Case cases[] = {
        {"end-on: no offset", {{0, 0, 5}, {0, 0, 10}}, 1.0f, 1.0f},
        {"tapering to a point", {{-1, 0, 5}, {0, 1, 5}, {2, 1, 5}}, 1.0f, 0.0f},
        {"a slanted polyline", {{-1, -1, 4}, {1, 0, 6}, {3, 2, 8}, {4, 4, 9}}, 0.5f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LineParameters parameters;
        parameters.startWidth = c.startWidth;
        parameters.endWidth = c.endWidth;
        const std::vector<StripVertex> v = Build(parameters, c.points);
        const Matrix4x4f view = CameraAtOrigin();
        const std::size_t n = c.points.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            const Vector3f point = view.MultiplyPoint3(c.points[i]);
            // The last point has no successor and uses its predecessor. That turns the normal
            // around, which the checks below don't notice, since they compare lengths and
            // parallelism.
            const Vector3f other = view.MultiplyPoint3(c.points[i + 1 < n ? i + 1 : i - 1]);
            const float t = static_cast<float>(i) / static_cast<float>(n - 1);
            // The width goes by the point's index and not by distance along the line. In the
            // tapering row the middle point has t = 0.5, so the width is 0.5 and the half is 0.25.
            const float half = ((1 - t) * c.startWidth + t * c.endWidth) / 2;
            // Half the way from the even vertex to the odd one, which is the offset of one side
            // from the point.
            const Vector3f offset = (v[2 * i + 1].position - v[2 * i].position) * 0.5f;
            // Centred on the point, at its depth.
            EXPECT_LT(Magnitude((v[2 * i].position + v[2 * i + 1].position) * 0.5f - point), 1e-5f);
            EXPECT_EQ(offset.z, 0.0f);
            // Perpendicular to the plane through the eye and the segment, half the width long
            // (or nothing when the segment points at the eye).
            const Vector3f normal = CrossProduct(point, other - point);
            // The offset has no z, so only the normal's x and y can give it a direction. When both
            // are zero there is nothing to be perpendicular to, and the two vertices must coincide
            // exactly.
            if (SquaredLength(Vector3f{normal.x, normal.y, 0}) == 0.0f)
            {
                EXPECT_EQ(Magnitude(offset), 0.0f);
                continue;
            }
            EXPECT_NEAR(Magnitude(offset), half, 1e-5f);
            // The two-dimensional cross product vanishes when the offset is parallel to the normal
            // on screen. The tolerance grows with the normal, whose length depends on the points'
            // distances.
            EXPECT_NEAR(std::abs(offset.x * normal.y - offset.y * normal.x), 0.0f, 1e-4f * Magnitude(normal));
        }
    }
}

TEST(LineBuilder, ColoursComeFromTheGradientOrTheTwoEnds)
{
    Gradient gradient;
    // Red and alpha rise, green falls and blue stays, so a swapped channel or a wrong key shows
    // up. The largest product is 240, which still fits a byte.
    for (int i = 0; i < 5; ++i)
        gradient.colors[i] = ColorRGBA32{static_cast<std::uint8_t>(60 * i), static_cast<std::uint8_t>(255 - 60 * i), 7,
                                         static_cast<std::uint8_t>(50 * i)};
    LineParameters parameters;
    parameters.gradient = &gradient;
    const std::vector<Vector3f> points = {{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {3, 0, 5}, {4, 0, 5}, {5, 0, 5}, {6, 0, 5}};
    const std::vector<StripVertex> v = Build(parameters, points);
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const float t = static_cast<float>(i) / 6.0f;
        // Fixed point with 18 bits: the top two choose the key, the next eight are the blend
        // weight. At t = 0.5, q is 131071, giving key 1 with weight 255. At t = 1, q is 262143,
        // giving key 3 with weight 255, so key + 1 never passes the fifth colour.
        const std::uint32_t q = static_cast<std::uint32_t>(t * 262143.0f);
        const ColorRGBA32 expected = BlendPackedColors(gradient.colors[q >> 16], gradient.colors[(q >> 16) + 1], (q >> 8) & 255u);
        EXPECT_EQ(v[2 * i].color, expected) << i;
        EXPECT_EQ(v[2 * i + 1].color, expected) << i;
    }
    // The last point: the fourth key blended fully towards the fifth.
    EXPECT_EQ(v.back().color, BlendPackedColors(gradient.colors[3], gradient.colors[4], 255));

    LineParameters plain;
    plain.startColor = ColorRGBA32{0, 100, 255, 255};
    plain.endColor = ColorRGBA32{255, 200, 0, 0};
    // Without a gradient the colours run between the two ends. The middle point is halfway: 127.5
    // comes out as 128 in red, blue and alpha, and green is exactly 150.
    const std::vector<StripVertex> w = Build(plain, {{0, 0, 5}, {1, 0, 5}, {2, 0, 5}});
    EXPECT_EQ(w[0].color, plain.startColor);
    EXPECT_EQ(w[2].color, (ColorRGBA32{128, 150, 128, 128}));
    EXPECT_EQ(w[4].color, plain.endColor);
}
