#include "PlatformDependent/Win/d3d9/StandInResources.h"

#include "PlatformDependent/Win/d3d9/StandInDevice.h"

#include <cstring>

namespace
{
// Fresh memory is filled with this byte so that a reader of memory nobody wrote sees
// garbage instead of zeros that may pass for data.
constexpr std::uint8_t kFreshMemoryByte = 0xCD;
} // namespace

StandInBufferStorage::StandInBufferStorage(StandInDevice& device, UINT length, DWORD usage, D3DPOOL pool)
    : m_Device(device), m_Memory(new std::uint8_t[length]), m_Length(length), m_Usage(usage), m_Pool(pool)
{
    std::memset(m_Memory.get(), kFreshMemoryByte, length);
}

HRESULT StandInBufferStorage::Lock(const char* method, UINT offset, UINT size, void** outData, DWORD flags)
{
    StandInRecorder& recorder = m_Device.GetRecorder();
    recorder.CountCall(method);
    if (outData == nullptr)
    {
        recorder.ValidationError("%s without an output pointer", method);
        return D3DERR_INVALIDCALL;
    }
    *outData = nullptr;
    if (m_Locked)
    {
        recorder.ValidationError("%s of a buffer that is locked already", method);
        return D3DERR_INVALIDCALL;
    }
    if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) != 0 && (m_Usage & D3DUSAGE_DYNAMIC) == 0)
    {
        recorder.ValidationError("%s with DISCARD or NOOVERWRITE on a buffer without D3DUSAGE_DYNAMIC", method);
        return D3DERR_INVALIDCALL;
    }
    if ((flags & D3DLOCK_DISCARD) != 0 && (flags & D3DLOCK_NOOVERWRITE) != 0)
    {
        recorder.ValidationError("%s with both DISCARD and NOOVERWRITE", method);
        return D3DERR_INVALIDCALL;
    }
    if (static_cast<std::uint64_t>(offset) + size > m_Length || (size == 0 && offset > m_Length))
    {
        recorder.ValidationError("%s of bytes %u to %u outside a buffer of %u bytes", method, offset, offset + size,
                                 m_Length);
        return D3DERR_INVALIDCALL;
    }
    if (recorder.TakeLockFailure())
        return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_DISCARD) != 0)
    {
        // What the GPU may still read stays with it; the writer gets new memory.
        m_Memory.reset(new std::uint8_t[m_Length]);
        std::memset(m_Memory.get(), kFreshMemoryByte, m_Length);
        ++m_Discards;
    }
    m_Locked = true;
    *outData = m_Memory.get() + offset;
    return D3D_OK;
}

HRESULT StandInBufferStorage::Unlock(const char* method)
{
    StandInRecorder& recorder = m_Device.GetRecorder();
    recorder.CountCall(method);
    if (!m_Locked)
    {
        recorder.ValidationError("%s of a buffer that is not locked", method);
        return D3DERR_INVALIDCALL;
    }
    m_Locked = false;
    return D3D_OK;
}

template <class Interface>
StandInBuffer<Interface>::StandInBuffer(StandInDevice& device, UINT length, DWORD usage, D3DPOOL pool,
                                        const char* lockName, const char* unlockName)
    : StandInBufferStorage(device, length, usage, pool), m_LockName(lockName), m_UnlockName(unlockName)
{
    device.ObjectCreated(pool);
}

template <class Interface>
UINT StandInBuffer<Interface>::Release()
{
    if (--m_RefCount != 0)
        return m_RefCount;
    m_Device.ObjectDestroyed(this, GetPool());
    delete this;
    return 0;
}

template <class Interface>
HRESULT StandInBuffer<Interface>::GetDevice(IDirect3DDevice9** outDevice)
{
    m_Device.AddRef();
    *outDevice = &m_Device;
    return D3D_OK;
}

template class StandInBuffer<IDirect3DVertexBuffer9>;
template class StandInBuffer<IDirect3DIndexBuffer9>;

StandInVertexBuffer::StandInVertexBuffer(StandInDevice& device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : StandInBuffer(device, length, usage, pool, "IDirect3DVertexBuffer9::Lock", "IDirect3DVertexBuffer9::Unlock"),
      m_FVF(fvf)
{
}

HRESULT StandInVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* outDesc)
{
    *outDesc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, GetUsage(), GetPool(), GetLength(), m_FVF};
    return D3D_OK;
}

