#pragma once
// Vertex and index data that meshes keep in the graphics device, and the interleaving
// copy that every device uses to fill vertex memory.
//
// An interleaved vertex holds the present channels in channel order, each with its
// default size and no gaps.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class ChannelAssigns;

// Vertex and index data as callers hand it to the buffers and as a mapping hands it back.
struct VertexStreamSource
{
    // Start of each channel's data; null when the channel is absent.
    void* channels[kShaderChannelCount] = {};
    // Bytes between consecutive elements of each channel; 0 means the default size.
    std::uint16_t strides[kShaderChannelCount] = {};
    void* indices = nullptr;
    std::int32_t indexCount = 0;
    std::int32_t vertexCount = 0;
    // Bytes per index.
    std::int32_t indexSize = 2;

    // Bit i set when channel i has data.
    std::uint32_t GetChannelMask() const;
};

// Bytes a channel takes in an interleaved vertex (position 12, normal 12, colour 4,
// uv 8, uv2 8, tangent 16); 0 for a value that is no channel.
int VertexChannelDefaultSize(int channel);
// Sum of the default sizes of the channels in the mask; bits beyond the six channels
// count nothing.
int VertexStrideFromChannelMask(std::uint32_t channelMask);
// Byte offset of a channel within an interleaved vertex of the mask.
int VertexChannelOffset(std::uint32_t channelMask, int channel);
// Interleaved stride × vertex count; 0 for a negative vertex count.
std::size_t CalculateVertexDataSize(const VertexStreamSource& source);
// Interleaves the present channels of vertexCount vertices into the destination, which
// must hold CalculateVertexDataSize bytes, and returns the stride. Colours have their
// first and third bytes exchanged when the device uses BGRA vertex colours. Returns 0
// and writes nothing for a channel combination the copy does not serve, for a negative
// vertex count and for a null destination with vertices to copy.
int CopyVertexStreams(const VertexStreamSource& source, void* destination);

enum VBOUsageHint
{
    // Static on the first upload, dynamic when uploaded again.
    kVBOUsageDefault = 0,
    kVBOUsageDynamic = 1,
    // Any other value is always static.
};

// A device vertex buffer with 16-bit indices, from which sub-meshes are drawn.
class VBO
{
public:
    VBO() = default;
    VBO(const VBO&) = delete;
    VBO& operator=(const VBO&) = delete;
    virtual ~VBO();

    // Uploads or takes the vertex channels of the source.
    virtual void UpdateVertexData(const VertexStreamSource& source) = 0;
    // Uploads or takes the index fields of the source.
    virtual void UpdateIndexData(const VertexStreamSource& source) = 0;
    // Draws a range of the indices as a triangle list or strip; nothing without indices.
    virtual void DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, bool isStrip,
                         int triangleCount, int firstVertex, int vertexCount) = 0;
    // Opens the vertex memory for writing with the channels laid out as uploaded; false
    // when that fails, and the caller skips its writes.
    virtual bool MapVertexStream(VertexStreamSource& outData) = 0;
    virtual void UnmapVertexStream() = 0;
    // The contents are gone and must be uploaded again.
    virtual bool IsVertexBufferLost() const = 0;

    // Between MapVertexStream and UnmapVertexStream.
    bool mapped = false;
    // Client-memory buffers copy the vertex data instead of referencing the caller's
    // arrays; set where the data is written later through MapVertexStream (skinning).
    bool ownsVertexData = false;
    std::int32_t usageHint = kVBOUsageDefault;
};
