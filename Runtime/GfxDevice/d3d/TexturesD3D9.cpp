/*
 * Turns the engine's texture data into Direct3D 9 textures and keeps them by texture ID, with the
 * sampler settings each is bound with. An upload picks a format row the board supports, reuses the
 * texture under the ID or creates one, then locks, writes and unlocks it level by level. Settings
 * stored on a record reach the device at the next SetTexture for that ID. Format choice reads
 * gGraphicsCaps and level counts read gD3D9Caps, so both must be filled before the first upload. A
 * failed creation leaves a record without a texture, which keeps later uploads from trying again.
 */
#include "Runtime/GfxDevice/d3d/TexturesD3D9.h"

#include "Runtime/GfxDevice/DeviceImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImageBlitter.h"
#include "Runtime/GfxDevice/d3d/D3D9Utils.h"
#include "Runtime/GfxDevice/d3d/GraphicsCapsD3D9.h"
#include "Runtime/GfxDevice/d3d/TextureFormatsD3D9.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Row used for Alpha8 on boards without A8: the alpha goes into the high byte of each 16-bit
// texel.
constexpr int kAlpha8AsA8L8Row = 13;

// Joins each row's Direct3D format with the bytes per texel and the pixel layout the blitter
// needs. The three arrays in the constructor and the table behind GetD3DFormatForTextureFormat
// share one row order and must change together.
struct FormatRows
{
    D3D9TextureFormatEntry rows[kD3D9TextureFormatRows];

    FormatRows()
    {
        const PixelLayout* builtin = GetBuiltinPixelLayouts();
        PixelLayout alpha8;
        alpha8.InitLuminanceAlpha(8, 0, 0xFF, kPixelLayoutInteger);
        PixelLayout a8l8;
        a8l8.InitLuminanceAlpha(16, 0x00FF, 0xFF00, kPixelLayoutInteger);
        const PixelLayout empty;
        const PixelLayout& argb = builtin[kLayoutARGB8888];
        const TextureFormat formats[kD3D9TextureFormatRows] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, kTexFormatAlpha16};
        // A count of 0 goes with an empty layout below. WriteLevel cannot convert into such a row;
        // the DXT rows among them take copied blocks instead.
        const int bytes[kD3D9TextureFormatRows] = {0, 1, 2, 4, 4, 4, 0, 2, 4, 0, 0, 0, 0, 2};
        const PixelLayout layouts[kD3D9TextureFormatRows] = {
            empty, alpha8, builtin[kLayoutARGB4444], argb, argb, argb, empty, builtin[kLayoutRGB565], argb,
            empty, empty, empty, empty, a8l8};
        for (int row = 0; row < kD3D9TextureFormatRows; ++row)
            rows[row] = {formats[row], GetD3DFormatForTextureFormat(row), bytes[row], layouts[row]};
    }
};

const FormatRows& Rows()
{
    // Built on the first call and not at program start, so the table does not depend on the order
    // in which other files' statics are initialised.
    static const FormatRows rows;
    return rows;
}

