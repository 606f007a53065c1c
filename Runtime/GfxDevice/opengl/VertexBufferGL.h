#pragma once
// Vertex data on OpenGL: buffer objects in video memory (GLVBO, where the board has
// them), plain client memory (ArrayVBO) and the device's dynamic chunk buffer, all drawn
// through one array binding that feeds the targets of the channel assignments.

#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/VertexBuffer.h"

#include <cstdint>
#include <memory>

// Binds each target of the channel assignments whose source channel is in the mask to
// that channel's data (a pointer, or a byte offset into the bound vertex buffer), then
// enables exactly the arrays bound and disables the others. Target 4 logs
// "Warning: unspecified texcoord bound" and binds nothing.
void BindChannelArraysGL(const ChannelAssigns& channels, const void* const data[kShaderChannelCount],
                         const int strides[kShaderChannelCount], std::uint32_t channelMask);

class GLVBO : public VBO
{
public:
    ~GLVBO() override;
    void UpdateVertexData(const VertexStreamSource& source) override;
    void UpdateIndexData(const VertexStreamSource& source) override;
    // Draws nothing without indices or for a range beyond the uploaded ones.
    void DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, bool isStrip, int triangleCount,
                 int firstVertex, int vertexCount) override;
    bool MapVertexStream(VertexStreamSource& outData) override;
    void UnmapVertexStream() override;
    bool IsVertexBufferLost() const override { return false; }

    // The layout of the last successful upload (tests).
    int GetChannelOffset(int channel) const { return m_ChannelOffsets[channel]; }
    int GetChannelStride(int channel) const { return m_ChannelStrides[channel]; }
    int GetVertexCount() const { return m_VertexCount; }

private:
    unsigned int m_VertexBuffer = 0;
    unsigned int m_IndexBuffer = 0;
    std::int64_t m_VertexBufferSize = 0;
    std::int64_t m_IndexBufferSize = 0;
    int m_VertexCount = 0;
    int m_IndexCount = 0;
    int m_ChannelOffsets[kShaderChannelCount] = {};
    int m_ChannelStrides[kShaderChannelCount] = {};
    // 8 when indices were uploaded, 0 when none.
    int m_IndexOffset = 0;
    // Whether the context maps ranges, so a rewrite can invalidate the store in place.
    bool m_CanInvalidateOnMap = false;
};

class ArrayVBO : public VBO
{
public:
    void UpdateVertexData(const VertexStreamSource& source) override;
    // The caller's index memory must stay valid while the buffer draws.
    void UpdateIndexData(const VertexStreamSource& source) override;
    void DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, bool isStrip, int triangleCount,
                 int firstVertex, int vertexCount) override;
    bool MapVertexStream(VertexStreamSource& outData) override;
    void UnmapVertexStream() override;
    bool IsVertexBufferLost() const override { return false; }

private:
    VertexStreamSource m_Source;
    std::unique_ptr<std::uint8_t[]> m_OwnedVertices;
    std::size_t m_OwnedSize = 0;
};

class GLDynamicVBO : public ClientMemoryDynamicVBO
{
public:
    bool GetChunk(int channelMask, int maxVertices, int maxIndices, int primitive, void** outVertices,
                  std::uint16_t** outIndices) override;
    void DrawChunk(const ChannelAssigns& channels) override;

private:
    const std::uint16_t* m_Indices = nullptr;
};
