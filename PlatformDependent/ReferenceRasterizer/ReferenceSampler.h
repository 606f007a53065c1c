#pragma once
// Texture sampling of the reference rasteriser, as Direct3D 9's sampler states define it:
// texel addressing by WRAP, MIRROR, CLAMP, BORDER and MIRRORONCE (ADDRESSW for the depth of
// volume textures), point and linear filters (anisotropic sampled as linear), the
// magnification filter at a level of detail of 0 or less and the minification filter above
// it, mip levels chosen by MIPFILTER from the level of detail plus MIPMAPLODBIAS, starting at
// MAXMIPLEVEL. Texel centres lie at half-integer texel coordinates. 2D, cube and volume
// textures; cube maps pick their face by Direct3D's face table. Textures created with
// AUTOGENMIPMAP (2D, cube and volume) read levels box-filtered from their top level, rebuilt
// whenever the top level changed since they were last built.

#include "PlatformDependent/ReferenceRasterizer/ReferenceTexture.h"
#include "PlatformDependent/Win/d3d9api/D3D9Types.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

struct ReferenceSamplerState
{
    DWORD addressU = D3DTADDRESS_WRAP;
    DWORD addressV = D3DTADDRESS_WRAP;
    DWORD addressW = D3DTADDRESS_WRAP;
    D3DCOLOR borderColor = 0;
    DWORD magFilter = D3DTEXF_POINT;
    DWORD minFilter = D3DTEXF_POINT;
    DWORD mipFilter = D3DTEXF_NONE;
    float mipLodBias = 0.0f;
    DWORD maxMipLevel = 0;
};

// Decodes whole 4 x 4 blocks of a DXT image into 32-bit pixels (bytes red, green, blue,
// alpha) whose rows are destinationPitch pixels apart; format is the image library's
// number of the block format: 10 for DXT1, 11 for DXT3, 12 for DXT5. The engine's image
// services register theirs; without one, DXT textures read (0, 0, 0, 1).
using ReferenceBlockDecoder = void (*)(std::uint32_t format, int width, int height, const std::uint8_t* source,
                                       int destinationPitch, std::uint32_t* destination);
void SetReferenceBlockDecoder(ReferenceBlockDecoder decoder);
ReferenceBlockDecoder GetReferenceBlockDecoder();

// The texel index an address mode gives for index i of a level `size` texels wide; -1
// where BORDER gives the border colour.
inline int ReferenceAddressTexel(std::int64_t i, int size, DWORD mode)
{
    if (size <= 0)
        return -1;
    switch (mode)
    {
        case D3DTADDRESS_MIRROR:
        {
            const std::int64_t period = 2 * static_cast<std::int64_t>(size);
            const std::int64_t m = ((i % period) + period) % period;
            return static_cast<int>(m < size ? m : period - 1 - m);
        }
        case D3DTADDRESS_CLAMP:
            return static_cast<int>(std::clamp<std::int64_t>(i, 0, size - 1));
        case D3DTADDRESS_BORDER:
            return i < 0 || i >= size ? -1 : static_cast<int>(i);
        case D3DTADDRESS_MIRRORONCE:
            // Mirrored once about the texture's start, then clamped.
            return static_cast<int>(std::clamp<std::int64_t>(i < 0 ? -1 - i : i, 0, size - 1));
        default:
            // A power-of-two size wraps by its low bits (two's complement keeps negative
            // indices right), saving the divisions.
            if ((size & (size - 1)) == 0)
                return static_cast<int>(i & (size - 1));
            return static_cast<int>(((i % size) + size) % size);
    }
}

// The level of detail of a fetch whose coordinates change by (dudx, dvdx) from one pixel to
// the next in x and by (dudy, dvdy) in y, measured in texels of the level-0 size:
// log2 of the longer of the two steps.
float ReferenceLevelOfDetail(float dudx, float dvdx, float dudy, float dvdy);

// Direct3D's cube-map face table: the direction's component of largest magnitude picks
// the face (x before y before z on ties); sc and tc are the face's axes and s, t =
// (sc / |ma| + 1) / 2, (tc / |ma| + 1) / 2.
//   +x: sc = -z, tc = -y    -x: sc = +z, tc = -y
//   +y: sc = +x, tc = +z    -y: sc = +x, tc = -z
//   +z: sc = +x, tc = -y    -z: sc = -x, tc = -y
struct ReferenceCubeCoordinates
{
    int face;
    float s;
    float t;
};
ReferenceCubeCoordinates ReferenceCubeFaceOf(float x, float y, float z);

