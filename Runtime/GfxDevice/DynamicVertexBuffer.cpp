/*
 * Keeps one vertex block and one index block in client memory and hands them out again for each
 * chunk. GetChunk checks the request, grows the blocks and records the layout and the granted
 * counts; ReleaseChunk holds the written counts against that grant and turns the layout into one
 * pointer per channel, which GetChannelData serves. Those pointers lead into the vertex block, so
 * a later GetChunk that grows it leaves them stale until the next ReleaseChunk.
 */
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"

#include "Runtime/GfxDevice/VertexBuffer.h"

#include <algorithm>
#include <new>

namespace
{
// Grows a block to at least `bytes`; the old contents are dropped. False when the
// memory cannot be had, leaving the block as it was.
bool GrowBlock(std::unique_ptr<std::uint8_t[]>& block, std::size_t& capacity, std::size_t bytes)
{
    if (bytes <= capacity)
        return true;
    std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[bytes]);
    if (!grown)
        return false;
    block = std::move(grown);
    capacity = bytes;
    return true;
}
} // namespace

DynamicVBO::~DynamicVBO() = default;

bool ClientMemoryDynamicVBO::GetChunk(int newChannelMask, int maxVertices, int maxIndices, int newPrimitive,
                                      void** outVertices, std::uint16_t** outIndices)
{
    if (outVertices)
        *outVertices = nullptr;
    if (outIndices)
        *outIndices = nullptr;
    if ((static_cast<std::uint32_t>(newChannelMask) & ~kShaderChannelsAll) != 0 || maxVertices < 0 || maxIndices < 0)
        return false;

    const int newStride = VertexStrideFromChannelMask(static_cast<std::uint32_t>(newChannelMask));
    const std::int64_t vertices = maxVertices != 0 ? maxVertices : 8;
    if (!GrowBlock(m_VertexBlock, m_VertexCapacity, static_cast<std::size_t>(vertices) * newStride))
        return false;
    // For strips and quads the index grant stays 0 and the index pointer null, whatever maxIndices
    // says.
    const bool indexed = newPrimitive == kDynamicVBOIndexedTriangles && maxIndices > 0;
    if (indexed && !GrowBlock(m_IndexBlock, m_IndexCapacity, static_cast<std::size_t>(maxIndices) * 2))
        return false;

    locked = true;
    channelMask = newChannelMask;
    primitive = newPrimitive;
    stride = newStride;
    m_GrantedVertices = vertices;
    m_GrantedIndices = indexed ? maxIndices : 0;
    if (outVertices)
        *outVertices = m_VertexBlock.get();
    if (outIndices && indexed)
        *outIndices = reinterpret_cast<std::uint16_t*>(m_IndexBlock.get());
    return true;
}

void ClientMemoryDynamicVBO::ReleaseChunk(int newVertexCount, int newIndexCount)
{
    locked = false;
    vertexCount = newVertexCount;
    indexCount = newIndexCount;
    // Cleared ahead of the early return below, so a dropped chunk keeps no pointers from the chunk
    // before it.
    std::fill(std::begin(m_ChannelData), std::end(m_ChannelData), nullptr);

    const bool indexed = primitive == kDynamicVBOIndexedTriangles;
    // An index count above the grant matters only for indexed triangles, while a negative one
    // drops any chunk. With 100 vertices granted, releasing 101 zeroes both counts and so takes
    // the empty path below.
    const bool outsideGrant = newVertexCount < 0 || newVertexCount > m_GrantedVertices || newIndexCount < 0 ||
                              (indexed && newIndexCount > m_GrantedIndices);
    if (outsideGrant)
    {
        vertexCount = 0;
        indexCount = 0;
    }
    if (vertexCount == 0 || (indexed && indexCount == 0))
    {
        channelMask = 0;
        return;
    }
    const std::uint32_t mask = static_cast<std::uint32_t>(channelMask);
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        // Points at the channel within the first vertex; the following vertices lie stride bytes
        // apart.
        if (mask & (1u << i))
            m_ChannelData[i] = m_VertexBlock.get() + VertexChannelOffset(mask, i);
    }
}

const void* ClientMemoryDynamicVBO::GetChannelData(int channel) const
{
    if (channel < 0 || channel >= kShaderChannelCount)
        return nullptr;
    return m_ChannelData[channel];
}
