#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "PlatformDependent/Win/d3d9/StandInTextures.h"
#include "Runtime/GfxDevice/DeviceImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/GraphicsCapsD3D9.h"
#include "Runtime/GfxDevice/d3d/TexturesD3D9.h"
#include "Runtime/Graphics/DXTDecompression.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
// A stand-in device over an adapter profile, with the capabilities filled from it.
struct D3D9TexturesTest : ::testing::Test
{
    // Made by Start and owned by the fixture, which releases it in the destructor.
    StandInDevice* device = nullptr;
    D3D9TextureMap map;
    D3D9UploadTarget target;

    // Must run before anything else in a test. The change function edits the adapter before the
    // capabilities are read, so a removed format is missing both from the capabilities and from
    // the device.
    void Start(const std::function<void(StandInAdapterProfile&)>& change = nullptr)
    {
        StandInAdapterProfile adapter = MakeStandInReferenceAdapter();
        if (change)
            change(adapter);
        StandInProfile profile;
        profile.adapters.push_back(adapter);
        IDirect3D9* d3d = new StandInDirect3D(profile);
        {
            CapturedOutput quiet;
            InitD3D9Caps(gGraphicsCaps, gD3D9Caps, *d3d, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8);
        }
        // The Direct3D object is needed only to fill the capabilities; the device is constructed
        // directly from gD3D9Caps.
        d3d->Release();
        device = new StandInDevice(gD3D9Caps);
        device->SetFormats(adapter.formats);
        target.device = device;
        DeviceImageServices services;
        // The decoder is plugged in as a service; the map needs it when the board cannot take DXT
        // data.
        services.decodeDXT = DecompressDXTImage;
        SetDeviceImageServices(services);
    }
    // Textures go before the device that made them. The loop ends only when the map is empty, so
    // tests must use ids from -10 to 999; an id outside that range would keep it running forever.
    ~D3D9TexturesTest() override
    {
        while (map.Size() != 0)
        {
            // Delete whatever is left, the way owners delete their textures.
            for (int id = -10; id < 1000; ++id)
                map.DeleteTexture(id);
        }
        if (device != nullptr)
            device->Release();
        gGraphicsCaps = GraphicsCaps();
        gD3D9Caps = {};
    }

    // Dereferences the lookup directly, so the id must have been uploaded before.
    const StandInTextureStorage& Storage(int id) { return *GetStandInTextureStorage(map.Find(id)); }
    // Steps between rows by rowPitch, because a row may be longer than its texels. The four bytes
    // are read as one little-endian number, so blue, green, red, alpha in memory becomes
    // 0xAARRGGBB.
    std::uint32_t Texel32(int id, int level, int x, int y, int face = 0)
    {
        const StandInTextureStorage::Level* entry = Storage(id).GetLevel(face, level);
        std::uint32_t texel;
        std::memcpy(&texel, entry->memory.data() + y * entry->rowPitch + 4 * x, 4);
        return texel;
    }
};


// One DXT1 block: texel (0, 0) red, the other fifteen blue.
std::vector<std::uint8_t> RedCornerBlock()
{
    return {0x00, 0xF8, 0x1F, 0x00, 0x54, 0x55, 0x55, 0x55};
}
} // namespace

TEST_F(D3D9TexturesTest, UncompressedFormatsInDirect3DByteOrder)
{
    Start();
    // ARGB32 bytes are alpha, red, green, blue; Direct3D's A8R8G8B8 is blue, green, red, alpha.
    const std::uint8_t argb[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    map.UploadTexture2D(target, 1, 2, argb, 2, 1, kTexFormatARGB32, 1, 0);
    EXPECT_EQ(Texel32(1, 0, 0, 0), 0x11223344u);
    EXPECT_EQ(Texel32(1, 0, 1, 0), 0x55667788u);
    D3DSURFACE_DESC desc;
    static_cast<IDirect3DTexture9*>(map.Find(1))->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);

    // RGB24 goes into X8R8G8B8 with the fourth byte 0xFF.
    const std::uint8_t rgb[] = {0x10, 0x20, 0x30};
    map.UploadTexture2D(target, 2, 2, rgb, 1, 1, kTexFormatRGB24, 1, 0);
    EXPECT_EQ(Texel32(2, 0, 0, 0), 0xFF102030u);

    // Rows go as they are: row 0 of the image is row 0 of the texture.
    const std::uint8_t twoRows[] = {0xFF, 1, 0, 0, 0xFF, 2, 0, 0};
    map.UploadTexture2D(target, 3, 2, twoRows, 1, 2, kTexFormatARGB32, 1, 0);
    EXPECT_EQ(Texel32(3, 0, 0, 0), 0xFF010000u);
    EXPECT_EQ(Texel32(3, 0, 0, 1), 0xFF020000u);
    EXPECT_EQ(device->GetRecorder().GetValidationErrors(), 0);
}

