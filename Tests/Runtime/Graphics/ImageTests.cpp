/*
 * Exercises the pixel view ImageReference, the owning Image, and the functions that build mip
 * levels and pad borders. A view with an unusable size or format carries a null data pointer, and
 * the operations tested here treat such a view as empty instead of failing. Pixel buffers are
 * filled with known or distinct bytes, so the tests can show both what was written and what was
 * left alone.
 */
#include "Runtime/Graphics/Image.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

TEST(ImageReference, KeepsDataOnlyForAPositiveSizeAndAViewableFormat)
{
    std::uint8_t pixels[64] = {};
    EXPECT_EQ(ImageReference(2, 2, 8, kTexFormatRGBA32, pixels).GetImageData(), pixels);
    EXPECT_EQ(ImageReference(2, 2, 32, kTexFormatRGBAFloat, pixels).GetImageData(), pixels);
    // TextureFormat takes plain integers, so numbers such as 13 and 30 can reach the constructor
    // and must leave the view without data.
    for (TextureFormat format : std::initializer_list<TextureFormat>{kTexFormatNone, kTexFormatAlpha16, kTexFormatDXT1,
                                                                      kTexFormatDXT5, 13, 30})
        EXPECT_EQ(ImageReference(2, 2, 8, format, pixels).GetImageData(), nullptr) << format;
    EXPECT_EQ(ImageReference(0, 2, 8, kTexFormatRGBA32, pixels).GetImageData(), nullptr);
    EXPECT_EQ(ImageReference(2, -1, 8, kTexFormatRGBA32, pixels).GetImageData(), nullptr);
}

TEST(ImageReferenceClipImage, MovesOutsideStartsToTheEdgeAndCutsAtTheFarSide)
{
    std::vector<std::uint8_t> pixels(10 * 10 * 3);
    const ImageReference view(10, 10, 30, kTexFormatRGB24, pixels.data());
    struct Case
    {
        int x, y, width, height;
        // Byte offset of the clipped view from the start of the pixels; -1 stands for a null data
        // pointer.
        int expectedWidth, expectedHeight, expectedOffset;
    };
    // A start before the edge moves to 0 and keeps the requested width, so x -5 with width 8 still
    // gives 8 columns, not 3. Height 20 from y 2 is cut to 8. The INT_MAX and INT_MIN rows would
    // overflow an int if start and size were simply added.
    const Case cases[] = {
        {-5, 2, 8, 20, 8, 8, 2 * 30},
        {3, 4, 2, 2, 2, 2, 4 * 30 + 3 * 3},
        {5, 0, INT_MAX, INT_MAX, 5, 10, 5 * 3},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 10, 10, 0},
        {INT_MAX, 3, INT_MAX, 1, 0, 1, -1},
        {2, 2, -4, 3, 0, 3, -1},
        {12, 0, 4, 4, 0, 4, -1},
    };
    for (const Case& c : cases)
    {
        const ImageReference clipped = view.ClipImage(c.x, c.y, c.width, c.height);
        EXPECT_EQ(clipped.GetWidth(), c.expectedWidth) << c.x << "," << c.y;
        EXPECT_EQ(clipped.GetHeight(), c.expectedHeight) << c.x << "," << c.y;
        // A clipped view keeps the row length of the whole image, because its rows still lie 30
        // bytes apart in the shared memory.
        EXPECT_EQ(clipped.GetRowBytes(), 30);
        if (c.expectedOffset < 0)
            EXPECT_EQ(clipped.GetImageData(), nullptr) << c.x << "," << c.y;
        else
            EXPECT_EQ(clipped.GetImageData(), pixels.data() + c.expectedOffset) << c.x << "," << c.y;
    }
    // A view without data clips to nothing at all: size and row length become 0 as well.
    const ImageReference empty = ImageReference(4, 4, 16, kTexFormatDXT1, pixels.data()).ClipImage(0, 0, 2, 2);
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetRowBytes(), 0);
    EXPECT_EQ(empty.GetImageData(), nullptr);
}

TEST(ImageReference, BlitClearAndFlipWorkThroughTheFormatLayouts)
{
    Image image(2, 2, kTexFormatRGBA32);
    image.ClearImage(ColorRGBA32{10, 20, 30, 40}, 3);
    // Marks one row so that the flip can be seen: the 99 must move from row 1 to row 0.
    image.GetRowPtr(1)[0] = 99;
    image.FlipImageY();
    EXPECT_EQ(image.GetRowPtr(0)[0], 99);
    EXPECT_EQ(image.GetRowPtr(1)[0], 10);

    Image argb(2, 2, kTexFormatARGB32);
    argb.BlitImage(image, 0);
    // The blit converts by channel, not by byte position: alpha 40 moves to the front, and the
    // marked red value 99 is found at byte 1.
    const std::uint8_t expected[4] = {40, 10, 20, 30};
    EXPECT_TRUE(std::equal(expected, expected + 4, argb.GetRowPtr(1)));
    EXPECT_EQ(argb.GetRowPtr(0)[1], 99);

    // A source without data leaves the destination alone.
    argb.BlitImage(ImageReference(2, 2, 8, kTexFormatDXT5, image.GetImageData()), 0);
    EXPECT_EQ(argb.GetRowPtr(0)[1], 99);
}

