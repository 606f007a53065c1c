/*
 * Turns texture memory into filtered colours for the pixel stage. A sample picks a cube face where
 * needed, chooses levels from the level of detail, filters each level by point, bilinear or volume
 * blending, and decodes the texels into four floats in red, green, blue, alpha order. DXT texels
 * go through one decoder registered for the process, with small caches keyed on block addresses,
 * so a block's memory must not change while a cache still holds it. For textures that ask for
 * generated mipmaps, a chain of float levels is built by box filter and kept until the top level's
 * bytes differ.
 */
#include "PlatformDependent/ReferenceRasterizer/ReferenceSampler.h"

#include "PlatformDependent/ReferenceRasterizer/ReferenceOutput.h"
#include "Runtime/Math/FloatLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

// The arguments are steps in texels of the top level between neighbouring pixels. The longer of
// the two steps decides, so a surface seen at a slant takes the blurrier level: steps of 4 and 1
// texels give log2(4) = 2. Two zero steps give minus infinity, which SampleReferenceTexture
// handles as magnification.
float ReferenceLevelOfDetail(float dudx, float dvdx, float dudy, float dvdy)
{
    const float stepX = std::sqrt(dudx * dudx + dvdx * dvdx);
    const float stepY = std::sqrt(dudy * dudy + dvdy * dvdy);
    const float longer = std::max(stepX, stepY);
    return std::log2(longer);
}

