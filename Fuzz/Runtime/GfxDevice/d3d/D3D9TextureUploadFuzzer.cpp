// Texture uploads on the Direct3D 9 stand-in as data and scripts give them: any format,
// size, mip count, base level, board (formats and mip-map abilities removed, memory and
// size limits) and IDs reused with other shapes and formats, over data of exactly the size
// the levels take. The stand-in reports every lock outside a level and every creation it
// refuses; none may happen, and the sanitizers catch reads beyond the data and writes
// beyond the locked levels.
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"
#include "Runtime/GfxDevice/DeviceImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/GraphicsCapsD3D9.h"
#include "Runtime/GfxDevice/d3d/TexturesD3D9.h"
#include "Runtime/Graphics/DXTDecompression.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/FuzzByteReader.h"
#include "Tools/fuzz/MipChainBytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// Each input sets up a board and then performs one operation on a texture map that lives for the
// whole run: an upload of a 2D, cube or volume texture or of a part of one, a change of parameters
// followed by a bind, or a deletion. ChooseBoard rewrites the device's formats and the global
// capability records first, and the operation then works against them. Textures stay in the map
// between inputs, so an operation can meet what an earlier input left under its ID. The recorder
// must show no validation error at the end.
class Input : public FuzzByteReader
{
public:
    using FuzzByteReader::FuzzByteReader;
    // Both ends are included: Range(-2, 9) has 12 results, and byte 25 gives -2 + 25 % 12 = -1. It
    // needs high >= low, and a span above 256 could not be covered by one byte.
    int Range(int low, int high) { return low + Byte() % (high - low + 1); }
};

const TextureFormat kFormats[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 30, 31, 32, 33};
// A8R8G8B8 stays: every Direct3D 9 board has it, and volume textures fall back to it.
const D3DFORMAT kRemovable[] = {D3DFMT_A8,   D3DFMT_A8L8, D3DFMT_L8,     D3DFMT_L16,
                                D3DFMT_DXT1, D3DFMT_DXT5, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4};

std::size_t ChainBytes(TextureFormat format, int width, int height, int mipCount)
{
    // Takes the level sizes from D3D9TextureLevelBytes, so the buffers follow the Direct3D 9
    // side's own rule for a level's size.
    return MipChainBytes(format, width, height, mipCount, &D3D9TextureLevelBytes);
}

// One device and map for the whole run, so that IDs come back with other shapes.
struct Fixture
{
    StandInDevice* device;
    D3D9TextureMap map;
    Fixture() : device(new StandInDevice(MakeStandInReferenceAdapter().caps))
    {
        // The decoder is installed before the first upload, since ChooseBoard may take DXT1 and
        // DXT5 off the board.
        DeviceImageServices services;
        services.decodeDXT = DecompressDXTImage;
        SetDeviceImageServices(services);
    }
};

Fixture& GetFixture()
{
    // Never deleted, so the map and its textures last until the process ends.
    static Fixture* fixture = new Fixture();
    return *fixture;
}

