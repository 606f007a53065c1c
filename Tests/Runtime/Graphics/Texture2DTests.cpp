// Texture2D: definition and its refusals, the scaled and padded copies of images whose
// size is not a power of two, uploads and the freeing of unreadable data, the level that
// image extraction reads, and the stored form through every reader in both byte orders.

#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/ImageSize.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"
#include "Tools/DataWriter/DataFolderWriter.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
class Texture2DTest : public GraphicsTest
{
protected:
    // A refused definition is recorded as a failure but the texture is still returned, because
    // ASSERT cannot be used in a function that returns a value.
    Texture2D* MakeTexture(int width, int height, TextureFormat format, int flags = 0)
    {
        Texture2D* texture = Create<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags));
        return texture;
    }

    // The recording device logs uploads of every texture in one list. Picking them by ID keeps the
    // order of the calls, so back() is the latest upload of that texture.
    std::vector<TextureUploadCall> UploadsOf(int textureID) const
    {
        std::vector<TextureUploadCall> found;
        for (const TextureUploadCall& call : m_Device->Uploads())
            if (call.textureID == textureID)
                found.push_back(call);
        return found;
    }
};

// Bytes of one pixel at (x, y) of a tightly packed RGBA-ordered four-byte image.
const std::uint8_t* PixelAt(const std::vector<std::uint8_t>& bytes, int width, int x, int y)
{
    // The cast comes before the multiplication so that the offset is worked out in std::size_t.
    return bytes.data() + (static_cast<std::size_t>(y) * width + x) * 4;
}

TEST_F(Texture2DTest, InitTextureRefusesSizesAndFormatsOutsideTheirRanges)
{
    // The size limit is inclusive: 10000 is accepted on both sides and 10001 on either side is
    // refused. Zero is a valid size, -1 is not. Formats are checked separately, and the numbers
    // 13, 29 and 34 are refused just like kTexFormatNone.
    const struct
    {
        int width;
        int height;
        TextureFormat format;
        const char* message; // null when accepted
    } cases[] = {
        {10000, 10000, kTexFormatAlpha8, nullptr},
        {10001, 16, kTexFormatARGB32, "Texture has out of range widht / height"},
        {16, 10001, kTexFormatARGB32, "Texture has out of range widht / height"},
        {-1, 16, kTexFormatARGB32, "Texture has out of range widht / height"},
        {16, 16, kTexFormatNone, "TextureFormat is invalid!"},
        {16, 16, 13, "TextureFormat is invalid!"},
        {16, 16, 29, "TextureFormat is invalid!"},
        {16, 16, 34, "TextureFormat is invalid!"},
        {16, 16, kTexFormatPVRTC_RGBA4, nullptr},
        {0, 0, kTexFormatRGB24, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " format " << c.format);
        Texture2D* texture = Create<Texture2D>();
        // A valid 4 x 2 definition comes first so that a refusal has something to preserve.
        ASSERT_TRUE(texture->InitTexture(4, 2, kTexFormatRGB24));
        Messages().clear();
        EXPECT_EQ(texture->InitTexture(c.width, c.height, c.format), c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
            // Refused: the earlier definition stays.
            EXPECT_EQ(texture->GetDataWidth(), 4);
            EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
            EXPECT_NE(texture->GetRawImageData(), nullptr);
        }
        else
        {
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(texture->GetDataWidth(), c.width);
            EXPECT_EQ(texture->GetDimension(), 2);
            EXPECT_EQ(texture->GetImageCount(), 1);
            EXPECT_EQ(texture->GetCompleteImageSize(), CalculateImageSize(c.width, c.height, c.format));
        }
        DestroySingleObject(texture);
        // Drops the entry of the texture just destroyed, so that the fixture's list does not keep
        // a pointer to it.
        m_Objects.pop_back();
    }
}

