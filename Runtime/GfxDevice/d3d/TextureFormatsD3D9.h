#pragma once
// The Direct3D format each texture format is created with on Direct3D 9.

#include "PlatformDependent/Win/d3d9api/D3D9Types.h"

// Texture formats 0 to 12 have a row; row 13 is A8L8, which stands in for Alpha8.
constexpr int kD3D9TextureFormatRows = 14;
// The row's Direct3D format; D3DFMT_UNKNOWN for a format without one and outside the rows.
D3DFORMAT GetD3DFormatForTextureFormat(int row);
