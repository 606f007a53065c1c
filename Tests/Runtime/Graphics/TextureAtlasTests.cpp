// Texture atlases: the layout and rectangles of the sources, copies of their pixels, the
// atlas format the sources' formats and mip flags give, and the failures that leave the
// atlas as it was.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/ImageSize.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureAtlas.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace texture_atlas_tests
{
// Fixture for the packing tests: Solid and Compressed build the sources, Atlas the destination,
// and the tests pass them to PackTextureAtlas as plain pointers.
class TextureAtlasTest : public GraphicsTest
{
protected:
    // An ARGB32 source filled with one colour (alpha, red, green, blue).
    Texture2D* Solid(int width, int height, std::uint8_t red, bool mipMaps = false)
    {
        Texture2D* texture = Create<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatARGB32, mipMaps ? Texture2D::kMipmapMask : 0));
        // The loop writes width * height pixels, which is level 0 only, even when mipMaps is set.
        // For a 0 x 0 source it never runs, so the pointer is not read.
        std::uint8_t* p = texture->GetRawImageData();
        for (int i = 0; i < width * height; ++i, p += 4)
        {
            // ARGB32 keeps alpha in byte 0 and red in byte 1, which is why the tests read a
            // pixel's red at offset + 1.
            p[0] = 255;
            p[1] = red;
            p[2] = 0;
            p[3] = 0;
        }
        return texture;
    }

    // A DXT source: blocks compressed from one colour, on every level.
    Texture2D* Compressed(int width, int height, TextureFormat format, bool mipMaps)
    {
        Texture2D* texture = Create<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mipMaps ? Texture2D::kMipmapMask : 0));
        // One buffer serves every level: it is sized for level 0, the largest, and all its bytes
        // are equal, so a smaller level can read it from the start.
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 200);
        // CalculateMipChainSize with this level as its count gives the bytes of the levels before
        // it, so the blocks start where the level does. The max keeps a side from reaching 0: a 16
        // x 4 texture has 4 >> 3 = 0 at level 3.
        for (int level = 0; level < texture->GetMipmapCount(); ++level)
            CompressImageDXT(std::max(width >> level, 1), std::max(height >> level, 1), rgba.data(),
                             texture->GetRawImageData() + CalculateMipChainSize(width, height, format, level),
                             format == kTexFormatDXT5, false);
        return texture;
    }

    // Starts as 4 x 4 RGB24, a size and format that no successful pack of real sources here ends
    // with, so a check on either tells whether the atlas was replaced.
    Texture2D* Atlas()
    {
        Texture2D* atlas = Create<Texture2D>();
        EXPECT_TRUE(atlas->InitTexture(4, 4, kTexFormatRGB24));
        return atlas;
    }
};

TEST_F(TextureAtlasTest, SourcesLandInTheirRectangles)
{
    Texture2D* a = Solid(256, 256, 10);
    Texture2D* b = Solid(256, 256, 20);
    Texture2D* atlas = Atlas();
    // Four entries but two distinct textures: the null takes no room and the second a must not be
    // placed again.
    Texture2D* sources[] = {a, nullptr, b, a};
    Rectf rects[4];
    // The 9s make sure that the empty rectangle expected for the null entry was written by the
    // call, not left over.
    for (Rectf& r : rects)
        r = {9, 9, 9, 9};
    ASSERT_TRUE(PackTextureAtlas(*atlas, 2048, 4, sources, rects, 0, false));
    // Two 256 x 256 sources side by side make 512 x 256. Rectangles are fractions of the atlas, so
    // each source is 256 / 512 = 0.5 wide and 1 high.
    EXPECT_EQ(atlas->GetDataWidth(), 512);
    EXPECT_EQ(atlas->GetDataHeight(), 256);
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(rects[0], (Rectf{0, 0, 0.5f, 1}));
    EXPECT_EQ(rects[1], Rectf{});
    EXPECT_EQ(rects[2], (Rectf{0.5f, 0, 0.5f, 1}));
    EXPECT_EQ(rects[3], rects[0]) << "a repeated source shares its one copy";
    // Pixel (x, 5) of the atlas: red 10 on the left half, 20 on the right.
    const std::uint8_t* row = atlas->GetRawImageData() + 5 * 512 * 4;
    // Column 100 lies in a's half (0 to 255) and column 400 in b's (256 to 511); the + 1 steps
    // over alpha.
    EXPECT_EQ(row[100 * 4 + 1], 10);
    EXPECT_EQ(row[400 * 4 + 1], 20);
}