TEST_F(Texture2DTest, ATextureDefinedAfreshStartsTransparentBlack)
{
    // Memory just freed by a texture of the same size, full of ones, is what a new
    // definition is most likely to get back.
    const auto allZero = [](const Texture2D& texture) {
        const std::uint8_t* data = texture.GetRawImageData();
        // A cube map stores its faces one after another, so the check spans the size of one image
        // times the image count.
        const int bytes = texture.GetCompleteImageSize() * texture.GetImageCount();
        return data != nullptr && std::all_of(data, data + bytes, [](std::uint8_t b) { return b == 0; });
    };
    for (const bool cubemap : {false, true})
    {
        SCOPED_TRACE(cubemap ? "cube map" : "2D");
        // The first round leaves a freed block full of 0xFF; the second is the one that would show
        // those bytes if the definition did not clear its memory.
        for (int round = 0; round < 2; ++round)
        {
            Texture2D* texture = cubemap ? Create<Cubemap>() : Create<Texture2D>();
            ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatARGB32, Texture2D::kMipmapMask, cubemap ? 6 : 1));
            EXPECT_TRUE(allZero(*texture)) << "round " << round;
            std::memset(texture->GetRawImageData(), 0xFF,
                        static_cast<std::size_t>(texture->GetCompleteImageSize()) * texture->GetImageCount());
            DestroySingleObject(texture);
            m_Objects.pop_back();
        }
    }
    // A resize keeps nothing of the earlier image.
    Texture2D* texture = MakeTexture(16, 16, kTexFormatARGB32);
    std::memset(texture->GetRawImageData(), 0xFF, static_cast<std::size_t>(texture->GetCompleteImageSize()));
    // The size is unchanged on purpose: even a resize that could have kept its buffer has to clear
    // it.
    ASSERT_TRUE(texture->Resize(16, 16));
    EXPECT_TRUE(allZero(*texture));
}

TEST_F(Texture2DTest, ImageSizeCoversTheMipChainWhenMipMapped)
{
    Texture2D* texture = MakeTexture(8, 4, kTexFormatARGB32, Texture2D::kMipmapMask);
    // 8x4, 4x2, 2x1, 1x1 pixels of four bytes.
    EXPECT_EQ(texture->GetCompleteImageSize(), (32 + 8 + 2 + 1) * 4);
    EXPECT_EQ(texture->GetMipmapCount(), 4);
    ASSERT_NE(texture->GetImageLevelData(0, 3), nullptr);
    // A level's offset is the sum of the levels before it: 42 texels of four bytes, or 168 bytes.
    EXPECT_EQ(texture->GetImageLevelData(0, 3) - texture->GetRawImageData(), (32 + 8 + 2) * 4);
    // Levels run from 0 to 3 and there is one image, so level 4 and image 1 both give null.
    EXPECT_EQ(texture->GetImageLevelData(0, 4), nullptr);
    EXPECT_EQ(texture->GetImageLevelData(1, 0), nullptr);
}