bool IsDXT(TextureFormat format)
{
    // A range test, which holds as long as the DXT formats have consecutive numbers.
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

// Formats the device has a row for; the others are refused as on OpenGL.
bool HasRow(TextureFormat format)
{
    // Row 13 is left out because it is chosen internally and is not reached by a format number.
    // The test also guards the index into d3dTextureFormatSupported.
    return static_cast<int>(format) >= 0 && static_cast<int>(format) <= static_cast<int>(kTexFormatDXT5);
}

int Half(int size)
{
    // Next mip size, rounded down but not below 1: 5, 2, 1, 1.
    return std::max(size / 2, 1);
}

void ReportUnsupportedFormat(TextureFormat format)
{
    ErrorString(FormatString("Unsupported texture format %d", static_cast<int>(format)));
}

// Levels down to 1 x 1 x 1; a level count from data beyond that is refused by Direct3D.
int FullChainLength(int width, int height, int depth)
{
    int levels = 1;
    // The largest side decides: 256 x 64 x 1 takes 8 halvings to reach 1 and so has 9 levels.
    for (int size = std::max({width, height, depth}); size > 1; size /= 2)
        ++levels;
    return levels;
}

// The capability bit differs between cube and volume textures, so the caller passes it; a board
// without it gets the top level alone. Otherwise the count is held between 1 and the full chain:
// 10 levels asked for a size of 8 become 4 (8, 4, 2, 1).
int LevelCountFor(DWORD textureCapsBit, int mipCount, int width, int height, int depth)
{
    if ((gD3D9Caps.TextureCaps & textureCapsBit) == 0)
        return 1;
    return std::clamp(mipCount, 1, FullChainLength(width, height, depth));
}

// Writes one image level into locked texels of the row's format: DXT blocks are copied
// row by row of blocks, other formats go through the blitter, and formats without a
// layout give zero texels.
void WriteLevel(TextureFormat format, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                const D3D9TextureFormatEntry& row, std::uint8_t* destination, int pitch, int width, int height,
                int blitType)
{
    // Blocks can be copied only if the row is compressed too; with an uncompressed row the caller
    // decodes them through WriteDecodedLevel.
    if (IsDXT(format) && IsDXT(row.format))
    {
        // Compressed blocks cannot be rescaled by copying, so only equal sizes go on; this also
        // keeps the copy inside the level.
        if (sourceWidth != width || sourceHeight != height)
            return;
        const int blockBytes = format == kTexFormatDXT1 ? 8 : 16;
        // Partial blocks count as whole ones: a DXT1 level 10 texels wide has 3 blocks in a row,
        // or 24 bytes.
        const int rowBytes = (width + 3) / 4 * blockBytes;
        // Copied row by row because the source is tightly packed while the locked pitch is
        // Direct3D's choice and may be larger.
        for (int blockRow = 0; blockRow < (height + 3) / 4; ++blockRow)
            std::memcpy(destination + blockRow * pitch, source + blockRow * rowBytes, rowBytes);
        return;
    }
    const PixelLayout sourceLayout = GetTextureFormatPixelLayout(format);
    // The blitter is used here only for integer layouts of at most 32 bits; an empty layout fails
    // the test as well.
    const auto convertible = [](const PixelLayout& layout) {
        return layout.HasFlag(kPixelLayoutInteger) && layout.GetBitsPerPixel() > 0 && layout.GetBitsPerPixel() <= 32;
    };
    if (!convertible(sourceLayout) || !convertible(row.layout))
    {
        for (int y = 0; y < height; ++y)
            std::memset(destination + y * pitch, 0, static_cast<std::size_t>(width) * std::max(row.bytes, 1));
        return;
    }
    BlitSurface from, to;
    // Source rows are taken as tightly packed, without padding. The cast only satisfies the
    // surface type, as these texels serve as the source of the blit.
    from.Init(sourceWidth, sourceHeight, sourceWidth * GetBytesFromTextureFormat(format), sourceLayout,
              const_cast<std::uint8_t*>(source));
    to.Init(width, height, pitch, row.layout, destination);
    BlitImage(to, from, blitType);
}

// Decodes a DXT level into whole 4 x 4 blocks of RGBA32 and writes it into the locked
// texels of the row; false when no decoder is registered.
bool WriteDecodedLevel(TextureFormat format, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                       const D3D9TextureFormatEntry& row, std::uint8_t* destination, int pitch, int width, int height,
                       std::vector<std::uint32_t>& scratch, int blitType)
{
    const DXTDecodeFunction decode = GetDeviceImageServices().decodeDXT;
    if (decode == nullptr)
        return false;
    // DXT decodes in whole blocks, so the buffer is rounded up to multiples of 4: a level 10 x 6
    // needs 12 x 8 texels.
    const int paddedWidth = 4 * ((sourceWidth + 3) / 4);
    const int paddedHeight = 4 * ((sourceHeight + 3) / 4);
    // The buffer only grows, so one allocation made for the largest level serves the smaller ones
    // that follow.
    if (scratch.size() < static_cast<std::size_t>(paddedWidth) * paddedHeight)
        scratch.resize(static_cast<std::size_t>(paddedWidth) * paddedHeight);
    decode(format, sourceWidth, sourceHeight, source, paddedWidth, scratch.data());
    BlitSurface from, to;
    // The surface has the true size but the padded stride, so the extra texels at the right and
    // bottom are left out of the blit.
    from.Init(sourceWidth, sourceHeight, paddedWidth * 4, GetTextureFormatPixelLayout(kTexFormatRGBA32),
              reinterpret_cast<std::uint8_t*>(scratch.data()));
    to.Init(width, height, pitch, row.layout, destination);
    BlitImage(to, from, blitType);
    return true;
}
} // namespace

const D3D9TextureFormatEntry& GetD3D9TextureFormatEntry(int row)
{
    // A row number outside the table gives the first or last row, so the reference is valid for
    // any input.
    return Rows().rows[std::clamp(row, 0, kD3D9TextureFormatRows - 1)];
}

// Returns a row number, not a format. A supported format is its own row, Alpha8 may move to the
// A8L8 row, and everything else gets the fallback row from the capabilities. The DXT test matches
// the uploads' decode condition, so compressed data that must be decoded is paired with the
// fallback row.
int ChooseD3D9FormatEntry(TextureFormat format)
{
    const int fallback = gGraphicsCaps.d3dFallbackTextureFormat;
    if (format == kTexFormatAlpha8 && !gGraphicsCaps.d3dHasA8)
        return gGraphicsCaps.d3dHasA8L8 ? kAlpha8AsA8L8Row : fallback;
    if (IsDXT(format) && !gGraphicsCaps.hasS3TC)
        return fallback;
    if (HasRow(format) && gGraphicsCaps.d3dTextureFormatSupported[format])
        return format;
    return fallback;
}

