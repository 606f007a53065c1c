#pragma once
// The stand-in's buffers and vertex declarations, in system memory.

#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"

#include <cstdint>
#include <memory>
#include <vector>

class StandInDevice;

// What vertex and index buffers share: the memory, the lock rules and the reference count.
class StandInBufferStorage
{
public:
    StandInBufferStorage(StandInDevice& device, UINT length, DWORD usage, D3DPOOL pool);

    HRESULT Lock(const char* method, UINT offset, UINT size, void** outData, DWORD flags);
    HRESULT Unlock(const char* method);

    const std::uint8_t* GetData() const { return m_Memory.get(); }
    UINT GetLength() const { return m_Length; }
    DWORD GetUsage() const { return m_Usage; }
    D3DPOOL GetPool() const { return m_Pool; }
    bool IsLocked() const { return m_Locked; }
    // Each discard lock hands out a new block; counted so tests can see it happen.
    int GetDiscards() const { return m_Discards; }

protected:
    StandInDevice& m_Device;
    UINT m_RefCount = 1;

private:
    std::unique_ptr<std::uint8_t[]> m_Memory;
    UINT m_Length;
    DWORD m_Usage;
    D3DPOOL m_Pool;
    bool m_Locked = false;
    int m_Discards = 0;
};

// A vertex or index buffer as an object: references, its device, the lock calls.
template <class Interface>
class StandInBuffer : public Interface, public StandInBufferStorage
{
public:
    StandInBuffer(StandInDevice& device, UINT length, DWORD usage, D3DPOOL pool, const char* lockName,
                  const char* unlockName);
    UINT AddRef() override { return ++m_RefCount; }
    UINT Release() override;
    HRESULT GetDevice(IDirect3DDevice9** outDevice) override;
    HRESULT Lock(UINT offset, UINT size, void** outData, DWORD flags) override
    {
        return StandInBufferStorage::Lock(m_LockName, offset, size, outData, flags);
    }
    HRESULT Unlock() override { return StandInBufferStorage::Unlock(m_UnlockName); }

protected:
    ~StandInBuffer() override = default;

private:
    const char* m_LockName;
    const char* m_UnlockName;
};

class StandInVertexBuffer final : public StandInBuffer<IDirect3DVertexBuffer9>
{
public:
    StandInVertexBuffer(StandInDevice& device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* outDesc) override;

private:
    ~StandInVertexBuffer() override = default;
    DWORD m_FVF;
};

class StandInIndexBuffer final : public StandInBuffer<IDirect3DIndexBuffer9>
{
public:
    StandInIndexBuffer(StandInDevice& device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* outDesc) override;
    D3DFORMAT GetFormat() const { return m_Format; }

private:
    ~StandInIndexBuffer() override = default;
    D3DFORMAT m_Format;
};

class StandInVertexDeclaration final : public IDirect3DVertexDeclaration9
{
public:
    StandInVertexDeclaration(StandInDevice& device, std::vector<D3DVERTEXELEMENT9> elements);
    UINT AddRef() override { return ++m_RefCount; }
    UINT Release() override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* outElements, UINT* inOutCount) override;

    // The elements without the end marker.
    const std::vector<D3DVERTEXELEMENT9>& GetElements() const { return m_Elements; }
    // Bytes a vertex of the stream takes: the end of its last element.
    UINT GetStreamSize(WORD stream) const;

private:
    ~StandInVertexDeclaration() override = default;
    StandInDevice& m_Device;
    UINT m_RefCount = 1;
    std::vector<D3DVERTEXELEMENT9> m_Elements;
};

// A surface in system memory. The swap chain's surfaces belong to the device: their
// references count what the caller holds, and the device frees them.
class StandInSurface final : public IDirect3DSurface9
{
public:
    StandInSurface(StandInDevice& device, const D3DSURFACE_DESC& desc, bool ownedByDevice);
    UINT AddRef() override { return ++m_RefCount; }
    UINT Release() override;
    HRESULT GetDevice(IDirect3DDevice9** outDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* outDesc) override;

    const D3DSURFACE_DESC& GetDescription() const { return m_Desc; }
    // References the caller holds.
    UINT GetRefCount() const { return m_RefCount; }
    // Frees a surface of the device's swap chain.
    void DestroyOwned() { delete this; }

private:
    ~StandInSurface() override = default;
    StandInDevice& m_Device;
    D3DSURFACE_DESC m_Desc;
    bool m_OwnedByDevice;
    UINT m_RefCount;
    std::vector<std::uint8_t> m_Memory;
};

// Bytes of one element of the declaration type; 0 for a type that is none.
UINT StandInDeclTypeSize(BYTE type);
