#pragma once
// Mesh vertex and index buffers of the Direct3D 9 device, and what they need of it.
// Static buffers live in the managed pool and survive a reset; dynamic ones (usage hint
// 1) live in the default pool, are listed with the device, lose their vertex memory
// before a reset and report it lost until uploaded again.

#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"
#include "Runtime/GfxDevice/VertexBuffer.h"

#include <cstdint>
#include <set>

class D3D9VBO;

// The device's list of dynamic mesh buffers, released before a reset.
class D3D9VBOList
{
public:
    // A buffer already listed stays listed once.
    void Link(D3D9VBO& vbo) { m_Buffers.insert(&vbo); }
    void Unlink(D3D9VBO& vbo) { m_Buffers.erase(&vbo); }
    bool Contains(const D3D9VBO& vbo) const { return m_Buffers.count(const_cast<D3D9VBO*>(&vbo)) != 0; }
    std::size_t Size() const { return m_Buffers.size(); }
    // D3D9VBO::ReleaseVertexBuffer for every listed buffer.
    void ReleaseVertexBuffers();

private:
    std::set<D3D9VBO*> m_Buffers;
};

// What the buffers need of the device that draws them.
class D3D9BufferHost
{
public:
    virtual ~D3D9BufferHost() = default;
    virtual IDirect3DDevice9& GetD3DDevice() = 0;
    // The cached declaration of the channel mask; null when the device refused it.
    virtual IDirect3DVertexDeclaration9* GetVertexDeclaration(std::uint32_t channelMask) = 0;
    // Just before a buffer draw, after the stream and declaration are set: brings the
    // fixed-function key up to date for the channels and flushes pending state.
    virtual void PrepareBufferDraw(const ChannelAssigns& channels, std::uint32_t channelMask) = 0;
    virtual D3D9VBOList& GetDynamicVBOList() = 0;
};

class D3D9VBO final : public VBO
{
public:
    explicit D3D9VBO(D3D9BufferHost& host) : m_Host(host) {}
    ~D3D9VBO() override;

    void UpdateVertexData(const VertexStreamSource& source) override;
    void UpdateIndexData(const VertexStreamSource& source) override;
    void DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, bool isStrip, int triangleCount,
                 int firstVertex, int vertexCount) override;
    bool MapVertexStream(VertexStreamSource& outData) override;
    void UnmapVertexStream() override;
    bool IsVertexBufferLost() const override { return m_VertexBuffer == nullptr; }

    // Frees the vertex memory before a reset; the owner uploads again.
    void ReleaseVertexBuffer();

    std::uint32_t GetChannelMask() const { return m_ChannelMask; }
    int GetStride() const { return m_Stride; }
    std::int64_t GetVertexBufferSize() const { return m_VertexBufferSize; }
    std::int64_t GetIndexBufferSize() const { return m_IndexBufferSize; }

private:
    bool IsDynamic() const { return usageHint == kVBOUsageDynamic; }

    D3D9BufferHost& m_Host;
    std::int32_t m_VertexCount = 0;
    IDirect3DVertexBuffer9* m_VertexBuffer = nullptr;
    IDirect3DIndexBuffer9* m_IndexBuffer = nullptr;
    IDirect3DVertexDeclaration9* m_Declaration = nullptr;
    std::uint32_t m_ChannelMask = 0;
    std::int64_t m_VertexBufferSize = 0;
    // 0: nothing can be drawn.
    std::int64_t m_IndexBufferSize = 0;
    std::int32_t m_Stride = 0;
};