D3DCOLOR ColorToD3DColor(const ColorRGBAf& color)
{
    // A non-finite channel counts as 0.
    auto byte = [](float value) {
        // NaN would pass through the clamp, and converting it to int is undefined, hence the test.
        // Adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
        return static_cast<D3DCOLOR>(
            static_cast<int>((std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f) * 255.0f + 0.5f));
    };
    // Alpha sits in the top byte, so opaque red gives 0xFFFF0000.
    return byte(color.a) << 24 | byte(color.r) << 16 | byte(color.g) << 8 | byte(color.b);
}

// The uploads step through their data with this size, so it describes the packing the data must
// have. Partial DXT blocks count in full: 10 x 6 in DXT1 is 3 x 2 blocks of 8 bytes, 48 in all.
// The products are formed in 64 bits.
std::int64_t D3D9TextureLevelBytes(TextureFormat format, int width, int height)
{
    if (!HasRow(format) || width <= 0 || height <= 0)
        return 0;
    if (IsDXT(format))
        return static_cast<std::int64_t>((width + 3) / 4) * ((height + 3) / 4) * (format == kTexFormatDXT1 ? 8 : 16);
    return static_cast<std::int64_t>(width) * height * GetBytesFromTextureFormat(format);
}

// Null has two meanings here: the ID is unknown, or its record remembers a failed creation.
// Contains tells them apart.
IDirect3DBaseTexture9* D3D9TextureMap::Find(int textureID) const
{
    const D3D9TextureRecord* record = FindRecord(textureID);
    return record != nullptr ? record->texture : nullptr;
}

const D3D9TextureRecord* D3D9TextureMap::FindRecord(int textureID) const
{
    auto found = m_Records.find(textureID);
    return found != m_Records.end() ? &found->second : nullptr;
}

void D3D9TextureMap::Insert(int textureID, const D3D9TextureRecord& record)
{
    // A record already held under the ID stays as it is, so an old one has to be erased before a
    // new one can take its place.
    m_Records.emplace(textureID, record);
}

// Enters a texture that belongs to someone else, such as a render texture. It can be bound like
// the others, but ReleaseAll and DeleteTexture leave its reference alone.
void D3D9TextureMap::AddTexture(int textureID, IDirect3DBaseTexture9* texture)
{
    D3D9TextureRecord record;
    record.texture = texture;
    record.owned = false;
    Insert(textureID, record);
}

// Clearing the map also drops the records of failed creations, so those IDs can be tried again
// afterwards.
void D3D9TextureMap::ReleaseAll()
{
    for (auto& entry : m_Records)
    {
        if (entry.second.owned && entry.second.texture != nullptr)
            entry.second.texture->Release();
    }
    m_Records.clear();
}

// Forgets the ID without a release, for owners that release the texture themselves; DeleteTexture
// is the counterpart for textures the map owns.
void D3D9TextureMap::RemoveTexture(int textureID)
{
    m_Records.erase(textureID);
}

void D3D9TextureMap::DeleteTexture(int textureID)
{
    auto found = m_Records.find(textureID);
    if (found == m_Records.end())
        return;
    if (found->second.owned && found->second.texture != nullptr)
        found->second.texture->Release();
    m_Records.erase(found);
}

// Binds the texture and brings the stage's sampler states in line with its record. An unknown ID
// leaves the stage as it was, while a record without a texture unbinds it.
void D3D9TextureMap::SetTexture(IDirect3DDevice9& device, int stage, int textureID,
                                D3D9SamplerStateCache* cache) const
{
    const D3D9TextureRecord* record = FindRecord(textureID);
    if (record == nullptr)
        return;
    const DWORD s = static_cast<DWORD>(stage);
    device.SetTexture(s, record->texture);
    // A stage the cache has no room for, or a call without a cache, sends each state straight to
    // the device.
    const bool cached = cache != nullptr && stage >= 0 && stage < D3D9SamplerStateCache::kStages;
    const auto send = [&](D3DSAMPLERSTATETYPE type, DWORD value) {
        if (cached)
        {
            DWORD& held = cache->values[stage][type];
            // Skipping equal values is right only while the cache mirrors the device. Code that
            // sets a sampler state elsewhere must update the cache too, or a needed change is
            // dropped here.
            if (held == value)
                return;
            held = value;
        }
        device.SetSamplerState(s, type, value);
    };
    send(D3DSAMP_ADDRESSU, record->address);
    send(D3DSAMP_ADDRESSV, record->address);
    send(D3DSAMP_ADDRESSW, record->address);
    send(D3DSAMP_MINFILTER, record->minFilter);
    send(D3DSAMP_MAGFILTER, record->magFilter);
    send(D3DSAMP_MIPFILTER, record->mipFilter);
    send(D3DSAMP_MAXANISOTROPY, static_cast<DWORD>(record->maxAnisotropy));
    // The border colour has no effect in other address modes, so it is sent only for this one.
    if (record->address == D3DTADDRESS_BORDER)
        send(D3DSAMP_BORDERCOLOR, record->borderColor);
}