TEST_F(Texture2DTest, NonPowerOfTwoImageUploadsAScaledCopyAndABorderPaddedCopy)
{
    Texture2D* texture = MakeTexture(100, 60, kTexFormatARGB32);
    ImageReference image;
    // The reference is a view of the texture's own memory, so writing through its rows changes
    // what is uploaded below.
    ASSERT_TRUE(texture->GetImageReference(&image, 0, 0));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
        {
            std::uint8_t* pixel = image.GetRowPtr(y) + x * 4;
            pixel[0] = 255;
            // Green holds x and blue holds y, so any texel of an uploaded copy tells which source
            // texel it came from. Both stay below 100 and fit a byte.
            pixel[1] = static_cast<std::uint8_t>(x);
            pixel[2] = static_cast<std::uint8_t>(y);
            pixel[3] = 7;
        }
    texture->UpdateImageData();

    EXPECT_TRUE(texture->IsNonPowerOfTwo());
    // Texel sizes follow the device texture, whose sides are the next powers of two (100 becomes
    // 128, 60 becomes 64), and not the image.
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 128);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 64);
    EXPECT_EQ(texture->GetGLWidth(), 128);
    EXPECT_EQ(texture->GetGLHeight(), 64);
    const int id = texture->GetTextureID();
    // The padded copy has its own device texture, and its ID is the one right after the scaled
    // copy's. The lookups below use id + 1 for it.
    EXPECT_EQ(texture->GetUnscaledTextureID(), id + 1);

    const std::vector<TextureUploadCall> scaled = UploadsOf(id);
    const std::vector<TextureUploadCall> padded = UploadsOf(id + 1);
    ASSERT_EQ(scaled.size(), 1u);
    ASSERT_EQ(padded.size(), 1u);
    for (const TextureUploadCall* call : {&scaled[0], &padded[0]})
    {
        EXPECT_EQ(call->width, 128);
        EXPECT_EQ(call->height, 64);
        EXPECT_EQ(call->format, kTexFormatARGB32);
        EXPECT_EQ(call->mipCount, 1);
        // The first upload has to define the device texture's storage, not just replace its
        // contents.
        EXPECT_TRUE(call->respecify);
    }
    // The padded copy holds the image in its corner and repeats its last column and row.
    const struct
    {
        // Coordinates past the image stop at its edge: (100, 10) repeats column 99, (20, 63)
        // repeats row 59, and (127, 63) repeats the corner texel (99, 59).
        int x, y, expectedX, expectedY;
    } probes[] = {{0, 0, 0, 0}, {99, 59, 99, 59}, {100, 10, 99, 10}, {127, 63, 99, 59}, {20, 63, 20, 59}};
    for (const auto& p : probes)
    {
        SCOPED_TRACE(testing::Message() << "padded texel " << p.x << ", " << p.y);
        const std::uint8_t* pixel = PixelAt(padded[0].bytes, 128, p.x, p.y);
        EXPECT_EQ(pixel[1], p.expectedX);
        EXPECT_EQ(pixel[2], p.expectedY);
    }
    // The scaled copy stretches the image over the whole texture.
    EXPECT_EQ(PixelAt(scaled[0].bytes, 128, 0, 0)[1], 0);
    // The last source column is 99 and the last row 59; the bounds leave one step for the filter's
    // blending and rounding.
    EXPECT_GE(PixelAt(scaled[0].bytes, 128, 127, 63)[1], 98);
    EXPECT_GE(PixelAt(scaled[0].bytes, 128, 127, 63)[2], 58);

    // A second upload without force updates the device textures in place.
    texture->UpdateImageDataDontTouchMipmap();
    // Both copies follow the same rule, so the padded one must not be defined again either.
    EXPECT_FALSE(UploadsOf(id).back().respecify);
    EXPECT_FALSE(UploadsOf(id + 1).back().respecify);
    // A reload deletes and always recreates.
    texture->ReloadToGfxDevice();
    // The list is compared whole: the scaled texture goes first, the padded one second, and
    // nothing was deleted before the reload.
    EXPECT_EQ(m_Device->DeletedTextures(), (std::vector<int>{id, id + 1}));
    EXPECT_TRUE(UploadsOf(id).back().respecify);
    EXPECT_TRUE(UploadsOf(id + 1).back().respecify);
}

TEST_F(Texture2DTest, CompressedNonPowerOfTwoImageUploadsRGBA32AndZeroPaddedBlocks)
{
    Texture2D* texture = MakeTexture(100, 60, kTexFormatDXT1);
    // Every block of the image: both end-point colours white, every index 0.
    std::uint8_t* data = texture->GetRawImageData();
    // 100 x 60 texels are 25 x 15 blocks. The first four bytes of a DXT1 block hold its two 16-bit
    // end points and the last four its two-bit indices, so index 0 picks the white end point
    // everywhere.
    for (int block = 0; block < 25 * 15; ++block)
    {
        std::memset(data + block * 8, 0xff, 4);
        std::memset(data + block * 8 + 4, 0, 4);
    }
    texture->UpdateImageDataDontTouchMipmap();

    const int id = texture->GetTextureID();
    ASSERT_EQ(UploadsOf(id).size(), 1u);
    ASSERT_EQ(UploadsOf(id + 1).size(), 1u);
    const TextureUploadCall scaled = UploadsOf(id)[0];
    const TextureUploadCall padded = UploadsOf(id + 1)[0];
    // Scaling needs single pixels, so the blocks are decoded and this copy goes up uncompressed.
    // The padded copy stays DXT1 because whole blocks can be moved as they are.
    EXPECT_EQ(scaled.format, kTexFormatRGBA32);
    EXPECT_EQ(scaled.width, 128);
    EXPECT_EQ(PixelAt(scaled.bytes, 128, 64, 32)[0], 255);
    EXPECT_EQ(PixelAt(scaled.bytes, 128, 127, 63)[3], 255);
    EXPECT_EQ(padded.format, kTexFormatDXT1);
    // The padded size of 128 x 64 texels is 32 x 16 blocks of 8 bytes, 4096 bytes in total.
    ASSERT_EQ(padded.bytes.size(), 32u * 16 * 8);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 32; ++column)
        {
            const std::uint8_t* block = padded.bytes.data() + (row * 32 + column) * 8;
            // Blocks 0 to 24 of rows 0 to 14 come from the image. The rest is zero: compressed
            // padding does not repeat the border as the ARGB32 copy does.
            const bool inside = row < 15 && column < 25;
            EXPECT_EQ(block[0], inside ? 0xff : 0) << "block " << column << ", " << row;
            EXPECT_EQ(block[7], 0) << "block " << column << ", " << row;
        }
}

