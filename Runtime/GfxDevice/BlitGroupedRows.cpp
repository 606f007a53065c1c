// Mask-destination conversions in their fast form: every channel step is a rotation of
// the pixel followed by a mask, so channels that rotate alike are moved together. The
// results equal the generic routines' bit for bit; the common byte layouts need one or
// two rotations per pixel, which the compiler turns into vector code.
#include "Runtime/GfxDevice/BlitConverter.h"

namespace
{
// Channels that move down are rotations too: a right shift of 8 is a left rotation of 24, and the
// bits that wrap round are left for the group mask to remove. k must be 0 to 31; the & 31 keeps k
// = 0 from shifting by 32, which is undefined.
inline std::uint32_t RotateLeft(std::uint32_t p, std::uint32_t k)
{
    // k = 0 gives p | p.
    return (p << k) | (p >> ((32 - k) & 31));
}

inline std::uint64_t Read64(const std::uint8_t* p)
{
    std::uint64_t v;
    // memcpy allows any alignment, which 3-byte pixels need. The unpacking in GroupedConvert
    // expects the first byte in the low bits, that is, little-endian order.
    std::memcpy(&v, p, 8);
    return v;
}

template <int Groups>
struct GroupedChannels
{
    std::uint32_t rotation[4];
    std::uint32_t mask[4];
    std::uint32_t orConstant;

    explicit GroupedChannels(const BlitConverter& c) : orConstant(c.orConstant)
    {
        for (int g = 0; g < 4; ++g)
        {
            rotation[g] = c.groupRotation[g];
            mask[g] = c.groupMask[g];
        }
    }

