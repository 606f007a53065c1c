/*
 * Checks the arithmetic that turns a GUI rectangle, a texture size and four borders into a
 * nine-slice grid, and the grid into vertices and triangles. Each grid test builds its lines in
 * the screen or the pixel variant, compares the four x, y, u and v values with ones worked out
 * separately, and hands the grid to ExpectWritten, which has it written out and checks the mesh.
 * No graphics device is created, as the functions work on plain values and arrays.
 */
#include "Runtime/Gui/Rendering/GUITextureGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct Borders
{
    int left, right, top, bottom;
};

// Twice the signed area of a triangle of the written vertices.
float TwiceSignedArea(const GUITextureVertex* v, const std::uint16_t* t)
{
    const Vector3f& a = v[t[0]].position;
    const Vector3f& b = v[t[1]].position;
    const Vector3f& c = v[t[2]].position;
    // The cross product of two edges: its sign flips with the order of the vertices, and it is 0
    // when the triangle has collapsed.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Every vertex at its corner with its coordinates and colour; triangles of one winding
// tiling the outer rectangle exactly.
void ExpectWritten(const NineSliceGrid& grid, bool fullGrid, ColorRGBA32 color)
{
    GUITextureVertex vertices[kNineSliceMaxVertices];
    std::uint16_t indices[kNineSliceMaxIndices];
    int vertexCount = 0;
    int indexCount = 0;
    WriteNineSlice(grid, color, fullGrid, vertices, indices, &vertexCount, &indexCount);
    ASSERT_EQ(vertexCount, fullGrid ? 16 : 4);
    ASSERT_EQ(indexCount, fullGrid ? 54 : 6);
    const int side = fullGrid ? 4 : 2;
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
        {
            const int c = fullGrid ? column : column * 3;
            const int r = fullGrid ? row : row * 3;
            const GUITextureVertex& v = vertices[side * row + column];
            SCOPED_TRACE(testing::Message() << "column " << c << " row " << r);
            EXPECT_EQ(v.position.x, grid.x[c]);
            EXPECT_EQ(v.position.y, grid.y[r]);
            EXPECT_EQ(v.position.z, 0.0f);
            EXPECT_EQ(v.uv.x, grid.u[c]);
            EXPECT_EQ(v.uv.y, grid.v[r]);
            EXPECT_EQ(v.color, color);
        }
    // Negative for a screen grid, where y runs from the bottom edge up to a smaller top value, so
    // the final comparison takes absolute values.
    const float outer = (grid.x[3] - grid.x[0]) * (grid.y[3] - grid.y[0]);
    // One winding for all: the signed areas never cancel, so their sum is the rectangle's
    // only when the triangles tile it without overlap.
    float total = 0.0f;
    float firstSign = 0.0f;
    for (int i = 0; i < indexCount; i += 3)
    {
        const float area = TwiceSignedArea(vertices, indices + i);
        // Stays 0 until a triangle with some area sets the winding. Collapsed triangles, as a zero
        // border makes, are let through.
        if (firstSign == 0.0f)
            firstSign = area;
        if (area != 0.0f)
        {
            EXPECT_GT(area * firstSign, 0.0f) << "triangle " << i / 3;
        }
        total += area;
    }
    EXPECT_FLOAT_EQ(std::fabs(total) / 2.0f, std::fabs(outer));
}
} // namespace

