#include "PlatformDependent/Win/d3d9/StandInTextures.h"

#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInResources.h"

#include <algorithm>

namespace
{
constexpr std::uint8_t kFreshTextureByte = 0xCD;

UINT Half(UINT size)
{
    return std::max<UINT>(size / 2, 1);
}
} // namespace

StandInFormatSize GetStandInFormatSize(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_A8:
        case D3DFMT_L8:
            return {1, false};
        case D3DFMT_A8L8:
        case D3DFMT_L16:
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_R16F:
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D15S1:
            return {2, false};
        case D3DFMT_R8G8B8:
            return {3, false};
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
        case D3DFMT_A2R10G10B10:
        case D3DFMT_A2B10G10R10:
        case D3DFMT_R32F:
        case D3DFMT_G16R16F:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24X4S4:
        case D3DFMT_D32:
            return {4, false};
        case D3DFMT_A16B16G16R16F:
        case D3DFMT_G32R32F:
            return {8, false};
        case D3DFMT_A32B32G32R32F:
            return {16, false};
        case D3DFMT_DXT1:
            return {8, true};
        case D3DFMT_DXT3:
        case D3DFMT_DXT5:
            return {16, true};
        default:
            return {};
    }
}

StandInTextureStorage::StandInTextureStorage(StandInDevice& device, D3DRESOURCETYPE type, UINT width, UINT height,
                                             UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                             int faces)
    : ReferenceTexture(type, format, usage, levels, faces), m_Device(device), m_Pool(pool)
{
    const StandInFormatSize size = GetStandInFormatSize(format);
    for (int face = 0; face < faces; ++face)
    {
        UINT w = width, h = height, d = depth;
        for (UINT level = 0; level < levels; ++level)
        {
            Level entry;
            entry.width = w;
            entry.height = h;
            entry.depth = d;
            const UINT columns = size.blocks ? (w + 3) / 4 : w;
            const UINT rows = size.blocks ? (h + 3) / 4 : h;
            entry.rowPitch = columns * size.bytes;
            entry.slicePitch = entry.rowPitch * rows;
            entry.memory.assign(static_cast<std::size_t>(entry.slicePitch) * d, kFreshTextureByte);
            m_Levels.push_back(std::move(entry));
            w = Half(w);
            h = Half(h);
            d = Half(d);
        }
    }
    m_Locked.assign(m_Levels.size(), false);
    device.ObjectCreated(pool);
}

void StandInTextureStorage::FillSurfaceDesc(UINT level, D3DSURFACE_DESC& desc) const
{
    const Level& entry = m_Levels[level];
    desc = {m_Format, D3DRTYPE_SURFACE, m_Usage, m_Pool, D3DMULTISAMPLE_NONE, 0, entry.width, entry.height};
}

HRESULT StandInTextureStorage::Lock(const char* method, UINT face, UINT level, const D3DBOX* box,
                                    std::int32_t* outRowPitch, std::int32_t* outSlicePitch, void** outBits,
                                    DWORD flags)
{
    StandInRecorder& recorder = m_Device.GetRecorder();
    recorder.CountCall(method);
    *outBits = nullptr;
    if (face >= static_cast<UINT>(m_Faces) || level >= m_LevelCount)
    {
        recorder.ValidationError("%s of face %u, level %u of a texture with %u levels", method, face, level,
                                 m_LevelCount);
        return D3DERR_INVALIDCALL;
    }
    if (m_Pool == D3DPOOL_DEFAULT && (m_Usage & D3DUSAGE_DYNAMIC) == 0)
    {
        recorder.ValidationError("%s of a default-pool texture without D3DUSAGE_DYNAMIC", method);
        return D3DERR_INVALIDCALL;
    }
    Level& entry = m_Levels[face * m_LevelCount + level];
    if (m_Locked[face * m_LevelCount + level])
    {
        recorder.ValidationError("%s of a level that is locked already", method);
        return D3DERR_INVALIDCALL;
    }
    const bool blocks = GetStandInFormatSize(m_Format).blocks;
    UINT left = 0, top = 0, front = 0;
    if (box != nullptr)
    {
        const bool outside = box->Left >= box->Right || box->Top >= box->Bottom || box->Front >= box->Back ||
                             box->Right > entry.width || box->Bottom > entry.height || box->Back > entry.depth;
        const bool unaligned = blocks && (box->Left % 4 != 0 || box->Top % 4 != 0);
        if (outside || unaligned)
        {
            recorder.ValidationError("%s of texels (%u, %u, %u) to (%u, %u, %u) of a %u x %u x %u level", method,
                                     box->Left, box->Top, box->Front, box->Right, box->Bottom, box->Back, entry.width,
                                     entry.height, entry.depth);
            return D3DERR_INVALIDCALL;
        }
        left = box->Left;
        top = box->Top;
        front = box->Front;
    }
    if ((flags & D3DLOCK_DISCARD) != 0 && (m_Usage & D3DUSAGE_DYNAMIC) == 0)
    {
        recorder.ValidationError("%s with DISCARD on a texture without D3DUSAGE_DYNAMIC", method);
        return D3DERR_INVALIDCALL;
    }
    if (recorder.TakeLockFailure())
        return D3DERR_INVALIDCALL;
    const UINT bytes = GetStandInFormatSize(m_Format).bytes;
    const std::size_t offset = static_cast<std::size_t>(front) * entry.slicePitch +
                               static_cast<std::size_t>(blocks ? top / 4 : top) * entry.rowPitch +
                               static_cast<std::size_t>(blocks ? left / 4 : left) * bytes;
    m_Locked[face * m_LevelCount + level] = true;
    *outBits = entry.memory.data() + offset;
    *outRowPitch = static_cast<std::int32_t>(entry.rowPitch);
    if (outSlicePitch != nullptr)
        *outSlicePitch = static_cast<std::int32_t>(entry.slicePitch);
    return D3D_OK;
}

