/*
 * Pins down the arithmetic for image sizes, mip level counts and mip chain sizes. The expected
 * values cover block minimums, empty or negative input, and results too large for 64 bits, which
 * come back as -1.
 */
#include "Runtime/Graphics/ImageSize.h"

#include <gtest/gtest.h>

#include <climits>

TEST(CalculateImageSize, FollowsTheRuleOfEachFormat)
{
    struct Case
    {
        int width, height;
        TextureFormat format;
        int images;
        std::int64_t expected;
    };
    // Block formats round up to whole blocks: 5 × 3 in DXT5 is 2 × 1 blocks of 16 bytes, so 32,
    // and six DXT3 images give 192. PVRTC never goes below 32 bytes. Zero or negative sizes and
    // counts give 0, not an error.
    const Case cases[] = {
        {1, 1, kTexFormatDXT1, 1, 8},
        {1, 1, kTexFormatDXT5, 1, 16},
        {0, 0, kTexFormatDXT1, 1, 0},
        {5, 3, kTexFormatDXT5, 1, 32},
        {5, 3, kTexFormatDXT3, 6, 192},
        {3, 1, kTexFormatPVRTC_RGBA2, 1, 32},
        {3, 1, kTexFormatPVRTC_RGB4, 1, 32},
        {4, 4, kTexFormatPVRTC_RGB2, 1, 32},
        {4, 4, kTexFormatRGB24, 3, 144},
        {3, 2, kTexFormatRGBAFloat, 1, 96},
        {7, 7, kTexFormatNone, 1, 0},
        {-4, 4, kTexFormatRGBA32, 1, 0},
        {4, 4, kTexFormatRGBA32, -2, 0},
        // Beyond 32 bits, still exact.
        {65536, 65536, kTexFormatRGBAFloat, 1, 68719476736},
        {1 << 20, 1 << 20, kTexFormatPVRTC_RGBA4, 1, std::int64_t(1) << 39},
        // Beyond 64 bits: refused.
        {INT_MAX, INT_MAX, kTexFormatRGBAFloat, INT_MAX, -1},
        {INT_MAX, INT_MAX, kTexFormatDXT5, INT_MAX, -1},
        {INT_MAX, INT_MAX, kTexFormatPVRTC_RGBA4, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateImageSize(c.width, c.height, c.format, c.images), c.expected)
            << c.width << "x" << c.height << " format " << c.format << " x" << c.images;
}

TEST(CalculateMipMapCount, CountsLevelsDownToOnePixel)
{
    EXPECT_EQ(CalculateMipMapCount(0, 0, 0), 0);
    EXPECT_EQ(CalculateMipMapCount(1, 1, 1), 1);
    // The largest dimension decides: 5 × 3 shrinks to 2 × 1 and then 1 × 1, so three levels. Depth
    // counts too, as 32 needs six.
    EXPECT_EQ(CalculateMipMapCount(5, 3, 1), 3);
    EXPECT_EQ(CalculateMipMapCount(256, 64, 1), 9);
    EXPECT_EQ(CalculateMipMapCount(1, 1, 32), 6);
    EXPECT_EQ(CalculateMipMapCount(INT_MAX, 1, 1), 31);
    EXPECT_EQ(CalculateMipMapCount(-8, -1, 0), 0);
}

TEST(CalculateMipChainSize, SumsTheLevels)
{
    EXPECT_EQ(CalculateMipChainSize(4, 2, kTexFormatARGB32, 3), 32 + 8 + 4);
    EXPECT_EQ(CalculateImageSizeWithMipMaps(4, 2, kTexFormatARGB32), 44);
    EXPECT_EQ(CalculateMipChainSize(4, 2, kTexFormatARGB32, 0), 0);
    EXPECT_EQ(CalculateMipChainSize(4, 2, kTexFormatARGB32, -3), 0);
    // DXT levels never shrink below one block.
    EXPECT_EQ(CalculateImageSizeWithMipMaps(16, 16, kTexFormatDXT1), 128 + 32 + 8 + 8 + 8);
}

// A damaged file may give any mip count; the size must come back at once and exactly.
TEST(CalculateMipChainSize, HugeMipCountsAddOnePixelLevelsWithoutLooping)
{
    // Level 0 takes 16 bytes and each of the other INT_MAX - 1 levels counts as one 4-byte pixel.
    EXPECT_EQ(CalculateMipChainSize(2, 2, kTexFormatRGBA32, INT_MAX), 16 + 4 * (static_cast<std::int64_t>(INT_MAX) - 1));
    // Level 0 alone needs nearly 2^66 bytes, so the chain is refused.
    EXPECT_EQ(CalculateMipChainSize(INT_MAX, INT_MAX, kTexFormatRGBAFloat, 40), -1);
}
