#pragma once
// The device's scratch buffer for geometry built anew every frame (particles, lines,
// GUI, text), handed out in chunks: GetChunk, written by the caller, ReleaseChunk,
// DrawChunk. The next GetChunk may reuse or move the memory, so a chunk is drawn before
// the next one is requested.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class ChannelAssigns;

enum DynamicVBOPrimitive
{
    kDynamicVBOIndexedTriangles = 0,
    kDynamicVBOTriangleStrip = 1,
    kDynamicVBOQuads = 2,
};

class DynamicVBO
{
public:
    DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;
    virtual ~DynamicVBO();

    // Memory for up to maxVertices interleaved vertices of the channels in the mask, and
    // maxIndices 16-bit indices for indexed triangles.
    virtual bool GetChunk(int channelMask, int maxVertices, int maxIndices, int primitive, void** outVertices,
                          std::uint16_t** outIndices) = 0;
    // The amounts actually written. Indices address only those first vertexCount
    // vertices: devices draw the chunk as that vertex range.
    virtual void ReleaseChunk(int vertexCount, int indexCount) = 0;
    virtual void DrawChunk(const ChannelAssigns& channels) = 0;

    std::int32_t channelMask = 0;
    std::int32_t stride = 0;
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
    std::int32_t primitive = kDynamicVBOIndexedTriangles;
    bool locked = false;
};

// A dynamic buffer in client memory: a vertex block and an index block that grow to the
// largest chunk asked for and never shrink. Devices that draw from client memory add
// DrawChunk.
class ClientMemoryDynamicVBO : public DynamicVBO
{
public:
    // Refuses (false, null outputs, nothing changed) a mask with bits beyond the six
    // channels, negative counts, and memory that cannot be had. maxVertices 0 still gets
    // room for 8 vertices.
    bool GetChunk(int channelMask, int maxVertices, int maxIndices, int primitive, void** outVertices,
                  std::uint16_t** outIndices) override;
    // A chunk with nothing to draw (no vertices, or indexed triangles without indices)
    // clears the mask. Counts beyond what GetChunk granted drop the chunk the same way,
    // so that no draw reads past the written memory.
    void ReleaseChunk(int vertexCount, int indexCount) override;

    // The released chunk's data of a channel; null when the channel is not in it.
    const void* GetChannelData(int channel) const;
    std::size_t GetVertexCapacity() const { return m_VertexCapacity; }
    std::size_t GetIndexCapacity() const { return m_IndexCapacity; }

private:
    std::unique_ptr<std::uint8_t[]> m_VertexBlock;
    std::size_t m_VertexCapacity = 0;
    std::unique_ptr<std::uint8_t[]> m_IndexBlock;
    std::size_t m_IndexCapacity = 0;
    // What the last GetChunk granted.
    std::int64_t m_GrantedVertices = 0;
    std::int64_t m_GrantedIndices = 0;
    const void* m_ChannelData[kShaderChannelCount] = {};
};