// Translates the engine's settings into Direct3D sampler values and stores them on the record; no
// device call is made. The ID must already have a record, so this belongs after the first upload.
void D3D9TextureMap::SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel,
                                      bool hasMipMaps)
{
    auto found = m_Records.find(textureID);
    if (found == m_Records.end())
        return;
    D3D9TextureRecord& record = found->second;
    int anisotropy = 1;
    // Volume textures keep an anisotropy of 1. The inner maximum keeps the upper bound from
    // falling below the lower one, which clamp does not allow; a request for 16 on a board with a
    // limit of 8 gives 8.
    if (dimension != 3 && gGraphicsCaps.hasAnisoFilter)
        anisotropy = std::clamp(anisoLevel, 1, std::max(gGraphicsCaps.maxAnisoLevel, 1));
    record.maxAnisotropy = anisotropy;
    switch (wrap)
    {
        case 0:
            record.address = D3DTADDRESS_WRAP;
            break;
        case 3:
            record.address = D3DTADDRESS_BORDER;
            break;
        case 4:
        case 5:
            record.address = D3DTADDRESS_MIRRORONCE;
            break;
        default:
            record.address = D3DTADDRESS_CLAMP;
            break;
    }
    // Filter 2 blends between mip levels, so without mipmaps it is reduced to 1, linear within one
    // level.
    if (filter == 2 && !hasMipMaps)
        filter = 1;
    const D3DTEXTUREFILTERTYPE basic = filter == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    record.minFilter = anisotropy > 1 ? D3DTEXF_ANISOTROPIC : basic;
    // Anisotropic magnification has a capability bit of its own; a board without it keeps the
    // basic filter here even when minification is anisotropic.
    record.magFilter =
        anisotropy > 1 && (gD3D9Caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC) != 0 ? D3DTEXF_ANISOTROPIC
                                                                                              : basic;
    // Filters 0 and 1 still use the mip levels, but take the nearest one instead of blending two.
    record.mipFilter = filter == 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
}

void D3D9TextureMap::SetTextureBorderColor(int textureID, const ColorRGBAf& color)
{
    auto found = m_Records.find(textureID);
    if (found == m_Records.end())
        return;
    // Setting a colour also turns on border addressing. A later SetTextureParams with another wrap
    // mode turns it off again but keeps the colour.
    found->second.address = D3DTADDRESS_BORDER;
    found->second.borderColor = ColorToD3DColor(color);
}

// Has three outcomes. A texture of the same type, size, level count and format is returned for
// refilling. One that differs is released and its record erased, so the caller creates a new one.
// A record without a texture gives null but stays in the map, by which the callers recognise an
// earlier failure and stop.
IDirect3DBaseTexture9* D3D9TextureMap::ReuseIfSameShape(int textureID, D3DRESOURCETYPE type, UINT width, UINT height,
                                                        UINT depth, UINT levels, D3DFORMAT format)
{
    auto found = m_Records.find(textureID);
    if (found == m_Records.end())
        return nullptr;
    IDirect3DBaseTexture9* texture = found->second.texture;
    if (texture == nullptr)
        return nullptr;
    // The type is compared first because the casts below are valid only for a texture of that
    // type.
    bool same = texture->GetType() == type && texture->GetLevelCount() == levels;
    if (same && type == D3DRTYPE_VOLUMETEXTURE)
    {
        D3DVOLUME_DESC desc = {};
        same = SUCCEEDED(static_cast<IDirect3DVolumeTexture9*>(texture)->GetLevelDesc(0, &desc)) &&
               desc.Width == width && desc.Height == height && desc.Depth == depth && desc.Format == format;
    }
    else if (same)
    {
        D3DSURFACE_DESC desc = {};
        const HRESULT hr = type == D3DRTYPE_TEXTURE
                               ? static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(0, &desc)
                               : static_cast<IDirect3DCubeTexture9*>(texture)->GetLevelDesc(0, &desc);
        same = SUCCEEDED(hr) && desc.Width == width && desc.Height == height && desc.Format == format;
    }
    if (same)
        return texture;
    // A refill of another shape would write a larger image into a smaller level.
    texture->Release();
    // The sampler settings go with the record, so the texture made in its place starts with the
    // defaults until they are set again.
    m_Records.erase(found);
    return nullptr;
}

