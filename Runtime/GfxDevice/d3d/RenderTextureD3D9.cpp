/*
 * Creates, binds and releases the textures that the engine renders into, and keeps track of the
 * one bound now. NewRenderTextureD3D9 checks the board's capabilities and the size, then
 * CreateRenderTextureD3D9 makes the Direct3D objects and enters the texture in the texture map
 * under its ID, so that it can be sampled like an uploaded one. SetRenderTargetD3D9 binds a record
 * and updates the depth and height state that the rest of the device reads. Destruction goes
 * through the same function first when the record is the active one, so the back buffer is bound
 * before the surfaces go.
 */
#include "Runtime/GfxDevice/d3d/RenderTextureD3D9.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/D3D9Utils.h"
#include "Runtime/GfxDevice/d3d/TexturesD3D9.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <limits>

namespace
{
// Null stands for the back buffer. Together with the face it lets SetRenderTargetD3D9 skip a call
// that would change nothing.
RenderTextureD3D* gActiveRenderTexture = nullptr;
int gActiveFace = -1;
D3D9UnbindTextureFunction gUnbindTexture = nullptr;

constexpr int kDepthColorFormat = 1;

// Cubemaps get A8R8G8B8 whatever their colour format says. For 2D textures format 1 keeps depth as
// a 32-bit float colour, and a number without a case falls back to A8R8G8B8.
D3DFORMAT ColorFormatOf(const RenderTextureD3D& record)
{
    if (record.isCubemap)
        return D3DFMT_A8R8G8B8;
    switch (record.colorFormat)
    {
        case 1:
            return D3DFMT_R32F;
        case 2:
            return D3DFMT_A16B16G16R16F;
        default:
            return D3DFMT_A8R8G8B8;
    }
}

// Only 1 gives the 16-bit format; 0 would give D24S8 as well, so callers test for "no depth"
// first.
D3DFORMAT DepthFormatOf(int depthFormat)
{
    return depthFormat == 1 ? D3DFMT_D16 : D3DFMT_D24S8;
}

std::int64_t SurfaceBytes(D3DFORMAT format, int width, int height)
{
    // The cast comes before the multiplications, so large sizes are multiplied in 64 bits and
    // cannot overflow an int.
    return static_cast<std::int64_t>(GetD3DFormatBitDepth(format) / 8) * width * height;
}

void LogFailure(const char* text, HRESULT hr, int line)
{
    ErrorStringAtLine(FormatString("%s [%s]", text, GetD3D9ErrorString(hr)), line);
}

// Follows the same arithmetic as the byte count in CreateRenderTextureD3D9, so a size can be
// judged before anything is allocated. The two must be changed together.
std::int64_t RecordBytes(const RenderTextureD3D& record)
{
    std::int64_t bytes;
    if (record.isCubemap)
    {
        bytes = 6 * SurfaceBytes(D3DFMT_A8R8G8B8, record.width, record.height);
    }
    else
    {
        const std::int64_t texture = SurfaceBytes(ColorFormatOf(record), record.width, record.height);
        // A full mip chain adds about a third: 256 x 256 at 4 bytes a texel is 262144 bytes, plus
        // 87381 for the smaller levels.
        bytes = texture + (record.mipMap ? texture / 3 : 0);
    }
    if (record.depthFormat != 0)
        bytes += SurfaceBytes(DepthFormatOf(record.depthFormat), record.width, record.height);
    return bytes;
}
} // namespace

void SetD3D9UnbindTextureFunction(D3D9UnbindTextureFunction function)
{
    gUnbindTexture = function;
}