StandInIndexBuffer::StandInIndexBuffer(StandInDevice& device, UINT length, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool)
    : StandInBuffer(device, length, usage, pool, "IDirect3DIndexBuffer9::Lock", "IDirect3DIndexBuffer9::Unlock"),
      m_Format(format)
{
}

HRESULT StandInIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* outDesc)
{
    *outDesc = {m_Format, D3DRTYPE_INDEXBUFFER, GetUsage(), GetPool(), GetLength()};
    return D3D_OK;
}

StandInVertexDeclaration::StandInVertexDeclaration(StandInDevice& device, std::vector<D3DVERTEXELEMENT9> elements)
    : m_Device(device), m_Elements(std::move(elements))
{
    device.ObjectCreated(D3DPOOL_MANAGED);
}

UINT StandInVertexDeclaration::Release()
{
    if (--m_RefCount != 0)
        return m_RefCount;
    StandInDevice& device = m_Device;
    device.ObjectDestroyed(this, D3DPOOL_MANAGED);
    delete this;
    return 0;
}

HRESULT StandInVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* outElements, UINT* inOutCount)
{
    if (inOutCount == nullptr)
        return D3DERR_INVALIDCALL;
    const UINT count = static_cast<UINT>(m_Elements.size()) + 1;
    if (outElements != nullptr)
    {
        if (*inOutCount < count)
            return D3DERR_INVALIDCALL;
        std::memcpy(outElements, m_Elements.data(), m_Elements.size() * sizeof(D3DVERTEXELEMENT9));
        outElements[count - 1] = D3DDECL_END;
    }
    *inOutCount = count;
    return D3D_OK;
}

UINT StandInVertexDeclaration::GetStreamSize(WORD stream) const
{
    UINT size = 0;
    for (const D3DVERTEXELEMENT9& element : m_Elements)
    {
        if (element.Stream == stream)
        {
            const UINT end = element.Offset + StandInDeclTypeSize(element.Type);
            if (end > size)
                size = end;
        }
    }
    return size;
}

StandInSurface::StandInSurface(StandInDevice& device, const D3DSURFACE_DESC& desc, bool ownedByDevice)
    : m_Device(device), m_Desc(desc), m_OwnedByDevice(ownedByDevice), m_RefCount(ownedByDevice ? 0 : 1)
{
    // Depth formats keep no pixels the caller can reach; colour surfaces hold 4 bytes a pixel.
    const bool depth = desc.Format >= D3DFMT_D16_LOCKABLE && desc.Format <= D3DFMT_D16;
    if (!depth)
        m_Memory.assign(static_cast<std::size_t>(desc.Width) * desc.Height * 4, kFreshMemoryByte);
    if (!ownedByDevice)
        device.ObjectCreated(desc.Pool);
}

UINT StandInSurface::Release()
{
    if (m_RefCount == 0)
    {
        m_Device.GetRecorder().ValidationError("Release of a surface without references");
        return 0;
    }
    if (--m_RefCount != 0 || m_OwnedByDevice)
        return m_RefCount;
    StandInDevice& device = m_Device;
    device.ObjectDestroyed(this, m_Desc.Pool);
    delete this;
    return 0;
}

HRESULT StandInSurface::GetDevice(IDirect3DDevice9** outDevice)
{
    m_Device.AddRef();
    *outDevice = &m_Device;
    return D3D_OK;
}

HRESULT StandInSurface::GetDesc(D3DSURFACE_DESC* outDesc)
{
    if (outDesc == nullptr)
        return D3DERR_INVALIDCALL;
    *outDesc = m_Desc;
    return D3D_OK;
}

UINT StandInDeclTypeSize(BYTE type)
{
    switch (type)
    {
        case D3DDECLTYPE_FLOAT1:
        case D3DDECLTYPE_D3DCOLOR:
        case D3DDECLTYPE_UBYTE4:
        case D3DDECLTYPE_SHORT2:
            return 4;
        case D3DDECLTYPE_FLOAT2:
        case D3DDECLTYPE_SHORT4:
            return 8;
        case D3DDECLTYPE_FLOAT3:
            return 12;
        case D3DDECLTYPE_FLOAT4:
            return 16;
        default:
            return 0;
    }
}