TEST_F(Texture2DTest, PVRTCImageOfAnotherSizeUploadsAnEmptyPaddedCopy)
{
    // PVRTC data has no 4 x 4 blocks to pad; the padded copy stays empty.
    Texture2D* texture = MakeTexture(8, 7, kTexFormatPVRTC_RGB2);
    // The fill is not zero, so a source byte that reached the padded copy would show.
    std::memset(texture->GetRawImageData(), 0x5a, texture->GetCompleteImageSize());
    texture->UpdateImageDataDontTouchMipmap();
    const std::vector<TextureUploadCall> padded = UploadsOf(texture->GetTextureID() + 1);
    ASSERT_EQ(padded.size(), 1u);
    EXPECT_EQ(padded[0].format, kTexFormatPVRTC_RGB2);
    EXPECT_EQ(padded[0].bytes, std::vector<std::uint8_t>(padded[0].bytes.size(), 0));
}

TEST_F(Texture2DTest, UnreadableTextureKeepsItsDataOnlyOnTheDevice)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatRGBA32);
    // The flag has to be cleared before the upload, which is the step that frees the memory.
    texture->SetIsReadable(false);
    texture->UploadTexture(0, false);
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_EQ(texture->GetCompleteImageSize(), 0);
    EXPECT_EQ(UploadsOf(texture->GetTextureID()).size(), 1u);

    Messages().clear();
    // Forcing the upload does not help once the pixels are gone: it reports the lack of data and
    // the device sees no second call.
    texture->UploadTexture(0, true);
    EXPECT_EQ(Messages(), std::vector<std::string>{"No Texture memory available to upload"});
    EXPECT_EQ(UploadsOf(texture->GetTextureID()).size(), 1u);
}

TEST_F(Texture2DTest, UnreadableTextureFromAFileIsReadAgainOnReloadKeepingItsSettings)
{
    TemporaryFolder folder;
    {
        Texture2D* source = MakeTexture(8, 4, kTexFormatRGB24, Texture2D::kMipmapMask);
        // Marked unreadable but never uploaded, so the pixels are still in memory when the writer
        // stores them.
        source->SetIsReadable(false);
        for (int i = 0; i < source->GetCompleteImageSize(); ++i)
            source->GetRawImageData()[i] = static_cast<std::uint8_t>(i);
        DataFolderWriter writer;
        // The object is stored under file ID 1, the number used to look it up through the manager
        // below.
        writer.AddFile("sharedassets0.assets").AddObject(*source, 1);
        std::string error;
        ASSERT_TRUE(writer.Write(folder.Path(), error)) << error;
    }
    // The manager is given a bare file name, which is found through the base folder, so the scope
    // has to be open before the load.
    BaseFolderScope base(folder.Path());
    PlayerPersistentManager manager;
    auto* texture = dynamic_cast<Texture2D*>(
        manager.LoadObject(manager.InstanceIDForPathAndFileID("sharedassets0.assets", 1)));
    ASSERT_NE(texture, nullptr);
    // Awoken after the read: uploaded, then its memory freed.
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    ASSERT_EQ(UploadsOf(texture->GetTextureID()).size(), 1u);
    // The source bytes count upwards from 0, so byte 5 of the upload being 5 shows that it carries
    // the stored pixels.
    EXPECT_EQ(UploadsOf(texture->GetTextureID())[0].bytes[5], 5);

    // Changed on the loaded object and not in the file. The reload takes its pixels from the file,
    // and this value has to survive it.
    texture->SetFilterMode(0);
    m_Device->RemoveUploads();
    // Changing the limit reloads the texture. Its memory was freed after the first upload, so the
    // pixels have to be read from the file again, and they are freed once more afterwards.
    Texture::SetMasterTextureLimit(1);
    const std::vector<TextureUploadCall> uploads = UploadsOf(texture->GetTextureID());
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].baseMipLevel, 1);
    EXPECT_EQ(uploads[0].bytes[5], 5);
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(m_Device->TextureParams().back().filter, 0);
    // This texture came from the manager and not from Create, so the test destroys it, while the
    // manager is still in scope.
    DestroySingleObject(texture);
}