RenderTextureD3D* NewRenderTextureD3D9(IDirect3DDevice9& device, int textureID, int width, int height,
                                       int depthFormat, bool isPowerOfTwo, bool isCubemap, bool mipMap,
                                       int colorFormat, D3D9TextureMap& textures, std::int64_t& bytes)
{
    bytes = 0;
    const GraphicsCaps& caps = gGraphicsCaps;
    if (!caps.hasRenderToTexture || width < 1 || height < 1)
        return nullptr;
    if (!isPowerOfTwo && !caps.hasTextureRect)
        return nullptr;
    // A depth-format cubemap is refused here because ColorFormatOf would silently turn it into
    // A8R8G8B8.
    if (isCubemap && (!caps.hasRenderToCubemap || !caps.hasCubeMap || colorFormat == kDepthColorFormat))
        return nullptr;
    if (!caps.SupportsRenderTextureFormat(colorFormat))
        return nullptr;
    RenderTextureD3D* record = new RenderTextureD3D();
    record->width = width;
    record->height = height;
    record->depthFormat = depthFormat;
    record->textureID = textureID;
    record->colorFormat = colorFormat;
    record->isCubemap = isCubemap;
    record->isPowerOfTwo = isPowerOfTwo;
    // Mipmaps are dropped, not refused, when the board cannot generate them; from here on the
    // record tells what was really made.
    record->mipMap = mipMap && caps.hasAutoMipMapGeneration;
    // The engine counts render-texture memory in 32 bits.
    if (RecordBytes(*record) > std::numeric_limits<std::int32_t>::max() ||
        !CreateRenderTextureD3D9(device, *record, textures, bytes))
    {
        // The record is all there is to free: either the size test stopped creation from running,
        // or creation released its own objects. A 16384 x 16384 texture at 8 bytes a texel takes
        // 2147483648 bytes, one more than the limit, and ends here.
        delete record;
        bytes = 0;
        return nullptr;
    }
    return record;
}

bool CreateRenderTextureD3D9(IDirect3DDevice9& device, RenderTextureD3D& record, D3D9TextureMap& textures,
                             std::int64_t& bytes)
{
    // Outputs are cleared first, so that after a failure the record holds null pointers and
    // DestroyRenderTextureD3D9 has nothing to release.
    bytes = 0;
    record.texture = nullptr;
    record.depthSurface = nullptr;
    // With automatic generation the application creates and sees one level, and Direct3D keeps the
    // smaller ones itself; hence the level count of 1 in both calls below.
    const DWORD usage = record.mipMap ? (D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP) : D3DUSAGE_RENDERTARGET;
    if (record.isCubemap)
    {
        IDirect3DCubeTexture9* cube = nullptr;
        HRESULT hr = device.CreateCubeTexture(static_cast<UINT>(record.width), 1, usage, D3DFMT_A8R8G8B8,
                                              D3DPOOL_DEFAULT, &cube, nullptr);
        if (FAILED(hr))
        {
            LogFailure("RenderTexture creation error: CreateCubeTexture failed", hr, 127);
            return false;
        }
        record.texture = cube;
        bytes += 6 * SurfaceBytes(D3DFMT_A8R8G8B8, record.width, record.height);
    }
    else
    {
        IDirect3DTexture9* texture = nullptr;
        const D3DFORMAT format = ColorFormatOf(record);
        HRESULT hr = device.CreateTexture(static_cast<UINT>(record.width), static_cast<UINT>(record.height), 1, usage,
                                          format, D3DPOOL_DEFAULT, &texture, nullptr);
        if (FAILED(hr))
        {
            LogFailure("RenderTexture creation error: CreateTexture failed", hr, 104);
            return false;
        }
        record.texture = texture;
        const std::int64_t textureBytes = SurfaceBytes(format, record.width, record.height);
        bytes += textureBytes + (record.mipMap ? textureBytes / 3 : 0);
    }
    if (record.depthFormat != 0)
    {
        // The depth surface matches the colour texture's size. The argument 1 is the discard flag:
        // depth contents may be lost once another depth surface is bound.
        HRESULT hr = device.CreateDepthStencilSurface(static_cast<UINT>(record.width), static_cast<UINT>(record.height),
                                                      DepthFormatOf(record.depthFormat), D3DMULTISAMPLE_NONE, 0, 1,
                                                      &record.depthSurface, nullptr);
        if (FAILED(hr))
        {
            LogFailure("RenderTexture creation error: CreateDepthStencilSurface failed", hr, 152);
            // A colour texture without its requested depth surface is of no use, so it is undone
            // too, and the caller sees either everything or nothing.
            record.depthSurface = nullptr;
            record.texture->Release();
            record.texture = nullptr;
            bytes = 0;
            return false;
        }
        bytes += SurfaceBytes(DepthFormatOf(record.depthFormat), record.width, record.height);
    }
    // Registered last, when nothing can fail any more, so the map does not get a pointer to a
    // texture that is then released.
    textures.AddTexture(record.textureID, record.texture);
    return true;
}

