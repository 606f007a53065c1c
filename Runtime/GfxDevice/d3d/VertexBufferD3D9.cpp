/*
 * Keeps one mesh's vertices and 16-bit indices in Direct3D 9 buffers and draws them. The two
 * update methods copy the source data into the buffers, recreating one when its byte size changes.
 * A vertex update also records the channel mask, stride and declaration that drawing and mapping
 * later rely on, so it has to succeed before either. Dynamic vertex buffers live in the default
 * pool and are tracked in the host's list, through which they can all be released together; the
 * next vertex update builds them again.
 */
#include "Runtime/GfxDevice/d3d/VertexBufferD3D9.h"

#include "Runtime/GfxDevice/d3d/D3D9Utils.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

// Direct3D 9 refuses to reset a device while default-pool resources exist, so these buffers must
// be gone by then. The objects stay linked, as ReleaseVertexBuffer does not touch the list being
// walked.
void D3D9VBOList::ReleaseVertexBuffers()
{
    for (D3D9VBO* vbo : m_Buffers)
        vbo->ReleaseVertexBuffer();
}

D3D9VBO::~D3D9VBO()
{
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->Release();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->Release();
    // Runs for non-dynamic objects too, so Unlink must accept one that is not in the list. Without
    // it the list would keep a dangling pointer.
    m_Host.GetDynamicVBOList().Unlink(*this);
}

void D3D9VBO::UpdateVertexData(const VertexStreamSource& source)
{
    // Kept in 64 bits so that FitsD3D9BufferSize sees the true size before the cast to UINT.
    const std::int64_t size = static_cast<std::int64_t>(CalculateVertexDataSize(source));
    const bool dynamic = IsDynamic();
    if (dynamic)
        m_Host.GetDynamicVBOList().Link(*this);
    else
        m_Host.GetDynamicVBOList().Unlink(*this);

    IDirect3DDevice9& device = m_Host.GetD3DDevice();
    const DWORD usage = dynamic ? (D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC) : D3DUSAGE_WRITEONLY;
    // Direct3D 9 does not allow dynamic usage in the managed pool. Managed buffers are restored by
    // the runtime after a device reset.
    const D3DPOOL pool = dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    if (m_VertexBuffer == nullptr || size != m_VertexBufferSize)
    {
        const bool resize = m_VertexBuffer != nullptr;
        // Kept only to print the address in the failure message; it is not dereferenced after the
        // release.
        IDirect3DVertexBuffer9* previous = m_VertexBuffer;
        if (resize)
        {
            m_VertexBuffer->Release();
            m_VertexBuffer = nullptr;
            m_VertexBufferSize = 0;
        }
        // Stands as the reported error when the size does not fit and no create call is made.
        HRESULT hr = E_OUTOFMEMORY;
        if (FitsD3D9BufferSize(size))
            hr = device.CreateVertexBuffer(static_cast<UINT>(size), usage, 0, pool, &m_VertexBuffer, nullptr);
        if (FAILED(hr))
        {
            m_VertexBuffer = nullptr;
            if (resize)
                PrintConsole("d3d: failed to resize vertex buffer %p to size %lld [%s]\n", static_cast<void*>(previous),
                             static_cast<long long>(size), GetD3D9ErrorString(hr));
            else
                PrintConsole("d3d: failed to create vertex buffer of size %lld [%s]\n", static_cast<long long>(size),
                             GetD3D9ErrorString(hr));
            return;
        }
    }

    m_VertexBufferSize = size;
    m_VertexCount = source.vertexCount;
    void* memory = nullptr;
    // Discard gives fresh memory instead of waiting for the GPU to finish with the old contents.
    // It is valid only for dynamic buffers and loses the old data, so the whole buffer is
    // rewritten.
    HRESULT hr = m_VertexBuffer->Lock(0, 0, &memory, dynamic ? D3DLOCK_DISCARD : 0);
    if (FAILED(hr))
    {
        PrintConsole("d3d: failed to lock vertex buffer %p [%s]\n", static_cast<void*>(m_VertexBuffer),
                     GetD3D9ErrorString(hr));
        return;
    }
    CopyVertexStreams(source, memory);
    m_VertexBuffer->Unlock();

    // Mask, stride and declaration describe the same layout and must change together, or draws
    // would misread the vertices.
    m_ChannelMask = source.GetChannelMask();
    m_Stride = VertexStrideFromChannelMask(m_ChannelMask);
    m_Declaration = m_Host.GetVertexDeclaration(m_ChannelMask);
}

