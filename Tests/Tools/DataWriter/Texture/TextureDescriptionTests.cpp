// Textures described by an image file: decoded by the engine's loader with the described
// mip maps and compression; cube maps of one colour per face; the descriptions the writer
// refuses.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"
#include "Tests/Runtime/Graphics/ImageFileWriters.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <gtest/gtest.h>

#include <fstream>

namespace texture_description_tests
{
using Json = nlohmann::ordered_json;

// Every test gets a fresh folder that already holds two valid images, because SetUp runs before
// each test body. Tests that need broken files add them to the same folder through Write.
class TextureDescription : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 16 by 8 texels of three channels make 384 bytes of one value. JPEG loses detail, so the
        // tests compare only the format and width of this image and leave exact bytes to the PNG.
        const std::vector<std::uint8_t> pixels(16 * 8 * 3, 77);
        Write("grey.jpg", image_files::WriteJpeg(16, 8, 3, pixels));
        image_files::PngDescription png;
        png.width = 2;
        // One row of six bytes is two pixels without alpha, (1, 2, 3) and (4, 5, 6), which is why
        // the decoded texels are expected with an alpha of 255.
        png.rows = {{1, 2, 3, 4, 5, 6}};
        Write("two.png", image_files::WritePng(png));
    }

    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        // Binary mode keeps a byte of value 10 from growing into two on Windows, which would
        // damage the image. The stream closes when Write returns, so the file is complete before a
        // loader opens it.
        std::ofstream out(m_Folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    Json Description(const std::string& name, bool mipMaps, int compression)
    {
        // Only builds the path and never touches the disk, so a description may name a file that
        // is written later or not at all.
        return Json{{"file", m_Folder / name}, {"mipMaps", mipMaps}, {"compression", compression}};
    }

    TemporaryFolder m_Folder;
};

TEST_F(TextureDescription, DecodesTheFileWithTheDescribedSettings)
{
    // Compression 0 keeps the decoded layout, ARGB32 for the PNG and RGB24 for the JPEG, while 1
    // gives DXT1 and 2 gives DXT5.
    const struct
    {
        const char* file;
        bool mipMaps;
        int compression;
        TextureFormat format;
        int width;
    } cases[] = {
        {"two.png", false, 0, kTexFormatARGB32, 2},
        {"two.png", true, 2, kTexFormatDXT5, 2},
        {"grey.jpg", true, 0, kTexFormatRGB24, 16},
        {"grey.jpg", false, 1, kTexFormatDXT1, 16},
    };
    // With the capability off, the DXT cases still have to come out compressed. The check after
    // each load then proves that the flag reads false again, whatever the load did with it
    // meanwhile.
    gGraphicsCaps.hasS3TC = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        auto texture = settings_test::CreateManagedObject<Texture2D>();
        std::string error;
        ASSERT_TRUE(LoadTextureFromDescription(Description(c.file, c.mipMaps, c.compression), *texture, error))
            << error;
        EXPECT_EQ(texture->GetTextureFormat(), c.format);
        EXPECT_EQ(texture->HasMipMap(), c.mipMaps);
        EXPECT_EQ(texture->GetDataWidth(), c.width);
        EXPECT_FALSE(gGraphicsCaps.hasS3TC) << "the device's own setting is restored";
        if (c.format == kTexFormatARGB32)
        {
            // Two texels of four bytes, alpha first: the file's (1, 2, 3) is stored as 255, 1, 2,
            // 3. The block-compressed cases have no such plain bytes to compare.
            const std::uint8_t* p = texture->GetRawImageData();
            EXPECT_EQ(std::vector<std::uint8_t>(p, p + 8), (std::vector<std::uint8_t>{255, 1, 2, 3, 255, 4, 5, 6}));
        }
    }
}

