// Texture2D pixel access: conversions per format, coordinate wrapping, refusals and their
// texts, DXT reads under the rectangle only, bilinear sampling, reading back the render
// target with clipping and flipping, PNG encoding and compression.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace
{
class Texture2DPixelsTest : public GraphicsTest
{
protected:
    // Zeroes the pixels so that tests can rely on untouched texels being 0. EXPECT is used because
    // ASSERT cannot appear in a function that returns a value.
    Texture2D* MakeTexture(int width, int height, TextureFormat format, int flags = 0)
    {
        Texture2D* texture = Create<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags));
        std::memset(texture->GetRawImageData(), 0, texture->GetCompleteImageSize());
        return texture;
    }
};

constexpr float kByte = 1.0f / 255.0f;

// The tolerance is far below one byte step (1/255 is about 0.0039), so a result that is off by one
// stored value fails.
void ExpectColor(const ColorRGBAf& actual, const ColorRGBAf& expected)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-5f);
    EXPECT_NEAR(actual.g, expected.g, 1e-5f);
    EXPECT_NEAR(actual.b, expected.b, 1e-5f);
    EXPECT_NEAR(actual.a, expected.a, 1e-5f);
}

TEST_F(Texture2DPixelsTest, PixelsConvertByFormat)
{
    // Channels are scaled by 255 and rounded to nearest: 0.2 gives 51, and 0.5 gives 127.5, which
    // is stored as 128. Channels the format lacks read as 1, so RGB24 has alpha 1 and Alpha8 has
    // white colour.
    const struct
    {
        TextureFormat format;
        std::vector<std::uint8_t> stored; // the bytes SetPixel writes for (0.2, 0.4, 0.6, 0.5)
        ColorRGBAf read;
    } cases[] = {
        {kTexFormatARGB32, {128, 51, 102, 153}, {51 * kByte, 102 * kByte, 153 * kByte, 128 * kByte}},
        {kTexFormatRGB24, {51, 102, 153}, {51 * kByte, 102 * kByte, 153 * kByte, 1.0f}},
        {kTexFormatAlpha8, {128}, {1.0f, 1.0f, 1.0f, 128 * kByte}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        Texture2D* texture = MakeTexture(4, 2, c.format);
        texture->SetPixel(0, 1, 1, ColorRGBAf{0.2f, 0.4f, 0.6f, 0.5f});
        const std::size_t bytes = c.stored.size();
        // Texel (1, 1) of a texture 4 wide has index 1 * 4 + 1 = 5; for ARGB32 that means bytes 20
        // to 23.
        EXPECT_EQ(std::vector<std::uint8_t>(texture->GetRawImageData() + 5 * bytes,
                                            texture->GetRawImageData() + 6 * bytes),
                  c.stored);
        ExpectColor(texture->GetPixel(0, 1, 1), c.read);
        ColorRGBAf rectangle[2];
        ASSERT_TRUE(texture->GetPixels(0, 1, 2, 1, 0, rectangle, 0));
        // The rectangle starts at x 0, so its second element is the texel at x 1 that was written.
        ExpectColor(rectangle[1], c.read);
        // Bilinear sampling at the texel's own coordinates reads it unblended.
        ExpectColor(texture->GetPixelBilinear(0.25f, 0.5f), c.read);
    }
    // Values outside [0, 1] are clamped.
    Texture2D* texture = MakeTexture(1, 1, kTexFormatRGB24);
    // Blue lies inside the range and shows that clamping leaves it alone: 0.5 is still stored as
    // 128.
    texture->SetPixel(0, 0, 0, ColorRGBAf{-1.0f, 2.0f, 0.5f, 1.0f});
    EXPECT_EQ(std::vector<std::uint8_t>(texture->GetRawImageData(), texture->GetRawImageData() + 3),
              (std::vector<std::uint8_t>{0, 255, 128}));
}

TEST_F(Texture2DPixelsTest, SinglePixelCoordinatesRepeatOrClampByTheWrapMode)
{
    Texture2D* texture = MakeTexture(4, 2, kTexFormatAlpha8);
    for (int x = 0; x < 4; ++x)
        texture->GetRawImageData()[x] = static_cast<std::uint8_t>(10 + x);
    const struct
    {
        // Mode 0 repeats and mode 1 clamps. Repeating has to bring negative values back into
        // range: -5 on a width of 4 is texel 3, whereas the C++ remainder of -5 and 4 is -1. In
        // mode 1, -1 goes to 0 and 7 goes to 3.
        int wrapMode, x, expectedX;
    } cases[] = {{0, -1, 3}, {0, 4, 0}, {0, -5, 3}, {0, 9, 1}, {1, -1, 0}, {1, 7, 3}, {1, 2, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "wrap " << c.wrapMode << " x " << c.x);
        texture->GetSettings().m_WrapMode = c.wrapMode;
        EXPECT_NEAR(texture->GetPixel(0, c.x, 0).a, (10 + c.expectedX) * kByte, 1e-6f);
        // Writing has to wrap the same way as reading, so the byte at expectedX becomes 255. It is
        // then put back for the next case.
        texture->SetPixel(0, c.x, 0, ColorRGBAf{0, 0, 0, 1.0f});
        EXPECT_EQ(texture->GetRawImageData()[c.expectedX], 255);
        texture->GetRawImageData()[c.expectedX] = static_cast<std::uint8_t>(10 + c.expectedX);
    }
}

TEST_F(Texture2DPixelsTest, RefusalsReportTheirTextsAndChangeNothing)
{
    // The chain is 4 x 4, 2 x 2 and 1 x 1, which makes mip 3 the first invalid level.
    Texture2D* texture = MakeTexture(4, 4, kTexFormatARGB32, Texture2D::kMipmapMask);
    const ColorRGBAf colors[16] = {};
    ColorRGBAf out[16];
    // SetPixels takes x, y, width, height, array size, colours, mip, image; GetPixels takes x, y,
    // width, height, mip, output, image. Texts are compared whole: SetPixel reports with
    // GetPixel's text, and with both x = -1 and y = -2 out of range it is the y value that
    // appears. On level 1, 2 texels wide, x 1 plus width 2 gives "1 + 2 > 2".
    const struct
    {
        const char* name;
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {"GetPixel image 1", [&] { ExpectColor(texture->GetPixel(1, 0, 0), {1, 1, 1, 1}); },
         "GetPixel called on an undefined image (valid values are 0 - 0"},
        {"SetPixel image -1", [&] { texture->SetPixel(-1, 0, 0, colors[0]); },
         "GetPixel called on an undefined image (valid values are 0 - 0"},
        {"SetPixels image 1", [&] { texture->SetPixels(0, 0, 1, 1, 1, colors, 0, 1); },
         "SetPixels called on an undefined image (valid values are 0 - 0"},
        {"GetPixels image 1", [&] { EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, out, 1)); },
         "GetPixels called on an undefined image (valid values are 0 - 0"},
        {"SetPixels negative width", [&] { texture->SetPixels(0, 0, -1, 1, 16, colors, 0, 0); },
         "Width and height must be positive"},
        {"SetPixels short array", [&] { texture->SetPixels(0, 0, 2, 2, 3, colors, 0, 0); },
         "Array size must be at least width*height"},
        {"SetPixels mip 3", [&] { texture->SetPixels(0, 0, 1, 1, 1, colors, 3, 0); }, "Invalid mip level"},
        {"SetPixels out of level 1", [&] { texture->SetPixels(1, 0, 2, 2, 4, colors, 1, 0); },
         "Texture rectangle is out of bounds"},
        {"GetPixels negative height", [&] { EXPECT_FALSE(texture->GetPixels(0, 0, 1, -2, 0, out, 0)); },
         "Width and height must be positive"},
        {"GetPixels x and y negative", [&] { EXPECT_FALSE(texture->GetPixels(-1, -2, 1, 1, 0, out, 0)); },
         "Texture rectangle is out of bounds (-2 < 0)"},
        {"GetPixels past the level", [&] { EXPECT_FALSE(texture->GetPixels(1, 0, 2, 1, 1, out, 0)); },
         "Texture rectangle is out of bounds (1 + 2 > 2)"},
        {"GetPixels past the height last", [&] { EXPECT_FALSE(texture->GetPixels(3, 3, 2, 2, 0, out, 0)); },
         "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {"GetPixels mip 3", [&] { EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 3, out, 0)); }, "Invalid mip level"},
    };
    // The snapshot covers the whole mip chain, so a stray write to a lower level is noticed too.
    std::vector<std::uint8_t> before(texture->GetRawImageData(),
                                     texture->GetRawImageData() + texture->GetCompleteImageSize());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Messages().clear();
        c.call();
        // Comparing the full list means that a refusal must report exactly one message.
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(std::memcmp(texture->GetRawImageData(), before.data(), before.size()), 0);
    }
    // An empty rectangle is no error.
    Messages().clear();
    // Height 5 is more than the texture's 4, yet nothing is reported: a rectangle with a zero side
    // is accepted before its bounds matter.
    texture->SetPixels(0, 0, 0, 5, 0, colors, 0, 0);
    EXPECT_TRUE(texture->GetPixels(0, 0, 3, 0, 0, out, 0));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Texture2DPixelsTest, UnsupportedFormatsAndMissingDataAreReported)
{
    const std::string unsupported = "Unsupported image format - the texture needs to be either ARGB32, RGB24 or Alpha8";
    Texture2D* rgba = MakeTexture(2, 2, kTexFormatRGBA32);
    // RGBA32 has the same channels as ARGB32 in another order and is still refused. A failed
    // GetPixel returns opaque white, not black.
    ExpectColor(rgba->GetPixel(0, 0, 0), {1, 1, 1, 1});
    rgba->SetPixel(0, 0, 0, ColorRGBAf{});
    EXPECT_EQ(Messages(), (std::vector<std::string>{unsupported, unsupported}));

    Texture2D* dxt = MakeTexture(4, 4, kTexFormatDXT1);
    Messages().clear();
    // DXT1 pixels can be read one at a time but not written, since a texel shares its block's
    // colours with its neighbours.
    dxt->SetPixel(0, 0, 0, ColorRGBAf{});
    EXPECT_EQ(Messages(), std::vector<std::string>{unsupported});

    Texture2D* unreadable = MakeTexture(2, 2, kTexFormatARGB32);
    unreadable->SetName("Sky");
    unreadable->SetIsReadable(false);
    // Uploading a texture marked unreadable frees its pixels, so the flag has to be cleared before
    // this call for the reads below to fail.
    unreadable->UploadTexture(0, false);
    ColorRGBAf out[1];
    Messages().clear();
    EXPECT_FALSE(unreadable->GetPixels(0, 0, 1, 1, 0, out, 0));
    ExpectColor(unreadable->GetPixel(0, 1, 1), {1, 1, 1, 1});
    // The two readers report differently: GetPixels names the texture and explains the import
    // setting, while GetPixel reports the missing image reference.
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Texture 'Sky' is not readable, the texture memory can not be accessed from scripts. "
                              "You can make the texture readable in the Texture Import Settings.",
                              "Unable to retrieve image reference"}));
}

