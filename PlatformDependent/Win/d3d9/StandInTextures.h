#pragma once
// The stand-in's textures: level chains in system memory with Direct3D's layouts (rows of
// whole texels or 4 x 4 blocks, cube faces, volume slices), locked as Direct3D allows.

#include "PlatformDependent/ReferenceRasterizer/ReferenceTexture.h"
#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"

#include <cstdint>
#include <vector>

class StandInDevice;

// Bytes of a texel, or of a 4 x 4 block for the DXT formats; 0 for a format the stand-in
// does not store.
struct StandInFormatSize
{
    UINT bytes = 0;
    bool blocks = false;
};
StandInFormatSize GetStandInFormatSize(D3DFORMAT format);

// The levels of every face of one texture, which the reference rasteriser samples.
class StandInTextureStorage : public ReferenceTexture
{
public:
    using Level = ReferenceTextureLevel;

    StandInTextureStorage(StandInDevice& device, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth,
                          UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, int faces);

    // The box's corners in texels; null locks the whole level.
    HRESULT Lock(const char* method, UINT face, UINT level, const D3DBOX* box, std::int32_t* outRowPitch,
                 std::int32_t* outSlicePitch, void** outBits, DWORD flags);
    HRESULT Unlock(const char* method, UINT face, UINT level);

    D3DPOOL GetPool() const { return m_Pool; }
    void FillSurfaceDesc(UINT level, D3DSURFACE_DESC& desc) const;
    // A surface showing one level of one face; it keeps the texture alive.
    HRESULT MakeLevelSurface(const char* method, D3D9Object& texture, UINT face, UINT level,
                             IDirect3DSurface9** outSurface);

protected:
    StandInDevice& m_Device;
    UINT m_RefCount = 1;
    UINT ReleaseStorage(const void* object);
    // Drops one reference of the texture and frees it at zero.
    template <class Texture>
    static UINT ReleaseAndDelete(Texture* texture)
    {
        const UINT count = texture->ReleaseStorage(static_cast<IDirect3DBaseTexture9*>(texture));
        if (count == 0)
            delete texture;
        return count;
    }
    // What the 2D and cube textures' interface methods share.
    HRESULT LockRectangle(const char* method, UINT face, UINT level, D3DLOCKED_RECT* outRect, const RECT* rect,
                          DWORD flags);
    HRESULT GetStorageDevice(IDirect3DDevice9** outDevice);
    HRESULT GetStorageLevelDesc(UINT level, D3DSURFACE_DESC* outDesc) const;

private:
    D3DPOOL m_Pool;
    // Whether each level (as m_Levels orders them) is locked.
    std::vector<bool> m_Locked;
};

class StandInTexture final : public IDirect3DTexture9, public StandInTextureStorage
{
public:
    StandInTexture(StandInDevice& device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                   D3DPOOL pool);
    UINT AddRef() override { return ++m_RefCount; }
    UINT Release() override;
    HRESULT GetDevice(IDirect3DDevice9** outDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return StandInTextureStorage::GetLevelCount(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* outDesc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** outSurface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* outRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

private:
    friend class StandInTextureStorage;
    ~StandInTexture() override = default;
};

class StandInCubeTexture final : public IDirect3DCubeTexture9, public StandInTextureStorage
{
public:
    StandInCubeTexture(StandInDevice& device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    UINT AddRef() override { return ++m_RefCount; }
    UINT Release() override;
    HRESULT GetDevice(IDirect3DDevice9** outDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return StandInTextureStorage::GetLevelCount(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* outDesc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** outSurface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* outRect, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;

private:
    friend class StandInTextureStorage;
    ~StandInCubeTexture() override = default;
};

class StandInVolumeTexture final : public IDirect3DVolumeTexture9, public StandInTextureStorage
{
public:
    StandInVolumeTexture(StandInDevice& device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                         D3DFORMAT format, D3DPOOL pool);
    UINT AddRef() override { return ++m_RefCount; }
    UINT Release() override;
    HRESULT GetDevice(IDirect3DDevice9** outDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    DWORD GetLevelCount() override { return StandInTextureStorage::GetLevelCount(); }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* outDesc) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* outBox, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;

private:
    friend class StandInTextureStorage;
    ~StandInVolumeTexture() override = default;
};

// The storage behind a texture of the stand-in; null for null.
const StandInTextureStorage* GetStandInTextureStorage(IDirect3DBaseTexture9* texture);