TEST_F(Texture2DTest, UploadPassesTheMasterTextureLimitAndTheMipCount)
{
    Texture2D* texture = MakeTexture(16, 8, kTexFormatRGB24, Texture2D::kMipmapMask);
    Texture::SetMasterTextureLimit(2);
    // The limit change reloads every texture.
    const std::vector<TextureUploadCall> uploads = UploadsOf(texture->GetTextureID());
    ASSERT_EQ(uploads.size(), 1u);
    // The limit is passed on as the base level, and the data is not cut down: the upload still
    // carries the five levels 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, which are 171 texels or 513
    // bytes.
    EXPECT_EQ(uploads[0].baseMipLevel, 2);
    EXPECT_EQ(uploads[0].mipCount, 5);
    EXPECT_EQ(uploads[0].bytes.size(), static_cast<std::size_t>(texture->GetCompleteImageSize()));
}

TEST_F(Texture2DTest, ExtractionReadsTheSmallestLevelThatCoversTheDestination)
{
    Texture2D* texture = MakeTexture(64, 32, kTexFormatAlpha8, Texture2D::kMipmapMask);
    // Each level is filled with one value of its own, from 10 for level 0 to 70 for level 6, so a
    // single extracted byte names the level it was read from.
    for (int level = 0; level < texture->GetMipmapCount(); ++level)
    {
        ImageReference image;
        ASSERT_TRUE(texture->GetImageReference(&image, 0, level));
        for (int y = 0; y < image.GetHeight(); ++y)
            std::memset(image.GetRowPtr(y), 10 * (level + 1), image.GetWidth());
    }
    // The level is the smaller of the two directions' level counts: 1 x 1 of 64 x 32 is level 5.
    const struct
    {
        // For 16 x 16 the width would allow level 2, but the height of 32 allows level 1, so 1 is
        // used. For 9 x 3 the width stops at level 2, 16 texels wide, because 8 would not cover 9.
        // A destination larger than the texture reads level 0.
        int width, height, expectedLevel;
    } cases[] = {{64, 32, 0}, {32, 16, 1}, {16, 16, 1}, {16, 2, 2}, {9, 3, 2}, {1, 1, 5}, {128, 64, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Image destination(c.width, c.height, kTexFormatAlpha8);
        ASSERT_TRUE(texture->ExtractImageInternal(destination, false, 0));
        // The level is filled evenly, so scaling to the destination's size does not alter the
        // value being checked.
        EXPECT_EQ(destination.GetImageData()[0], 10 * (c.expectedLevel + 1));
    }
}

TEST_F(Texture2DTest, ImageWithoutPixelsHasNothingToRead)
{
    // Level sizes count at least one pixel, but a zero-sized image stores no bytes.
    for (int mipFlags : {0, int(Texture2D::kMipmapMask)})
    {
        SCOPED_TRACE(mipFlags);
        // Zero height passes the range check, so the texture is defined, with a width but no bytes
        // behind it.
        Texture2D* texture = MakeTexture(250, 0, kTexFormatARGB32, mipFlags);
        ImageReference view;
        EXPECT_FALSE(texture->GetImageReference(&view, 0, 0));
        EXPECT_EQ(texture->GetImageLevelData(0, 1), nullptr);
        Image destination(4, 4, kTexFormatARGB32);
        EXPECT_FALSE(texture->ExtractImageInternal(destination, true, 0));
        ColorRGBA32 one;
        EXPECT_FALSE(texture->GetPixels32(0, &one));
        texture->UpdateImageData();
        // The upload still takes place, with the width rounded up from 250 to 256.
        EXPECT_EQ(UploadsOf(texture->GetTextureID()).back().width, 256);
        Messages().clear();
        // With no image to read, GetPixel falls back to white, which is why red is 1, and reports
        // the reason.
        EXPECT_EQ(texture->GetPixel(0, 3, 0).r, 1.0f);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Unable to retrieve image reference"});
    }
}

TEST_F(Texture2DTest, ResizeAndMipRebuildingRefuseCompressedFormats)
{
    Texture2D* texture = MakeTexture(8, 8, kTexFormatDXT5, Texture2D::kMipmapMask);
    // The target format decides: resizing to DXT1 is refused, while the DXT5 texture can be
    // resized to ARGB32 further down.
    EXPECT_FALSE(texture->Resize(16, 16, kTexFormatDXT1, false));
    texture->RebuildMipMaps();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Can't resize to a compressed texture format",
                                                    "Rebuilding mipmaps of compressed textures is not supported"}));
    // The refused resize must leave the old width in place.
    EXPECT_EQ(texture->GetDataWidth(), 8);

    EXPECT_TRUE(texture->Resize(20, 12, kTexFormatARGB32, false));
    EXPECT_EQ(texture->GetDataWidth(), 20);
    EXPECT_FALSE(texture->HasMipMap());
    // Without a format argument Resize keeps the current one, ARGB32 from the call before.
    EXPECT_TRUE(texture->Resize(4, 2));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
}

