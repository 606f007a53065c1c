/*
 * Turns a texture coordinate and a level of detail into one filtered colour, entirely in software.
 * SampleReference2D chooses one or two mip levels and a filter, ReferenceFilterLevel scales the
 * coordinate to texels and blends one or four of them, and ReferenceFetch applies the address
 * modes before ReadReferenceTexel decodes the stored bytes into floats. No state is kept between
 * calls: everything comes in through the texture and the sampler state, and the colour leaves
 * through the caller's four floats in red, green, blue, alpha order.
 */
#include "PlatformDependent/Win/d3d9/reference/ReferenceSampler.h"

#include "PlatformDependent/Win/d3d9/StandInTextures.h"
#include "PlatformDependent/Win/d3d9/reference/ReferenceOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int ReferenceAddressTexel(std::int64_t i, int size, DWORD mode)
{
    // An empty level answers -1 under every mode, which ReferenceFetch paints with the border
    // colour; it also keeps the modulo below from dividing by zero.
    if (size <= 0)
        return -1;
    switch (mode)
    {
        case D3DTADDRESS_MIRROR:
        {
            // The pattern repeats after the texture and its reflection. With size 4 the period is
            // 8: index 5 gives 8 - 1 - 5 = 2, and index -1 becomes 7 and then 0, so the edge texel
            // appears twice in a row.
            const std::int64_t period = 2 * static_cast<std::int64_t>(size);
            // C++'s % keeps the sign of the dividend, so the period is added and the remainder
            // taken again to land in 0 to period - 1.
            const std::int64_t m = ((i % period) + period) % period;
            return static_cast<int>(m < size ? m : period - 1 - m);
        }
        case D3DTADDRESS_CLAMP:
            return static_cast<int>(std::clamp<std::int64_t>(i, 0, size - 1));
        case D3DTADDRESS_BORDER:
            return i < 0 || i >= size ? -1 : static_cast<int>(i);
        // The reflection maps -1 to 0 and -3 to 2; with size 4, -9 becomes 8 and is held at 3.
        case D3DTADDRESS_MIRRORONCE:
            // Mirrored once about the texture's start, then clamped.
            return static_cast<int>(std::clamp<std::int64_t>(i < 0 ? -1 - i : i, 0, size - 1));
        // WRAP and any value without a case land here. With size 4, index -1 gives (-1 + 4) % 4 =
        // 3.
        default:
            return static_cast<int>(((i % size) + size) % size);
    }
}

// Steps of (4, 0) and (0, 2) give log2(4) = 2. Two zero steps give minus infinity, which
// SampleReference2D handles as magnification.
float ReferenceLevelOfDetail(float dudx, float dvdx, float dudy, float dvdy)
{
    const float stepX = std::sqrt(dudx * dudx + dvdx * dvdx);
    const float stepY = std::sqrt(dudy * dudy + dvdy * dvdy);
    const float longer = std::max(stepX, stepY);
    return std::log2(longer);
}

