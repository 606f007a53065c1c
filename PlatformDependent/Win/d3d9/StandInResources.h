#pragma once
// The stand-in's buffers and vertex declarations, in system memory.

#include "PlatformDependent/ReferenceRasterizer/ReferenceSurface.h"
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
// references count what the caller holds, and the device frees them. A level surface of a
// texture shows the texture's own memory and keeps the texture alive while it lives.
class StandInSurface final : public IDirect3DSurface9
{
public:
    StandInSurface(StandInDevice& device, const D3DSURFACE_DESC& desc, bool ownedByDevice, bool lockable = true);
    // A view of a texture level's memory; holds one reference to the texture.
    StandInSurface(StandInDevice& device, const D3DSURFACE_DESC& desc, D3D9Object& texture, std::uint8_t* bits,
                   UINT pitch, bool lockable);
    UINT AddRef() override { return ++m_RefCount; }
    UINT Release() override;
    HRESULT GetDevice(IDirect3DDevice9** outDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* outDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* outRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    const D3DSURFACE_DESC& GetDescription() const { return m_Desc; }
    // References the caller holds.
    UINT GetRefCount() const { return m_RefCount; }
    bool IsOwnedByDevice() const { return m_OwnedByDevice; }
    // Frees a surface of the device's swap chain.
    void DestroyOwned() { delete this; }
    // The pixels, rows pitch bytes apart; null for depth surfaces, which keep none.
    std::uint8_t* GetBits() { return m_Bits; }
    const std::uint8_t* GetBits() const { return m_Bits; }
    UINT GetPitch() const { return m_Pitch; }
    // Bytes of one pixel; 0 where the surface keeps no pixels or stores blocks.
    UINT GetPixelBytes() const { return m_PixelBytes; }
    bool IsLocked() const { return m_Locked; }
    // Depth surfaces: the depth of each pixel as the format's integer, rows Width values
    // long, which the reference rasteriser tests and writes; null for other surfaces.
    std::uint32_t* GetDepthValues() { return m_DepthValues.empty() ? nullptr : m_DepthValues.data(); }
    const std::uint32_t* GetDepthValues() const { return m_DepthValues.empty() ? nullptr : m_DepthValues.data(); }

private:
    ~StandInSurface() override = default;
    StandInDevice& m_Device;
    D3DSURFACE_DESC m_Desc;
    bool m_OwnedByDevice;
    bool m_Lockable;
    bool m_Locked = false;
    UINT m_RefCount;
    D3D9Object* m_Texture = nullptr;
    std::vector<std::uint8_t> m_Memory;
    std::vector<std::uint32_t> m_DepthValues;
    std::uint8_t* m_Bits = nullptr;
    UINT m_Pitch = 0;
    UINT m_PixelBytes = 0;
};

// The surface as the reference rasteriser draws into it; it shows the surface's own memory.
ReferenceSurface ReferenceSurfaceOf(StandInSurface& surface);

// Fills every pixel of the surface's rectangle (clipped to it) with the colour, converted
// to the surface's format; surfaces without pixels are left alone.
void FillStandInSurface(StandInSurface& surface, const RECT& rect, D3DCOLOR color);
// The colour of one pixel as A8R8G8B8; 0 outside the surface or without pixels.
D3DCOLOR ReadStandInSurfacePixel(const StandInSurface& surface, UINT x, UINT y);
void WriteStandInSurfacePixel(StandInSurface& surface, UINT x, UINT y, D3DCOLOR color);
