#pragma once
// Vertex buffers of the null device: they draw nothing but keep their data, so that code
// reading it back (skinning through mapped buffers) works.

#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/VertexBuffer.h"

#include <cstdint>
#include <vector>

class NullVBO : public VBO
{
public:
    // Keeps the vertex fields of the source. With ownsVertexData the streams are
    // interleaved into memory of the buffer's own, and the kept channels point into it,
    // every stride the vertex size; otherwise they point into the caller's arrays. A
    // negative vertex count is kept as 0.
    void UpdateVertexData(const VertexStreamSource& source) override;
    // Keeps the index pointer, count and size; the caller's indices must stay valid. A
    // negative index count is kept as 0.
    void UpdateIndexData(const VertexStreamSource& source) override;
    void DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, bool isStrip, int triangleCount,
                 int firstVertex, int vertexCount) override;
    // Hands out the kept record, so that writes land in the owned memory or in the
    // caller's arrays.
    bool MapVertexStream(VertexStreamSource& outData) override;
    void UnmapVertexStream() override;
    bool IsVertexBufferLost() const override;

private:
    VertexStreamSource m_Streams;
    std::vector<std::uint8_t> m_VertexData;
};

class NullDynamicVBO : public ClientMemoryDynamicVBO
{
public:
    void DrawChunk(const ChannelAssigns& channels) override;
};
