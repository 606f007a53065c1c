/*
 * Packs separate vertex channel arrays into one interleaved stream and computes the sizes and
 * offsets of such a stream. CopyVertexStreams collects a cursor for each present channel, picks a
 * loop by the sequence of their sizes and runs it. The stride and offset functions add up the same
 * default sizes in the same channel order, so memory sized with them beforehand matches what the
 * copy writes.
 */
#include "Runtime/GfxDevice/VertexBuffer.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// Indexed by channel number, which is also the bit number in a channel mask. The rows of
// kInterleaveLoops repeat these sizes, so changing one here means changing the rows as well.
constexpr int kChannelDefaultSizes[kShaderChannelCount] = {12, 12, 4, 8, 8, 16};

// One present channel while copying: where its next element is read and how far apart
// its elements are.
struct ChannelCursor
{
    const std::uint8_t* data;
    std::size_t stride;
};

template <int Size>
inline void CopyElement(ChannelCursor& cursor, std::uint8_t*& out, bool swapRedBlue)
{
    // memcpy asks for no alignment, so source strides may place elements at any byte.
    std::memcpy(out, cursor.data, Size);
    // Only the colour channel is 4 bytes wide.
    if constexpr (Size == 4)
    {
        // The exchange is made in the output, which leaves the caller's colours as they were.
        if (swapRedBlue)
            std::swap(out[0], out[2]);
    }
    cursor.data += cursor.stride;
    out += Size;
}

template <int... Sizes>
void CopyInterleaved(ChannelCursor* cursors, std::uint8_t* out, int vertexCount, bool swapRedBlue)
{
    for (int v = 0; v < vertexCount; ++v)
    {
        // The comma fold runs left to right, so the cursors are used in the order of Sizes. With
        // 12, 4, 8 the second vertex starts at byte 24.
        int channel = 0;
        (CopyElement<Sizes>(cursors[channel++], out, swapRedBlue), ...);
    }
}

typedef void (*InterleaveFunction)(ChannelCursor*, std::uint8_t*, int, bool);

struct InterleaveLoop
{
    int count;
    int sizes[kShaderChannelCount];
    InterleaveFunction copy;
};

// The channel combinations the copy serves, by their sequence of default sizes.
constexpr InterleaveLoop kInterleaveLoops[] = {
    {1, {12}, CopyInterleaved<12>},
    {2, {12, 4}, CopyInterleaved<12, 4>},
    {2, {12, 8}, CopyInterleaved<12, 8>},
    {2, {12, 12}, CopyInterleaved<12, 12>},
    {2, {12, 16}, CopyInterleaved<12, 16>},
    {3, {12, 12, 4}, CopyInterleaved<12, 12, 4>},
    {3, {12, 12, 8}, CopyInterleaved<12, 12, 8>},
    {3, {12, 12, 16}, CopyInterleaved<12, 12, 16>},
    {3, {12, 8, 16}, CopyInterleaved<12, 8, 16>},
    {3, {12, 8, 8}, CopyInterleaved<12, 8, 8>},
    {3, {12, 4, 16}, CopyInterleaved<12, 4, 16>},
    {3, {12, 4, 8}, CopyInterleaved<12, 4, 8>},
    {4, {12, 12, 8, 16}, CopyInterleaved<12, 12, 8, 16>},
    {4, {12, 12, 8, 8}, CopyInterleaved<12, 12, 8, 8>},
    {4, {12, 12, 4, 8}, CopyInterleaved<12, 12, 4, 8>},
    {4, {12, 12, 4, 16}, CopyInterleaved<12, 12, 4, 16>},
    {4, {12, 4, 8, 16}, CopyInterleaved<12, 4, 8, 16>},
    {4, {12, 4, 8, 8}, CopyInterleaved<12, 4, 8, 8>},
    {5, {12, 12, 8, 8, 16}, CopyInterleaved<12, 12, 8, 8, 16>},
    {5, {12, 12, 4, 8, 16}, CopyInterleaved<12, 12, 4, 8, 16>},
    {5, {12, 12, 4, 8, 8}, CopyInterleaved<12, 12, 4, 8, 8>},
    {6, {12, 12, 4, 8, 8, 16}, CopyInterleaved<12, 12, 4, 8, 8, 16>},
};

// Matches sizes, not channel numbers, so {12, 8} serves position with either uv or uv2. No row has
// a count of 0, so a source without channels finds nothing.
InterleaveFunction FindInterleaveLoop(const int* sizes, int count)
{
    for (const InterleaveLoop& loop : kInterleaveLoops)
    {
        if (loop.count == count && std::equal(sizes, sizes + count, loop.sizes))
            return loop.copy;
    }
    return nullptr;
}
} // namespace

std::uint32_t VertexStreamSource::GetChannelMask() const
{
    std::uint32_t mask = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if (channels[i] != nullptr)
            mask |= 1u << i;
    }
    return mask;
}

int VertexChannelDefaultSize(int channel)
{
    if (channel < 0 || channel >= kShaderChannelCount)
        return 0;
    return kChannelDefaultSizes[channel];
}

int VertexStrideFromChannelMask(std::uint32_t channelMask)
{
    int stride = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if (channelMask & (1u << i))
            stride += kChannelDefaultSizes[i];
    }
    return stride;
}

int VertexChannelOffset(std::uint32_t channelMask, int channel)
{
    if (channel < 0 || channel > kShaderChannelCount)
        return 0;
    // Keeps only the channels below the one asked for. With position, colour and uv the mask is
    // 13; for uv (3), 13 & 7 leaves 5, so the offset is 12 + 4 = 16.
    return VertexStrideFromChannelMask(channelMask & ((1u << channel) - 1));
}

std::size_t CalculateVertexDataSize(const VertexStreamSource& source)
{
    if (source.vertexCount <= 0)
        return 0;
    // Both factors are widened before multiplying, so the product is not limited to the range of
    // int.
    return static_cast<std::size_t>(VertexStrideFromChannelMask(source.GetChannelMask())) *
           static_cast<std::size_t>(source.vertexCount);
}

int CopyVertexStreams(const VertexStreamSource& source, void* destination)
{
    if (source.vertexCount < 0)
        return 0;

    ChannelCursor cursors[kShaderChannelCount];
    int sizes[kShaderChannelCount];
    int count = 0;
    int stride = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if (source.channels[i] == nullptr)
            continue;
        const int size = kChannelDefaultSizes[i];
        // A stride of 0 must be replaced, or the cursor would stay on the first element for every
        // vertex.
        const std::size_t channelStride = source.strides[i] != 0 ? source.strides[i] : size;
        cursors[count] = {static_cast<const std::uint8_t*>(source.channels[i]), channelStride};
        sizes[count] = size;
        // Counts the packed size, not the source stride, because gaps in the source are not
        // copied.
        stride += size;
        ++count;
    }

    // Looked up before anything is written, so an unserved combination leaves the destination
    // untouched.
    const InterleaveFunction copy = FindInterleaveLoop(sizes, count);
    if (copy == nullptr)
        return 0;
    // With zero vertices the destination may be null, and the caller still gets the stride.
    if (source.vertexCount > 0)
    {
        if (destination == nullptr)
            return 0;
        copy(cursors, static_cast<std::uint8_t*>(destination), source.vertexCount, gGraphicsCaps.usesBGRAVertexColors);
    }
    return stride;
}

VBO::~VBO() = default;