TEST(GUITextureGeometryTest, ScreenRectanglesRoundToPixelsWithRowZeroAtTheBottomEdge)
{
    struct Case
    {
        Rectf rect;
        int width, height;
        Rectf source;
        Borders borders;
    };
    // The second case has edges at halves, which round away from zero: -3.5 to 16.5 becomes -4 to
    // 17, so 20 wide turns into 21. The third has a texture of size 0.
    const Case cases[] = {
        {{10.4f, 20.6f, 100.0f, 50.0f}, 64, 32, {0.0f, 0.0f, 1.0f, 1.0f}, {4, 8, 2, 6}},
        {{-3.5f, 2.5f, 20.0f, 10.0f}, 100, 60, {0.25f, 0.5f, 0.5f, 0.25f}, {0, 0, 0, 0}},
        {{0.0f, 0.0f, 8.0f, 8.0f}, 0, 0, {0.0f, 0.0f, 1.0f, 1.0f}, {3, 3, 3, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rect.x << "," << c.rect.y << " borders " << c.borders.left);
        NineSliceGrid grid{};
        ASSERT_TRUE(MakeScreenNineSlice(c.rect, c.width, c.height, c.source, c.borders.left, c.borders.right,
                                        c.borders.top, c.borders.bottom, &grid));
        const float x0 = std::round(c.rect.x), x3 = std::round(c.rect.x + c.rect.width);
        const float bottom = std::round(c.rect.y + c.rect.height), top = std::round(c.rect.y);
        // A texture without a size gives texels of 0: the borders keep their pixels, but the inner
        // coordinates fall onto the edges of the source rectangle.
        const float tw = c.width > 0 ? 1.0f / c.width : 0.0f, th = c.height > 0 ? 1.0f / c.height : 0.0f;
        const float expectedX[] = {x0, x0 + c.borders.left, x3 - c.borders.right, x3};
        // The first line is the bottom edge, so y falls while v rises, and the bottom border comes
        // before the top one.
        const float expectedY[] = {bottom, bottom - c.borders.bottom, top + c.borders.top, top};
        // In the first case the left border gives 4 / 64 = 0.0625 and the right one 1 - 8 / 64 =
        // 0.875.
        const float expectedU[] = {c.source.x, c.source.x + c.borders.left * tw,
                                   c.source.x + c.source.width - c.borders.right * tw, c.source.x + c.source.width};
        const float expectedV[] = {c.source.y, c.source.y + c.borders.bottom * th,
                                   c.source.y + c.source.height - c.borders.top * th, c.source.y + c.source.height};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(grid.x[i], expectedX[i]) << i;
            EXPECT_EQ(grid.y[i], expectedY[i]) << i;
            EXPECT_FLOAT_EQ(grid.u[i], expectedU[i]) << i;
            EXPECT_FLOAT_EQ(grid.v[i], expectedV[i]) << i;
        }
        const bool anyBorder = c.borders.left != 0 || c.borders.right != 0 || c.borders.top != 0 || c.borders.bottom != 0;
        ExpectWritten(grid, anyBorder, ColorRGBA32{10, 20, 30, 40});
    }
}

TEST(GUITextureGeometryTest, PixelRectanglesHaveYUpAndTheWholeTexture)
{
    // An inset of (10, 20, 64, 32) at scale 0 covers x 10 to 74 and y 20 to 52.
    NineSliceGrid grid{};
    ASSERT_TRUE(MakePixelNineSlice(Rectf{10.0f, 20.0f, 64.0f, 32.0f}, 16, 8, 2, 3, 4, 5, &grid));
    const float expectedX[] = {10.0f, 12.0f, 71.0f, 74.0f};
    // Here y rises with v: the bottom border gives 20 + 5 = 25 and the top one 52 - 4 = 48.
    const float expectedY[] = {20.0f, 25.0f, 48.0f, 52.0f};
    const float expectedU[] = {0.0f, 2.0f / 16.0f, 1.0f - 3.0f / 16.0f, 1.0f};
    const float expectedV[] = {0.0f, 5.0f / 8.0f, 1.0f - 4.0f / 8.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(grid.x[i], expectedX[i]) << i;
        EXPECT_EQ(grid.y[i], expectedY[i]) << i;
        EXPECT_FLOAT_EQ(grid.u[i], expectedU[i]) << i;
        EXPECT_FLOAT_EQ(grid.v[i], expectedV[i]) << i;
    }
    ExpectWritten(grid, true, ColorRGBA32{128, 128, 128, 128});
}

TEST(GUITextureGeometryTest, RectanglesThatCannotBeRoundedToPixelsAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Besides not-a-number and infinity, finite values of 3.0e9 in size are refused too, as they
    // lie beyond the range of a 32-bit integer.
    const Rectf rects[] = {{nan, 0.0f, 1.0f, 1.0f}, {0.0f, inf, 1.0f, 1.0f}, {0.0f, 0.0f, -inf, 1.0f},
                           {0.0f, 0.0f, 1.0f, 3.0e9f}, {-3.0e9f, 0.0f, 1.0f, 1.0f}};
    for (const Rectf& rect : rects)
    {
        NineSliceGrid grid{};
        // A marker value: a refused call has to leave the caller's grid untouched.
        grid.x[0] = 7.0f;
        EXPECT_FALSE(MakeScreenNineSlice(rect, 4, 4, Rectf{0.0f, 0.0f, 1.0f, 1.0f}, 0, 0, 0, 0, &grid));
        EXPECT_FALSE(MakePixelNineSlice(rect, 4, 4, 1, 1, 1, 1, &grid));
        EXPECT_EQ(grid.x[0], 7.0f);
    }
}

TEST(GUITextureGeometryTest, DevicesReadingBGRAGetRedAndBlueExchanged)
{
    const ColorRGBA32 color{1, 2, 3, 4};
    EXPECT_EQ(DeviceVertexColor(color, false), color);
    // Green and alpha keep their places; only the first and third components change over.
    EXPECT_EQ(DeviceVertexColor(color, true), (ColorRGBA32{3, 2, 1, 4}));
}
