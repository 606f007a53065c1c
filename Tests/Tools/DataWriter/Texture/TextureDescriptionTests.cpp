// Textures described by an image file: decoded by the engine's loader with the described
// mip maps and compression, and the descriptions the writer refuses.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"
#include "Tests/Runtime/Graphics/ImageFileWriters.h"
#include "Tests/Runtime/Misc/SettingsTestSupport.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <gtest/gtest.h>

#include <fstream>

namespace texture_description_tests
{
using Json = nlohmann::ordered_json;

class TextureDescription : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::vector<std::uint8_t> pixels(16 * 8 * 3, 77);
        Write("grey.jpg", image_files::WriteJpeg(16, 8, 3, pixels));
        image_files::PngDescription png;
        png.width = 2;
        png.rows = {{1, 2, 3, 4, 5, 6}};
        Write("two.png", image_files::WritePng(png));
    }

    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream out(m_Folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    Json Description(const std::string& name, bool mipMaps, int compression)
    {
        return Json{{"file", m_Folder / name}, {"mipMaps", mipMaps}, {"compression", compression}};
    }

    TemporaryFolder m_Folder;
};

TEST_F(TextureDescription, DecodesTheFileWithTheDescribedSettings)
{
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
            const std::uint8_t* p = texture->GetRawImageData();
            EXPECT_EQ(std::vector<std::uint8_t>(p, p + 8), (std::vector<std::uint8_t>{255, 1, 2, 3, 255, 4, 5, 6}));
        }
    }
}

TEST_F(TextureDescription, RefusesWhatItCannotLoad)
{
    const struct
    {
        Json description;
        const char* error;
    } cases[] = {
        {Json{{"mipMaps", true}}, "\"file\""},
        {Description("missing.png", false, 0), "missing.png"},
        {Description("two.png", false, 3), "\"compression\" is 0 to 2"},
    };
    for (const auto& c : cases)
    {
        auto texture = settings_test::CreateManagedObject<Texture2D>();
        std::string error;
        EXPECT_FALSE(LoadTextureFromDescription(c.description, *texture, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}
} // namespace texture_description_tests