// One texel of a level as red, green, blue, alpha; channels the format lacks read as
// Direct3D 9 reads them (colour 0 for alpha-only formats, 1 for a missing alpha, green
// and blue). DXT levels decode the texel's block through the registered decoder. False for
// a format it does not read (the value is then (0, 0, 0, 1)).
bool ReadReferenceTexel(D3DFORMAT format, const std::uint8_t* level, UINT rowPitch, int x, int y, float out[4]);

// Decoded DXT blocks, kept while the textures they come from do not change (for a draw):
// the fetches of neighbouring pixels mostly read the same blocks, each decoded once here.
// Blocks are known by their address, so the cache is cleared whenever textures may change.
class ReferenceBlockCache
{
public:
    void Clear();
    // The 4 x 4 pixels of the block, as the decoder gives them for the block's format.
    const std::uint32_t* Pixels(ReferenceBlockDecoder decode, D3DFORMAT format, const std::uint8_t* block);

private:
    static constexpr std::size_t kEntries = 256;
    struct Entry
    {
        const std::uint8_t* block = nullptr;
        std::uint32_t pixels[16] = {};
    };
    Entry m_Entries[kEntries];
    bool m_Used = false;
};

// The levels a fetch reads: the texture's own, or for an AUTOGENMIPMAP texture its top
// level followed by generated ones (texels as four 32-bit floats).
struct ReferenceTextureView
{
    const ReferenceTexture* texture = nullptr;
    D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;
    UINT levelCount = 0;
    // Levels 1 and below of each face, levelCount - 1 per face; empty without generation.
    const std::vector<ReferenceTextureLevel>* generated = nullptr;
    // Where DXT blocks are decoded through, when given; else each fetch decodes its own.
    ReferenceBlockCache* blocks = nullptr;

    const ReferenceTextureLevel* GetLevel(UINT face, UINT level) const
    {
        if (texture == nullptr || level >= levelCount)
            return nullptr;
        if (level == 0 || generated == nullptr)
            return texture->GetLevel(face, level);
        const std::size_t at = static_cast<std::size_t>(face) * (levelCount - 1) + (level - 1);
        return at < generated->size() ? &(*generated)[at] : nullptr;
    }
    D3DFORMAT GetLevelFormat(UINT level) const
    {
        if (texture == nullptr)
            return D3DFMT_UNKNOWN;
        return level > 0 && generated != nullptr ? D3DFMT_A32B32G32R32F : texture->GetFormat();
    }
};
// A view of the texture's own levels.
ReferenceTextureView MakeReferenceTextureView(const ReferenceTexture& texture);

// The generated levels of the AUTOGENMIPMAP textures a rasteriser sampled. A chain is
// rebuilt when the top level's texels differ from the copy it was built from, so drawing
// into the texture, locking it or copying into it all show in its lower levels.
class ReferenceMipGenerator
{
public:
    ReferenceTextureView View(const ReferenceTexture& texture);
    // Chains rebuilt so far (for tests).
    std::uint64_t GetBuilds() const { return m_Builds; }

private:
    struct Chain
    {
        const ReferenceTexture* texture = nullptr;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        UINT width = 0;
        UINT height = 0;
        UINT depth = 0;
        int faces = 0;
        std::vector<std::vector<std::uint8_t>> top;
        std::vector<ReferenceTextureLevel> levels;
        std::uint64_t lastUse = 0;
    };
    // Held by pointer: views handed out keep pointing at their chain's levels.
    std::vector<std::unique_ptr<Chain>> m_Chains;
    std::uint64_t m_Uses = 0;
    std::uint64_t m_Builds = 0;
};

// The level of detail of a fetch at coordinates self (u, v, w or a cube direction) whose
// neighbours in x and y fetch at besideX and besideY, measured on the view's top level.
float ReferenceTextureLevelOfDetail(const ReferenceTextureView& view, const float self[3], const float besideX[3],
                                    const float besideY[3]);

// Samples a texture at coordinates (u, v for 2D textures, u, v, w for volume textures, a
// direction for cube maps) with the level of detail lod (before MIPMAPLODBIAS).
void SampleReferenceTexture(const ReferenceTextureView& view, const ReferenceSamplerState& sampler,
                            const float coordinates[3], float lod, float out[4]);

// Samples a 2D texture at (u, v) with the level of detail lod (before MIPMAPLODBIAS).
void SampleReference2D(const ReferenceTexture& texture, const ReferenceSamplerState& sampler, float u, float v,
                       float lod, float out[4]);
