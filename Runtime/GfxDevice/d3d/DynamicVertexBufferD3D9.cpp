/*
 * Hands out room for short-lived geometry in one vertex and one index buffer, and draws it.
 * GetChunk locks the room, the caller writes into it, and ReleaseChunk unlocks it and moves the
 * write offsets past what was used; DrawChunk then draws that chunk from the start positions noted
 * while locking. The locked flag tells ReleaseChunk whether there is anything to unlock, and a
 * channelMask of 0 tells DrawChunk that there is nothing to draw. Buffers are created on first
 * need and replaced by larger ones when a request exceeds their capacity.
 */
#include "Runtime/GfxDevice/d3d/DynamicVertexBufferD3D9.h"

#include "Runtime/GfxDevice/d3d/D3D9Utils.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
// The discard and no-overwrite locks are only valid on dynamic buffers, and dynamic buffers cannot
// live in the managed pool. Default-pool buffers must be released before a device reset.
constexpr DWORD kDynamicUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
// 16380 quads of 6 indices at 2 bytes each: 196560 bytes.
constexpr UINT kQuadsIndexBytes = D3D9DynamicVBO::kQuadsPerBatch * 6 * 2;

// Nulling the pointer matters: the lock methods take a null buffer as the sign to create one.
template <typename Buffer>
void ReleaseBuffer(Buffer*& buffer)
{
    if (buffer != nullptr)
        buffer->Release();
    buffer = nullptr;
}
} // namespace

// Quad 1 gets 5, 6, 4, 6, 7, 4: two triangles of the same winding that share the edge 4-6. The
// last quad of a full batch ends at vertex 4 * 16379 + 3 = 65519, which still fits 16 bits.
void FillD3D9QuadIndices(std::uint16_t* indices, int quadCount)
{
    for (int q = 0; q < quadCount; ++q)
    {
        const std::uint16_t b = static_cast<std::uint16_t>(4 * q);
        std::uint16_t* quad = indices + 6 * q;
        quad[0] = static_cast<std::uint16_t>(b + 1);
        quad[1] = static_cast<std::uint16_t>(b + 2);
        quad[2] = b;
        quad[3] = static_cast<std::uint16_t>(b + 2);
        quad[4] = static_cast<std::uint16_t>(b + 3);
        quad[5] = b;
    }
}

D3D9DynamicVBO::~D3D9DynamicVBO()
{
    ReleaseBuffer(m_VertexBuffer);
    ReleaseBuffer(m_IndexBuffer);
    ReleaseBuffer(m_QuadsIndexBuffer);
}

// Makes the buffer large enough, then locks needed bytes at the write offset or, when they do not
// fit behind it, at the start. Uses the stride GetChunk has just set.
bool D3D9DynamicVBO::LockVertices(std::int64_t needed, void** outVertices)
{
    IDirect3DDevice9& device = m_Host.GetD3DDevice();
    // Growing doubles the request, so slowly rising sizes do not recreate the buffer each time:
    // 1500000 bytes needed give a capacity of 3000000.
    if (needed > m_VertexCapacity)
    {
        m_VertexCapacity = 2 * needed;
        ReleaseBuffer(m_VertexBuffer);
    }
    if (m_VertexBuffer == nullptr)
    {
        // This code is what gets reported when the size does not fit 32 bits and the creation is
        // not even tried.
        HRESULT hr = E_OUTOFMEMORY;
        if (FitsD3D9BufferSize(m_VertexCapacity))
            hr = device.CreateVertexBuffer(static_cast<UINT>(m_VertexCapacity), kDynamicUsage, 0, D3DPOOL_DEFAULT,
                                           &m_VertexBuffer, nullptr);
        if (FAILED(hr))
        {
            m_VertexBuffer = nullptr;
            PrintConsole("d3d: failed to create dynamic vertex buffer of size %lld [%s]\n",
                         static_cast<long long>(m_VertexCapacity), GetD3D9ErrorString(hr));
            return false;
        }
        m_VertexOffset = 0;
    }
    // Chunks start on a whole vertex of their own stride.
    m_VertexOffset = (m_VertexOffset + stride - 1) / stride * stride;
    HRESULT hr;
    // Appending promises the driver that ranges of earlier draws stay untouched, so it need not
    // wait for the GPU. When the rest is too small, discarding gives fresh memory while the GPU
    // may still read the old. A chunk that fits exactly is still appended.
    if (m_VertexOffset + needed > m_VertexCapacity)
    {
        hr = m_VertexBuffer->Lock(0, 0, outVertices, D3DLOCK_DISCARD);
        if (FAILED(hr))
        {
            PrintConsole("d3d: failed to lock dynamic vertex buffer with discard [%s]\n", GetD3D9ErrorString(hr));
            return false;
        }
        m_VertexOffset = 0;
    }
    else
    {
        hr = m_VertexBuffer->Lock(static_cast<UINT>(m_VertexOffset), static_cast<UINT>(needed), outVertices,
                                  D3DLOCK_NOOVERWRITE);
        if (FAILED(hr))
        {
            PrintConsole("d3d: failed to lock vertex index buffer, offset %i size %i [%s]\n",
                         static_cast<int>(m_VertexOffset), static_cast<int>(needed), GetD3D9ErrorString(hr));
            return false;
        }
    }
    // The division is exact because the offset was rounded up to the stride: with stride 24,
    // offset 100 became 120, which is vertex 5.
    m_StartVertex = static_cast<int>(m_VertexOffset / stride);
    return true;
}