TEST_F(Texture2DTest, SettersApplyOnlyChangesButTheMipBiasAlways)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatRGBA32);
    // Uploading first gives the texture a device object, so that parameter changes have something
    // to act on.
    texture->UploadTexture(0, false);
    TextureUser user;
    texture->AddTextureUser(user);
    const auto dirty = [&] { return (texture->GetFlagWord() & Object::kDirtyMask) != 0; };

    // Creating and uploading may have left marks of their own; both records are emptied so that
    // what follows comes from the setters.
    texture->ClearDirtyBits(Object::kDirtyMask);
    m_Device->RemoveCalls("SetTextureParams");
    texture->SetFilterMode(texture->GetSettings().m_FilterMode);
    texture->SetWrapMode(texture->GetSettings().m_WrapMode);
    texture->SetAnisoLevel(texture->GetSettings().m_Aniso);
    // Setting a value that is already there must neither call the device nor mark the object for
    // saving.
    EXPECT_TRUE(m_Device->TextureParams().empty());
    EXPECT_FALSE(dirty());

    texture->SetWrapMode(1);
    ASSERT_EQ(m_Device->TextureParams().size(), 1u);
    EXPECT_EQ(m_Device->TextureParams()[0].wrap, 1);
    EXPECT_TRUE(dirty());

    texture->ClearDirtyBits(Object::kDirtyMask);
    // The bias is unchanged, yet the device is called and the object marked dirty, unlike with the
    // three setters above.
    texture->SetMipMapBias(texture->GetSettings().m_MipBias);
    EXPECT_EQ(m_Device->TextureParams().size(), 2u);
    EXPECT_TRUE(dirty());
    texture->SetMipMapBias(-0.5f);
    // The registered user holds its own copy of the bias, which the setter has to keep up to date.
    EXPECT_EQ(user.mipBias, -0.5f);
    EXPECT_EQ(user.changeCounter, 3);
}