TEST_F(D3D9TexturesTest, Alpha8WithoutA8TakesA8L8WithZeroLuminance)
{
    Start([](StandInAdapterProfile& adapter) { RemoveStandInFormat(adapter, D3DFMT_A8); });
    // Each alpha byte becomes a pair with luminance first: 0x80 is stored as 00 80 and 0xFF as 00
    // FF.
    const std::uint8_t alpha[] = {0x80, 0xFF};
    map.UploadTexture2D(target, 1, 2, alpha, 2, 1, kTexFormatAlpha8, 1, 0);
    const StandInTextureStorage& storage = Storage(1);
    EXPECT_EQ(storage.GetFormat(), D3DFMT_A8L8);
    const std::uint8_t* texels = storage.GetLevel(0, 0)->memory.data();
    EXPECT_EQ(texels[0], 0x00);
    EXPECT_EQ(texels[1], 0x80);
    EXPECT_EQ(texels[2], 0x00);
    EXPECT_EQ(texels[3], 0xFF);
}

TEST_F(D3D9TexturesTest, SkippedDXTLevelsStopAtFourPixels)
{
    Start();
    // Twice the size of the top level is ample, as a full mip chain takes about a third more than
    // its first level.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(D3D9TextureLevelBytes(kTexFormatDXT5, 256, 256)) * 2, 0);
    // Nine levels with seven to skip would start at 256 >> 7 = 2 pixels. Skipping ends at 4
    // pixels, after six levels, which leaves 9 - 6 = 3 levels: 4, 2 and 1.
    map.UploadTexture2D(target, 1, 2, data.data(), 256, 256, kTexFormatDXT5, 9, 7);
    const StandInTextureStorage& storage = Storage(1);
    EXPECT_EQ(storage.GetFormat(), D3DFMT_DXT5);
    EXPECT_EQ(storage.GetLevelCount(), 3u);
    EXPECT_EQ(storage.GetLevel(0, 0)->width, 4u);
    EXPECT_EQ(device->GetRecorder().GetValidationErrors(), 0);
}

TEST_F(D3D9TexturesTest, DXTWithoutBoardSupportIsDecodedFromWholeBlocks)
{
    // Only DXT5 is removed, yet hasS3TC turns false as a whole, so the DXT1 data below is decoded
    // as well.
    Start([](StandInAdapterProfile& adapter) { RemoveStandInFormat(adapter, D3DFMT_DXT5); });
    ASSERT_FALSE(gGraphicsCaps.hasS3TC);
    // A 4 x 4 level, then 2 x 2 and 1 x 1, one block each.
    std::vector<std::uint8_t> data;
    for (int level = 0; level < 3; ++level)
    {
        const std::vector<std::uint8_t> block = RedCornerBlock();
        data.insert(data.end(), block.begin(), block.end());
    }
    map.UploadTexture2D(target, 1, 2, data.data(), 4, 4, kTexFormatDXT1, 3, 0);
    EXPECT_EQ(Storage(1).GetFormat(), D3DFMT_A8R8G8B8);
    const std::uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    EXPECT_EQ(Texel32(1, 0, 0, 0), red);
    EXPECT_EQ(Texel32(1, 0, 3, 3), blue);
    // The 2 x 2 level takes the block's top-left texels.
    EXPECT_EQ(Texel32(1, 1, 0, 0), red);
    EXPECT_EQ(Texel32(1, 1, 1, 0), blue);
    EXPECT_EQ(Texel32(1, 1, 1, 1), blue);
    EXPECT_EQ(Texel32(1, 2, 0, 0), red);

    // Cube maps are decoded the same way.
    std::vector<std::uint8_t> faces;
    for (int face = 0; face < 6; ++face)
        for (const std::vector<std::uint8_t>& block : {RedCornerBlock(), RedCornerBlock(), RedCornerBlock()})
            faces.insert(faces.end(), block.begin(), block.end());
    // The 24 is the distance between faces in bytes: three levels of one 8-byte block each. Face 5
    // therefore starts at byte 120, and reading it checks that distance.
    map.UploadTextureCube(target, 2, faces.data(), 24, 4, kTexFormatDXT1, 3);
    EXPECT_EQ(Texel32(2, 0, 0, 0, 5), red);
    EXPECT_EQ(Texel32(2, 1, 1, 1, 3), blue);
    EXPECT_EQ(device->GetRecorder().GetValidationErrors(), 0);
}