HRESULT StandInTextureStorage::MakeLevelSurface(const char* method, D3D9Object& texture, UINT face, UINT level,
                                                IDirect3DSurface9** outSurface)
{
    m_Device.GetRecorder().CountCall(method);
    if (outSurface == nullptr)
        return D3DERR_INVALIDCALL;
    *outSurface = nullptr;
    Level* entry = face < static_cast<UINT>(m_Faces) && level < m_LevelCount ? &m_Levels[face * m_LevelCount + level]
                                                                              : nullptr;
    if (entry == nullptr)
    {
        m_Device.GetRecorder().ValidationError("%s of face %u, level %u of a texture with %u levels", method, face,
                                               level, m_LevelCount);
        return D3DERR_INVALIDCALL;
    }
    const D3DSURFACE_DESC desc = {m_Format, D3DRTYPE_SURFACE, m_Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL),
                                  m_Pool, D3DMULTISAMPLE_NONE, 0, entry->width, entry->height};
    const bool lockable = m_Pool != D3DPOOL_DEFAULT || (m_Usage & D3DUSAGE_DYNAMIC) != 0;
    *outSurface = new StandInSurface(m_Device, desc, texture, entry->memory.data(), entry->rowPitch, lockable);
    return D3D_OK;
}

HRESULT StandInTextureStorage::Unlock(const char* method, UINT face, UINT level)
{
    StandInRecorder& recorder = m_Device.GetRecorder();
    recorder.CountCall(method);
    if (face >= static_cast<UINT>(m_Faces) || level >= m_LevelCount || !m_Locked[face * m_LevelCount + level])
    {
        recorder.ValidationError("%s of a level that is not locked", method);
        return D3DERR_INVALIDCALL;
    }
    m_Locked[face * m_LevelCount + level] = false;
    return D3D_OK;
}

HRESULT StandInTextureStorage::LockRectangle(const char* method, UINT face, UINT level, D3DLOCKED_RECT* outRect,
                                             const RECT* rect, DWORD flags)
{
    if (outRect == nullptr)
        return D3DERR_INVALIDCALL;
    D3DBOX box;
    if (rect != nullptr)
    {
        // A negative corner becomes an empty box, which the lock refuses.
        if (rect->left < 0 || rect->top < 0 || rect->right < 0 || rect->bottom < 0)
            box = {1, 1, 0, 0, 0, 1};
        else
            box = {static_cast<UINT>(rect->left), static_cast<UINT>(rect->top), static_cast<UINT>(rect->right),
                   static_cast<UINT>(rect->bottom), 0, 1};
    }
    return Lock(method, face, level, rect != nullptr ? &box : nullptr, &outRect->Pitch, nullptr, &outRect->pBits,
                flags);
}

HRESULT StandInTextureStorage::GetStorageDevice(IDirect3DDevice9** outDevice)
{
    if (outDevice == nullptr)
        return D3DERR_INVALIDCALL;
    m_Device.AddRef();
    *outDevice = &m_Device;
    return D3D_OK;
}

HRESULT StandInTextureStorage::GetStorageLevelDesc(UINT level, D3DSURFACE_DESC* outDesc) const
{
    if (outDesc == nullptr || level >= m_LevelCount)
        return D3DERR_INVALIDCALL;
    FillSurfaceDesc(level, *outDesc);
    return D3D_OK;
}