TEST_F(Texture2DPixelsTest, CompressedPixelsAreDecodedFromTheBlocksUnderThem)
{
    // 6 pixels wide: two blocks per row, the second partly outside the image. Each block
    // is one solid colour, so the block a pixel is read from shows in its value.
    Texture2D* texture = MakeTexture(6, 8, kTexFormatDXT1);
    // Every channel is 0 or 255, the two ends of the range that a block's 5- and 6-bit end points
    // can hold, so the decoded colours can be held to the strict tolerance.
    const std::uint8_t blockColors[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (int block = 0; block < 4; ++block)
    {
        std::uint8_t pixels[16 * 4];
        for (int i = 0; i < 16; ++i)
            std::memcpy(pixels + i * 4, blockColors[block], 4);
        // A DXT1 block takes 8 bytes for 4 x 4 texels. Blocks are stored row by row, two to a row
        // at this width.
        CompressImageDXT(4, 4, pixels, texture->GetRawImageData() + block * 8, false, false);
    }
    // The block index is y / 4 * 2 + x / 4, in whole numbers: texel (5, 7) gives 1 * 2 + 1 = 3.
    const struct
    {
        int x, y, block;
    } probes[] = {{0, 0, 0}, {3, 3, 0}, {4, 0, 1}, {5, 3, 1}, {0, 4, 2}, {5, 7, 3}, {4, 5, 3}};
    for (const auto& p : probes)
    {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        const ColorRGBAf expected{blockColors[p.block][0] / 255.0f, blockColors[p.block][1] / 255.0f,
                                  blockColors[p.block][2] / 255.0f, 1.0f};
        ExpectColor(texture->GetPixel(0, p.x, p.y), expected);
        ColorRGBAf one;
        ASSERT_TRUE(texture->GetPixels(p.x, p.y, 1, 1, 0, &one, 0));
        ExpectColor(one, expected);
    }
    // A rectangle across all four blocks.
    ColorRGBAf rectangle[4];
    // The rectangle holds texels (3, 3), (4, 3), (3, 4) and (4, 4), one from each of blocks 0 to
    // 3, in row order.
    ASSERT_TRUE(texture->GetPixels(3, 3, 2, 2, 0, rectangle, 0));
    ExpectColor(rectangle[0], {1, 0, 0, 1});
    ExpectColor(rectangle[1], {0, 1, 0, 1});
    ExpectColor(rectangle[2], {0, 0, 1, 1});
    ExpectColor(rectangle[3], {1, 1, 1, 1});
}

TEST_F(Texture2DPixelsTest, BilinearSamplingBlendsWithoutHalfTexelOffset)
{
    Texture2D* texture = MakeTexture(2, 1, kTexFormatAlpha8);
    texture->GetRawImageData()[0] = 0;
    texture->GetRawImageData()[1] = 200;
    // The position is u times the width with no half texel taken off, so 0.25 * 2 = 0.5 lies
    // halfway between the values 0 and 200. At u = 0.75 the position is 1.5: repeating blends
    // texel 1 with texel 0 to 100, and clamping keeps 200.
    const struct
    {
        int wrapMode;
        float u;
        float expectedAlpha;
    } cases[] = {
        {0, 0.25f, 100 * kByte}, // x = 0.5: half of each texel
        {0, 0.0f, 0.0f},
        {0, 0.5f, 200 * kByte},
        {0, 0.75f, 100 * kByte}, // texel 1 blends with texel 0 repeated
        {1, 0.75f, 200 * kByte}, // clamped: texel 1 with itself
        {0, std::numeric_limits<float>::quiet_NaN(), 0.0f}, // read as u = 0
        {1, std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "wrap " << c.wrapMode << " u " << c.u);
        texture->GetSettings().m_WrapMode = c.wrapMode;
        EXPECT_NEAR(texture->GetPixelBilinear(c.u, 0.0f).a, c.expectedAlpha, 1e-5f);
    }
}

TEST_F(Texture2DPixelsTest, GetPixels32ConvertsALevel)
{
    Texture2D* texture = MakeTexture(2, 2, kTexFormatRGB24, Texture2D::kMipmapMask);
    // The temporary vector lives until the end of the full statement, so the pointer stays valid
    // during the call. Mip 0 is the level written here.
    texture->SetPixels(0, 0, 2, 2, 4,
                       std::vector<ColorRGBAf>(4, ColorRGBAf{1.0f, 0.0f, 0.2f, 0.0f}).data(), 0, 0);
    // Level 1 holds nothing of the new colour until the chain is rebuilt from level 0.
    texture->RebuildMipMaps();
    ColorRGBA32 level1;
    ASSERT_TRUE(texture->GetPixels32(1, &level1));
    // RGB24 drops the alpha of 0 that was passed in, so the level converts back with alpha 255;
    // 0.2 becomes 51.
    EXPECT_EQ(level1, (ColorRGBA32{255, 0, 51, 255}));
    // A 2 x 2 texture has two levels, 0 and 1, so level 2 is refused.
    EXPECT_FALSE(texture->GetPixels32(2, &level1));
}

TEST_F(Texture2DPixelsTest, EncodeToPNGNeedsARGB32OrRGB24)
{
    std::vector<std::uint8_t> png;
    EXPECT_TRUE(MakeTexture(3, 2, kTexFormatRGB24)->EncodeToPNG(png));
    ASSERT_GT(png.size(), 8u);
    // These are the first four bytes of the PNG signature. The hex escape ends before P because P
    // is not a hex digit.
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG", 4), 0);
    png.clear();
    // The texture's own method is stricter than EncodePNGImage, which accepts Alpha8.
    EXPECT_FALSE(MakeTexture(3, 2, kTexFormatAlpha8)->EncodeToPNG(png));
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Unsupported image format - the texture needs to be ARGB32 or RGB24"});
}

TEST_F(Texture2DPixelsTest, CompressPicksDXT5ForAlphaFormatsAndNeedsDeviceSupport)
{
    const struct
    {
        TextureFormat format;
        bool hasS3TC;
        TextureFormat expected;
    } cases[] = {{kTexFormatRGB24, true, kTexFormatDXT1},
                 {kTexFormatARGB32, true, kTexFormatDXT5},
                 {kTexFormatARGB32, false, kTexFormatARGB32}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " S3TC " << c.hasS3TC);
        // The capability is read through this global, so it has to be set before Compress runs.
        gGraphicsCaps.hasS3TC = c.hasS3TC;
        Texture2D* texture = MakeTexture(8, 8, c.format, Texture2D::kMipmapMask);
        // One opaque red texel lies among zeroed ones, so its block holds two distinct values, and
        // a DXT block stores two end points.
        texture->SetPixel(0, 2, 2, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f});
        texture->Compress(false);
        EXPECT_EQ(texture->GetTextureFormat(), c.expected);
        EXPECT_TRUE(texture->HasMipMap());
        // The pixel survives compression (DXT keeps a solid block's colour).
        EXPECT_NEAR(texture->GetPixel(0, 2, 2).r, 1.0f, 0.02f);
        // Compressing also uploads the result. Without S3TC support Compress leaves the format as
        // it was and nothing reaches the device.
        EXPECT_EQ(texture->IsUploaded(), c.hasS3TC);
    }
}