// Three records must tell the same story: the device's format list, gGraphicsCaps and gD3D9Caps.
// If the capabilities promised a format the device lacks, a texture creation could be refused and
// the final check would fail. Each starts again from the reference adapter or from defaults, so
// nothing removed for one input is missing for the next.
void ChooseBoard(Input& in, StandInDevice& device)
{
    StandInAdapterProfile adapter = MakeStandInReferenceAdapter();
    // A set bit removes its entry: 0x11 has bits 0 and 4 set and takes away D3DFMT_A8 and
    // D3DFMT_DXT1.
    const std::uint8_t removed = in.Byte();
    for (int i = 0; i < 8; ++i)
    {
        if ((removed & (1 << i)) != 0)
            RemoveStandInFormat(adapter, kRemovable[i]);
    }
    device.SetFormats(adapter.formats);
    // Searches the adapter by reference, so its answers reflect the removals above.
    auto has = [&adapter](D3DFORMAT format) {
        for (const StandInFormatSupport& entry : adapter.formats)
        {
            if (entry.format == format)
                return true;
        }
        return false;
    };
    GraphicsCaps& caps = gGraphicsCaps;
    caps = GraphicsCaps();
    for (int row = 0; row < 13; ++row)
        caps.d3dTextureFormatSupported[row] = has(GetD3D9TextureFormatEntry(row).d3dFormat);
    caps.d3dHasA8 = has(D3DFMT_A8);
    caps.d3dHasL8 = has(D3DFMT_L8);
    caps.d3dHasA8L8 = has(D3DFMT_A8L8);
    caps.d3dHasL16 = has(D3DFMT_L16);
    // Needs all three formats, so removing DXT1 alone turns compressed textures off.
    caps.hasS3TC = has(D3DFMT_DXT1) && has(D3DFMT_DXT3) && has(D3DFMT_DXT5);
    // Takes the first supported of ARGB32 and ARGB4444, and RGB565 when neither is there.
    caps.d3dFallbackTextureFormat = caps.d3dTextureFormatSupported[kTexFormatARGB32]
                                        ? kTexFormatARGB32
                                        : (caps.d3dTextureFormatSupported[kTexFormatARGB4444] ? kTexFormatARGB4444
                                                                                              : kTexFormatRGB565);
    // Powers of two from 1 to 128. Textures are up to 64 wide and high, so many exceed the limit:
    // a draw of 4 allows 16.
    caps.maxTextureSize = 1 << in.Range(0, 7);
    // From 0 to just under 16 MB in steps of 1/16, small enough for memory limits to matter.
    caps.videoMemoryMB = static_cast<float>(in.Range(0, 255)) / 16.0f;
    gD3D9Caps = MakeStandInReferenceAdapter().caps;
    const std::uint8_t mips = in.Byte();
    if ((mips & 1) != 0)
        gD3D9Caps.TextureCaps &= ~D3DPTEXTURECAPS_MIPMAP;
    if ((mips & 2) != 0)
        gD3D9Caps.TextureCaps &= ~D3DPTEXTURECAPS_MIPCUBEMAP;
    if ((mips & 4) != 0)
        gD3D9Caps.TextureCaps &= ~D3DPTEXTURECAPS_MIPVOLUMEMAP;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    Fixture& fixture = GetFixture();
    Input in(bytes, size);
    ChooseBoard(in, *fixture.device);
    D3D9UploadTarget target;
    target.device = fixture.device;
    // At most 255 * 4096 = 1,044,480 bytes, to be set against the small video memory chosen above.
    target.screenAndRenderTextureBytes = static_cast<std::int64_t>(in.Range(0, 255)) * 4096;

    // Only eight IDs, so later inputs soon reuse one that holds a texture of another shape. The
    // values up to mipCount are read for every operation, even those that ignore them, which keeps
    // the selector at the same place in the data.
    const int textureID = in.Range(0, 7);
    const TextureFormat format = kFormats[in.Byte() % std::size(kFormats)];
    const int width = in.Range(1, 64);
    const int height = in.Range(1, 64);
    // A side of 64 has seven levels down to 1, so 8, and smaller counts on smaller textures, ask
    // for more levels than a full chain has.
    const int mipCount = in.Range(1, 8);
    switch (in.Byte() % 6)
    {
    case 0:
    {
        const int base = in.Range(-2, 9);
        const int dimension = in.Range(1, 4) == 1 ? 3 : 2;
        // The vector has no slack, so one byte read beyond the last level is already outside the
        // allocation.
        const std::vector<std::uint8_t> data = in.Bytes(ChainBytes(format, width, height, mipCount));
        fixture.map.UploadTexture2D(target, textureID, dimension, data.data(), width, height, format, mipCount, base);
        break;
    }
    case 1:
    {
        // Faces are square and lie one after another, each with its whole mip chain; the upload is
        // told the size of one face.
        const std::size_t face = ChainBytes(format, width, width, mipCount);
        const std::vector<std::uint8_t> data = in.Bytes(face * 6);
        fixture.map.UploadTextureCube(target, textureID, data.data(), static_cast<int>(face), width, format, mipCount);
        break;
    }
    case 2:
    {
        const int depth = in.Range(1, 4);
        // Volumes get either one level or seven, a full chain for a side of 64. The buffer holds
        // depth complete 2D chains: depth is not halved from level to level in this sum.
        const int levels = mipCount > 1 ? 7 : 1;
        const std::vector<std::uint8_t> data = in.Bytes(ChainBytes(format, width, height, levels) * depth);
        fixture.map.UploadTexture3D(target, textureID, data.data(), width, height, depth, format, levels);
        break;
    }
    case 3:
    {
        const int level = in.Range(-1, 3);
        // With offsets from -2 to 63 and sizes up to 64, the rectangle may hang over any edge of
        // the level; the ID may also have no texture at all.
        const int x = in.Range(-2, 63), y = in.Range(-2, 63);
        const std::vector<std::uint8_t> data = in.Bytes(ChainBytes(format, width, height, 1));
        fixture.map.UploadTextureSubData(target, textureID, data.data(), level, x, y, width, height, format);
        break;
    }
    case 4:
        fixture.map.SetTextureParams(textureID, in.Range(1, 4), in.Range(-1, 3), in.Range(-1, 6), in.Range(-3, 20),
                                     in.Byte() & 1);
        // The bind follows the new parameters at once, and may name an ID that was deleted or
        // never uploaded.
        fixture.map.SetTexture(*fixture.device, in.Range(0, 7), textureID);
        break;
    default:
        fixture.map.DeleteTexture(textureID);
        break;
    }
    // The device is shared by all inputs, so the counts are cleared after the check to charge an
    // error to the input that caused it.
    FUZZ_CHECK(fixture.device->GetRecorder().GetValidationErrors() == 0);
    fixture.device->GetRecorder().ClearCounts();
    return 0;
}