    // Swapping the bytes at bits 0 and 16 of a 4-byte pixel takes two groups: rotation 0 with mask
    // 0xFF00FF00 and rotation 16 with mask 0x00FF00FF turn 0x11223344 into 0x11003300 | 0x00440022
    // = 0x11443322.
    std::uint32_t Convert(std::uint32_t p) const
    {
        std::uint32_t v = orConstant;
        for (int g = 0; g < Groups; ++g)
            v |= RotateLeft(p, rotation[g]) & mask[g];
        return v;
    }
};

template <int SourceBytes, int DestinationBytes, int Groups>
void GroupedConvert(const BlitConverter& c, const BlitRow& row)
{
    const GroupedChannels<Groups> channels(c);
    const std::uint8_t* in = row.source;
    std::uint8_t* out = row.destination;
    const int count = row.count;
    int i = 0;
    if constexpr (SourceBytes == 3 || DestinationBytes == 3)
    {
        // Eight 3-byte pixels are three whole 64-bit words.
        for (; i + 8 <= count; i += 8, in += 8 * SourceBytes, out += 8 * DestinationBytes)
        {
            std::uint32_t p[8];
            if constexpr (SourceBytes == 3)
            {
                // The three reads cover exactly the 24 bytes of eight pixels, so the loop bound
                // keeps them inside the row.
                const std::uint64_t q0 = Read64(in), q1 = Read64(in + 8), q2 = Read64(in + 16);
                p[0] = static_cast<std::uint32_t>(q0) & 0xFFFFFF;
                p[1] = static_cast<std::uint32_t>(q0 >> 24) & 0xFFFFFF;
                // Pixel 2 straddles two words: its low 16 bits end q0 and its high byte begins q1.
                // Pixel 5 is split the other way, with 8 bits in q1 and 16 in q2.
                p[2] = static_cast<std::uint32_t>((q0 >> 48) | (q1 << 16)) & 0xFFFFFF;
                p[3] = static_cast<std::uint32_t>(q1 >> 8) & 0xFFFFFF;
                p[4] = static_cast<std::uint32_t>(q1 >> 32) & 0xFFFFFF;
                p[5] = static_cast<std::uint32_t>((q1 >> 56) | (q2 << 8)) & 0xFFFFFF;
                p[6] = static_cast<std::uint32_t>(q2 >> 16) & 0xFFFFFF;
                // No mask is needed, as a shift of 40 leaves just 24 bits.
                p[7] = static_cast<std::uint32_t>(q2 >> 40);
            }
            else
            {
                for (int k = 0; k < 8; ++k)
                    p[k] = ReadPixel<SourceBytes>(in + k * SourceBytes);
            }
            for (int k = 0; k < 8; ++k)
                p[k] = channels.Convert(p[k]);
            if constexpr (DestinationBytes == 3)
            {
                std::uint64_t q[3];
                // Bits above 23 would run into the next pixel when packed.
                for (int k = 0; k < 8; ++k)
                    p[k] &= 0xFFFFFF;
                // Mirrors the unpacking: the shift by 48 pushes the high byte of p[2] off the top,
                // and p[2] >> 16 puts it at the start of q[1]. p[5] is split likewise after its
                // low 8 bits.
                q[0] = p[0] | static_cast<std::uint64_t>(p[1]) << 24 | static_cast<std::uint64_t>(p[2]) << 48;
                q[1] = p[2] >> 16 | static_cast<std::uint64_t>(p[3]) << 8 | static_cast<std::uint64_t>(p[4]) << 32 |
                       static_cast<std::uint64_t>(p[5]) << 56;
                q[2] = p[5] >> 8 | static_cast<std::uint64_t>(p[6]) << 16 | static_cast<std::uint64_t>(p[7]) << 40;
                std::memcpy(out, q, 24);
            }
            else
            {
                for (int k = 0; k < 8; ++k)
                    WritePixel<DestinationBytes>(out + k * DestinationBytes, p[k]);
            }
        }
    }
    // Takes the up to seven pixels left over, or the whole row when neither side has 3-byte
    // pixels.
    for (; i < count; ++i, in += SourceBytes, out += DestinationBytes)
        WritePixel<DestinationBytes>(out, channels.Convert(ReadPixel<SourceBytes>(in)));
}

template <int SourceBytes, int DestinationBytes>
void GroupedConvertScaled(const BlitConverter& c, const BlitRow& row)
{
    // Running all four groups whatever the converter's count needs just one instance per byte
    // pair, but the masks of unused groups must then be 0.
    const GroupedChannels<4> channels(c);
    SourceWalk<SourceBytes, true> walk(row);
    std::uint8_t* out = row.destination;
    for (int i = 0; i < row.count; ++i, out += DestinationBytes)
        WritePixel<DestinationBytes>(out, channels.Convert(walk.Next()));
}

template <int S, int D>
constexpr BlitRowFunction kByGroups[4] = {GroupedConvert<S, D, 1>, GroupedConvert<S, D, 2>, GroupedConvert<S, D, 3>,
                                          GroupedConvert<S, D, 4>};

template <int S>
constexpr const BlitRowFunction* kBySource[4] = {kByGroups<S, 1>, kByGroups<S, 2>, kByGroups<S, 3>,
                                                 kByGroups<S, 4>};

// Indexed by source bytes, destination bytes and group count, each less 1. The outer levels hold
// pointers because each template instance below them is an array of its own.
constexpr const BlitRowFunction* const* kGrouped[4] = {kBySource<1>, kBySource<2>, kBySource<3>, kBySource<4>};

constexpr BlitRowFunction kGroupedScaled[4][4] = {
    {GroupedConvertScaled<1, 1>, GroupedConvertScaled<1, 2>, GroupedConvertScaled<1, 3>, GroupedConvertScaled<1, 4>},
    {GroupedConvertScaled<2, 1>, GroupedConvertScaled<2, 2>, GroupedConvertScaled<2, 3>, GroupedConvertScaled<2, 4>},
    {GroupedConvertScaled<3, 1>, GroupedConvertScaled<3, 2>, GroupedConvertScaled<3, 3>, GroupedConvertScaled<3, 4>},
    {GroupedConvertScaled<4, 1>, GroupedConvertScaled<4, 2>, GroupedConvertScaled<4, 3>, GroupedConvertScaled<4, 4>},
};
} // namespace

BlitRowFunction GetGroupedConvertRoutine(int sourceBytes, int destinationBytes, int groupCount, bool scaled)
{
    if (sourceBytes < 1 || sourceBytes > 4 || destinationBytes < 1 || destinationBytes > 4 || groupCount > 4)
        return nullptr;
    // The scaled routines run every group, so groupCount plays no part in this choice.
    if (scaled)
        return kGroupedScaled[sourceBytes - 1][destinationBytes - 1];
    // Without channels in common only the OR constant is written; one empty group does it.
    const int groups = groupCount < 1 ? 1 : groupCount;
    return kGrouped[sourceBytes - 1][destinationBytes - 1][groups - 1];
}