namespace
{
// The values of an 8-bit channel, each as the division below gives it.
struct ReferenceUnitBytes
{
    float values[256];
    ReferenceUnitBytes()
    {
        for (int i = 0; i < 256; ++i)
            values[i] = static_cast<float>(i) / 255.0f;
    }
};
// Filled by its constructor at start-up, so texels must not be decoded from another file's static
// initialisers, which may run before it.
const ReferenceUnitBytes kReferenceUnitBytes;

// Table lookup in place of a division, for the 32-bit formats that are read most; shift is the
// channel's lowest bit.
float ReferenceByte(std::uint32_t value, int shift)
{
    return kReferenceUnitBytes.values[(value >> shift) & 0xFF];
}

// Divides by the channel's largest value, so that all bits set gives exactly 1: with 5 bits, 31
// reads 1.0 and 16 reads 16/31, about 0.516. bits has to stay below 32 for the shift to be
// defined.
float ReferenceChannel(std::uint32_t value, int shift, int bits)
{
    return static_cast<float>((value >> shift) & ((1u << bits) - 1)) / static_cast<float>((1u << bits) - 1);
}

// Copied rather than read through a cast pointer, since the bytes carry no promise of alignment
// for a float.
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

namespace
{
// The last DXT block decoded, kept while the texels of one fetch are read: neighbouring
// texels mostly share their block.
struct ReferenceLastBlock
{
    // The block's address is the key. It starts null, so the first texel read through a fresh
    // cache decodes.
    const std::uint8_t* block = nullptr;
    std::uint32_t pixels[16] = {};
};

// Expands one 4 x 4 block into 16 pixels, row by row. The pixels are cleared first, so whatever
// the decoder leaves unwritten reads as zero rather than as the previous block.
void DecodeReferenceBlock(ReferenceBlockDecoder decode, D3DFORMAT format, const std::uint8_t* block,
                          std::uint32_t pixels[16])
{
    const std::uint32_t imageFormat = format == D3DFMT_DXT1 ? 10u : format == D3DFMT_DXT3 ? 11u : 12u;
    std::fill(pixels, pixels + 16, 0u);
    decode(imageFormat, 4, 4, block, 4, pixels);
}

bool IsReferenceBlockFormat(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

// A texel of a DXT level through the registered decoder; false without one.
bool ReadReferenceBlockTexel(D3DFORMAT format, const std::uint8_t* level, UINT rowPitch, int x, int y,
                             ReferenceLastBlock& cache, ReferenceBlockCache* shared, float out[4])
{
    // The texel's 4 x 4 block, decoded on its own: rowPitch is the bytes of a block row.
    const ReferenceBlockDecoder decode = GetReferenceBlockDecoder();
    // out is untouched on this path; ReadReferenceTexel relies on that to keep the alpha of 1 it
    // has already set.
    if (decode == nullptr)
        return false;
    // Texel (9, 6) of a DXT5 level lies in block column 2 of block row 1, so its block starts at
    // rowPitch + 32 bytes; inside the block it is column 1 of row 2, pixel 2 * 4 + 1 = 9.
    const UINT blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    const std::uint8_t* block =
        level + static_cast<std::size_t>(y / 4) * rowPitch + static_cast<std::size_t>(x / 4) * blockBytes;
    if (block != cache.block)
    {
        // The pixels are copied out of the shared cache because a later lookup of another block
        // may reuse that entry, while this cache has to hold its block until the fetch ends.
        if (shared != nullptr)
            std::memcpy(cache.pixels, shared->Pixels(decode, format, block), sizeof(cache.pixels));
        else
            DecodeReferenceBlock(decode, format, block, cache.pixels);
        cache.block = block;
    }
    // Taken in memory order: the first byte of a decoded pixel becomes out[0], red, and the fourth
    // becomes alpha.
    std::uint8_t bytes[4];
    std::memcpy(bytes, &cache.pixels[(y % 4) * 4 + x % 4], 4);
    for (int c = 0; c < 4; ++c)
        out[c] = bytes[c] / 255.0f;
    return true;
}
} // namespace

// Reads one texel without addressing or bounds checks: x and y must already lie inside the level,
// and level must point at the slice wanted. A format it does not know, or a DXT format without a
// decoder, gives (0, 0, 0, 1) and false.
bool ReadReferenceTexel(D3DFORMAT format, const std::uint8_t* level, UINT rowPitch, int x, int y, float out[4])
{
    const std::uint8_t* row = level + static_cast<std::size_t>(y) * rowPitch;
    // Channels a format lacks keep this 1: alpha for X8R8G8B8, R5G6B5 and L8, and also green and
    // blue for R16F and R32F.
    out[0] = out[1] = out[2] = out[3] = 1.0f;
    // Zeroed because the 16-bit formats copy just two bytes into it; the upper half must not hold
    // leftovers.
    std::uint32_t value = 0;
    switch (format)
    {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            std::memcpy(&value, row + x * 4, 4);
            out[0] = ReferenceByte(value, 16), out[1] = ReferenceByte(value, 8);
            out[2] = ReferenceByte(value, 0);
            if (format == D3DFMT_A8R8G8B8)
                out[3] = ReferenceByte(value, 24);
            return true;
        // Red sits in the low byte here, the reverse of A8R8G8B8 where it is at bit 16.
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
            std::memcpy(&value, row + x * 4, 4);
            out[0] = ReferenceChannel(value, 0, 8), out[1] = ReferenceChannel(value, 8, 8);
            out[2] = ReferenceChannel(value, 16, 8);
            if (format == D3DFMT_A8B8G8R8)
                out[3] = ReferenceChannel(value, 24, 8);
            return true;
        case D3DFMT_R8G8B8:
            // Stored blue first in memory, hence the descending byte offsets.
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
            // An alpha-only texel reads black, so the default of 1 has to be overwritten for the
            // colour channels.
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
        case D3DFMT_A2R10G10B10:
        case D3DFMT_A2B10G10R10:
        {
            std::memcpy(&value, row + x * 4, 4);
            // The two formats differ in which end red and blue occupy; green at bit 10 and alpha
            // at bit 30 are common to both. The two alpha bits give 0, 1/3, 2/3 or 1.
            const bool redHigh = format == D3DFMT_A2R10G10B10;
            out[0] = ReferenceChannel(value, redHigh ? 20 : 0, 10), out[1] = ReferenceChannel(value, 10, 10);
            out[2] = ReferenceChannel(value, redHigh ? 0 : 20, 10), out[3] = ReferenceChannel(value, 30, 2);
            return true;
        }
        case D3DFMT_DXT1:
        case D3DFMT_DXT3:
        case D3DFMT_DXT5:
        {
            // The cache lives for this one texel, so each call decodes its whole block. Linear 2D
            // fetches go through ReferenceFilterCorners instead, which shares decoded blocks
            // between texels.
            ReferenceLastBlock cache;
            if (!ReadReferenceBlockTexel(format, level, rowPitch, x, y, cache, nullptr, out))
                break;
            return true;
        }
        default:
            break;
    }
    // Alpha is left at the 1 set above, which makes the failed texel opaque black.
    out[0] = out[1] = out[2] = 0.0f;
    return false;
}


namespace
{
// A function's static rather than a global, so that it is initialised on first use and a decoder
// can be registered from another file's static initialiser.
ReferenceBlockDecoder& ReferenceRegisteredBlockDecoder()
{
    static ReferenceBlockDecoder decoder = nullptr;
    return decoder;
}
} // namespace

// Applies to the whole process. Blocks already held in a ReferenceBlockCache keep the pixels of
// the decoder that was registered when they were read, until that cache is cleared.
void SetReferenceBlockDecoder(ReferenceBlockDecoder decoder)
{
    ReferenceRegisteredBlockDecoder() = decoder;
}

ReferenceBlockDecoder GetReferenceBlockDecoder()
{
    return ReferenceRegisteredBlockDecoder();
}

namespace
{
// Per face: the axis (0 x, 1 y, 2 z) and sign of ma, sc and tc.
struct ReferenceCubeFaceAxes
{
    int ma, maSign, sc, scSign, tc, tcSign;
};
// Indexed by D3D's face order: +x, -x, +y, -y, +z, -z. The first entry reads as: ma is +x, sc is
// -z, tc is -y.
constexpr ReferenceCubeFaceAxes kReferenceCubeFaces[6] = {
    {0, 1, 2, -1, 1, -1}, {0, -1, 2, 1, 1, -1}, {1, 1, 0, 1, 2, 1},
    {1, -1, 0, 1, 2, -1}, {2, 1, 0, 1, 1, -1},  {2, -1, 0, -1, 1, -1},
};

// The direction's coordinates on a given face; false where it does not point into the
// face's half space.
bool ReferenceCubeProject(int face, const float direction[3], float& s, float& t)
{
    const ReferenceCubeFaceAxes& axes = kReferenceCubeFaces[face];
    const float ma = direction[axes.ma] * static_cast<float>(axes.maSign);
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values; this also keeps the divisions below away from zero.
    if (!(ma > 0.0f))
        return false;
    // Maps -1..1 on the face to 0..1. Direction (1, 0, 0.5) on face 0 has sc = -0.5 and so s =
    // 0.25. A direction that belongs to a neighbouring face may land outside 0..1, which is what
    // measuring a step across the edge needs.
    s = (direction[axes.sc] * static_cast<float>(axes.scSign) / ma + 1.0f) * 0.5f;
    t = (direction[axes.tc] * static_cast<float>(axes.tcSign) / ma + 1.0f) * 0.5f;
    return true;
}
} // namespace

// Picks the face along the direction's largest component and gives the position on it. The
// direction need not be normalised, since the division by ma cancels its length.
ReferenceCubeCoordinates ReferenceCubeFaceOf(float x, float y, float z)
{
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    int face;
    // Ties go to x before y and y before z, so (1, 1, 0) reads face 0. The zero direction also
    // picks face 0, and one that is NaN throughout falls to face 5; their s and t come out NaN,
    // which ReferenceTexelCoordinate later turns into texel 0.
    if (ax >= ay && ax >= az)
        face = x >= 0.0f ? 0 : 1;
    else if (ay >= az)
        face = y >= 0.0f ? 2 : 3;
    else
        face = z >= 0.0f ? 4 : 5;
    const ReferenceCubeFaceAxes& axes = kReferenceCubeFaces[face];
    const float direction[3] = {x, y, z};
    // |ma| rather than the signed value, so that a zero or NaN direction still gives a face.
    const float ma = std::fabs(direction[axes.ma]);
    ReferenceCubeCoordinates out;
    out.face = face;
    out.s = (direction[axes.sc] * static_cast<float>(axes.scSign) / ma + 1.0f) * 0.5f;
    out.t = (direction[axes.tc] * static_cast<float>(axes.tcSign) / ma + 1.0f) * 0.5f;
    return out;
}

// Has to run before texel memory that was read through the cache changes or is reused, because
// entries are matched by address and not by content. The flag skips the walk over the entries when
// nothing was decoded since the last call.
void ReferenceBlockCache::Clear()
{
    if (m_Used)
    {
        for (Entry& entry : m_Entries)
            entry.block = nullptr;
    }
    m_Used = false;
}

// The pointer returned stays good until a call for another block that maps to the same entry. The
// format takes no part in the match, so one address must not be read as two DXT formats without a
// Clear between.
const std::uint32_t* ReferenceBlockCache::Pixels(ReferenceBlockDecoder decode, D3DFORMAT format,
                                                  const std::uint8_t* block)
{
    // Blocks are 8 or 16 bytes apart; neighbouring ones land on neighbouring entries.
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
    Entry& entry = m_Entries[((address >> 3) ^ (address >> 13)) % kEntries];
    // One entry per slot: a block that collides simply replaces the earlier one, at the cost of
    // decoding that again later.
    if (entry.block != block)
    {
        DecodeReferenceBlock(decode, format, block, entry.pixels);
        entry.block = block;
        m_Used = true;
    }
    return entry.pixels;
}

// The view refers to the texture without owning it, so the texture has to outlive the view. It
// exposes the texture's own levels; ReferenceMipGenerator::View extends it with generated ones.
ReferenceTextureView MakeReferenceTextureView(const ReferenceTexture& texture)
{
    ReferenceTextureView view;
    view.texture = &texture;
    view.type = texture.GetType();
    view.levelCount = texture.GetLevelCount();
    return view;
}

namespace
{
// At most this many generated chains are kept; the one used longest ago makes room.
constexpr std::size_t kReferenceMaxChains = 32;

int ReferenceFacesOf(const ReferenceTexture& texture)
{
    return texture.GetType() == D3DRTYPE_CUBETEXTURE ? 6 : 1;
}

// Level `into` as the box filter of `from`: 2 x 2 texels, 2 x 2 x 2 for volumes, fewer
// where an extent is odd or a single texel.
void ReferenceBoxFilter(const ReferenceTextureLevel& from, D3DFORMAT fromFormat,
                        ReferenceTextureLevel& into)
{
    // A volume averages two slices until its depth reaches 1; from there on it filters like a 2D
    // texture.
    const int slices = from.depth > 1 ? 2 : 1;
    for (UINT z = 0; z < into.depth; ++z)
    {
        const UINT zs[2] = {std::min(2 * z, from.depth - 1), std::min(2 * z + 1, from.depth - 1)};
        for (UINT y = 0; y < into.height; ++y)
        {
            for (UINT x = 0; x < into.width; ++x)
            {
                // Clamped to the last texel, so an extent of 1 reads column 0 twice, which keeps
                // the weights even. With a width of 5 the next level is 2 wide, and its column 1
                // averages columns 2 and 3.
                const UINT xs[2] = {std::min(2 * x, from.width - 1), std::min(2 * x + 1, from.width - 1)};
                const UINT ys[2] = {std::min(2 * y, from.height - 1), std::min(2 * y + 1, from.height - 1)};
                float sum[4] = {0, 0, 0, 0};
                for (int slice = 0; slice < slices; ++slice)
                {
                    const std::uint8_t* bits = from.memory.data() + static_cast<std::size_t>(zs[slice]) * from.slicePitch;
                    for (UINT row : ys)
                    {
                        for (UINT column : xs)
                        {
                            float texel[4];
                            ReadReferenceTexel(fromFormat, bits, from.rowPitch, static_cast<int>(column),
                                               static_cast<int>(row), texel);
                            for (int c = 0; c < 4; ++c)
                                sum[c] += texel[c];
                        }
                    }
                }
                // Repeated texels were added once for each time they were read, so the divisor is
                // the fixed 4 or 8 whatever the clamping did.
                for (int c = 0; c < 4; ++c)
                    sum[c] /= static_cast<float>(4 * slices);
                // Generated levels hold four floats, 16 bytes, per texel: the A32B32G32R32F layout
                // in which the next level reads them back.
                std::memcpy(into.memory.data() + static_cast<std::size_t>(z) * into.slicePitch +
                                static_cast<std::size_t>(y) * into.rowPitch + x * 16,
                            sum, 16);
            }
        }
    }
}
} // namespace

// Gives a plain view unless the texture asks for generated mipmaps, has a single level and that
// level exists. Otherwise the view points into a chain kept here, so it must be taken again once
// the texture's texels change or enough other textures have been viewed to push the chain out.
ReferenceTextureView ReferenceMipGenerator::View(const ReferenceTexture& texture)
{
    ReferenceTextureView view = MakeReferenceTextureView(texture);
    const ReferenceTextureLevel* top = texture.GetLevel(0, 0);
    if ((texture.GetUsage() & D3DUSAGE_AUTOGENMIPMAP) == 0 || texture.GetLevelCount() != 1 || top == nullptr)
        return view;
    UINT fullChain = 1;
    // Counts halvings of the largest extent down to 1: 256 x 64 gives 8 halvings and so 9 levels,
    // top included.
    for (UINT size = std::max({top->width, top->height, top->depth}); size > 1; size >>= 1)
        ++fullChain;
    // A 1 x 1 top level is already the whole chain, and returning here means that a chain built
    // below has at least one generated level per face.
    if (fullChain == 1)
        return view;

    const int faces = ReferenceFacesOf(texture);
    Chain* chain = nullptr;
    // Found by the texture's address. Should another texture later occupy the same address, the
    // comparison below notices its differing format, size or texels and rebuilds.
    for (const std::unique_ptr<Chain>& candidate : m_Chains)
    {
        if (candidate->texture == &texture)
            chain = candidate.get();
    }
    if (chain == nullptr)
    {
        // Makes room before adding, so the number of chains does not pass the limit.
        if (m_Chains.size() >= kReferenceMaxChains)
        {
            auto oldest = std::min_element(m_Chains.begin(), m_Chains.end(),
                                           [](const std::unique_ptr<Chain>& a, const std::unique_ptr<Chain>& b) {
                                               return a->lastUse < b->lastUse;
                                           });
            m_Chains.erase(oldest);
        }
        m_Chains.push_back(std::make_unique<Chain>());
        chain = m_Chains.back().get();
        chain->texture = &texture;
    }
    // A running count serves as the clock; it advances on reuse as well as on building, so
    // textures in steady use are not the ones evicted.
    chain->lastUse = ++m_Uses;

    // The chain is a function of the top level alone: rebuilt when any face's texels differ.
    bool stale = chain->format != texture.GetFormat() || chain->width != top->width ||
                 chain->height != top->height || chain->depth != top->depth || chain->faces != faces ||
                 chain->levels.size() != static_cast<std::size_t>(faces) * (fullChain - 1);
    // Compares the full bytes of each face, which costs less than filtering them again. It runs
    // only when the checks above passed: equal face counts keep the index into chain->top in
    // range. A new chain has no levels and so is stale without coming here.
    for (int face = 0; face < faces && !stale; ++face)
        stale = chain->top[face] != texture.GetLevel(face, 0)->memory;
    if (stale)
    {
        ++m_Builds;
        chain->format = texture.GetFormat();
        chain->width = top->width;
        chain->height = top->height;
        chain->depth = top->depth;
        chain->faces = faces;
        chain->top.assign(faces, {});
        chain->levels.clear();
        // Levels are stored face by face, the top left out: level n of a face is at face *
        // (fullChain - 1) + n - 1. A 4 x 4 cube has 3 levels, so face 2's level 1 is entry 4.
        chain->levels.reserve(static_cast<std::size_t>(faces) * (fullChain - 1));
        for (int face = 0; face < faces; ++face)
        {
            const ReferenceTextureLevel* faceTop = texture.GetLevel(face, 0);
            // A copy of the source bytes, kept to be compared on the next call.
            chain->top[face] = faceTop->memory;
            for (UINT level = 1; level < fullChain; ++level)
            {
                ReferenceTextureLevel entry;
                // Each extent stops at 1 while the others go on shrinking: 8 x 2 is followed by 4
                // x 1, 2 x 1 and 1 x 1.
                entry.width = std::max(top->width >> level, 1u);
                entry.height = std::max(top->height >> level, 1u);
                entry.depth = std::max(top->depth >> level, 1u);
                entry.rowPitch = entry.width * 16;
                entry.slicePitch = entry.rowPitch * entry.height;
                entry.memory.assign(static_cast<std::size_t>(entry.slicePitch) * entry.depth, 0);
                // The first level filters the texture's own format, later ones the float level
                // before them, so no rounding to the texture's precision builds up down the chain.
                // Since each face restarts from its top, back() is the previous level of the same
                // face.
                const bool fromTop = level == 1;
                ReferenceBoxFilter(fromTop ? *faceTop : chain->levels.back(),
                                   fromTop ? texture.GetFormat() : D3DFMT_A32B32G32R32F, entry);
                chain->levels.push_back(std::move(entry));
            }
        }
    }
    view.levelCount = fullChain;
    view.generated = &chain->levels;
    return view;
}

// Takes the fetch coordinates of a pixel and of its neighbours along x and y, and scales their
// differences to texels of the top level. On a texture 256 wide, a step of 1/64 in u is 4 texels
// and gives level 2. Without a top level the answer is 0.
float ReferenceTextureLevelOfDetail(const ReferenceTextureView& view, const float self[3], const float besideX[3],
                                    const float besideY[3])
{
    const ReferenceTextureLevel* top = view.GetLevel(0, 0);
    if (top == nullptr)
        return 0.0f;
    const float width = static_cast<float>(top->width), height = static_cast<float>(top->height);
    if (view.type == D3DRTYPE_CUBETEXTURE)
    {
        // The neighbours' directions projected onto the face this pixel's direction picks.
        const int face = ReferenceCubeFaceOf(self[0], self[1], self[2]).face;
        float s = 0, t = 0, sx = 0, tx = 0, sy = 0, ty = 0;
        // Fails for a zero or NaN direction, which has no position to measure from.
        if (!ReferenceCubeProject(face, self, s, t))
            return 0.0f;
        // A neighbour pointing away from this face has no projection on it. Giving it this pixel's
        // own coordinates makes its step zero, so the other neighbour alone decides the level.
        if (!ReferenceCubeProject(face, besideX, sx, tx))
            sx = s, tx = t;
        if (!ReferenceCubeProject(face, besideY, sy, ty))
            sy = s, ty = t;
        return ReferenceLevelOfDetail((sx - s) * width, (tx - t) * height, (sy - s) * width, (ty - t) * height);
    }
    if (view.type == D3DRTYPE_VOLUMETEXTURE)
    {
        const float depth = static_cast<float>(top->depth);
        const float dx[3] = {(besideX[0] - self[0]) * width, (besideX[1] - self[1]) * height,
                             (besideX[2] - self[2]) * depth};
        const float dy[3] = {(besideY[0] - self[0]) * width, (besideY[1] - self[1]) * height,
                             (besideY[2] - self[2]) * depth};
        const float stepX = dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2];
        const float stepY = dy[0] * dy[0] + dy[1] * dy[1] + dy[2] * dy[2];
        // Half the logarithm of the squared length equals the logarithm of the length, which saves
        // the square roots: a squared step of 16 gives 0.5 * 4 = 2.
        return 0.5f * std::log2(std::max(stepX, stepY));
    }
    return ReferenceLevelOfDetail((besideX[0] - self[0]) * width, (besideX[1] - self[1]) * height,
                                  (besideY[0] - self[0]) * width, (besideY[1] - self[1]) * height);
}

namespace
{
// Texel coordinates stay inside what an integer index holds; far-off coordinates keep
// their place modulo the texture for the wrapping modes only approximately.
constexpr float kReferenceTexelLimit = 16777216.0f;

// Scales a normalised coordinate to texels. NaN and infinity become 0, because converting them to
// an integer index later would be undefined.
float ReferenceTexelCoordinate(float coordinate, UINT size)
{
    const float texel = std::isfinite(coordinate) ? coordinate * static_cast<float>(size) : 0.0f;
    // Checked again because a finite but huge coordinate can overflow in the multiplication.
    return std::isfinite(texel) ? std::clamp(texel, -kReferenceTexelLimit, kReferenceTexelLimit) : 0.0f;
}

// The level a fetch reads, with its format and whether it has depth (volume textures).
struct ReferenceLevelRead
{
    const ReferenceTextureLevel* level;
    D3DFORMAT format;
    bool volume;
};

// Unpacks a D3DCOLOR, alpha in the top byte and blue in the lowest, into the red, green, blue,
// alpha order that texels use.
void ReferenceBorderColor(D3DCOLOR border, float out[4])
{
    out[0] = ((border >> 16) & 0xFF) / 255.0f, out[1] = ((border >> 8) & 0xFF) / 255.0f;
    out[2] = (border & 0xFF) / 255.0f, out[3] = (border >> 24) / 255.0f;
}

// Reads the texel at unbounded integer coordinates, letting the sampler's address modes bring each
// axis into the level. Point and volume fetches come through here.
void ReferenceFetch(ReferenceLevelRead read, const ReferenceSamplerState& sampler, std::int64_t i, std::int64_t j,
                    std::int64_t k, float out[4])
{
    const ReferenceTextureLevel& level = *read.level;
    const int x = ReferenceAddressTexel(i, static_cast<int>(level.width), sampler.addressU);
    const int y = ReferenceAddressTexel(j, static_cast<int>(level.height), sampler.addressV);
    const int z = read.volume ? ReferenceAddressTexel(k, static_cast<int>(level.depth), sampler.addressW) : 0;
    // A negative index is how addressing reports a texel that takes the border colour; one axis
    // outside is enough.
    if (x < 0 || y < 0 || z < 0)
    {
        ReferenceBorderColor(sampler.borderColor, out);
        return;
    }
    ReadReferenceTexel(read.format, level.memory.data() + static_cast<std::size_t>(z) * level.slicePitch,
                       level.rowPitch, x, y, out);
}

// A 32-bit texel as ReadReferenceTexel reads A8R8G8B8 (alpha) or X8R8G8B8. Inline, as the
// bilinear weighting below: a linear fetch reads four.
[[gnu::always_inline]] inline FloatLanes ReferenceByteTexel(const std::uint8_t* texel, bool alpha)
{
    std::uint32_t value;
    std::memcpy(&value, texel, 4);
    return FloatLanes{ReferenceByte(value, 16), ReferenceByte(value, 8), ReferenceByte(value, 0),
                        alpha ? ReferenceByte(value, 24) : 1.0f};
}

// The bilinear weighting of four corners (left and right of the upper row, then of the lower),
// as lanes of the channels.
[[gnu::always_inline]] inline FloatLanes ReferenceBilinear(FloatLanes upperLeft, FloatLanes upperRight,
                                                             FloatLanes lowerLeft, FloatLanes lowerRight, float fx,
                                                             float fy)
{
    // Blends along x in both rows, then between the rows along y. With fx = 0.25 and fy = 0.5 the
    // upper left corner weighs 0.75 * 0.5 = 0.375.
    const FloatLanes upper = upperLeft + (upperRight - upperLeft) * fx;
    const FloatLanes lower = lowerLeft + (lowerRight - lowerLeft) * fx;
    return upper + (lower - upper) * fy;
}

// The four texels of a 2D linear fetch at columns x0, x1 and rows y0, y1 (-1 for the border)
// weighted by fx and fy: border texels read the border colour, DXT blocks decode through the
// view's cache.
void ReferenceFilterCorners(ReferenceLevelRead read, const ReferenceTextureView& view,
                            const ReferenceSamplerState& sampler, const int columns[2], const int rows[2], float fx,
                            float fy, float out[4])
{
    const ReferenceTextureLevel* level = read.level;
    float corners[4][4];
    const bool blocks = IsReferenceBlockFormat(read.format);
    const bool bytes = read.format == D3DFMT_A8R8G8B8 || read.format == D3DFMT_X8R8G8B8;
    // Serves the four corners of this fetch, which often lie in one block; view.blocks, where set,
    // keeps blocks from one fetch to the next.
    ReferenceLastBlock cache;
    for (int corner = 0; corner < 4; ++corner)
    {
        // Bit 0 of corner picks the column and bit 1 the row, so corner 2 is the left texel of the
        // lower row, the order in which ReferenceBilinear takes them.
        const int x = columns[corner & 1], y = rows[corner >> 1];
        if (x < 0 || y < 0)
            ReferenceBorderColor(sampler.borderColor, corners[corner]);
        else if (blocks && ReadReferenceBlockTexel(read.format, level->memory.data(), level->rowPitch, x, y, cache,
                                                   view.blocks, corners[corner]))
            continue;
        else if (bytes)
        {
            // 32-bit texels read in place, as ReadReferenceTexel reads them.
            StoreFloatLanes(ReferenceByteTexel(level->memory.data() + static_cast<std::size_t>(y) * level->rowPitch +
                                                     static_cast<std::size_t>(x) * 4,
                                                 read.format == D3DFMT_A8R8G8B8),
                              corners[corner]);
        }
        else
            ReadReferenceTexel(read.format, level->memory.data(), level->rowPitch, x, y, corners[corner]);
    }
    StoreFloatLanes(ReferenceBilinear(LoadFloatLanes(corners[0]), LoadFloatLanes(corners[1]),
                                        LoadFloatLanes(corners[2]), LoadFloatLanes(corners[3]), fx, fy),
                      out);
}

// A linear fetch from a volume level: two slices of four texels around the point.
void ReferenceFilterVolume(ReferenceLevelRead read, const ReferenceSamplerState& sampler, float x, float y, float z,
                           float out[4])
{
    // Texel centres lie at half texels, so the lower neighbour on each axis is floor(x - 0.5) and
    // the remainder is the weight of the upper one: x = 2.25 gives texel 1 and weight 0.75 for
    // texel 2.
    const float left = std::floor(x - 0.5f), top = std::floor(y - 0.5f), front = std::floor(z - 0.5f);
    const float fx = x - 0.5f - left, fy = y - 0.5f - top, fz = z - 0.5f - front;
    const std::int64_t i = static_cast<std::int64_t>(left), j = static_cast<std::int64_t>(top);
    const std::int64_t k = static_cast<std::int64_t>(front);
    float slice[2][4] = {};
    for (int s = 0; s < 2; ++s)
    {
        float corners[4][4];
        ReferenceFetch(read, sampler, i, j, k + s, corners[0]);
        ReferenceFetch(read, sampler, i + 1, j, k + s, corners[1]);
        ReferenceFetch(read, sampler, i, j + 1, k + s, corners[2]);
        ReferenceFetch(read, sampler, i + 1, j + 1, k + s, corners[3]);
        StoreFloatLanes(ReferenceBilinear(LoadFloatLanes(corners[0]), LoadFloatLanes(corners[1]),
                                            LoadFloatLanes(corners[2]), LoadFloatLanes(corners[3]), fx, fy),
                          slice[s]);
    }
    // Blends the front and back slices, each already filtered in x and y, by the depth fraction.
    for (int c = 0; c < 4; ++c)
        out[c] = slice[0][c] + (slice[1][c] - slice[0][c]) * fz;
}

// Runs for every fetch: it keeps no local in memory, so that the common case (a 2D level of
// 32-bit texels inside the texture) reads its texels and filters them in registers; borders,
// other formats and volumes go to the functions above.
void ReferenceFilterLevel(const ReferenceTextureView& view, UINT face, UINT levelIndex,
                          const ReferenceSamplerState& sampler, DWORD filter, const float coordinates[3], float out[4])
{
    const ReferenceTextureLevel* level = view.GetLevel(face, levelIndex);
    // A level that is missing or has no memory reads opaque black.
    if (level == nullptr || level->memory.empty())
    {
        out[0] = out[1] = out[2] = 0.0f, out[3] = 1.0f;
        return;
    }
    const ReferenceLevelRead read = {level, view.GetLevelFormat(levelIndex), view.type == D3DRTYPE_VOLUMETEXTURE};
    const float x = ReferenceTexelCoordinate(coordinates[0], level->width);
    const float y = ReferenceTexelCoordinate(coordinates[1], level->height);
    // Any value whose floor is 0 would do without depth: ReferenceFetch ignores the third index
    // there.
    const float z = read.volume ? ReferenceTexelCoordinate(coordinates[2], level->depth) : 0.5f;
    // No filter at all is treated as point sampling. The floor, rather than a plain cast, keeps
    // negative coordinates moving towards the lower texel: -0.25 is texel -1, not 0.
    if (filter == D3DTEXF_POINT || filter == D3DTEXF_NONE)
    {
        ReferenceFetch(read, sampler, static_cast<std::int64_t>(std::floor(x)), static_cast<std::int64_t>(std::floor(y)),
                       static_cast<std::int64_t>(std::floor(z)), out);
        return;
    }
    // Linear (and anisotropic): the texels around the point, centres at half texels.
    if (read.volume)
    {
        ReferenceFilterVolume(read, sampler, x, y, z, out);
        return;
    }
    // The same half-texel split as for volumes. Near the left edge x = 0.25 gives columns -1 and 0
    // with weight 0.75 on column 0; under wrapping, column -1 then becomes the last one of the
    // level.
    const float left = std::floor(x - 0.5f), top = std::floor(y - 0.5f);
    const float fx = x - 0.5f - left, fy = y - 0.5f - top;
    const std::int64_t i = static_cast<std::int64_t>(left), j = static_cast<std::int64_t>(top);
    // The two columns and rows are addressed once each.
    const int width = static_cast<int>(level->width), height = static_cast<int>(level->height);
    const int x0 = ReferenceAddressTexel(i, width, sampler.addressU);
    const int x1 = ReferenceAddressTexel(i + 1, width, sampler.addressU);
    const int y0 = ReferenceAddressTexel(j, height, sampler.addressV);
    const int y1 = ReferenceAddressTexel(j + 1, height, sampler.addressV);
    const bool bytes = read.format == D3DFMT_A8R8G8B8 || read.format == D3DFMT_X8R8G8B8;
    // Border texels come back negative and must be sorted out before the address arithmetic below,
    // which would otherwise read outside the level.
    if (!bytes || x0 < 0 || x1 < 0 || y0 < 0 || y1 < 0)
    {
        const int columns[2] = {x0, x1}, rows[2] = {y0, y1};
        ReferenceFilterCorners(read, view, sampler, columns, rows, fx, fy, out);
        return;
    }
    const bool alpha = read.format == D3DFMT_A8R8G8B8;
    const std::uint8_t* upper = level->memory.data() + static_cast<std::size_t>(y0) * level->rowPitch;
    const std::uint8_t* lower = level->memory.data() + static_cast<std::size_t>(y1) * level->rowPitch;
    // Both columns are located separately because addressing can make them equal (clamping) or put
    // x1 before x0 (wrapping at the right edge).
    const std::size_t leftByte = static_cast<std::size_t>(x0) * 4, rightByte = static_cast<std::size_t>(x1) * 4;
    const FloatLanes upperLeft = ReferenceByteTexel(upper + leftByte, alpha);
    const FloatLanes upperRight = ReferenceByteTexel(upper + rightByte, alpha);
    const FloatLanes lowerLeft = ReferenceByteTexel(lower + leftByte, alpha);
    const FloatLanes lowerRight = ReferenceByteTexel(lower + rightByte, alpha);
    StoreFloatLanes(ReferenceBilinear(upperLeft, upperRight, lowerLeft, lowerRight, fx, fy), out);
}
} // namespace

// Chooses face, levels and filter for one fetch. A level of detail of 0 or less means the texture
// is magnified and uses the magnification filter; above 0 the minification filter applies, and
// mipFilter decides how levels are picked.
void SampleReferenceTexture(const ReferenceTextureView& view, const ReferenceSamplerState& sampler,
                            const float coordinates[3], float lod, float out[4])
{
    UINT face = 0;
    float at[3] = {coordinates[0], coordinates[1], coordinates[2]};
    if (view.type == D3DRTYPE_CUBETEXTURE)
    {
        // One face serves the whole fetch: filter neighbours past its edge follow the sampler's
        // address modes and do not come from the adjoining face.
        const ReferenceCubeCoordinates cube = ReferenceCubeFaceOf(coordinates[0], coordinates[1], coordinates[2]);
        face = static_cast<UINT>(cube.face);
        at[0] = cube.s, at[1] = cube.t;
    }
    // At least one level is assumed, so that levels - 1 cannot wrap round below zero.
    const UINT levels = std::max<UINT>(view.levelCount, 1);
    const UINT base = std::min<UINT>(sampler.maxMipLevel, levels - 1);
    float detail = lod + sampler.mipLodBias;
    // A NaN would fail the comparison below and go on to be converted to a level index; as 0 it
    // takes the magnification path.
    if (std::isnan(detail))
        detail = 0.0f;
    if (detail <= 0.0f)
    {
        ReferenceFilterLevel(view, face, base, sampler, sampler.magFilter, at, out);
        return;
    }
    if (sampler.mipFilter == D3DTEXF_NONE)
    {
        ReferenceFilterLevel(view, face, base, sampler, sampler.minFilter, at, out);
        return;
    }
    const float last = static_cast<float>(levels - 1);
    if (sampler.mipFilter == D3DTEXF_POINT)
    {
        // Adding 0.5 before the floor rounds to the nearer level: with a base of 0, a detail of
        // 1.4 reads level 1 and 1.5 reads level 2. The minimum is taken in floats, so an infinite
        // detail settles on the last level before the conversion to UINT.
        const float nearest = std::min(std::floor(detail + 0.5f) + base, last);
        ReferenceFilterLevel(view, face, static_cast<UINT>(nearest), sampler, sampler.minFilter, at, out);
        return;
    }
    const float lower = std::min(std::floor(detail) + base, last);
    const float upper = std::min(lower + 1.0f, last);
    // With a base of 0 and 5 levels, a detail of 2.25 blends levels 2 and 3 with weight 0.25 on
    // level 3. At the last level the fraction is forced to 0, since there is no further level to
    // blend towards and an infinite detail would make the subtraction NaN.
    const float fraction = lower == last ? 0.0f : detail - std::floor(detail);
    float a[4], b[4];
    ReferenceFilterLevel(view, face, static_cast<UINT>(lower), sampler, sampler.minFilter, at, a);
    ReferenceFilterLevel(view, face, static_cast<UINT>(upper), sampler, sampler.minFilter, at, b);
    for (int c = 0; c < 4; ++c)
        out[c] = a[c] + (b[c] - a[c]) * fraction;
}

// Shortcut for a 2D texture without a prepared view. It bypasses the mip generator, so the level
// of detail chooses among the texture's own levels.
void SampleReference2D(const ReferenceTexture& texture, const ReferenceSamplerState& sampler, float u, float v,
                       float lod, float out[4])
{
    const float coordinates[3] = {u, v, 0.0f};
    SampleReferenceTexture(MakeReferenceTextureView(texture), sampler, coordinates, lod, out);
}
