/*
 * Cuts a rectangle into four columns and four rows of corners and turns them into the vertices and
 * indices of a textured quad or of nine cells. One of the two Make functions fills the grid with
 * rounded positions and matching texture coordinates, and WriteNineSlice then reads it. The grid
 * may be written out only after a Make function has returned true. The two differ in the direction
 * of y alone: row 0 is the bottom edge in both and pairs with the low v of the source.
 */
#include "Runtime/Gui/Rendering/GUITextureGeometry.h"

#include "Runtime/Math/Scalar.h"

#include <cmath>
#include <utility>

namespace
{
// Coordinates past this would overflow the int that rounding goes through.
const float kLargestPixel = 1.0e9f;

bool IsDrawableRect(const Rectf& rect)
{
    // The far edges are tested as well as the origin, since a sum can pass the limit when its
    // parts do not. The negated comparison also turns away NaN, for which every less-than is
    // false.
    const float values[] = {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    for (float value : values)
        if (!(std::fabs(value) < kLargestPixel))
            return false;
    return true;
}

// A texture of no size would divide by zero: its borders then take no texels.
float TexelSize(int size)
{
    return size > 0 ? 1.0f / static_cast<float>(size) : 0.0f;
}

void SetColumns(const Rectf& rect, int left, int right, NineSliceGrid* grid)
{
    // Both outer edges are rounded, not the width: x 0.4 with width 10.4 gives 0 and 11, so
    // rectangles that share an edge meet on the same pixel. The inner columns count from the
    // rounded edges, which keeps the borders whole pixels wide.
    grid->x[0] = RoundToInt(rect.x);
    grid->x[3] = RoundToInt(rect.x + rect.width);
    grid->x[1] = grid->x[0] + static_cast<float>(left);
    grid->x[2] = grid->x[3] - static_cast<float>(right);
}

void SetTextureCoordinates(const Rectf& source, int textureWidth, int textureHeight, int left, int right, int top,
                           int bottom, NineSliceGrid* grid)
{
    const float tw = TexelSize(textureWidth);
    const float th = TexelSize(textureHeight);
    // A left border of 8 on a texture 64 wide takes 8/64, so with the full source u[1] is 0.125. v
    // counts from the bottom, so the bottom border goes into v[1] and the top border into v[2].
    grid->u[0] = source.x;
    grid->u[1] = source.x + static_cast<float>(left) * tw;
    grid->u[2] = source.x + source.width - static_cast<float>(right) * tw;
    grid->u[3] = source.x + source.width;
    grid->v[0] = source.y;
    grid->v[1] = source.y + static_cast<float>(bottom) * th;
    grid->v[2] = source.y + source.height - static_cast<float>(top) * th;
    grid->v[3] = source.y + source.height;
}
} // namespace

bool MakeScreenNineSlice(const Rectf& rect, int textureWidth, int textureHeight, const Rectf& source, int left,
                         int right, int top, int bottom, NineSliceGrid* grid)
{
    if (!IsDrawableRect(rect))
        return false;
    SetColumns(rect, left, right, grid);
    // Row 0 is the bottom edge, which is the larger y with y down.
    grid->y[0] = RoundToInt(rect.y + rect.height);
    grid->y[3] = RoundToInt(rect.y);
    grid->y[1] = grid->y[0] - static_cast<float>(bottom);
    grid->y[2] = grid->y[3] + static_cast<float>(top);
    SetTextureCoordinates(source, textureWidth, textureHeight, left, right, top, bottom, grid);
    return true;
}

bool MakePixelNineSlice(const Rectf& rect, int textureWidth, int textureHeight, int left, int right, int top,
                        int bottom, NineSliceGrid* grid)
{
    if (!IsDrawableRect(rect))
        return false;
    SetColumns(rect, left, right, grid);
    grid->y[0] = RoundToInt(rect.y);
    grid->y[3] = RoundToInt(rect.y + rect.height);
    grid->y[1] = grid->y[0] + static_cast<float>(bottom);
    grid->y[2] = grid->y[3] - static_cast<float>(top);
    SetTextureCoordinates(Rectf{0.0f, 0.0f, 1.0f, 1.0f}, textureWidth, textureHeight, left, right, top, bottom,
                          grid);
    return true;
}

void WriteNineSlice(const NineSliceGrid& grid, ColorRGBA32 color, bool fullGrid, GUITextureVertex* vertices,
                    std::uint16_t* indices, int* vertexCount, int* indexCount)
{
    auto corner = [&](int column, int row) {
        return GUITextureVertex{Vector3f{grid.x[column], grid.y[row], 0.0f}, color,
                                Vector2f{grid.u[column], grid.v[row]}};
    };
    if (!fullGrid)
    {
        vertices[0] = corner(0, 0);
        vertices[1] = corner(3, 0);
        vertices[2] = corner(0, 3);
        vertices[3] = corner(3, 3);
        // Both triangles turn the same way as those of the grid cells below, so culling treats the
        // two forms alike.
        const std::uint16_t quad[] = {0, 2, 1, 1, 2, 3};
        for (int i = 0; i < 6; ++i)
            indices[i] = quad[i];
        *vertexCount = 4;
        *indexCount = 6;
        return;
    }
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            vertices[4 * row + column] = corner(column, row);
    int written = 0;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            // The vertex at the cell's first corner. Row 1, column 2 gives 6 and the triangles 6,
            // 10, 7 and 7, 10, 11; the fourth row and column only close cells, so the loops stop
            // at 3.
            const auto i = static_cast<std::uint16_t>(4 * row + column);
            const std::uint16_t cell[] = {i,
                                          static_cast<std::uint16_t>(i + 4),
                                          static_cast<std::uint16_t>(i + 1),
                                          static_cast<std::uint16_t>(i + 1),
                                          static_cast<std::uint16_t>(i + 4),
                                          static_cast<std::uint16_t>(i + 5)};
            for (std::uint16_t index : cell)
                indices[written++] = index;
        }
    *vertexCount = kNineSliceMaxVertices;
    *indexCount = written;
}

ColorRGBA32 DeviceVertexColor(ColorRGBA32 color, bool usesBGRAVertexColors)
{
    // Works on the by-value copy; green and alpha keep their places.
    if (usesBGRAVertexColors)
        std::swap(color.r, color.b);
    return color;
}