TEST_F(TextureAtlasTest, TheSourcesFormatsAndMipFlagsChooseTheAtlasFormat)
{
    struct Case
    {
        const char* name;
        std::vector<TextureFormat> formats;
        std::vector<bool> mipMaps;
        TextureFormat atlasFormat;
        bool atlasMipMaps;
    };
    // Blocks are kept only when every source is DXT1 or DXT5 and the mip flags agree, and one DXT5
    // makes the atlas DXT5. The other rows fall back to ARGB32. The atlas has mip maps as soon as
    // one source has them, as the last row shows.
    const Case cases[] = {
        {"DXT1 with mip maps", {kTexFormatDXT1, kTexFormatDXT1}, {true, true}, kTexFormatDXT1, true},
        {"a DXT5 among DXT1", {kTexFormatDXT1, kTexFormatDXT5}, {false, false}, kTexFormatDXT5, false},
        {"a DXT3 among DXT1", {kTexFormatDXT1, kTexFormatDXT3}, {false, false}, kTexFormatARGB32, false},
        {"an uncompressed one among DXT1", {kTexFormatDXT1, kTexFormatARGB32}, {true, true}, kTexFormatARGB32, true},
        {"mixed mip flags", {kTexFormatDXT1, kTexFormatDXT1}, {true, false}, kTexFormatARGB32, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Texture2D*> sources;
        // An ARGB32 entry needs plain pixels from Solid; the block formats go through Compressed.
        for (std::size_t i = 0; i < c.formats.size(); ++i)
            sources.push_back(c.formats[i] == kTexFormatARGB32 ? Solid(32, 32, 200, c.mipMaps[i])
                                                               : Compressed(32, 32, c.formats[i], c.mipMaps[i]));
        Texture2D* atlas = Atlas();
        std::vector<Rectf> rects(sources.size());
        ASSERT_TRUE(PackTextureAtlas(*atlas, 2048, static_cast<int>(sources.size()), sources.data(), rects.data(), 0,
                                     false));
        EXPECT_EQ(atlas->GetTextureFormat(), c.atlasFormat);
        EXPECT_EQ(atlas->HasMipMap(), c.atlasMipMaps);
        // The format does not affect the layout: two 32 x 32 sources give 64 x 32 in each row of
        // the table.
        EXPECT_EQ(atlas->GetDataWidth(), 64);
        EXPECT_EQ(atlas->GetDataHeight(), 32);
    }
}

// The DXT atlas copies each source's blocks, level by level, to the block of its place.
TEST_F(TextureAtlasTest, DXTSourcesAreCopiedBlockForBlock)
{
    Texture2D* a = Compressed(16, 16, kTexFormatDXT1, true);
    Texture2D* b = Compressed(16, 16, kTexFormatDXT1, true);
    Texture2D* atlas = Atlas();
    Texture2D* sources[] = {a, b};
    Rectf rects[2];
    ASSERT_TRUE(PackTextureAtlas(*atlas, 2048, 2, sources, rects, 0, false));
    // These are assertions because the offsets below are worked out for a 32 x 16 atlas; with
    // another size the comparisons could read outside its data.
    ASSERT_EQ(atlas->GetDataWidth(), 32);
    ASSERT_EQ(atlas->GetDataHeight(), 16);
    // Level 0: source b's first block row sits 4 blocks (16 pixels) across.
    const std::uint8_t* atlasLevel0 = atlas->GetRawImageData();
    // A DXT1 block covers 4 x 4 pixels in 8 bytes, so a row of a 16-pixel source is 4 blocks, 32
    // bytes. The atlas row holds 8 blocks, a's in bytes 0 to 31 and b's from byte 32.
    EXPECT_EQ(std::memcmp(atlasLevel0 + 4 * 8, b->GetRawImageData(), 4 * 8), 0);
    EXPECT_EQ(std::memcmp(atlasLevel0, a->GetRawImageData(), 4 * 8), 0);
    // Level 1 (16 × 8): b's 8 × 8 level at block 2 of the first block row.
    const std::uint8_t* atlasLevel1 = atlasLevel0 + CalculateImageSize(32, 16, kTexFormatDXT1);
    // Level 1 follows level 0 directly: b's level 0 takes 4 * 4 blocks * 8 = 128 bytes, the
    // atlas's 8 * 4 * 8 = 256. Positions halve with the level, so b moves from pixel 16 to pixel
    // 8, which is block 2.
    const std::uint8_t* bLevel1 = b->GetRawImageData() + CalculateImageSize(16, 16, kTexFormatDXT1);
    EXPECT_EQ(std::memcmp(atlasLevel1 + 2 * 8, bLevel1, 2 * 8), 0);
}

TEST_F(TextureAtlasTest, OversizedSourcesAreReducedAndLoseCompression)
{
    Texture2D* big = Compressed(128, 128, kTexFormatDXT1, false);
    Texture2D* atlas = Atlas();
    Rectf rect;
    // The 128-pixel source exceeds the maximum of 64, so it is halved to fill the whole atlas.
    // With one source, the addresses of big and rect serve as arrays of one.
    ASSERT_TRUE(PackTextureAtlas(*atlas, 64, 1, &big, &rect, 0, false));
    EXPECT_EQ(atlas->GetDataWidth(), 64);
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(rect, (Rectf{0, 0, 1, 1}));
    // Decompressed and scaled: the compressed colour 200 shows through.
    EXPECT_NEAR(atlas->GetRawImageData()[1], 200, 8);
}

TEST_F(TextureAtlasTest, AMaximumThatIsNotAPowerOfTwoIsRoundedDown)
{
    std::vector<Texture2D*> sources = {Solid(64, 64, 1), Solid(64, 64, 2), Solid(64, 64, 3)};
    Texture2D* atlas = Atlas();
    std::vector<Rectf> rects(3);
    // 100 rounds down to 64. Three 64 x 64 sources cannot share a 64 x 64 atlas at full size, so
    // they must also be reduced to fit.
    ASSERT_TRUE(PackTextureAtlas(*atlas, 100, 3, sources.data(), rects.data(), 0, false));
    EXPECT_EQ(atlas->GetDataWidth(), 64);
    EXPECT_EQ(atlas->GetDataHeight(), 64);
}

TEST_F(TextureAtlasTest, FailuresLeaveTheAtlasAndRectanglesAlone)
{
    // An 8 x 8 atlas has room for 64 / 16 = 4 sources of 4 x 4, one fewer than the five given. In
    // the second row the sources exist but have no pixels.
    const struct
    {
        const char* name;
        int size;
        int count;
        int maximum;
    } cases[] = {
        {"five 4 x 4 sources never fit in 8 x 8", 4, 5, 8},
        {"sources without area", 0, 2, 2048},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Texture2D*> sources;
        for (int i = 0; i < c.count; ++i)
            sources.push_back(Solid(c.size, c.size, 5));
        Texture2D* atlas = Atlas();
        // The 7s stand for the caller's earlier rectangles: a failed pack must not even clear
        // them, unlike a successful one, which empties the entry of a null source.
        std::vector<Rectf> rects(sources.size(), Rectf{7, 7, 7, 7});
        EXPECT_FALSE(PackTextureAtlas(*atlas, c.maximum, c.count, sources.data(), rects.data(), 0, false));
        EXPECT_EQ(atlas->GetDataWidth(), 4);
        EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatRGB24);
        for (const Rectf& r : rects)
            EXPECT_EQ(r, (Rectf{7, 7, 7, 7}));
    }
}

TEST_F(TextureAtlasTest, NoSourcesUploadsTheAtlasAsItIs)
{
    Texture2D* atlas = Atlas();
    // The count is 1 but the only entry is null, so there is nothing to place. That counts as
    // success, not failure.
    Texture2D* sources[] = {nullptr};
    Rectf rect{1, 1, 1, 1};
    ASSERT_TRUE(PackTextureAtlas(*atlas, 2048, 1, sources, &rect, 0, true));
    // The rectangle is still reset from its 1s, while the atlas keeps its 4 x 4 size and is
    // uploaded.
    EXPECT_EQ(rect, Rectf{});
    EXPECT_EQ(atlas->GetDataWidth(), 4);
    EXPECT_TRUE(atlas->IsUploaded());
}
} // namespace texture_atlas_tests