namespace
{
// Divides by the largest value the field can hold, so a full field gives exactly 1: 31 of 5 bits
// is 1.0. The bit count must stay below 32, or the shift that builds the mask is undefined.
float ReferenceChannel(std::uint32_t value, int shift, int bits)
{
    return static_cast<float>((value >> shift) & ((1u << bits) - 1)) / static_cast<float>((1u << bits) - 1);
}

// Copies the bytes instead of casting the pointer, so the address needs no alignment and no
// aliasing rule is broken.
float ReferenceFloatAt(const std::uint8_t* bytes)
{
    float value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

float ReferenceHalfAt(const std::uint8_t* bytes)
{
    std::uint16_t half;
    std::memcpy(&half, bytes, sizeof(half));
    return ReferenceFloatFromHalf(half);
}
} // namespace

bool ReadReferenceTexel(D3DFORMAT format, const std::uint8_t* level, UINT rowPitch, int x, int y, float out[4])
{
    // The pitch is in bytes and may exceed the width times the texel size. Neither x nor y is
    // checked, so the caller must have brought both inside the level, as ReferenceFetch does.
    const std::uint8_t* row = level + static_cast<std::size_t>(y) * rowPitch;
    // Every channel starts at 1, so a case fills in just what its format stores; R32F, for
    // example, leaves green, blue and alpha at 1.
    out[0] = out[1] = out[2] = out[3] = 1.0f;
    // Must start at zero: the 16-bit formats copy two bytes into it, and the other two have to
    // stay clear.
    std::uint32_t value = 0;
    switch (format)
    {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            std::memcpy(&value, row + x * 4, 4);
            out[0] = ReferenceChannel(value, 16, 8), out[1] = ReferenceChannel(value, 8, 8);
            out[2] = ReferenceChannel(value, 0, 8);
            if (format == D3DFMT_A8R8G8B8)
                out[3] = ReferenceChannel(value, 24, 8);
            return true;
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
            std::memcpy(&value, row + x * 4, 4);
            out[0] = ReferenceChannel(value, 0, 8), out[1] = ReferenceChannel(value, 8, 8);
            out[2] = ReferenceChannel(value, 16, 8);
            if (format == D3DFMT_A8B8G8R8)
                out[3] = ReferenceChannel(value, 24, 8);
            return true;
        // Read byte by byte, blue first, because a four-byte copy of the last texel would run past
        // the end of a tightly packed level.
        case D3DFMT_R8G8B8:
            out[0] = row[x * 3 + 2] / 255.0f, out[1] = row[x * 3 + 1] / 255.0f, out[2] = row[x * 3] / 255.0f;
            return true;
        case D3DFMT_R5G6B5:
            std::memcpy(&value, row + x * 2, 2);
            out[0] = ReferenceChannel(value, 11, 5), out[1] = ReferenceChannel(value, 5, 6);
            out[2] = ReferenceChannel(value, 0, 5);
            return true;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            std::memcpy(&value, row + x * 2, 2);
            out[0] = ReferenceChannel(value, 10, 5), out[1] = ReferenceChannel(value, 5, 5);
            out[2] = ReferenceChannel(value, 0, 5);
            if (format == D3DFMT_A1R5G5B5)
                out[3] = ReferenceChannel(value, 15, 1);
            return true;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            std::memcpy(&value, row + x * 2, 2);
            out[0] = ReferenceChannel(value, 8, 4), out[1] = ReferenceChannel(value, 4, 4);
            out[2] = ReferenceChannel(value, 0, 4);
            if (format == D3DFMT_A4R4G4B4)
                out[3] = ReferenceChannel(value, 12, 4);
            return true;
        case D3DFMT_A8:
            out[0] = out[1] = out[2] = 0.0f;
            out[3] = row[x] / 255.0f;
            return true;
        case D3DFMT_L8:
            out[0] = out[1] = out[2] = row[x] / 255.0f;
            return true;
        case D3DFMT_A8L8:
            out[0] = out[1] = out[2] = row[x * 2] / 255.0f;
            out[3] = row[x * 2 + 1] / 255.0f;
            return true;
        case D3DFMT_L16:
            std::memcpy(&value, row + x * 2, 2);
            out[0] = out[1] = out[2] = ReferenceChannel(value, 0, 16);
            return true;
        case D3DFMT_R16F:
            out[0] = ReferenceHalfAt(row + x * 2);
            return true;
        case D3DFMT_G16R16F:
            out[0] = ReferenceHalfAt(row + x * 4), out[1] = ReferenceHalfAt(row + x * 4 + 2);
            return true;
        case D3DFMT_A16B16G16R16F:
            for (int c = 0; c < 4; ++c)
                out[c] = ReferenceHalfAt(row + x * 8 + c * 2);
            return true;
        case D3DFMT_R32F:
            out[0] = ReferenceFloatAt(row + x * 4);
            return true;
        case D3DFMT_G32R32F:
            out[0] = ReferenceFloatAt(row + x * 8), out[1] = ReferenceFloatAt(row + x * 8 + 4);
            return true;
        case D3DFMT_A32B32G32R32F:
            for (int c = 0; c < 4; ++c)
                out[c] = ReferenceFloatAt(row + x * 16 + c * 4);
            return true;
        // Formats without a case, the DXT block formats among them, give opaque black.
        // ReferenceFetch ignores the false result, so sampling goes on with that colour.
        default:
            out[0] = out[1] = out[2] = 0.0f;
            return false;
    }
}

namespace
{
// Texel coordinates stay inside what an integer index holds; far-off coordinates keep
// their place modulo the texture for the wrapping modes only approximately.
constexpr float kReferenceTexelLimit = 16777216.0f;

float ReferenceTexelCoordinate(float coordinate, UINT size)
{
    // NaN and infinity become 0, because converting them to an integer later would be undefined. A
    // finite product that overflows is caught by the clamp below.
    const float texel = std::isfinite(coordinate) ? coordinate * static_cast<float>(size) : 0.0f;
    return std::clamp(texel, -kReferenceTexelLimit, kReferenceTexelLimit);
}

void ReferenceFetch(const StandInTextureStorage& texture, const StandInTextureStorage::Level& level,
                    const ReferenceSamplerState& sampler, std::int64_t i, std::int64_t j, float out[4])
{
    const int x = ReferenceAddressTexel(i, static_cast<int>(level.width), sampler.addressU);
    const int y = ReferenceAddressTexel(j, static_cast<int>(level.height), sampler.addressV);
    // One axis outside the texture under BORDER is enough to take the border colour, whatever the
    // other axis gives.
    if (x < 0 || y < 0)
    {
        // Unpacked as alpha, red, green, blue from the top byte down: 0x80FF0000 gives red 1 and
        // alpha 128 / 255.
        const D3DCOLOR border = sampler.borderColor;
        out[0] = ((border >> 16) & 0xFF) / 255.0f, out[1] = ((border >> 8) & 0xFF) / 255.0f;
        out[2] = (border & 0xFF) / 255.0f, out[3] = (border >> 24) / 255.0f;
        return;
    }
    ReadReferenceTexel(texture.GetFormat(), level.memory.data(), level.rowPitch, x, y, out);
}

void ReferenceFilterLevel(const StandInTextureStorage& texture, UINT levelIndex, const ReferenceSamplerState& sampler,
                          DWORD filter, float u, float v, float out[4])
{
    const StandInTextureStorage::Level* level = texture.GetLevel(0, levelIndex);
    // A level that is absent or holds no memory samples as opaque black, without looking at the
    // address modes.
    if (level == nullptr || level->memory.empty())
    {
        out[0] = out[1] = out[2] = 0.0f, out[3] = 1.0f;
        return;
    }
    const float x = ReferenceTexelCoordinate(u, level->width), y = ReferenceTexelCoordinate(v, level->height);
    // Floor is needed rather than a plain cast, which rounds towards zero: -0.25 must become texel
    // -1, so that the address mode sees it as outside.
    if (filter == D3DTEXF_POINT || filter == D3DTEXF_NONE)
    {
        ReferenceFetch(texture, *level, sampler, static_cast<std::int64_t>(std::floor(x)),
                       static_cast<std::int64_t>(std::floor(y)), out);
        return;
    }
    // Linear (and anisotropic): the four texels around the point, centres at half texels.
    const float left = std::floor(x - 0.5f), top = std::floor(y - 0.5f);
    // Weights of the right and lower texels, from 0 up to 1. For x = 2.25, left is floor(1.75) = 1
    // and fx is 0.75, so texel 1 counts a quarter and texel 2 three quarters.
    const float fx = x - 0.5f - left, fy = y - 0.5f - top;
    const std::int64_t i = static_cast<std::int64_t>(left), j = static_cast<std::int64_t>(top);
    float corners[4][4];
    // Each corner is addressed on its own, so a point near an edge blends with the opposite edge
    // under WRAP or with the border colour under BORDER.
    ReferenceFetch(texture, *level, sampler, i, j, corners[0]);
    ReferenceFetch(texture, *level, sampler, i + 1, j, corners[1]);
    ReferenceFetch(texture, *level, sampler, i, j + 1, corners[2]);
    ReferenceFetch(texture, *level, sampler, i + 1, j + 1, corners[3]);
    for (int c = 0; c < 4; ++c)
    {
        const float upper = corners[0][c] + (corners[1][c] - corners[0][c]) * fx;
        const float lower = corners[2][c] + (corners[3][c] - corners[2][c]) * fx;
        out[c] = upper + (lower - upper) * fy;
    }
}
} // namespace

void SampleReference2D(const StandInTextureStorage& texture, const ReferenceSamplerState& sampler, float u, float v,
                       float lod, float out[4])
{
    // At least one level is assumed, or levels - 1 would wrap round to a huge unsigned number.
    const UINT levels = std::max<UINT>(texture.GetLevelCount(), 1);
    const UINT base = std::min<UINT>(sampler.maxMipLevel, levels - 1);
    // The bias comes before the choice of filter, so a negative one can turn a minified fetch into
    // a magnified one.
    float detail = lod + sampler.mipLodBias;
    if (std::isnan(detail))
        detail = 0.0f;
    if (detail <= 0.0f)
    {
        ReferenceFilterLevel(texture, base, sampler, sampler.magFilter, u, v, out);
        return;
    }
    if (sampler.mipFilter == D3DTEXF_NONE)
    {
        ReferenceFilterLevel(texture, base, sampler, sampler.minFilter, u, v, out);
        return;
    }
    const float last = static_cast<float>(levels - 1);
    if (sampler.mipFilter == D3DTEXF_POINT)
    {
        // Level offsets are capped as floats before the conversion, so even an infinite detail
        // ends at the last level. With base 0, a detail of 1.6 picks floor(2.1) = 2.
        const float nearest = std::min(std::floor(detail + 0.5f) + base, last);
        ReferenceFilterLevel(texture, static_cast<UINT>(nearest), sampler, sampler.minFilter, u, v, out);
        return;
    }
    const float lower = std::min(std::floor(detail) + base, last);
    const float upper = std::min(lower + 1.0f, last);
    // With base 0 and four levels, a detail of 1.25 blends levels 1 and 2 with weight 0.25. At the
    // last level the weight is forced to 0, which also avoids infinity minus infinity.
    const float fraction = lower == last ? 0.0f : detail - std::floor(detail);
    float a[4], b[4];
    ReferenceFilterLevel(texture, static_cast<UINT>(lower), sampler, sampler.minFilter, u, v, a);
    ReferenceFilterLevel(texture, static_cast<UINT>(upper), sampler, sampler.minFilter, u, v, b);
    for (int c = 0; c < 4; ++c)
        out[c] = a[c] + (b[c] - a[c]) * fraction;
}
