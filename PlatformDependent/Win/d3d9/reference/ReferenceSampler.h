#pragma once
// Texture sampling of the reference rasteriser, as Direct3D 9's sampler states define it:
// texel addressing by WRAP, MIRROR, CLAMP, BORDER and MIRRORONCE, point and linear filters
// (anisotropic sampled as linear), the magnification filter at a level of detail of 0 or
// less and the minification filter above it, mip levels chosen by MIPFILTER from the level
// of detail plus MIPMAPLODBIAS, starting at MAXMIPLEVEL. Texel centres lie at half-integer
// texel coordinates. 2D textures only.

#include "PlatformDependent/Win/d3d9/D3D9Types.h"

#include <cstdint>

class StandInTextureStorage;

struct ReferenceSamplerState
{
    DWORD addressU = D3DTADDRESS_WRAP;
    DWORD addressV = D3DTADDRESS_WRAP;
    D3DCOLOR borderColor = 0;
    DWORD magFilter = D3DTEXF_POINT;
    DWORD minFilter = D3DTEXF_POINT;
    DWORD mipFilter = D3DTEXF_NONE;
    float mipLodBias = 0.0f;
    DWORD maxMipLevel = 0;
};

// The texel index an address mode gives for index i of a level `size` texels wide; -1
// where BORDER gives the border colour.
int ReferenceAddressTexel(std::int64_t i, int size, DWORD mode);

// The level of detail of a fetch whose coordinates change by (dudx, dvdx) from one pixel to
// the next in x and by (dudy, dvdy) in y, measured in texels of the level-0 size:
// log2 of the longer of the two steps.
float ReferenceLevelOfDetail(float dudx, float dvdx, float dudy, float dvdy);

// One texel of a level as red, green, blue, alpha; channels the format lacks read as
// Direct3D 9 reads them (colour 0 for alpha-only formats, 1 for a missing alpha, green
// and blue). False for a format it does not read (the value is then (0, 0, 0, 1)).
bool ReadReferenceTexel(D3DFORMAT format, const std::uint8_t* level, UINT rowPitch, int x, int y, float out[4]);

// Samples a 2D texture at (u, v) with the level of detail lod (before MIPMAPLODBIAS).
void SampleReference2D(const StandInTextureStorage& texture, const ReferenceSamplerState& sampler, float u, float v,
                       float lod, float out[4]);