void D3D9VBO::UpdateIndexData(const VertexStreamSource& source)
{
    const bool hasIndices = source.indices != nullptr && source.indexCount > 0;
    const std::int64_t size =
        hasIndices ? static_cast<std::int64_t>(source.indexCount) * static_cast<std::int64_t>(source.indexSize) : 0;
    IDirect3DDevice9& device = m_Host.GetD3DDevice();
    if (size > 0 && (m_IndexBuffer == nullptr || size != m_IndexBufferSize))
    {
        const bool resize = m_IndexBuffer != nullptr;
        IDirect3DIndexBuffer9* previous = m_IndexBuffer;
        if (resize)
        {
            m_IndexBuffer->Release();
            m_IndexBuffer = nullptr;
        }
        m_IndexBufferSize = 0;
        HRESULT hr = E_OUTOFMEMORY;
        if (FitsD3D9BufferSize(size))
            hr = device.CreateIndexBuffer(static_cast<UINT>(size), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                          &m_IndexBuffer, nullptr);
        if (FAILED(hr))
        {
            m_IndexBuffer = nullptr;
            if (resize)
                PrintConsole("d3d: failed to resize index buffer %p to size %lld [%s]\n", static_cast<void*>(previous),
                             static_cast<long long>(size), GetD3D9ErrorString(hr));
            else
                PrintConsole("d3d: failed to create index buffer of size %lld [%s]\n", static_cast<long long>(size),
                             GetD3D9ErrorString(hr));
            return;
        }
    }
    // The buffer object is kept, but size 0 makes DrawVBO return early and forces the next
    // non-empty upload to recreate it.
    if (!hasIndices)
    {
        m_IndexBufferSize = 0;
        return;
    }
    m_IndexBufferSize = size;
    void* memory = nullptr;
    HRESULT hr = m_IndexBuffer->Lock(0, 0, &memory, 0);
    if (FAILED(hr))
    {
        PrintConsole("d3d: failed to lock index buffer %p [%s]\n", static_cast<void*>(m_IndexBuffer),
                     GetD3D9ErrorString(hr));
        return;
    }
    std::memcpy(memory, source.indices, static_cast<std::size_t>(size));
    m_IndexBuffer->Unlock();
}

void D3D9VBO::DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, bool isStrip,
                      int triangleCount, int firstVertex, int vertexCount)
{
    // A mesh without indices is a normal case and draws nothing, without a message.
    if (m_IndexBufferSize == 0)
        return;
    if (m_VertexBuffer == nullptr || m_IndexBuffer == nullptr)
    {
        PrintConsole("d3d: VB or IB is null\n");
        return;
    }
    IDirect3DDevice9& device = m_Host.GetD3DDevice();
    device.SetStreamSource(0, m_VertexBuffer, 0, static_cast<UINT>(m_Stride));
    device.SetVertexDeclaration(m_Declaration);
    m_Host.PrepareBufferDraw(channels, m_ChannelMask);
    device.SetIndices(m_IndexBuffer);
    // Indices take two bytes, so byte offset 12 starts at index 6. A strip's triangle count comes
    // from its indices, 6 giving 4, and triangleCount is ignored.
    if (isStrip)
        device.DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, static_cast<UINT>(firstVertex),
                                    static_cast<UINT>(vertexCount), static_cast<UINT>(firstIndexByte / 2),
                                    static_cast<UINT>(indexCount - 2));
    else
        device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(firstVertex),
                                    static_cast<UINT>(vertexCount), static_cast<UINT>(firstIndexByte / 2),
                                    static_cast<UINT>(triangleCount));
}

// Points each present channel into the locked interleaved vertices. A successful call must be
// paired with UnmapVertexStream. A dynamic buffer is discarded here, so its old contents cannot be
// read back and the caller has to write every vertex.
bool D3D9VBO::MapVertexStream(VertexStreamSource& outData)
{
    if (m_VertexBuffer == nullptr)
    {
        PrintConsole("d3d: attempt to map null vertex buffer\n");
        return false;
    }
    mapped = true;
    void* memory = nullptr;
    HRESULT hr = m_VertexBuffer->Lock(0, 0, &memory, IsDynamic() ? D3DLOCK_DISCARD : 0);
    if (FAILED(hr))
    {
        PrintConsole("d3d: failed to map vertex buffer %p of size %lld [%s]\n", static_cast<void*>(m_VertexBuffer),
                     static_cast<long long>(m_VertexBufferSize), GetD3D9ErrorString(hr));
        mapped = false;
        return false;
    }
    int offset = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        // Present channels are packed in channel order: with only 0 and 2 present, channel 2
        // starts VertexChannelDefaultSize(0) bytes in. All share the stride of a whole vertex.
        if ((m_ChannelMask & (1u << channel)) != 0)
        {
            outData.channels[channel] = static_cast<std::uint8_t*>(memory) + offset;
            outData.strides[channel] = static_cast<std::uint16_t>(m_Stride);
            offset += VertexChannelDefaultSize(channel);
        }
        else
        {
            outData.channels[channel] = nullptr;
            outData.strides[channel] = 0;
        }
    }
    outData.indices = nullptr;
    outData.indexCount = 0;
    outData.indexSize = 0;
    outData.vertexCount = m_VertexCount;
    return true;
}

void D3D9VBO::UnmapVertexStream()
{
    mapped = false;
    // The buffer may have been released since it was mapped.
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->Unlock();
}

// Leaves the index buffer and the recorded layout alone. Until the next UpdateVertexData, mapping
// fails and DrawVBO draws nothing.
void D3D9VBO::ReleaseVertexBuffer()
{
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->Release();
    m_VertexBuffer = nullptr;
    m_VertexBufferSize = 0;
}
