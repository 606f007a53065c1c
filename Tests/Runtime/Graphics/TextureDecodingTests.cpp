// Loading PNG and JPEG bytes into textures: the formats and re-initialisation rules of
// each decoder, the DXT path with its mip chain, the error image, and sizes the texture
// refuses.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DXTDecompression.h"
#include "Runtime/Graphics/ImageSize.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecoding.h"
#include "Tests/Runtime/Graphics/ImageFileWriters.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace texture_decoding_tests
{
using Bytes = std::vector<std::uint8_t>;

// Builds each row as packed red, green, blue bytes with no alpha, so an alpha of 255 in a decoded
// texture comes from the decoder, not from the image.
Bytes RgbPng(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    image_files::PngDescription d;
    d.width = width;
    d.height = height;
    for (int y = 0; y < height; ++y)
    {
        Bytes row;
        for (int x = 0; x < width; ++x)
            row.insert(row.end(), {r, g, b});
        d.rows.push_back(row);
    }
    return image_files::WritePng(d);
}

// Writes a single component per pixel, so the decoder has to repeat the grey to fill three colour
// channels.
Bytes GreyJpeg(int width, int height, std::uint8_t grey)
{
    return image_files::WriteJpeg(width, height, 1, Bytes(static_cast<std::size_t>(width) * height, grey));
}

// Forces the global DXT capability on for each test, so that the compress paths run whatever the
// device reports, and puts the old value back afterwards so that other tests are not affected.
class TextureDecodingTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs before the flag is read, and TearDown goes in reverse: the flag is
        // restored before the base is torn down.
        GraphicsTest::SetUp();
        m_SavedS3TC = gGraphicsCaps.hasS3TC;
        gGraphicsCaps.hasS3TC = true;
    }
    void TearDown() override
    {
        gGraphicsCaps.hasS3TC = m_SavedS3TC;
        GraphicsTest::TearDown();
    }

    Texture2D* MakeTexture(int width, int height, TextureFormat format, bool mipMaps = false)
    {
        Texture2D* texture = Create<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mipMaps ? Texture2D::kMipmapMask : 0));
        return texture;
    }

    bool m_SavedS3TC = false;
};

TEST_F(TextureDecodingTest, UndecodableBytesBecomeTheQuestionMark)
{
    // No bytes at all, fewer than a file signature, and a longer run without one. For the empty
    // vector data() may be null, with a size of 0.
    const Bytes inputs[] = {{}, {1, 2, 3}, Bytes(64, 0x5A)};
    for (const Bytes& input : inputs)
    {
        // The start differs from the error image in size, format and mip maps, so each check below
        // fails if the texture was left as it was.
        Texture2D* texture = MakeTexture(16, 16, kTexFormatARGB32, true);
        // The result is true although nothing could be decoded: putting the error image in place
        // counts as a successful load.
        EXPECT_TRUE(LoadImageIntoTexture(*texture, input.data(), input.size(), 2));
        EXPECT_EQ(texture->GetDataWidth(), 8);
        EXPECT_EQ(texture->GetDataHeight(), 8);
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
        EXPECT_FALSE(texture->HasMipMap());
        const std::uint8_t* pixels = texture->GetRawImageData();
        ASSERT_NE(pixels, nullptr);
        EXPECT_TRUE(std::equal(kLoadErrorImage.begin(), kLoadErrorImage.end(), pixels));
    }
    // Spot checks of the picture itself: the dot (row 0), the gap (row 2) and the top arc.
    auto red = [](int row, int column) { return kLoadErrorImage[(row * 8 + column) * 3 + 1] == 0; };
    // A pixel counts as red when its green byte is 0; (0, 3) reads byte 3 * 3 + 1 = 10. Row 0 is
    // the bottom of the picture, so the dot comes first and the arc is in row 7.
    EXPECT_TRUE(red(0, 3) && red(0, 4) && !red(0, 2) && !red(0, 5));
    for (int column = 0; column < 8; ++column)
        EXPECT_FALSE(red(2, column));
    EXPECT_TRUE(red(7, 2) && red(7, 5) && !red(7, 1) && !red(7, 6));
    EXPECT_TRUE(red(5, 1) && red(5, 6) && !red(5, 3));
}