// Expects the levels one after another from the largest down, each packed as D3D9TextureLevelBytes
// counts it. Leading levels are skipped for the base level, the board's size limit and the memory
// budget. From then on two sizes are tracked: that of the data level being read and that of the
// texture level being written, which differ once the data runs out of smaller levels.
void D3D9TextureMap::UploadTexture2D(const D3D9UploadTarget& target, int textureID, int dimension,
                                     const std::uint8_t* data, int width, int height, TextureFormat format,
                                     int mipCount, int baseMipLevel)
{
    if (dimension != 2)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    if (!HasRow(format))
    {
        ReportUnsupportedFormat(format);
        return;
    }
    if (target.device == nullptr || data == nullptr || width <= 0 || height <= 0)
        return;
    mipCount = std::max(mipCount, 1);
    const bool decode = IsDXT(format) && !gGraphicsCaps.hasS3TC;
    // Tested before anything is created, because the result of WriteDecodedLevel is not looked at
    // in the loop below.
    if (decode && GetDeviceImageServices().decodeDXT == nullptr)
    {
        ReportUnsupportedFormat(format);
        return;
    }

    int skipped = std::max(baseMipLevel, 0);
    if (IsDXT(format) && !decode)
    {
        // A compressed texture's top level must not be smaller than a block. For 16 x 16 data and
        // a base level of 3 the size would be 2 x 2, so only 2 levels are skipped and it starts at
        // 4 x 4.
        while (skipped > 0 && ((width >> skipped) < 4 || (height >> skipped) < 4))
            --skipped;
    }
    // Leaves at least one level to upload, whatever base level was asked for.
    skipped = std::min(skipped, mipCount - 1);
    int dataWidth = width, dataHeight = height;
    for (int i = 0; i < skipped; ++i)
    {
        data += D3D9TextureLevelBytes(format, dataWidth, dataHeight);
        dataWidth = Half(dataWidth);
        dataHeight = Half(dataHeight);
    }

    const int rowIndex = ChooseD3D9FormatEntry(format);
    const D3D9TextureFormatEntry& row = GetD3D9TextureFormatEntry(rowIndex);
    const TextureFormat rowFormat = rowIndex == kAlpha8AsA8L8Row ? kTexFormatAlpha16 : row.format;
    // Measured in the row's format, since that is what the board will store. The smaller levels
    // add a third: 1024 x 1024 at 4 bytes a texel with mipmaps comes to 5461 KB.
    std::int64_t sizeKB = D3D9TextureLevelBytes(rowFormat, dataWidth, dataHeight);
    if (mipCount > 1)
        sizeKB += sizeKB / 3;
    sizeKB /= 1024;
    const std::int64_t freeKB = static_cast<std::int64_t>(gGraphicsCaps.videoMemoryMB * 1024.0f) -
                                target.screenAndRenderTextureBytes / 1024;
    // One texture may take 40 percent of the memory that the screen and render textures leave.
    // With 256 MB and 16 MB in use, that is 0.4 x 245760 = 98304 KB. The minimum of 1 KB keeps the
    // budget positive when nothing is left.
    const std::int64_t availableKB = static_cast<std::int64_t>(std::max(static_cast<float>(freeKB) * 0.4f, 1.0f));

    int textureWidth = dataWidth, textureHeight = dataHeight;
    const bool mipMapped = (gD3D9Caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
    // Halves the texture until it meets the size limit and the budget, or until both sides are 4
    // or less. 4096 x 4096 on a board limited to 2048 takes one round if the budget allows.
    while ((textureWidth > gGraphicsCaps.maxTextureSize || textureHeight > gGraphicsCaps.maxTextureSize ||
            sizeKB > availableKB) &&
           (textureWidth > 4 || textureHeight > 4))
    {
        // As long as the data has a smaller level, reading moves on to it and the sizes stay
        // equal. With none left only the texture shrinks, and for formats that go through the
        // blitter the write scales the last level down.
        if (skipped < mipCount - 1)
        {
            data += D3D9TextureLevelBytes(format, dataWidth, dataHeight);
            dataWidth = Half(dataWidth);
            dataHeight = Half(dataHeight);
            ++skipped;
        }
        textureWidth = Half(textureWidth);
        textureHeight = Half(textureHeight);
        // Half of each side is a quarter of the bytes.
        sizeKB /= 4;
    }
    // At least 1, because skipped stays below mipCount. The chain is measured from the reduced
    // texture, which can have fewer levels than the data still holds.
    const int levels = mipMapped ? std::min(mipCount - skipped, FullChainLength(textureWidth, textureHeight, 1)) : 1;

    IDirect3DTexture9* texture = static_cast<IDirect3DTexture9*>(
        ReuseIfSameShape(textureID, D3DRTYPE_TEXTURE, static_cast<UINT>(textureWidth),
                         static_cast<UINT>(textureHeight), 1, static_cast<UINT>(levels), row.d3dFormat));
    // A record that is still there without a texture marks an earlier failure; returning here
    // avoids another attempt and another console message for each upload.
    if (texture == nullptr && Contains(textureID))
        return;
    if (texture == nullptr)
    {
        // Direct3D keeps a system-memory copy of managed textures, so they survive a device reset
        // without being uploaded again.
        HRESULT hr = target.device->CreateTexture(static_cast<UINT>(textureWidth), static_cast<UINT>(textureHeight),
                                                  static_cast<UINT>(levels), 0, row.d3dFormat, D3DPOOL_MANAGED,
                                                  &texture, nullptr);
        if (FAILED(hr))
        {
            texture = nullptr;
            PrintConsole("d3d: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%s]\n", textureID,
                         textureWidth, textureHeight, levels, static_cast<int>(row.d3dFormat), GetD3D9ErrorString(hr));
        }
        D3D9TextureRecord record;
        record.texture = texture;
        // Inserted on failure too: the null texture is the mark that later uploads look for.
        Insert(textureID, record);
        if (texture == nullptr)
            return;
    }

    std::vector<std::uint32_t> scratch;
    for (int level = 0; level < levels; ++level)
    {
        D3DLOCKED_RECT locked = {};
        HRESULT hr = texture->LockRect(static_cast<UINT>(level), &locked, nullptr, 0);
        if (FAILED(hr))
        {
            PrintConsole("d3d: failed to lock level %i of texture %i [%s]\n", level, textureID, GetD3D9ErrorString(hr));
            // The texture stays in the map with the levels written so far; the rest are left
            // unfilled.
            return;
        }
        std::uint8_t* bits = static_cast<std::uint8_t*>(locked.pBits);
        // Nearest scaling covers the case where the texture was reduced below the data's size; at
        // equal sizes there is nothing to scale.
        if (decode)
            WriteDecodedLevel(format, data, dataWidth, dataHeight, row, bits, locked.Pitch, textureWidth,
                              textureHeight, scratch, kBlitScaleNearest);
        else
            WriteLevel(format, data, dataWidth, dataHeight, row, bits, locked.Pitch, textureWidth, textureHeight,
                       kBlitScaleNearest);
        texture->UnlockRect(static_cast<UINT>(level));
        // The pointer advances by the size of the data level just read, not by that of the texture
        // level written.
        data += D3D9TextureLevelBytes(format, dataWidth, dataHeight);
        dataWidth = Half(dataWidth);
        dataHeight = Half(dataHeight);
        textureWidth = Half(textureWidth);
        textureHeight = Half(textureHeight);
    }
}

// Replaces a rectangle in one level of an existing 2D texture. The data holds just that rectangle,
// tightly packed, and the position and level are measured in the texture as it was created.
void D3D9TextureMap::UploadTextureSubData(const D3D9UploadTarget& target, int textureID, const std::uint8_t* data,
                                          int mipLevel, int x, int y, int width, int height, TextureFormat format)
{
    // Without mipmap support the texture was created with one level, so there is nothing to write
    // for the others.
    if ((gD3D9Caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) == 0 && mipLevel != 0)
        return;
    IDirect3DBaseTexture9* base = Find(textureID);
    if (target.device == nullptr || base == nullptr || base->GetType() != D3DRTYPE_TEXTURE || data == nullptr ||
        width <= 0 || height <= 0 || x < 0 || y < 0 || mipLevel < 0)
        return;
    // Compressed texels exist only as 4 x 4 blocks and cannot be replaced at any position, so DXT
    // is refused.
    if (!HasRow(format) || IsDXT(format))
    {
        ReportUnsupportedFormat(format);
        return;
    }
    IDirect3DTexture9* texture = static_cast<IDirect3DTexture9*>(base);
    // A rectangle outside the level, a level the texture lacks, or texels of another format
    // than the texture's write nothing.
    const D3D9TextureFormatEntry& row = GetD3D9TextureFormatEntry(ChooseD3D9FormatEntry(format));
    D3DSURFACE_DESC desc = {};
    if (static_cast<DWORD>(mipLevel) >= texture->GetLevelCount() ||
        FAILED(texture->GetLevelDesc(static_cast<UINT>(mipLevel), &desc)) || desc.Format != row.d3dFormat ||
        static_cast<std::int64_t>(x) + width > desc.Width || static_cast<std::int64_t>(y) + height > desc.Height)
        return;
    // Right and bottom are exclusive, as Direct3D expects.
    const RECT rect = {x, y, x + width, y + height};
    D3DLOCKED_RECT locked = {};
    HRESULT hr = texture->LockRect(static_cast<UINT>(mipLevel), &locked, &rect, 0);
    if (FAILED(hr))
    {
        PrintConsole("d3d: failed to lock sub level %i of texture %i [%s]\n", mipLevel, textureID,
                     GetD3D9ErrorString(hr));
        return;
    }
    // Locking with a rectangle makes pBits point at its top left texel, so the write starts at
    // offset 0 and needs no x or y.
    WriteLevel(format, data, width, height, row, static_cast<std::uint8_t*>(locked.pBits), locked.Pitch, width, height,
               kBlitCopy);
    texture->UnlockRect(static_cast<UINT>(mipLevel));
}

// Fills six square faces, each with its own mip chain. Unlike the 2D upload it does not reduce the
// size for the board's limit or the memory budget, so the texture and data sizes agree at each
// level and a plain copy blit is enough.
void D3D9TextureMap::UploadTextureCube(const D3D9UploadTarget& target, int textureID, const std::uint8_t* data,
                                       int faceDataSize, int size, TextureFormat format, int mipCount)
{
    if (!HasRow(format))
    {
        ReportUnsupportedFormat(format);
        return;
    }
    if (target.device == nullptr || data == nullptr || size <= 0)
        return;
    const bool decode = IsDXT(format) && !gGraphicsCaps.hasS3TC;
    if (decode && GetDeviceImageServices().decodeDXT == nullptr)
    {
        ReportUnsupportedFormat(format);
        return;
    }
    const int levels = LevelCountFor(D3DPTEXTURECAPS_MIPCUBEMAP, mipCount, size, size, 1);
    const D3D9TextureFormatEntry& row = GetD3D9TextureFormatEntry(ChooseD3D9FormatEntry(format));
    IDirect3DCubeTexture9* texture = static_cast<IDirect3DCubeTexture9*>(
        ReuseIfSameShape(textureID, D3DRTYPE_CUBETEXTURE, static_cast<UINT>(size), static_cast<UINT>(size), 1,
                         static_cast<UINT>(levels), row.d3dFormat));
    // An earlier creation for this ID failed, and it is not tried again.
    if (texture == nullptr && Contains(textureID))
        return;
    if (texture == nullptr)
    {
        HRESULT hr = target.device->CreateCubeTexture(static_cast<UINT>(size), static_cast<UINT>(levels), 0,
                                                      row.d3dFormat, D3DPOOL_MANAGED, &texture, nullptr);
        if (FAILED(hr))
        {
            texture = nullptr;
            PrintConsole("d3d: failed to create cubemap id=%i size=%i mips=%i d3dfmt=%i [%s]\n", textureID, size,
                         levels, static_cast<int>(row.d3dFormat), GetD3D9ErrorString(hr));
        }
        D3D9TextureRecord record;
        record.texture = texture;
        Insert(textureID, record);
        if (texture == nullptr)
            return;
    }
    std::vector<std::uint32_t> scratch;
    for (int face = 0; face < 6; ++face)
    {
        // Each face starts at a multiple of faceDataSize, so that size must cover all levels of a
        // face; within a face the levels follow without gaps. The faces come in Direct3D's order:
        // +X, -X, +Y, -Y, +Z, -Z.
        const std::uint8_t* levelData = data + static_cast<std::int64_t>(face) * faceDataSize;
        int edge = size;
        for (int level = 0; level < levels; ++level)
        {
            D3DLOCKED_RECT locked = {};
            HRESULT hr = texture->LockRect(static_cast<D3DCUBEMAP_FACES>(face), static_cast<UINT>(level), &locked,
                                           nullptr, 0);
            if (FAILED(hr))
            {
                PrintConsole("d3d: failed to lock level %i of face %i of cubemap %i [%s]\n", level, face, textureID,
                             GetD3D9ErrorString(hr));
                return;
            }
            std::uint8_t* bits = static_cast<std::uint8_t*>(locked.pBits);
            // Without DXT on the board the blocks are decoded like a 2D texture's.
            if (decode)
                WriteDecodedLevel(format, levelData, edge, edge, row, bits, locked.Pitch, edge, edge, scratch,
                                  kBlitCopy);
            else
                WriteLevel(format, levelData, edge, edge, row, bits, locked.Pitch, edge, edge, kBlitCopy);
            texture->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), static_cast<UINT>(level));
            levelData += D3D9TextureLevelBytes(format, edge, edge);
            edge = Half(edge);
        }
    }
}