TEST_F(TextureDescription, RefusesWhatItCannotLoad)
{
    RegisterTextureDescription();
    const struct
    {
        Json description;
        const char* error;
    } cases[] = {
        {Json{{"mipMaps", true}}, "\"file\""},
        {Description("missing.png", false, 0), "missing.png"},
        {Description("two.png", false, 3), "\"compression\" is 0 to 2"},
        // The engine's loader would store its error image for these.
        {Description("notes.png", false, 0), "notes.png is no PNG or JPEG image the player decodes"},
        {Description("cut.png", false, 0), "cut.png is no PNG or JPEG image the player decodes"},
        {Json{{"file", m_Folder / "two.png"}, {"mipmaps", true}}, "an image has no key \"mipmaps\""},
        {Json{{"solid", {{"width", 2}, {"height", 2}, {"colour", {1, 2, 3, 4}}}}},
         "a solid image has no key \"colour\""},
    };
    // The descriptions above already hold these paths, so the files only have to exist before the
    // loop runs. "missing.png" is never written.
    Write("notes.png", {'n', 'o', 't', 'e', 's'});
    image_files::PngDescription png;
    png.width = 2;
    png.rows = {{1, 2, 3, 4, 5, 6}};
    const std::vector<std::uint8_t> whole = image_files::WritePng(png);
    // Half of the file still starts with the PNG signature, so this case gets past a look at the
    // first bytes and has to fail in decoding. "notes.png" fails at its first byte.
    const auto half = static_cast<std::ptrdiff_t>(whole.size() / 2);
    Write("cut.png", std::vector<std::uint8_t>(whole.begin(), whole.begin() + half));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description.dump());
        auto texture = settings_test::CreateManagedObject<Texture2D>();
        std::string error;
        EXPECT_FALSE(LoadTextureFromDescription(c.description, *texture, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}
Json FaceColors(int size, Json colors)
{
    return Json{{"size", size}, {"colors", std::move(colors)}};
}

// The fourth colour has four different channels, so a swapped channel or a misplaced alpha shows
// up in the comparisons below.
const Json kSixColors = Json::array(
    {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {1, 2, 3, 4}, {9, 8, 7, 6}, {0, 0, 0, 0}});

TEST_F(TextureDescription, CubeMapsFillEachFaceWithItsColour)
{
    auto cubemap = settings_test::CreateManagedObject<Cubemap>();
    std::string error;
    ASSERT_TRUE(FillCubemapFromDescription(FaceColors(2, kSixColors), *cubemap, error)) << error;
    EXPECT_EQ(cubemap->GetImageCount(), 6);
    EXPECT_EQ(cubemap->GetDataWidth(), 2);
    EXPECT_FALSE(cubemap->HasMipMap());
    EXPECT_EQ(cubemap->GetTextureFormat(), kTexFormatARGB32);
    // One face is 2 * 2 texels of 4 bytes, 16 in all. The loop below uses that as the distance
    // between faces, so a wrong size has to end the test here.
    ASSERT_EQ(cubemap->GetCompleteImageSize(), 16);
    // Stored alpha first.
    const std::uint8_t* data = cubemap->GetRawImageData();
    // (channel + 1) % 4 moves red, green and blue to bytes 1 to 3 and alpha to byte 0. For face 3,
    // texel 0, channel 3 the index is 48 + 0 + 0, which holds that colour's alpha, 4.
    for (int face = 0; face < 6; ++face)
        for (int texel = 0; texel < 4; ++texel)
            for (int channel = 0; channel < 4; ++channel)
                ASSERT_EQ(data[face * 16 + texel * 4 + (channel + 1) % 4], kSixColors[face][channel].get<int>())
                    << "face " << face << " texel " << texel << " channel " << channel;
    // Face 3 was given (1, 2, 3, 4), so red reads back as 1/255 and alpha as 4/255. This goes
    // through the engine's own accessor and not the raw layout.
    const ColorRGBAf up = cubemap->GetPixel(3, 1, 0);
    EXPECT_EQ(up.r, 1.0f / 255.0f);
    EXPECT_EQ(up.a, 4.0f / 255.0f);
}

TEST_F(TextureDescription, CubeMapsRefuseWhatTheyCannotMake)
{
    // Size 3 is no power of two. 2048 is one and is refused with the same message, so the size has
    // an upper limit as well. A colour fails with three channels or with 256, one more than a byte
    // holds. A description that is a bare array gets the message about six colours.
    const struct
    {
        Json description;
        const char* error;
    } cases[] = {
        {FaceColors(2, Json::array({{1, 2, 3, 4}})), "six"},
        {Json{{"colors", kSixColors}}, "power of two"},
        {FaceColors(3, kSixColors), "power of two"},
        {FaceColors(2048, kSixColors), "power of two"},
        {FaceColors(2, Json::array({{1, 2, 3}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}})),
         "four bytes"},
        {FaceColors(2, Json::array({{1, 2, 3, 256}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4},
                                    {1, 2, 3, 4}})),
         "four bytes"},
        {Json::array({1}), "six"},
        {Json{{"size", 2}, {"colors", kSixColors}, {"mipMaps", true}}, "a cube map's \"faces\" has no key \"mipMaps\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description.dump());
        auto cubemap = settings_test::CreateManagedObject<Cubemap>();
        std::string error;
        EXPECT_FALSE(FillCubemapFromDescription(c.description, *cubemap, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}
} // namespace texture_description_tests