void DestroyRenderTextureD3D9(RenderTextureD3D& record, D3D9TextureMap& textures)
{
    // The back buffer is bound first, so that the device does not go on drawing into a target
    // whose record is about to lose its surfaces.
    if (&record == gActiveRenderTexture)
    {
        ErrorStringAtLine("RenderTexture warning: Destroying active render texture. Switching to main context.", 326);
        SetRenderTargetD3D9(nullptr, -1);
    }
    // No texture means creation failed or the record was already destroyed, so a second call does
    // nothing.
    if (record.texture == nullptr)
        return;
    // The map forgets the ID before the release. It does not release textures entered with
    // AddTexture, so the reference is given up here.
    textures.RemoveTexture(record.textureID);
    if (record.depthSurface != nullptr)
        record.depthSurface->Release();
    record.depthSurface = nullptr;
    record.texture->Release();
    record.texture = nullptr;
}

void DeleteRenderTextureD3D9(RenderTextureD3D*& record, D3D9TextureMap& textures)
{
    if (record == nullptr)
        return;
    DestroyRenderTextureD3D9(*record, textures);
    delete record;
    record = nullptr;
}

void SetRenderTargetD3D9(RenderTextureD3D* record, int face)
{
    if (record == gActiveRenderTexture && face == gActiveFace)
        return;
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return;
    // The face is stored as passed, even for the back buffer. A later call with null and another
    // face therefore restores the back buffer again instead of returning early.
    if (record == nullptr)
    {
        RestoreD3D9BackBufferTarget();
        gActiveRenderTexture = nullptr;
        gActiveFace = face;
        return;
    }
    // Must come before the target is set: Direct3D 9 gives undefined results when a texture is
    // sampled while it is the render target.
    if (gUnbindTexture != nullptr)
        gUnbindTexture(record->textureID);

    IDirect3DSurface9* surface = nullptr;
    // Stands as the error to report when the record has no texture and neither getter runs.
    HRESULT hr = D3DERR_INVALIDCALL;
    if (record->texture != nullptr)
    {
        if (record->isCubemap)
            hr = static_cast<IDirect3DCubeTexture9*>(record->texture)
                     ->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face < 0 || face > 5 ? 0 : face), 0, &surface);
        else
            hr = static_cast<IDirect3DTexture9*>(record->texture)->GetSurfaceLevel(0, &surface);
    }
    if (SUCCEEDED(hr) && surface != nullptr)
    {
        HRESULT set = device->SetRenderTarget(0, surface);
        if (FAILED(set))
            LogFailure("RenderTexture error: failed to set render target", set, 224);
        // Getting the surface added a reference. The device holds its own for a bound target, so
        // this one is given back whether or not the binding worked.
        surface->Release();
    }
    else
    {
        LogFailure("RenderTexture error: failed to retrieve color surface", hr, 231);
    }

    if (record->depthSurface != nullptr)
    {
        HRESULT set = device->SetDepthStencilSurface(record->depthSurface);
        if (FAILED(set))
            LogFailure("RenderTexture error: failed to set depth stencil", set, 239);
        D3DSURFACE_DESC desc = {};
        // A preset that stays in place if GetDesc fails, so a usable format is recorded in either
        // case.
        desc.Format = D3DFMT_D16;
        record->depthSurface->GetDesc(&desc);
        SetD3D9HasDepthSurface(true);
        SetD3D9CurrentDepthFormat(desc.Format);
    }
    else
    {
        // The previous target's depth surface has to be unbound, or it would stay in use with a
        // colour target it does not belong to.
        device->SetDepthStencilSurface(nullptr);
        SetD3D9HasDepthSurface(false);
        SetD3D9CurrentDepthFormat(D3DFMT_UNKNOWN);
    }
    SetD3D9BackBufferHeight(record->height);
    gActiveRenderTexture = record;
    gActiveFace = face;
}

RenderTextureD3D* GetActiveRenderTextureD3D9()
{
    return gActiveRenderTexture;
}

int GetActiveRenderTextureFaceD3D9()
{
    return gActiveFace;
}

// Applies the same mipmap rule as NewRenderTextureD3D9 to a temporary record, so the estimate
// agrees with what creation would report. It creates nothing and does not ask whether the board
// supports the format.
std::int64_t EstimateRenderTextureSizeD3D9(int width, int height, int depthFormat, bool isCubemap, bool mipMap,
                                           int colorFormat)
{
    if (width < 1 || height < 1)
        return 0;
    RenderTextureD3D record;
    record.width = width;
    record.height = height;
    record.depthFormat = depthFormat;
    record.isCubemap = isCubemap;
    record.colorFormat = colorFormat;
    record.mipMap = mipMap && gGraphicsCaps.hasAutoMipMapGeneration;
    return RecordBytes(record);
}