// Uploads a volume slice by slice, each slice being written like a 2D level. As with cubemaps, the
// size is taken as given.
void D3D9TextureMap::UploadTexture3D(const D3D9UploadTarget& target, int textureID, const std::uint8_t* data,
                                     int width, int height, int depth, TextureFormat format, int mipCount)
{
    if (!HasRow(format) || IsDXT(format))
    {
        ReportUnsupportedFormat(format);
        return;
    }
    if (target.device == nullptr || data == nullptr || width <= 0 || height <= 0 || depth <= 0)
        return;
    const int levels = LevelCountFor(D3DPTEXTURECAPS_MIPVOLUMEMAP, mipCount, width, height, depth);
    const D3D9TextureFormatEntry& row = GetD3D9TextureFormatEntry(ChooseD3D9FormatEntry(format));
    D3DFORMAT d3dFormat = row.d3dFormat;
    // Alpha16 replaces the row's format with the best one the board has: all 16 bits in L16, the
    // high 8 bits in L8, or those 8 bits repeated as grey in A8R8G8B8. The write loop below
    // follows the same choice.
    if (format == kTexFormatAlpha16)
        d3dFormat = gGraphicsCaps.d3dHasL16 ? D3DFMT_L16 : (gGraphicsCaps.d3dHasL8 ? D3DFMT_L8 : D3DFMT_A8R8G8B8);
    IDirect3DVolumeTexture9* texture = static_cast<IDirect3DVolumeTexture9*>(
        ReuseIfSameShape(textureID, D3DRTYPE_VOLUMETEXTURE, static_cast<UINT>(width), static_cast<UINT>(height),
                         static_cast<UINT>(depth), static_cast<UINT>(levels), d3dFormat));
    if (texture == nullptr && Contains(textureID))
        return;
    if (texture == nullptr)
    {
        HRESULT hr =
            target.device->CreateVolumeTexture(static_cast<UINT>(width), static_cast<UINT>(height),
                                               static_cast<UINT>(depth), static_cast<UINT>(levels), 0, d3dFormat,
                                               D3DPOOL_MANAGED, &texture, nullptr);
        if (FAILED(hr))
        {
            texture = nullptr;
            PrintConsole("d3d: failed to create 3D texture id=%i w=%i h=%i d=%i mips=%i d3dfmt=%i [%s]\n", textureID,
                         width, height, depth, levels, static_cast<int>(d3dFormat), GetD3D9ErrorString(hr));
        }
        D3D9TextureRecord record;
        record.texture = texture;
        Insert(textureID, record);
        if (texture == nullptr)
            return;
    }
    int w = width, h = height, d = depth;
    // The two pitches of a locked box differ in use: SlicePitch leads to the next slice and
    // RowPitch to the next row within one.
    for (int level = 0; level < levels; ++level)
    {
        D3DLOCKED_BOX locked = {};
        HRESULT hr = texture->LockBox(static_cast<UINT>(level), &locked, nullptr, 0);
        if (FAILED(hr))
        {
            PrintConsole("d3d: failed to lock level %i of 3D texture %i [%s]\n", level, textureID,
                         GetD3D9ErrorString(hr));
            return;
        }
        const std::int64_t sliceBytes = D3D9TextureLevelBytes(format, w, h);
        for (int slice = 0; slice < d; ++slice)
        {
            const std::uint8_t* source = data + slice * sliceBytes;
            std::uint8_t* destination = static_cast<std::uint8_t*>(locked.pBits) + slice * locked.SlicePitch;
            // Handled here because the table has no pixel layout for Alpha16, so WriteLevel could
            // not convert it.
            if (format == kTexFormatAlpha16)
            {
                for (int y = 0; y < h; ++y)
                {
                    const std::uint16_t* in = reinterpret_cast<const std::uint16_t*>(source) + y * w;
                    std::uint8_t* out = destination + y * locked.RowPitch;
                    for (int x = 0; x < w; ++x)
                    {
                        // The high byte is the 16-bit value cut to 8 bits: 0xABCD becomes 0xAB.
                        const std::uint8_t high = static_cast<std::uint8_t>(in[x] >> 8);
                        if (d3dFormat == D3DFMT_L16)
                            std::memcpy(out + 2 * x, &in[x], 2);
                        else if (d3dFormat == D3DFMT_L8)
                            out[x] = high;
                        else
                        {
                            // Opaque alpha with the value in all three colour channels: 0xAB gives
                            // 0xFFABABAB.
                            const std::uint32_t texel = 0xFF000000u | high << 16 | high << 8 | high;
                            std::memcpy(out + 4 * x, &texel, 4);
                        }
                    }
                }
            }
            else
            {
                WriteLevel(format, source, w, h, row, destination, locked.RowPitch, w, h, kBlitCopy);
            }
        }
        texture->UnlockBox(static_cast<UINT>(level));
        // Uses the depth of the level just written, so it must come before d is halved.
        data += sliceBytes * d;
        w = Half(w);
        h = Half(h);
        // Volume mipmaps shrink in depth too: 16 x 16 x 4 is followed by 8 x 8 x 2 and then 4 x 4
        // x 1.
        d = Half(d);
    }
}