TEST_F(Texture2DPixelsTest, ReadPixelsReadsTheTargetClippedToTheImage)
{
    // The recording device's target holds (x, y, 7) at texel (x, y).
    const struct
    {
        // Clipping works on both sides. A destination of (2, 1) in a 4 x 4 image leaves 2 x 3
        // texels. A destination of (-1, -3) moves the source from (10, 20) to (11, 23) and leaves
        // 3 x 1. A source x of -2 moves to 0 and the width drops to 2, but the destination stays
        // at 0. Destinations 4 and -4 leave no width, and the device is not called.
        int x, y, width, height, destinationX, destinationY;
        std::vector<int> expectedCall; // left, bottom, width, height, destination x, y; empty when nothing is read
    } cases[] = {
        {10, 20, 4, 4, 0, 0, {10, 20, 4, 4, 0, 0}},
        {10, 20, 4, 4, 2, 1, {10, 20, 2, 3, 2, 1}},
        {-2, 0, 4, 4, 0, 0, {0, 0, 2, 4, 0, 0}},
        {10, 20, 4, 4, -1, -3, {11, 23, 3, 1, 0, 0}},
        {10, 20, 4, 4, 4, 0, {}},
        {10, 20, 4, 4, -4, 0, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rectangle " << c.x << ", " << c.y << " at " << c.destinationX << ", "
                                        << c.destinationY);
        Texture2D* texture = MakeTexture(4, 4, kTexFormatRGB24);
        m_Device->RemoveCalls("ReadbackImage");
        texture->ReadPixels(0, c.x, c.y, c.width, c.height, c.destinationX, c.destinationY, false, false);
        if (c.expectedCall.empty())
        {
            EXPECT_TRUE(m_Device->Readbacks().empty());
            continue;
        }
        ASSERT_EQ(m_Device->Readbacks().size(), 1u);
        EXPECT_EQ(m_Device->Readbacks()[0], c.expectedCall);
        // Finds the first texel written, at three bytes per texel and four texels per row:
        // destination (2, 1) is byte (1 * 4 + 2) * 3 = 18.
        const std::uint8_t* corner =
            texture->GetRawImageData() + (c.expectedCall[5] * 4 + c.expectedCall[4]) * 3;
        EXPECT_EQ(corner[0], c.expectedCall[0]);
        EXPECT_EQ(corner[1], c.expectedCall[1]);
        EXPECT_EQ(corner[2], 7);
    }
}