TEST_F(TextureDecodingTest, FormatsAndReinitialisationFollowTheDecoder)
{
    struct Case
    {
        const char* name;
        bool png;
        bool compress;
        TextureFormat startFormat;
        TextureFormat endFormat;
        bool reinitialised;
    };
    // A PNG ends as ARGB32, or DXT5 when compressed; a JPEG as RGB24 or DXT1. A texture that
    // already has the right size and format is kept, except for the compressed PNG, which
    // re-initialises even a matching DXT5 texture.
    const Case cases[] = {
        {"png into a same-size ARGB32 texture", true, false, kTexFormatARGB32, kTexFormatARGB32, false},
        {"png into RGB24", true, false, kTexFormatRGB24, kTexFormatARGB32, true},
        {"png compressed into a same-size DXT5 texture", true, true, kTexFormatDXT5, kTexFormatDXT5, true},
        {"jpeg into a same-size RGB24 texture", false, false, kTexFormatRGB24, kTexFormatRGB24, false},
        {"jpeg compressed into a same-size DXT1 texture", false, true, kTexFormatDXT1, kTexFormatDXT1, false},
        {"jpeg compressed into ARGB32", false, true, kTexFormatARGB32, kTexFormatDXT1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.png ? RgbPng(8, 8, 10, 20, 30) : GreyJpeg(8, 8, 90);
        // The texture is 8 x 8 like the image in every row, so size never forces the
        // re-initialisation.
        Texture2D* texture = MakeTexture(8, 8, c.startFormat);
        // Uploaded now; a re-initialisation deletes the device texture.
        texture->UpdateImageDataDontTouchMipmap();
        ASSERT_TRUE(texture->IsUploaded());
        std::unique_ptr<std::uint8_t[]> buffer;
        // The JPEG decoder's result is compared with 1, so any other value, even a nonzero one,
        // counts as failure here.
        const bool decoded = c.png ? DecodePNGImage(*texture, bytes.data(), bytes.size(), c.compress, buffer)
                                   : DecodeJPEGImage(*texture, bytes.data(), bytes.size(), c.compress, buffer) == 1;
        ASSERT_TRUE(decoded);
        EXPECT_EQ(texture->GetTextureFormat(), c.endFormat);
        EXPECT_EQ(!texture->IsUploaded(), c.reinitialised);
        // In compress mode the decoded pixels come back in the buffer; otherwise they go straight
        // into the texture and the buffer stays null.
        EXPECT_EQ(buffer != nullptr, c.compress);
        if (c.compress)
        {
            // RGBA32 in the buffer: grey repeated for the JPEG, the colour for the PNG.
            const Bytes expected = c.png ? Bytes{10, 20, 30, 255} : Bytes{90, 90, 90, 255};
            // JPEG is lossy, so 90 may come back slightly changed; the PNG colour passes the same
            // check.
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(buffer[i], expected[i], 2) << "byte " << i;
        }
        else if (c.png)
        {
            // The texture is ARGB32, so alpha comes first, whereas the buffer above is in RGBA
            // order.
            EXPECT_EQ(Bytes(texture->GetRawImageData(), texture->GetRawImageData() + 4), (Bytes{255, 10, 20, 30}));
        }
        else
        {
            const std::uint8_t* p = texture->GetRawImageData();
            // The three channels come from one grey component and must be equal exactly; only
            // their value is allowed to drift.
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
            EXPECT_NEAR(p[0], 90, 2);
        }
    }
}

TEST_F(TextureDecodingTest, CompressModeFillsEveryMipLevelWithDXTBlocks)
{
    const Bytes png = RgbPng(16, 8, 200, 40, 40);
    Texture2D* texture = MakeTexture(4, 4, kTexFormatARGB32, true);
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), 1));
    ASSERT_EQ(texture->GetTextureFormat(), kTexFormatDXT5);
    // 16 x 8 halves through 8 x 4, 4 x 2 and 2 x 1 to 1 x 1, five levels.
    ASSERT_EQ(texture->GetMipmapCount(), 5);
    for (int level = 0; level < texture->GetMipmapCount(); ++level)
    {
        // Without the max the height at level 4 would be 8 >> 4 = 0.
        const int w = std::max(16 >> level, 1), h = std::max(8 >> level, 1);
        // DXT5 blocks take 16 bytes: level 0 has 4 * 2 of them, so level 1 starts at byte 128, and
        // its 2 blocks put level 2 at byte 160.
        const std::uint8_t* blocks =
            texture->GetRawImageData() + CalculateMipChainSize(16, 8, kTexFormatDXT5, level);
        std::uint32_t pixels[16] = {};
        // Decodes only the level's first block, which is enough for an image of one colour. The
        // min keeps to the pixels that exist in levels smaller than a block and within the 16
        // entries of pixels.
        DecompressDXTImage(kTexFormatDXT5, std::min(w, 4), std::min(h, 4), blocks, 4, pixels);
        const auto* rgba = reinterpret_cast<const std::uint8_t*>(pixels);
        // Colour loses precision in 5 and 6 bits, but the alpha of 255 must survive exactly.
        EXPECT_NEAR(rgba[0], 200, 8) << "level " << level;
        EXPECT_NEAR(rgba[1], 40, 8) << "level " << level;
        EXPECT_EQ(rgba[3], 255) << "level " << level;
    }
}