TEST_F(D3D9TexturesTest, TheMemoryBudgetShrinksLargeTextures)
{
    Start();
    // Set after Start, which would otherwise overwrite both values with those of the adapter.
    gGraphicsCaps.videoMemoryMB = 64.0f;
    gGraphicsCaps.maxTextureSize = 8192;
    // A 1024 x 768 screen at 12 bytes a pixel: 9 MB; the budget is 0.4 x (65536 - 9216) KB.
    target.screenAndRenderTextureBytes = 1024 * 768 * 12;
    std::vector<std::uint8_t> big(static_cast<std::size_t>(4096) * 4096 * 4 * 4 / 3 + 64, 0);
    // With its mip chain this takes about 21845 KB, just under the budget of 0.4 x 56320 = 22528
    // KB, so it keeps its size and its 12 levels.
    map.UploadTexture2D(target, 1, 2, big.data(), 2048, 2048, kTexFormatARGB32, 12, 0);
    EXPECT_EQ(Storage(1).GetLevel(0, 0)->width, 2048u);
    EXPECT_EQ(Storage(1).GetLevelCount(), 12u);
    // At about 87381 KB with mip maps this is over the budget. One halving brings it to the 2048
    // case above, and the 13 levels become 12.
    map.UploadTexture2D(target, 2, 2, big.data(), 4096, 4096, kTexFormatARGB32, 13, 0);
    EXPECT_EQ(Storage(2).GetLevel(0, 0)->width, 2048u);
    EXPECT_EQ(Storage(2).GetLevelCount(), 12u);
}

TEST_F(D3D9TexturesTest, BoardsWithoutMipMapsGetOneLevel)
{
    Start([](StandInAdapterProfile& adapter) {
        // Both flags go, so neither plain nor cube textures may have mip maps.
        adapter.caps.TextureCaps &= ~(D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP);
    });
    std::vector<std::uint8_t> data(256 * 256 * 4 * 2, 0x7F);
    CapturedOutput output;
    // Nine levels are asked for and one is made, without any message.
    map.UploadTexture2D(target, 1, 2, data.data(), 256, 256, kTexFormatARGB32, 9, 0);
    EXPECT_EQ(Storage(1).GetLevelCount(), 1u);
    EXPECT_EQ(output.Text(), "");
    // Sub data of level 1 is ignored; of level 0 it is written.
    const std::uint8_t texel[] = {0xFF, 0x01, 0x02, 0x03};
    map.UploadTextureSubData(target, 1, texel, 1, 0, 0, 1, 1, kTexFormatARGB32);
    // The one lock comes from the upload itself; the sub data for level 1 returned before locking.
    EXPECT_EQ(device->GetRecorder().GetCalls("IDirect3DTexture9::LockRect"), 1);
    map.UploadTextureSubData(target, 1, texel, 0, 5, 7, 1, 1, kTexFormatARGB32);
    EXPECT_EQ(Texel32(1, 0, 5, 7), 0xFF010203u);
    // Texels of another format, or a rectangle past the level, write nothing.
    const std::uint8_t rgb565[2] = {0xFF, 0xFF};
    map.UploadTextureSubData(target, 1, rgb565, 0, 5, 7, 1, 1, kTexFormatRGB565);
    // Columns 255 and 256 are asked for, but the last one is 255. The lock count of 2 below shows
    // that both bad calls stop before locking.
    map.UploadTextureSubData(target, 1, texel, 0, 255, 255, 2, 1, kTexFormatARGB32);
    EXPECT_EQ(Texel32(1, 0, 5, 7), 0xFF010203u);
    EXPECT_EQ(device->GetRecorder().GetCalls("IDirect3DTexture9::LockRect"), 2);
    EXPECT_EQ(device->GetRecorder().GetValidationErrors(), 0);
}