// Works like LockVertices on its own buffer and offset, so either buffer can wrap without the
// other. No rounding is needed, as the offset only moves by whole 2-byte indices.
bool D3D9DynamicVBO::LockIndices(std::int64_t needed, std::uint16_t** outIndices)
{
    IDirect3DDevice9& device = m_Host.GetD3DDevice();
    if (needed > m_IndexCapacity)
    {
        m_IndexCapacity = 2 * needed;
        ReleaseBuffer(m_IndexBuffer);
    }
    if (m_IndexBuffer == nullptr)
    {
        HRESULT hr = E_OUTOFMEMORY;
        if (FitsD3D9BufferSize(m_IndexCapacity))
            hr = device.CreateIndexBuffer(static_cast<UINT>(m_IndexCapacity), kDynamicUsage, D3DFMT_INDEX16,
                                          D3DPOOL_DEFAULT, &m_IndexBuffer, nullptr);
        if (FAILED(hr))
        {
            m_IndexBuffer = nullptr;
            PrintConsole("d3d: failed to create dynamic index buffer of size %lld [%s]\n",
                         static_cast<long long>(m_IndexCapacity), GetD3D9ErrorString(hr));
            return false;
        }
        m_IndexOffset = 0;
    }
    void* memory = nullptr;
    HRESULT hr;
    if (m_IndexOffset + needed > m_IndexCapacity)
    {
        hr = m_IndexBuffer->Lock(0, 0, &memory, D3DLOCK_DISCARD);
        if (FAILED(hr))
        {
            PrintConsole("d3d: failed to lock dynamic index buffer with discard [%s]\n", GetD3D9ErrorString(hr));
            return false;
        }
        m_IndexOffset = 0;
    }
    else
    {
        hr = m_IndexBuffer->Lock(static_cast<UINT>(m_IndexOffset), static_cast<UINT>(needed), &memory,
                                 D3DLOCK_NOOVERWRITE);
        if (FAILED(hr))
        {
            PrintConsole("d3d: failed to lock dynamic index buffer, offset %i size %i [%s]\n",
                         static_cast<int>(m_IndexOffset), static_cast<int>(needed), GetD3D9ErrorString(hr));
            return false;
        }
    }
    *outIndices = static_cast<std::uint16_t*>(memory);
    m_StartIndex = static_cast<int>(m_IndexOffset / 2);
    return true;
}

bool D3D9DynamicVBO::GetChunk(int mask, int maxVertices, int maxIndices, int chunkPrimitive, void** outVertices,
                              std::uint16_t** outIndices)
{
    *outVertices = nullptr;
    if (outIndices != nullptr)
        *outIndices = nullptr;
    // Grants of the previous chunk are dropped first, so a refused request leaves nothing that
    // ReleaseChunk could count.
    m_IndicesLocked = false;
    m_GrantedVertices = 0;
    m_GrantedIndices = 0;
    const std::uint32_t channels = static_cast<std::uint32_t>(mask);
    if ((channels & ~static_cast<std::uint32_t>(kShaderChannelsAll)) != 0 || channels == 0 || maxVertices < 0 ||
        maxIndices < 0)
    {
        locked = false;
        channelMask = 0;
        return false;
    }
    locked = true;
    channelMask = mask;
    primitive = chunkPrimitive;
    // A request for no vertices is served as one for 8, since Direct3D takes a lock size of 0 as
    // the whole buffer.
    if (maxVertices == 0)
        maxVertices = 8;
    stride = VertexStrideFromChannelMask(channels);
    m_Declaration = m_Host.GetVertexDeclaration(channels);

    // Computed in 64 bits, as a large count times the stride can exceed an int.
    const std::int64_t neededVertexBytes = static_cast<std::int64_t>(maxVertices) * stride;
    bool result = LockVertices(neededVertexBytes, outVertices);
    if (!result)
        *outVertices = nullptr;
    // Only indexed triangles lock the index buffer. With maxIndices 0 they get vertices alone, and
    // ReleaseChunk then finds no indices and marks the chunk as not drawable.
    if (result && chunkPrimitive == kDynamicVBOIndexedTriangles && maxIndices > 0)
    {
        std::uint16_t* indices = nullptr;
        result = LockIndices(2 * static_cast<std::int64_t>(maxIndices), &indices);
        if (result)
        {
            m_IndicesLocked = true;
            if (outIndices != nullptr)
                *outIndices = indices;
        }
        else
        {
            // The vertex lock has to be undone here: with locked false, ReleaseChunk returns
            // before its own unlock.
            m_VertexBuffer->Unlock();
            *outVertices = nullptr;
        }
    }
    if (result)
    {
        m_GrantedVertices = maxVertices;
        m_GrantedIndices = m_IndicesLocked ? maxIndices : 0;
    }
    else
    {
        locked = false;
    }
    return result;
}

