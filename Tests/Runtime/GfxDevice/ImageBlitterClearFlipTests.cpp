/*
 * Exercises clearing and vertical flipping of images in a range of pixel layouts. Each test fills
 * a TestImage with known contents, takes a BlitSurface over it, runs the operation in place and
 * compares the image's own pixels or bytes with the expected ones.
 */
#include "BlitTestSupport.h"

#include <gtest/gtest.h>

TEST(ClearImage, SetsOnlyTheChannelsOfTheMask)
{
    struct Case
    {
        const char* name;
        PixelLayout layout;
        std::uint32_t before;
        // Alpha in the top byte, then red, green and blue, whatever the image's layout: 0x40102030
        // is stored in RGBA32 as 0x40302010, with red 0x10 in the lowest byte.
        std::uint32_t argb;
        int mask;
        std::uint32_t expected;
    };
    PixelLayout luminance;
    luminance.InitLuminanceAlpha(16, 0x00FF, 0xFF00, kPixelLayoutInteger);
    // In the first row only alpha is in the mask, so 0x80 replaces 0x11 and 0x223344 survives.
    // White reduces to a luminance of 0xFE, not 0xFF, which with alpha 0x20 in the high byte gives
    // 0x20FE.
    const Case cases[] = {
        {"ARGB8888 alpha only", Builtin(kLayoutARGB8888), 0x11223344, 0x80FFFFFF, kClearAlpha, 0x80223344},
        {"ARGB8888 colour only", Builtin(kLayoutARGB8888), 0x11223344, 0x80AABBCC, kClearColor, 0x11AABBCC},
        {"RGB565 white", Builtin(kLayoutRGB565), 0x0000, 0xFFFFFFFF, kClearColor | kClearAlpha, 0xFFFF},
        {"RGBA32 both", FormatLayout(kTexFormatRGBA32), 0, 0x40102030, kClearColor | kClearAlpha, 0x40302010},
        {"ARGB4444 nothing", Builtin(kLayoutARGB4444), 0x1234, 0xFFFFFFFF, 0, 0x1234},
        {"luminance of white", luminance, 0x0000, 0x20FFFFFF, kClearColor | kClearAlpha, 0x20FE},
        {"Alpha8 alpha", FormatLayout(kTexFormatAlpha8), 0x00, 0x7F000000, kClearColor | kClearAlpha, 0x7F},
        {"RGB24 has no alpha to set", FormatLayout(kTexFormatRGB24), 0x010203, 0xFFFFFFFF, kClearAlpha, 0x010203},
    };
    for (const Case& c : cases)
    {
        TestImage image(c.layout, 5, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x)
                image.Set(x, y, c.before);
        BlitSurface surface = image.Surface();
        ClearImage(surface, c.argb, c.mask);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(image.Get(x, y), c.expected) << c.name << " at " << x << "," << y;
    }
}

TEST(ClearImage, LeavesFloatAndWideLayoutsUntouched)
{
    PixelLayout wide;
    wide.InitMasks(64, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, kPixelLayoutInteger);
    for (const PixelLayout& layout : {FormatLayout(kTexFormatRGBAFloat), wide})
    {
        TestImage image(layout, 2, 2, 0x5A);
        BlitSurface surface = image.Surface();
        ClearImage(surface, 0xFFFFFFFF, kClearColor | kClearAlpha);
        EXPECT_EQ(image.bytes, std::vector<std::uint8_t>(image.bytes.size(), 0x5A));
    }
}

TEST(FlipImageVertically, ReversesTheRowOrder)
{
    TestImage image(FormatLayout(kTexFormatRGB24), 2, 3);
    // Each byte holds its own position, 0 to 17, so a misplaced byte is recognisable; after the
    // flip row 0 must hold 12 to 17.
    for (std::size_t i = 0; i < image.bytes.size(); ++i)
        image.bytes[i] = static_cast<std::uint8_t>(i);
    const std::vector<std::uint8_t> before = image.bytes;
    BlitSurface surface = image.Surface();
    FlipImageVertically(surface);
    for (int y = 0; y < 3; ++y)
        for (int b = 0; b < 6; ++b)
            EXPECT_EQ(image.bytes[y * 6 + b], before[(2 - y) * 6 + b]) << y << "," << b;
}

TEST(FlipImageVertically, FlipsEveryPixelSizeIncludingFloatsAndLeavesOneRowAlone)
{
    PixelLayout swapped16;
    swapped16.InitMasks(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, kPixelLayoutInteger | kPixelLayoutSwap16);
    const PixelLayout layouts[] = {FormatLayout(kTexFormatAlpha8), FormatLayout(kTexFormatRGB565),
                                   FormatLayout(kTexFormatRGB24), FormatLayout(kTexFormatARGB32),
                                   FormatLayout(kTexFormatRGBAFloat), swapped16};
    for (const PixelLayout& layout : layouts)
    {
        // One row must stay as it is, four rows swap in pairs, and with five the middle row keeps
        // its place.
        for (int height : {1, 4, 5})
        {
            TestImage image(layout, 3, height);
            // The cast wraps at 256, but since 7 is odd the values repeat only after 256 bytes,
            // which keeps neighbouring rows distinct.
            for (std::size_t i = 0; i < image.bytes.size(); ++i)
                image.bytes[i] = static_cast<std::uint8_t>(i * 7);
            const std::vector<std::uint8_t> before = image.bytes;
            BlitSurface surface = image.Surface();
            FlipImageVertically(surface);
            // Rows are compared over the full pitch: with height 4, row 0 must equal the old bytes
            // from 3 * pitch up to 4 * pitch.
            for (int y = 0; y < height; ++y)
                EXPECT_TRUE(std::equal(before.begin() + (height - 1 - y) * image.pitch,
                                       before.begin() + (height - y) * image.pitch,
                                       image.bytes.begin() + y * image.pitch))
                    << layout.GetBitsPerPixel() << " bits, row " << y << " of " << height;
        }
    }
}