TEST_F(TextureDecodingTest, WithoutDeviceDXTSupportCompressModeIsPlain)
{
    // Undoes what SetUp forced on; TearDown still restores the saved value.
    gGraphicsCaps.hasS3TC = false;
    const Bytes jpeg = GreyJpeg(8, 8, 128);
    Texture2D* texture = MakeTexture(2, 2, kTexFormatDXT1);
    ASSERT_TRUE(LoadImageIntoTexture(*texture, jpeg.data(), jpeg.size(), 2));
    // The texture starts as DXT1, the format a compressed JPEG would end in, so RGB24 shows that
    // the plain path was taken.
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_EQ(texture->GetDataWidth(), 8);
}

// A size the texture refuses leaves it as it was, and nothing is written into its old
// storage: the load ends as the error image.
TEST_F(TextureDecodingTest, ImagesLargerThanATextureAreNeverWrittenIntoOldStorage)
{
    const Bytes png = RgbPng(10001, 1, 1, 2, 3);
    Texture2D* texture = MakeTexture(4, 4, kTexFormatARGB32);
    // The old storage is 4 * 4 * 4 = 64 bytes, while the image needs 10001 * 4 = 40004. The
    // pattern reveals any byte written into it.
    std::fill_n(texture->GetRawImageData(), 64, 0xAB);
    std::unique_ptr<std::uint8_t[]> buffer;
    EXPECT_FALSE(DecodePNGImage(*texture, png.data(), png.size(), false, buffer));
    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE(Messages().empty());
    // The text must match the logged message letter for letter, including its spelling.
    EXPECT_NE(Messages().back().find("Texture has out of range widht / height"), std::string::npos);
    EXPECT_EQ(texture->GetDataWidth(), 4);
    EXPECT_EQ(Bytes(texture->GetRawImageData(), texture->GetRawImageData() + 64), Bytes(64, 0xAB));

    // The same bytes through the full load: the decoder's refusal becomes the 8 x 8 RGB24 error
    // image, and the call succeeds.
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), 0));
    EXPECT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
}
} // namespace texture_decoding_tests