// The stored form: written by the writer, read back by every reader in both byte orders.
class Texture2DTransferTest : public Texture2DTest
{
protected:
    enum Reader
    {
        kFast,
        kFastSwapped,
        kSafe,
        kSafeSwapped
    };

    // Writes the source; for the swapped readers the stream becomes big-endian, the
    // pixel data swapped as a big-endian producer stores it (in units of unitBytes).
    void ReadInto(Texture2D& source, Texture2D& destination, Reader reader, int unitBytes)
    {
        const TypeTree tree = ObjectTreeOf(source);
        // The native bytes are the starting point for all four readers; the tree describes their
        // layout for the swapping here and for ReadObjectSafe.
        Bytes bytes = WriteObjectNative(source);
        const bool swapped = reader == kFastSwapped || reader == kSafeSwapped;
        if (swapped)
        {
            // Swaps the typed fields by the tree. The pixels are typeless there, so their units
            // are reversed separately below.
            bytes = SwapStoredBytes(tree, bytes);
            const std::size_t dataBytes = static_cast<std::size_t>(source.GetCompleteImageSize()) * source.GetImageCount();
            // The pixels end the stream and are padded to a multiple of four, so the start is
            // found by counting back the rounded size: 254 data bytes take up 256. The loop stops
            // at the unpadded end and leaves the padding alone.
            const std::size_t start = bytes.size() - ((dataBytes + 3) & ~std::size_t(3));
            for (std::size_t i = start; i + unitBytes <= start + dataBytes; i += unitBytes)
                std::reverse(bytes.begin() + i, bytes.begin() + i + unitBytes);
        }
        switch (reader)
        {
        case kFast:
            ReadObjectStreamed<FastBinaryRead>(bytes, destination);
            break;
        case kFastSwapped:
            ReadObjectStreamed<FastBinaryReadSwapped>(bytes, destination);
            break;
        case kSafe:
        case kSafeSwapped:
            // The safe reader is given the stored tree and learns the byte order from a flag,
            // whereas the fast readers are separate types for the two orders.
            ReadObjectSafe(tree, bytes, destination, swapped ? kSwapEndianess : 0u);
            break;
        }
    }
};

TEST_F(Texture2DTransferTest, EveryReaderRestoresFieldsAndPixelsInBothByteOrders)
{
    // The unit is what a big-endian producer swaps as a whole: two bytes for 16-bit formats and
    // four for floats. ARGB32 and DXT5 are plain byte sequences, so with a unit of 1 the reversal
    // changes nothing.
    const struct
    {
        TextureFormat format;
        int unitBytes;
    } formats[] = {{kTexFormatARGB32, 1}, {kTexFormatRGB565, 2}, {kTexFormatARGB4444, 2},
                   {kTexFormatAlpha16, 2}, {kTexFormatRGBAFloat, 4}, {kTexFormatDXT5, 1}};
    for (const auto& f : formats)
        for (Reader reader : {kFast, kFastSwapped, kSafe, kSafeSwapped})
        {
            SCOPED_TRACE(testing::Message() << "format " << f.format << " reader " << reader);
            Texture2D* source = MakeTexture(12, 8, f.format, Texture2D::kMipmapMask);
            source->GetSettings().m_FilterMode = 2;
            source->GetSettings().m_MipBias = 0.25f;
            // The source is not uploaded, so its pixels stay in memory for writing and for the
            // comparison at the end.
            source->SetIsReadable(false);
            for (int i = 0; i < source->GetCompleteImageSize(); ++i)
                source->GetRawImageData()[i] = static_cast<std::uint8_t>(i * 7 + 3);

            Texture2D* read = Create<Texture2D>();
            ReadInto(*source, *read, reader, f.unitBytes);
            EXPECT_EQ(read->GetDataWidth(), 12);
            EXPECT_EQ(read->GetDataHeight(), 8);
            EXPECT_EQ(read->GetTextureFormat(), f.format);
            EXPECT_TRUE(read->HasMipMap());
            EXPECT_FALSE(read->IsReadable());
            EXPECT_EQ(read->GetImageCount(), 1);
            EXPECT_EQ(read->GetDimension(), 2);
            EXPECT_EQ(read->GetSettings().m_FilterMode, 2);
            EXPECT_EQ(read->GetSettings().m_MipBias, 0.25f);
            ASSERT_EQ(read->GetCompleteImageSize(), source->GetCompleteImageSize());
            ASSERT_NE(read->GetRawImageData(), nullptr);
            EXPECT_EQ(std::memcmp(read->GetRawImageData(), source->GetRawImageData(), source->GetCompleteImageSize()),
                      0);
            // The copies are rebuilt for the size just read.
            EXPECT_EQ(read->GetGLWidth(), 16);
            EXPECT_FLOAT_EQ(read->GetTexelSizeY(), 1.0f / 8);
        }
}

