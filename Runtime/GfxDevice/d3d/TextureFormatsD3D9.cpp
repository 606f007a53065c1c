/*
 * Looks up a Direct3D format by row number in a constant table.
 */
#include "Runtime/GfxDevice/d3d/TextureFormatsD3D9.h"

namespace
{
// The position is the texture format's number, so the order must not change.
constexpr D3DFORMAT kRowFormats[kD3D9TextureFormatRows] = {
    D3DFMT_UNKNOWN,  D3DFMT_A8,       D3DFMT_A4R4G4B4, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8,
    D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN,  D3DFMT_R5G6B5,   D3DFMT_X8R8G8B8, D3DFMT_L16,
    D3DFMT_DXT1,     D3DFMT_DXT3,     D3DFMT_DXT5,     D3DFMT_A8L8,
};
} // namespace

D3DFORMAT GetD3DFormatForTextureFormat(int row)
{
    if (row < 0 || row >= kD3D9TextureFormatRows)
        return D3DFMT_UNKNOWN;
    return kRowFormats[row];
}
