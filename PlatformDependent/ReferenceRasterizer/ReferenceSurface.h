#pragma once
// A surface the reference rasteriser draws into or tests depth against: its format and size,
// its pixels (rows pitch bytes apart) and, for depth formats, the depth and stencil of each
// pixel as the format's integer. Whoever owns the memory describes it here for a draw; the
// rasteriser keeps no pointer past it.

#include "PlatformDependent/Win/d3d9api/D3D9Types.h"

#include <cstdint>

struct ReferenceSurface
{
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT width = 0;
    UINT height = 0;
    // The pixels; null for a surface that keeps none (depth surfaces).
    std::uint8_t* bits = nullptr;
    UINT pitch = 0;
    // Depth surfaces: rows `width` values long, depth in the low bits and stencil right above
    // them; null for other surfaces.
    std::uint32_t* depthValues = nullptr;
};