TEST_F(Texture2DPixelsTest, ReadPixelsFlipsAndRebuildsMipMapsOnRequest)
{
    Texture2D* texture = MakeTexture(2, 2, kTexFormatARGB32, Texture2D::kMipmapMask);
    texture->ReadPixels(0, 0, 0, 2, 2, 0, 0, true, true);
    // After the flip row 0 holds what the target's row 1 had (ARGB32: the y byte is third).
    EXPECT_EQ(texture->GetRawImageData()[2], 1);
    // Row 1 starts 8 bytes in, and its y byte is at offset 10. It holds 0 because the target's
    // bottom row has moved here.
    EXPECT_EQ(texture->GetRawImageData()[2 * 4 + 2], 0);
    // The 1 x 1 level averages the four texels.
    const std::uint8_t* level1 = texture->GetImageLevelData(0, 1);
    ASSERT_NE(level1, nullptr);
    // Byte 3 is blue, which is 7 in all four texels, so their average is 7 as well.
    EXPECT_EQ(level1[3], 7);
    // Reading back changes the pixels in memory alone; the device gets them with a later upload.
    EXPECT_FALSE(texture->IsUploaded());

    Messages().clear();
    // Image 1 does not exist on a plain 2D texture, so the first call is refused for its index and
    // the second for its format.
    texture->ReadPixels(1, 0, 0, 2, 2, 0, 0, false, false);
    MakeTexture(2, 2, kTexFormatAlpha8)->ReadPixels(0, 0, 0, 2, 2, 0, 0, false, false);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "ReadPixels called on undefined image 1 (valid values are 0 - 0",
                              "Unsupported image format - the texture needs to be ARGB32 or RGB24"}));
}
} // namespace