TEST_F(D3D9TexturesTest, AnUploadOfAnotherShapeMakesTheTextureAnew)
{
    Start();
    std::vector<std::uint8_t> data(64 * 64 * 4, 0x40);
    map.UploadTexture2D(target, 1, 2, data.data(), 16, 16, kTexFormatARGB32, 1, 0);
    IDirect3DBaseTexture9* first = map.Find(1);
    // The same size, format and level count write into the existing texture, so the pointer stays
    // equal and CreateTexture is not called again.
    map.UploadTexture2D(target, 1, 2, data.data(), 16, 16, kTexFormatARGB32, 1, 0);
    EXPECT_EQ(map.Find(1), first);
    EXPECT_EQ(device->GetRecorder().GetCalls("CreateTexture"), 1);
    map.UploadTexture2D(target, 1, 2, data.data(), 32, 32, kTexFormatARGB32, 1, 0);
    EXPECT_EQ(device->GetRecorder().GetCalls("CreateTexture"), 2);
    EXPECT_EQ(Storage(1).GetLevel(0, 0)->width, 32u);
    // One live object means that the 16 x 16 texture was released when the 32 x 32 one took its
    // id.
    EXPECT_EQ(device->GetAliveObjects(), 1);
    EXPECT_EQ(device->GetRecorder().GetValidationErrors(), 0);
}

TEST_F(D3D9TexturesTest, RefusedFormatsAndDimensions)
{
    Start();
    const std::uint8_t data[64] = {};
    ReportRecorder reports;
    for (TextureFormat format : {30, 31, 32, 33})
        map.UploadTexture2D(target, 1, 2, data, 4, 4, format, 1, 0);
    // The second number is the texture dimension; 3 does not belong in a 2D upload and is reported
    // rather than used.
    map.UploadTexture2D(target, 1, 3, data, 4, 4, kTexFormatARGB32, 1, 0);
    EXPECT_EQ(reports.Messages(),
              std::vector<std::string>({"Unsupported texture format 30", "Unsupported texture format 31",
                                        "Unsupported texture format 32", "Unsupported texture format 33",
                                        "Incorrect texture dimension!"}));
    // A refused upload leaves no entry behind under its id.
    EXPECT_FALSE(map.Contains(1));
    // Formats without a layout give zero texels.
    map.UploadTexture2D(target, 2, 2, data, 2, 2, kTexFormatRGBAFloat, 1, 0);
    EXPECT_EQ(Texel32(2, 0, 1, 1), 0u);
}

TEST_F(D3D9TexturesTest, VolumeTexturesOfAlpha16)
{
    // Without L16 the texture falls back to L8, which keeps the high byte of each value: 0x1234
    // becomes 0x12 and 0xABCD becomes 0xAB.
    Start([](StandInAdapterProfile& adapter) { RemoveStandInFormat(adapter, D3DFMT_L16); });
    const std::uint16_t values[] = {0x1234, 0xABCD};
    map.UploadTexture3D(target, 1, reinterpret_cast<const std::uint8_t*>(values), 1, 1, 2, kTexFormatAlpha16, 1);
    const StandInTextureStorage& storage = Storage(1);
    EXPECT_EQ(storage.GetFormat(), D3DFMT_L8);
    const StandInTextureStorage::Level* level = storage.GetLevel(0, 0);
    EXPECT_EQ(level->memory[0], 0x12);
    // The second depth slice begins slicePitch bytes after the first.
    EXPECT_EQ(level->memory[level->slicePitch], 0xAB);
}