TEST_F(Texture2DTransferTest, DataThatDoesNotMatchItsFieldsLeavesTheTextureEmpty)
{
    // Each case damages one stored field of a 4 x 4 ARGB32 texture (64 bytes).
    const struct
    {
        const char* name;
        void (*damage)(Bytes& bytes, std::size_t fieldStart);
    } cases[] = {
        {"width", [](Bytes& b, std::size_t at) { b[at] = 5; }},
        {"width above the limit", [](Bytes& b, std::size_t at) { std::memcpy(&b[at], "\x20\x4e\x00\x00", 4); }},
        {"negative height", [](Bytes& b, std::size_t at) { std::memset(&b[at + 4], 0xff, 4); }},
        {"complete image size", [](Bytes& b, std::size_t at) { b[at + 8] = 128; }},
        {"format outside the table", [](Bytes& b, std::size_t at) { b[at + 12] = 99; }},
        {"format of another size", [](Bytes& b, std::size_t at) { b[at + 12] = kTexFormatRGB24; }},
        {"mip flag", [](Bytes& b, std::size_t at) { b[at + 16] = 1; }},
        {"image count", [](Bytes& b, std::size_t at) { b[at + 20] = 2; }},
        // Images without bytes, as many as the count says.
        {"many empty images",
         [](Bytes& b, std::size_t at) {
             // Clears height and complete size together, sets the image count to 2147483647 and
             // the data count to 0. The sizes then agree, since any number of empty images takes
             // no bytes, so the image count has to be refused for its own sake.
             std::memset(&b[at + 4], 0, 8);
             std::memcpy(&b[at + 20], "\xff\xff\xff\x7f", 4);
             std::memset(&b[at + 44], 0, 4);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* source = MakeTexture(4, 4, kTexFormatARGB32);
        std::memset(source->GetRawImageData(), 9, 64);
        Bytes bytes = WriteObjectNative(*source);
        // The name (length and "" padded) comes first; the image data's 4-byte count and
        // 64 bytes end the stream after 28 bytes of fields and 16 of settings.
        const std::size_t fieldStart = bytes.size() - 64 - 4 - 16 - 28;
        // Guards the offset arithmetic: the low byte of the width has to be 4 here, or the damage
        // would hit another field.
        ASSERT_EQ(bytes[fieldStart], 4);
        c.damage(bytes, fieldStart);

        // The destination already has pixels and a device texture, so the checks below show that a
        // failed read clears the old state and does not leave a mixture of old and new.
        Texture2D* read = MakeTexture(2, 2, kTexFormatAlpha8);
        read->UploadTexture(0, false);
        Messages().clear();
        ReadObjectStreamed<FastBinaryRead>(bytes, *read);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Texture data does not match its size and format"});
        EXPECT_EQ(read->GetRawImageData(), nullptr);
        EXPECT_EQ(read->GetDataWidth(), 0);
        EXPECT_EQ(read->GetCompleteImageSize(), 0);
        // The earlier upload no longer counts, as the object now describes an empty texture.
        EXPECT_FALSE(read->IsUploaded());
        ImageReference image;
        EXPECT_FALSE(read->GetImageReference(&image, 0, 0));
        Messages().clear();
        // A later forced upload has to end in the ordinary message for missing data and not work
        // from the rejected fields.
        read->UploadTexture(0, true);
        EXPECT_EQ(Messages(), std::vector<std::string>{"No Texture memory available to upload"});
    }
}
} // namespace
