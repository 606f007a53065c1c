#pragma once
// The texture half of the Direct3D 9 device: engine texture IDs mapped to Direct3D
// textures with their sampler settings, the Direct3D format for every texture format,
// and uploads of 2D, cube and volume textures with all their levels.

#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"
#include "Runtime/GfxDevice/PixelLayout.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Math/Color.h"

#include <cstdint>
#include <map>

struct D3D9TextureFormatEntry
{
    TextureFormat format;
    D3DFORMAT d3dFormat;
    int bytes;
    // The Direct3D texel's layout; empty for formats that are not converted.
    PixelLayout layout;
};

// Rows 0 to 12 by texture format, row 13 (A8L8) standing in for Alpha8.
const D3D9TextureFormatEntry& GetD3D9TextureFormatEntry(int row);
// The row a texture of the format is created with on this board.
int ChooseD3D9FormatEntry(TextureFormat format);
// alpha << 24 | red << 16 | green << 8 | blue, each channel clamped and rounded.
D3DCOLOR ColorToD3DColor(const ColorRGBAf& color);
// Bytes of one image of the format; 0 for formats the device has no row for.
std::int64_t D3D9TextureLevelBytes(TextureFormat format, int width, int height);

struct D3D9TextureRecord
{
    // One reference owned, unless the record was added for a texture made elsewhere.
    IDirect3DBaseTexture9* texture = nullptr;
    D3DTEXTUREADDRESS address = D3DTADDRESS_CLAMP;
    D3DTEXTUREFILTERTYPE minFilter = D3DTEXF_POINT;
    D3DTEXTUREFILTERTYPE magFilter = D3DTEXF_POINT;
    D3DTEXTUREFILTERTYPE mipFilter = D3DTEXF_NONE;
    int maxAnisotropy = 1;
    D3DCOLOR borderColor = 0;
    // False for a texture made elsewhere, whose reference the map does not hold.
    bool owned = true;
};

// What an upload needs of the device besides the map: the Direct3D device and the bytes
// the screen surface and render textures already take of the video memory.
struct D3D9UploadTarget
{
    IDirect3DDevice9* device = nullptr;
    std::int64_t screenAndRenderTextureBytes = 0;
};

// The sampler states each stage holds, as last sent by binding a texture through the map,
// so that a texture whose states equal its predecessor's sends none of them.
struct D3D9SamplerStateCache
{
    static constexpr DWORD kUnknown = 0xFFFFFFFFu;
    static constexpr int kStages = 16;
    // Indexed by D3DSAMPLERSTATETYPE.
    static constexpr int kStates = D3DSAMP_DMAPOFFSET + 1;
    DWORD values[kStages][kStates];

    D3D9SamplerStateCache() { Forget(); }
    void Forget()
    {
        for (auto& stage : values)
            for (DWORD& value : stage)
                value = kUnknown;
    }
};

class D3D9TextureMap
{
public:
    D3D9TextureMap() = default;
    D3D9TextureMap(const D3D9TextureMap&) = delete;
    D3D9TextureMap& operator=(const D3D9TextureMap&) = delete;

    IDirect3DBaseTexture9* Find(int textureID) const;
    const D3D9TextureRecord* FindRecord(int textureID) const;
    bool Contains(int textureID) const { return m_Records.count(textureID) != 0; }
    // An ID already present keeps its record.
    void Insert(int textureID, const D3D9TextureRecord& record);
    // A texture made elsewhere, without taking a reference.
    void AddTexture(int textureID, IDirect3DBaseTexture9* texture);
    // Forgets the ID without releasing its texture.
    void RemoveTexture(int textureID);
    // Releases the texture and forgets the ID; unknown IDs are ignored.
    void DeleteTexture(int textureID);
    // Binds the texture to the stage with every sampler state of its record; with a cache,
    // only the states the stage does not hold already.
    void SetTexture(IDirect3DDevice9& device, int stage, int textureID, D3D9SamplerStateCache* cache = nullptr) const;
    void SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMaps);
    void SetTextureBorderColor(int textureID, const ColorRGBAf& color);
    std::size_t Size() const { return m_Records.size(); }
    // Releases every texture the map owns and forgets every ID.
    void ReleaseAll();

    // The uploads; the respecify flags are not needed: an existing texture of the same
    // shape is refilled, one of another shape made anew.
    void UploadTexture2D(const D3D9UploadTarget& target, int textureID, int dimension, const std::uint8_t* data,
                         int width, int height, TextureFormat format, int mipCount, int baseMipLevel);
    void UploadTextureSubData(const D3D9UploadTarget& target, int textureID, const std::uint8_t* data, int mipLevel,
                              int x, int y, int width, int height, TextureFormat format);
    void UploadTextureCube(const D3D9UploadTarget& target, int textureID, const std::uint8_t* data, int faceDataSize,
                           int size, TextureFormat format, int mipCount);
    void UploadTexture3D(const D3D9UploadTarget& target, int textureID, const std::uint8_t* data, int width,
                         int height, int depth, TextureFormat format, int mipCount);

private:
    // The texture of the ID when its shape matches; otherwise the old one is released and
    // the ID forgotten, so the caller creates anew.
    IDirect3DBaseTexture9* ReuseIfSameShape(int textureID, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth,
                                            UINT levels, D3DFORMAT format);

    std::map<int, D3D9TextureRecord> m_Records;
};