TEST_F(D3D9TexturesTest, SamplerSettings)
{
    Start();
    const std::uint8_t texel[4] = {};
    map.UploadTexture2D(target, 1, 2, texel, 1, 1, kTexFormatARGB32, 1, 0);
    // The record is changed in place, so this one pointer shows the result of each later call. It
    // is not to be used once the texture is deleted.
    const D3D9TextureRecord* record = map.FindRecord(1);
    EXPECT_EQ(record->address, D3DTADDRESS_CLAMP);
    EXPECT_EQ(record->minFilter, D3DTEXF_POINT);
    EXPECT_EQ(record->mipFilter, D3DTEXF_NONE);

    map.SetTextureParams(1, 2, 2, 0, 1, false);
    EXPECT_EQ(record->minFilter, D3DTEXF_LINEAR);
    EXPECT_EQ(record->mipFilter, D3DTEXF_POINT);
    EXPECT_EQ(record->address, D3DTADDRESS_WRAP);
    // Anisotropy above 1 makes the minifying filter anisotropic, while magnifying stays linear.
    // Wrap value 4 gives mirror-once addressing.
    map.SetTextureParams(1, 2, 2, 4, 8, true);
    EXPECT_EQ(record->minFilter, D3DTEXF_ANISOTROPIC);
    EXPECT_EQ(record->magFilter, D3DTEXF_LINEAR);
    EXPECT_EQ(record->mipFilter, D3DTEXF_LINEAR);
    EXPECT_EQ(record->maxAnisotropy, 8);
    EXPECT_EQ(record->address, D3DTADDRESS_MIRRORONCE);
    // Anisotropy 8 is asked for again, but for dimension 3 with filter 1 the record ends at 1.
    map.SetTextureParams(1, 3, 1, 1, 8, true);
    EXPECT_EQ(record->maxAnisotropy, 1);

    // Setting a border colour also switches addressing to border. The 0.5 gives 127.5, which
    // rounds up to 0x80.
    map.SetTextureBorderColor(1, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(record->address, D3DTADDRESS_BORDER);
    EXPECT_EQ(record->borderColor, 0xFFFF8000u);
    // Binding to stage 3 carries the record's settings over to that sampler; the third address
    // axis gets the same mode.
    map.SetTexture(*device, 3, 1);
    EXPECT_EQ(device->GetBoundTexture(3), map.Find(1));
    EXPECT_EQ(device->GetSamplerState(3, D3DSAMP_ADDRESSW), static_cast<DWORD>(D3DTADDRESS_BORDER));
    EXPECT_EQ(device->GetSamplerState(3, D3DSAMP_BORDERCOLOR), 0xFFFF8000u);
    // Setting the parameters again replaces the border addressing with the requested wrap mode.
    map.SetTextureParams(1, 2, 0, 0, 1, false);
    EXPECT_EQ(record->address, D3DTADDRESS_WRAP);
    EXPECT_EQ(device->GetRecorder().GetValidationErrors(), 0);

    // Freeing a bound texture unbinds it.
    map.DeleteTexture(1);
    EXPECT_EQ(device->GetBoundTexture(3), nullptr);
    // Channels are clamped first: 2.0 becomes 0xFF and -1.0 becomes 0, while 0.2 x 255 = 51 is
    // 0x33. Alpha sits in the top byte.
    EXPECT_EQ(ColorToD3DColor(ColorRGBAf(2.0f, -1.0f, 0.2f, 0.0f)), 0x00FF0033u);
}

TEST_F(D3D9TexturesTest, LevelCountsBeyondTheChainAreCut)
{
    Start();
    std::vector<std::uint8_t> data(4096, 0x20);
    // Depth counts towards the chain: 1 x 1 x 4 halves to depths 4, 2 and 1, so the seven levels
    // asked for become three.
    map.UploadTexture3D(target, 1, data.data(), 1, 1, 4, kTexFormatARGB32, 7);
    EXPECT_EQ(Storage(1).GetLevelCount(), 3u);
    // The longer side decides: 4 x 2, 2 x 1 and 1 x 1 make three levels.
    map.UploadTexture2D(target, 2, 2, data.data(), 4, 2, kTexFormatARGB32, 9, 0);
    EXPECT_EQ(Storage(2).GetLevelCount(), 3u);
    // A cube with 2-pixel faces has levels of 2 and 1, so five become two. Each face still starts
    // 64 bytes after the one before.
    map.UploadTextureCube(target, 3, data.data(), 64, 2, kTexFormatARGB32, 5);
    EXPECT_EQ(Storage(3).GetLevelCount(), 2u);
    EXPECT_EQ(device->GetRecorder().GetValidationErrors(), 0);
}
