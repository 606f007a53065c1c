#pragma once
// The Direct3D 9 device's per-frame scratch buffer: chunks appended behind each other in
// dynamic default-pool buffers with no-overwrite locks, a discard lock only when the next
// chunk does not fit, and quads drawn through one shared index pattern.

#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/d3d/VertexBufferD3D9.h"

#include <cstdint>

class D3D9DynamicVBO final : public DynamicVBO
{
public:
    static constexpr std::int64_t kInitialVertexCapacity = 1048576;
    static constexpr std::int64_t kInitialIndexCapacity = 65536;
    // Quads the shared index pattern covers: 65520 vertices, the most 16-bit indices reach.
    static constexpr int kQuadsPerBatch = 16380;

    explicit D3D9DynamicVBO(D3D9BufferHost& host) : m_Host(host) {}
    ~D3D9DynamicVBO() override;

    bool GetChunk(int channelMask, int maxVertices, int maxIndices, int primitive, void** outVertices,
                  std::uint16_t** outIndices) override;
    // Counts beyond what GetChunk granted are clamped to it.
    void ReleaseChunk(int vertexCount, int indexCount) override;
    // Quads beyond kQuadsPerBatch are drawn in batches of that many.
    void DrawChunk(const ChannelAssigns& channels) override;

    std::int64_t GetVertexCapacity() const { return m_VertexCapacity; }
    std::int64_t GetIndexCapacity() const { return m_IndexCapacity; }
    std::int64_t GetVertexOffset() const { return m_VertexOffset; }
    std::int64_t GetIndexOffset() const { return m_IndexOffset; }
    int GetStartVertex() const { return m_StartVertex; }
    int GetStartIndex() const { return m_StartIndex; }
    // Test access: where the next chunk's vertices would go.
    void SetVertexOffsetForTests(std::int64_t offset) { m_VertexOffset = offset; }

private:
    bool LockVertices(std::int64_t needed, void** outVertices);
    bool LockIndices(std::int64_t needed, std::uint16_t** outIndices);
    void CreateD3D9QuadsIndexBuffer();

    D3D9BufferHost& m_Host;
    std::int64_t m_VertexCapacity = kInitialVertexCapacity;
    std::int64_t m_VertexOffset = 0;
    std::int64_t m_IndexCapacity = kInitialIndexCapacity;
    std::int64_t m_IndexOffset = 0;
    IDirect3DVertexBuffer9* m_VertexBuffer = nullptr;
    IDirect3DIndexBuffer9* m_IndexBuffer = nullptr;
    IDirect3DVertexDeclaration9* m_Declaration = nullptr;
    int m_StartVertex = 0;
    int m_StartIndex = 0;
    // What the chunk in progress was granted, and whether it locked the index buffer.
    int m_GrantedVertices = 0;
    int m_GrantedIndices = 0;
    bool m_IndicesLocked = false;
    IDirect3DIndexBuffer9* m_QuadsIndexBuffer = nullptr;
    bool m_QuadsFailed = false;
};

// The shared quads index pattern: quad q holds 4q + 1, 4q + 2, 4q, 4q + 2, 4q + 3, 4q.
void FillD3D9QuadIndices(std::uint16_t* indices, int quadCount);