void D3D9DynamicVBO::ReleaseChunk(int chunkVertexCount, int chunkIndexCount)
{
    if (!locked)
    {
        // Nothing was handed out: nothing to unlock and nothing to draw.
        channelMask = 0;
        return;
    }
    locked = false;
    // The offsets below advance by these counts, so the clamp keeps them inside the locked range:
    // 120 vertices reported after a grant of 100 count as 100.
    chunkVertexCount = std::clamp(chunkVertexCount, 0, m_GrantedVertices);
    chunkIndexCount = std::clamp(chunkIndexCount, 0, m_GrantedIndices);
    vertexCount = chunkVertexCount;
    indexCount = chunkIndexCount;
    m_VertexBuffer->Unlock();
    if (m_IndicesLocked)
        m_IndexBuffer->Unlock();
    m_IndicesLocked = false;
    // Only a drawable chunk uses up room; an empty one leaves the offsets, and the next chunk
    // reuses its place. 10 vertices of stride 24 and 30 indices move them by 240 and 60 bytes.
    if (chunkVertexCount > 0 && (primitive != kDynamicVBOIndexedTriangles || chunkIndexCount > 0))
    {
        m_VertexOffset += static_cast<std::int64_t>(chunkVertexCount) * stride;
        m_IndexOffset += 2 * static_cast<std::int64_t>(chunkIndexCount);
    }
    else
    {
        channelMask = 0;
    }
}

// The pattern never changes, so it is written once into a managed buffer, which survives a device
// reset. A failure sets m_QuadsFailed, so later draws neither retry nor repeat the message.
void D3D9DynamicVBO::CreateD3D9QuadsIndexBuffer()
{
    IDirect3DDevice9& device = m_Host.GetD3DDevice();
    HRESULT hr = device.CreateIndexBuffer(kQuadsIndexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                          &m_QuadsIndexBuffer, nullptr);
    if (FAILED(hr))
    {
        m_QuadsIndexBuffer = nullptr;
        PrintConsole("d3d: failed to create quads index buffer [%s]\n", GetD3D9ErrorString(hr));
        m_QuadsFailed = true;
        return;
    }
    void* memory = nullptr;
    hr = m_QuadsIndexBuffer->Lock(0, 0, &memory, 0);
    if (FAILED(hr))
    {
        PrintConsole("d3d: failed to lock quads index buffer [%s]\n", GetD3D9ErrorString(hr));
        ReleaseBuffer(m_QuadsIndexBuffer);
        m_QuadsFailed = true;
        return;
    }
    FillD3D9QuadIndices(static_cast<std::uint16_t*>(memory), kQuadsPerBatch);
    m_QuadsIndexBuffer->Unlock();
}

void D3D9DynamicVBO::DrawChunk(const ChannelAssigns& channels)
{
    if (channelMask == 0 || m_VertexBuffer == nullptr)
        return;
    IDirect3DDevice9& device = m_Host.GetD3DDevice();
    // The stream starts at byte 0; the chunk's position enters through the start vertex of each
    // draw call instead.
    device.SetStreamSource(0, m_VertexBuffer, 0, static_cast<UINT>(stride));
    device.SetVertexDeclaration(m_Declaration);
    m_Host.PrepareBufferDraw(channels, static_cast<std::uint32_t>(channelMask));
    switch (primitive)
    {
        case kDynamicVBOTriangleStrip:
            // A strip of n vertices has n - 2 triangles; below 3 the unsigned count would be zero
            // or wrap around.
            if (vertexCount >= 3)
                device.DrawPrimitive(D3DPT_TRIANGLESTRIP, static_cast<UINT>(m_StartVertex),
                                     static_cast<UINT>(vertexCount - 2));
            break;
        case kDynamicVBOQuads:
        {
            if (m_QuadsIndexBuffer == nullptr && !m_QuadsFailed)
                CreateD3D9QuadsIndexBuffer();
            if (m_QuadsIndexBuffer == nullptr)
                break;
            device.SetIndices(m_QuadsIndexBuffer);
            const int quads = vertexCount / 4;
            // 20000 quads take two draws: 16380 quads (65520 vertices, 32760 triangles), then 3620
            // (14480 vertices, 7240 triangles) with the base vertex moved on by 65520. The same
            // indices serve both. Vertices beyond a multiple of four are not drawn.
            for (int first = 0; first < quads; first += kQuadsPerBatch)
            {
                const int batchVertices = 4 * std::min(kQuadsPerBatch, quads - first);
                device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, m_StartVertex + 4 * first, 0,
                                            static_cast<UINT>(batchVertices), 0, static_cast<UINT>(batchVertices / 2));
            }
            break;
        }
        default:
            if (m_IndexBuffer == nullptr)
                break;
            device.SetIndices(m_IndexBuffer);
            // The start vertex is added to every index, so the caller numbers a chunk's vertices
            // from 0 wherever the chunk landed.
            device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, m_StartVertex, 0, static_cast<UINT>(vertexCount),
                                        static_cast<UINT>(m_StartIndex), static_cast<UINT>(indexCount / 3));
            break;
    }
}