UINT StandInTextureStorage::ReleaseStorage(const void* object)
{
    if (--m_RefCount != 0)
        return m_RefCount;
    m_Device.ObjectDestroyed(object, m_Pool);
    return 0;
}

StandInTexture::StandInTexture(StandInDevice& device, UINT width, UINT height, UINT levels, DWORD usage,
                               D3DFORMAT format, D3DPOOL pool)
    : StandInTextureStorage(device, D3DRTYPE_TEXTURE, width, height, 1, levels, usage, format, pool, 1)
{
}

UINT StandInTexture::Release()
{
    return ReleaseAndDelete(this);
}

HRESULT StandInTexture::GetDevice(IDirect3DDevice9** outDevice)
{
    return GetStorageDevice(outDevice);
}

HRESULT StandInTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* outDesc)
{
    return GetStorageLevelDesc(level, outDesc);
}

HRESULT StandInTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** outSurface)
{
    return MakeLevelSurface("IDirect3DTexture9::GetSurfaceLevel", *this, 0, level, outSurface);
}

HRESULT StandInTexture::LockRect(UINT level, D3DLOCKED_RECT* outRect, const RECT* rect, DWORD flags)
{
    return LockRectangle("IDirect3DTexture9::LockRect", 0, level, outRect, rect, flags);
}

HRESULT StandInTexture::UnlockRect(UINT level)
{
    return Unlock("IDirect3DTexture9::UnlockRect", 0, level);
}

StandInCubeTexture::StandInCubeTexture(StandInDevice& device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool)
    : StandInTextureStorage(device, D3DRTYPE_CUBETEXTURE, edge, edge, 1, levels, usage, format, pool, 6)
{
}

UINT StandInCubeTexture::Release()
{
    return ReleaseAndDelete(this);
}

HRESULT StandInCubeTexture::GetDevice(IDirect3DDevice9** outDevice)
{
    return GetStorageDevice(outDevice);
}

HRESULT StandInCubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* outDesc)
{
    return GetStorageLevelDesc(level, outDesc);
}

HRESULT StandInCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** outSurface)
{
    return MakeLevelSurface("IDirect3DCubeTexture9::GetCubeMapSurface", *this, face, level, outSurface);
}

HRESULT StandInCubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* outRect, const RECT* rect,
                                     DWORD flags)
{
    return LockRectangle("IDirect3DCubeTexture9::LockRect", face, level, outRect, rect, flags);
}

HRESULT StandInCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level)
{
    return Unlock("IDirect3DCubeTexture9::UnlockRect", face, level);
}

StandInVolumeTexture::StandInVolumeTexture(StandInDevice& device, UINT width, UINT height, UINT depth, UINT levels,
                                           DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : StandInTextureStorage(device, D3DRTYPE_VOLUMETEXTURE, width, height, depth, levels, usage, format, pool, 1)
{
}

UINT StandInVolumeTexture::Release()
{
    return ReleaseAndDelete(this);
}

HRESULT StandInVolumeTexture::GetDevice(IDirect3DDevice9** outDevice)
{
    return GetStorageDevice(outDevice);
}

HRESULT StandInVolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* outDesc)
{
    const Level* entry = GetLevel(0, level);
    if (outDesc == nullptr || entry == nullptr)
        return D3DERR_INVALIDCALL;
    *outDesc = {GetFormat(), D3DRTYPE_VOLUME, GetUsage(), GetPool(), entry->width, entry->height, entry->depth};
    return D3D_OK;
}

HRESULT StandInVolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* outBox, const D3DBOX* box, DWORD flags)
{
    if (outBox == nullptr)
        return D3DERR_INVALIDCALL;
    return Lock("IDirect3DVolumeTexture9::LockBox", 0, level, box, &outBox->RowPitch, &outBox->SlicePitch,
                &outBox->pBits, flags);
}

HRESULT StandInVolumeTexture::UnlockBox(UINT level)
{
    return Unlock("IDirect3DVolumeTexture9::UnlockBox", 0, level);
}

const StandInTextureStorage* GetStandInTextureStorage(IDirect3DBaseTexture9* texture)
{
    if (texture == nullptr)
        return nullptr;
    switch (texture->GetType())
    {
        case D3DRTYPE_TEXTURE:
            return static_cast<StandInTexture*>(static_cast<IDirect3DTexture9*>(texture));
        case D3DRTYPE_CUBETEXTURE:
            return static_cast<StandInCubeTexture*>(static_cast<IDirect3DCubeTexture9*>(texture));
        case D3DRTYPE_VOLUMETEXTURE:
            return static_cast<StandInVolumeTexture*>(static_cast<IDirect3DVolumeTexture9*>(texture));
        default:
            return nullptr;
    }
}
