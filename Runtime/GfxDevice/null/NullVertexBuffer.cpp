/*
 * Keeps vertex and index descriptions in one stream record, which updates fill and MapVertexStream
 * copies out. With ownsVertexData the vertices are also copied into the buffer's own memory and
 * the record is redirected to it. The draw functions are empty.
 */
#include "Runtime/GfxDevice/null/NullVertexBuffer.h"

#include <algorithm>
#include <new>

void NullVBO::UpdateVertexData(const VertexStreamSource& source)
{
    std::copy(std::begin(source.channels), std::end(source.channels), std::begin(m_Streams.channels));
    std::copy(std::begin(source.strides), std::end(source.strides), std::begin(m_Streams.strides));
    m_Streams.vertexCount = std::max(source.vertexCount, 0);
    if (!ownsVertexData)
        return;

    const std::size_t size = CalculateVertexDataSize(source);
    // An update of unchanged size reuses the memory, so channel pointers handed out earlier by
    // mapping still point at the current data.
    if (size != m_VertexData.size())
    {
        try
        {
            // Zero-filled, so a channel combination the copy refuses leaves defined bytes.
            m_VertexData.assign(size, 0);
        }
        catch (const std::bad_alloc&)
        {
            m_VertexData.clear();
            // Fields not named here are reset, which drops the caller's channel pointers and sets
            // the vertex count to 0, while the index data survives.
            m_Streams = VertexStreamSource{.indices = m_Streams.indices,
                                           .indexCount = m_Streams.indexCount,
                                           .indexSize = m_Streams.indexSize};
            return;
        }
    }
    CopyVertexStreams(source, m_VertexData.data());

    const std::uint32_t mask = source.GetChannelMask();
    const int vertexSize = VertexStrideFromChannelMask(mask);
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const bool present = (mask & (1u << i)) != 0;
        // Offsets differ by channel but the stride is shared: with a 24-byte vertex, each present
        // channel advances by 24.
        m_Streams.channels[i] = present ? m_VertexData.data() + VertexChannelOffset(mask, i) : nullptr;
        m_Streams.strides[i] = present ? static_cast<std::uint16_t>(vertexSize) : 0;
    }
}

void NullVBO::UpdateIndexData(const VertexStreamSource& source)
{
    m_Streams.indices = source.indices;
    m_Streams.indexCount = std::max(source.indexCount, 0);
    m_Streams.indexSize = source.indexSize;
}

void NullVBO::DrawVBO(const ChannelAssigns&, int, int, bool, int, int, int)
{
}

bool NullVBO::MapVertexStream(VertexStreamSource& outData)
{
    mapped = true;
    outData = m_Streams;
    return true;
}

void NullVBO::UnmapVertexStream()
{
    mapped = false;
}

bool NullVBO::IsVertexBufferLost() const
{
    return false;
}

void NullDynamicVBO::DrawChunk(const ChannelAssigns&)
{
}
