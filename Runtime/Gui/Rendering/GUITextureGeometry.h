#pragma once
// The nine-slice quads of a GUI texture: a rectangle cut by fixed-size borders into a grid
// of 4 x 4 corners, with the texture coordinates that keep the borders at their texel
// sizes. The GUI texture element and the immediate-mode texture drawer share it.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

// Columns left to right and rows from the first edge to the second, in whole pixels.
struct NineSliceGrid
{
    float x[4];
    float y[4];
    float u[4];
    float v[4];
};

// Position, colour and first texture coordinates: the interleaved layout of channel mask 13.
struct GUITextureVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(GUITextureVertex) == 24, "the dynamic buffer's stride for position, colour and uv");

constexpr int kGUITextureChannelMask = 13;
constexpr int kNineSliceMaxVertices = 16;
constexpr int kNineSliceMaxIndices = 54;

// GUI screen space, y down: rect.y is the top edge, row 0 the bottom edge. The source
// rectangle is in texture coordinates. False, with the grid untouched, when the rectangle
// is not finite or beyond the int range, where rounding to pixels means nothing.
bool MakeScreenNineSlice(const Rectf& rect, int textureWidth, int textureHeight, const Rectf& source, int left,
                         int right, int top, int bottom, NineSliceGrid* grid);
// Pixel space, y up: rect.y is the bottom edge; the whole texture.
bool MakePixelNineSlice(const Rectf& rect, int textureWidth, int textureHeight, int left, int right, int top,
                        int bottom, NineSliceGrid* grid);

// With fullGrid, 16 vertices (vertex 4r + c at column c, row r) and 54 indices, nine cells
// row by row; otherwise the outer quad alone: 4 vertices and 6 indices. Vertices sit at z 0.
void WriteNineSlice(const NineSliceGrid& grid, ColorRGBA32 color, bool fullGrid, GUITextureVertex* vertices,
                    std::uint16_t* indices, int* vertexCount, int* indexCount);

// Red and blue exchanged for devices that read vertex colours as BGRA.
ColorRGBA32 DeviceVertexColor(ColorRGBA32 color, bool usesBGRAVertexColors);