TEST(Image, AllocatesTightRowsAndOneSparePixel)
{
    Image image(4, 4, kTexFormatRGB24);
    ASSERT_NE(image.GetImageData(), nullptr);
    EXPECT_EQ(image.GetRowBytes(), 12);
    // The spare pixel lies inside the buffer (AddressSanitizer checks the last byte).
    image.GetImageData()[50] = 1;
    EXPECT_EQ(image.GetImageData()[49], 0);

    EXPECT_EQ(Image(0, 4, kTexFormatRGB24).GetImageData(), nullptr);
    EXPECT_EQ(Image(4, 4, kTexFormatDXT1).GetImageData(), nullptr);
    EXPECT_EQ(Image(4, 4, kTexFormatAlpha16).GetImageData(), nullptr);
    // Rows whose byte count does not fit in an int are refused before any allocation.
    const Image tooWide(INT_MAX / 2, 1, kTexFormatRGBA32);
    EXPECT_EQ(tooWide.GetImageData(), nullptr);
    EXPECT_EQ(tooWide.GetRowBytes(), 0);
}

TEST(Image, ReformatImageConvertsAndScalesUnlessNothingChanges)
{
    Image image(2, 1, kTexFormatRGB24);
    std::uint8_t* pixels = image.GetImageData();
    const std::uint8_t rgb[6] = {10, 20, 30, 40, 50, 60};
    std::copy(rgb, rgb + 6, pixels);
    // Size and format already match, so the buffer must stay the same one, whatever the last
    // argument is.
    image.ReformatImage(2, 1, kTexFormatRGB24, 2);
    EXPECT_EQ(image.GetImageData(), pixels);

    // Doubling the width repeats each source pixel, and alpha, which RGB24 lacks, is filled with
    // 255. The old pixels pointer is not used from here on, as the image now needs a larger
    // buffer.
    image.ReformatImage(4, 1, kTexFormatRGBA32, 1);
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetRowBytes(), 16);
    EXPECT_EQ(image.GetFormat(), kTexFormatRGBA32);
    const std::uint8_t expected[16] = {10, 20, 30, 255, 10, 20, 30, 255, 40, 50, 60, 255, 40, 50, 60, 255};
    EXPECT_TRUE(std::equal(expected, expected + 16, image.GetImageData()));

    // Asking for a format that an Image cannot hold leaves it without data.
    image.ReformatImage(4, 1, kTexFormatDXT1, 0);
    EXPECT_EQ(image.GetImageData(), nullptr);
}

// Each level is made from the one before it: the 1×1 level averages level 1, not level 0.
TEST(BuildMipMaps, FiltersEachLevelFromThePreviousOne)
{
    const std::uint8_t level0[2][4] = {{0, 101, 201, 41}, {21, 121, 221, 61}};
    // Levels lie one after another: 8 + 2 + 1 pixels of 4 bytes, so level 1 starts at byte 32 and
    // level 2 at byte 40. The 0xCD filler makes unwritten bytes visible.
    std::vector<std::uint8_t> chain(static_cast<std::size_t>(4 * 2 + 2 + 1) * 4, 0xCD);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                chain[(y * 4 + x) * 4 + c] = level0[y][x];
    BuildMipMaps(chain.data(), 4, 2, 1, 4, kTexFormatRGBA32);
    // Each value averages a 2 × 2 square and drops the fraction: (0 + 101 + 21 + 121) / 4 = 60.75
    // gives 60, and (201 + 41 + 221 + 61) / 4 = 131.
    const std::uint8_t level1[2] = {60, 131};
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(chain[32 + x * 4 + c], level1[x]) << x << "," << c;
    // The last level averages 60 and 131, and 95.5 becomes 95.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(chain[40 + c], 95) << c;
}

TEST(BuildMipMaps, DoesNothingForAnEmptyImageOrAFormatWithoutLayout)
{
    std::vector<std::uint8_t> chain(64, 0xCD);
    BuildMipMaps(chain.data(), 0, 4, 1, 4, kTexFormatRGBA32);
    BuildMipMaps(chain.data(), 4, -4, 1, 4, kTexFormatRGBA32);
    BuildMipMaps(chain.data(), 2, 2, 1, 16, kTexFormatDXT5);
    EXPECT_EQ(chain, std::vector<std::uint8_t>(64, 0xCD));
}

TEST(PadImageBorder, RepeatsTheLastUsedColumnAndRow)
{
    std::vector<std::uint8_t> pixels(4 * 3, 0);
    ImageReference view(4, 3, 4, kTexFormatAlpha8, pixels.data());
    pixels[0] = 1;
    pixels[1] = 2;
    pixels[4] = 3;
    pixels[5] = 4;
    // Columns are padded before the last row is repeated, as far as the result shows: row 0
    // becomes 1 2 2 2, row 1 becomes 3 4 4 4, and row 2 copies row 1 with its padding.
    PadImageBorder(view, 2, 2);
    const std::vector<std::uint8_t> expected = {1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4};
    EXPECT_EQ(pixels, expected);
}

TEST(PadImageBorder, IgnoresUsedSizesOfZeroOrBeyondTheView)
{
    std::vector<std::uint8_t> pixels(3 * 2 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i + 1);
    const std::vector<std::uint8_t> before = pixels;
    ImageReference view(3, 2, 9, kTexFormatRGB24, pixels.data());
    // The first size uses the whole view, so no border is left to fill. The others have a side
    // that is zero, negative or larger than the view, and must not cause a single write.
    const int sizes[][2] = {{3, 2}, {0, 2}, {2, 0}, {4, 2}, {3, 3}, {-1, 1}, {INT_MAX, INT_MAX}};
    for (const auto& size : sizes)
    {
        PadImageBorder(view, size[0], size[1]);
        EXPECT_EQ(pixels, before) << size[0] << "x" << size[1];
    }
}
