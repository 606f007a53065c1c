/*
 * Checks what blitting does when source and destination differ in pixel layout: the exact pixel
 * value for many layout pairs, the sampling when a conversion also scales, and the inputs for
 * which the destination must stay untouched. Several destinations are pre-filled with 0xCD so that
 * written and unwritten bytes can be told apart. The last test runs the luminance conversion on
 * several threads that are held back until all have started.
 */
#include "BlitTestSupport.h"

#include "Runtime/GfxDevice/BlitConverter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
struct ConversionCase
{
    const char* name;
    PixelLayout source;
    std::uint32_t sourcePixel;
    PixelLayout destination;
    std::uint32_t expected;
};

PixelLayout LuminanceLayout()
{
    PixelLayout layout;
    layout.InitLuminanceAlpha(8, 0xFF, 0, kPixelLayoutInteger);
    return layout;
}

// Luminance sits in the high byte and alpha in the low one, so opaque white, whose luminance is
// 254, becomes 0xFEFF.
PixelLayout LuminanceAlpha16()
{
    PixelLayout layout;
    layout.InitLuminanceAlpha(16, 0xFF00, 0x00FF, kPixelLayoutInteger);
    return layout;
}
} // namespace

// A row of seven equal pixels passes the unrolled and the single-pixel parts of each routine.
TEST(BlitImageConversion, GivesTheExpectedPixelForEachLayoutPair)
{
    // Colour channels are widened with zero bits: RGB565 white gives 0xF8, 0xFC and 0xF8, while
    // the missing alpha becomes 0xFF. Alpha going from ARGB1555 or ARGB4444 to ARGB8888 is filled
    // out instead, 0x5 to 0x55, yet to RGBA32 or ARGB32 it is not. Narrowing to RGB332 keeps the
    // top bits: 0x20E0A0 has 001, 111 and 10 at the top of its channels, which pack into 0x3E.
    const ConversionCase cases[] = {
        {"RGB565 white to ARGB8888", Builtin(kLayoutRGB565), 0xFFFF, Builtin(kLayoutARGB8888), 0xFFF8FCF8},
        {"ARGB8888 half-alpha red to ARGB1555", Builtin(kLayoutARGB8888), 0x80FF0000, Builtin(kLayoutARGB1555), 0xFC00},
        {"ARGB1555 alpha to ARGB8888 widens to all ones", Builtin(kLayoutARGB1555), 0x8000, Builtin(kLayoutARGB8888),
         0xFF000000},
        {"ARGB1555 alpha to RGBA32 widens with zero bits", Builtin(kLayoutARGB1555), 0x8000,
         FormatLayout(kTexFormatRGBA32), 0x80000000},
        {"ARGB1555 alpha to ARGB4444", Builtin(kLayoutARGB1555), 0x8000, Builtin(kLayoutARGB4444), 0xF000},
        {"ARGB1555 no alpha to ARGB4444", Builtin(kLayoutARGB1555), 0x7FFF, Builtin(kLayoutARGB4444), 0x0FFF},
        {"ARGB4444 alpha to ARGB8888 repeats the nibble", Builtin(kLayoutARGB4444), 0x5000, Builtin(kLayoutARGB8888),
         0x55000000},
        {"ARGB4444 alpha to ARGB32", Builtin(kLayoutARGB4444), 0xF000, FormatLayout(kTexFormatARGB32), 0x000000F0},
        {"RGB565 to ARGB4444 is opaque", Builtin(kLayoutRGB565), 0x0000, Builtin(kLayoutARGB4444), 0xF000},
        {"RGB565 to RGBA32 is opaque", Builtin(kLayoutRGB565), 0xF800, FormatLayout(kTexFormatRGBA32), 0xFF0000F8},
        {"RGB565 red to RGB888", Builtin(kLayoutRGB565), 0xF800, Builtin(kLayoutRGB888), 0xF80000},
        {"RGB888 to RGB332", Builtin(kLayoutRGB888), 0x20E0A0, Builtin(kLayoutRGB332), 0x3E},
        {"RGB24 white to luminance", FormatLayout(kTexFormatRGB24), 0xFFFFFF, LuminanceLayout(), 254},
        {"RGB24 to luminance-alpha is opaque", FormatLayout(kTexFormatRGB24), 0xFFFFFF, LuminanceAlpha16(), 0xFEFF},
        {"Alpha8 to RGBA32 keeps alpha, black colour", FormatLayout(kTexFormatAlpha8), 0x80,
         FormatLayout(kTexFormatRGBA32), 0x80000000},
        {"RGBA32 to ARGB32 reorders bytes", FormatLayout(kTexFormatRGBA32), 0x44332211, FormatLayout(kTexFormatARGB32),
         0x33221144},
        {"RGB24 to RGBA32 is opaque", FormatLayout(kTexFormatRGB24), 0x332211, FormatLayout(kTexFormatRGBA32),
         0xFF332211},
        {"RGBA32 to RGB24 drops alpha", FormatLayout(kTexFormatRGBA32), 0x44332211, FormatLayout(kTexFormatRGB24),
         0x332211},
        {"RGBA32 to RGB565", FormatLayout(kTexFormatRGBA32), 0xFF0000FF, FormatLayout(kTexFormatRGB565), 0xF800},
        {"ARGB32 to Alpha8", FormatLayout(kTexFormatARGB32), 0xFFFFFF7F, FormatLayout(kTexFormatAlpha8), 0x7F},
    };
    for (const ConversionCase& c : cases)
    {
        TestImage source(c.source, 7, 1);
        TestImage destination(c.destination, 7, 1, 0xCD);
        for (int x = 0; x < 7; ++x)
            source.Set(x, 0, c.sourcePixel);
        Blit(destination, source, kBlitCopy);
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(destination.Get(x, 0), c.expected) << c.name << ", pixel " << x;
    }
}

TEST(BlitImageConversion, ConvertingNearestScaleSamplesLikeTheCopy)
{
    TestImage source(FormatLayout(kTexFormatRGB24), 8, 2);
    // Every channel holds x + 8 * y, so a pixel's value tells which source pixel it was sampled
    // from.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            source.Set(x, y, 0x10101 * (x + 8 * y));
    // Each destination pixel stands for a 2 by 2 block and takes its last column and row: x = 3
    // reads column 7 of row 1, value 15, and becomes 0xFF0F0F0F.
    TestImage destination(FormatLayout(kTexFormatRGBA32), 4, 1);
    Blit(destination, source, kBlitScaleFiltered);
    // Columns 1, 3, 5, 7 of row 1: converting blits never filter.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(destination.Get(x, 0), 0xFF000000 | 0x10101 * (2 * x + 1 + 8)) << x;
}

TEST(BlitImageConversion, NonIntegerOrWideLayoutsAreNeitherConvertedNorScaled)
{
    PixelLayout wide;
    wide.InitMasks(128, 2, 4, 8, 1, kPixelLayoutInteger);
    PixelLayout untagged;
    // Plain 8-bit masks at 32 bits, but without kPixelLayoutInteger, which alone has to rule out a
    // conversion.
    untagged.InitMasks(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, 0);
    const PixelLayout rgba = FormatLayout(kTexFormatRGBA32);
    for (const PixelLayout& odd : {wide, untagged, FormatLayout(kTexFormatRGBAFloat)})
    {
        TestImage source(odd, 2, 2, 0x11);
        TestImage destination(rgba, 2, 2, 0xCD);
        Blit(destination, source, kBlitCopy);
        EXPECT_EQ(destination.bytes, std::vector<std::uint8_t>(16, 0xCD));
        TestImage back(odd, 2, 2, 0xCD);
        Blit(back, destination, kBlitCopy);
        EXPECT_EQ(back.bytes, std::vector<std::uint8_t>(back.bytes.size(), 0xCD));
        // Both sides share a layout here, so this covers scaling alone: going from 2 by 2 to 3 by
        // 3 has to be refused as well.
        TestImage larger(odd, 3, 3, 0xCD);
        Blit(larger, source, kBlitScaleFiltered);
        EXPECT_EQ(larger.bytes, std::vector<std::uint8_t>(larger.bytes.size(), 0xCD));
        // The same layout and size is still copied byte for byte.
        TestImage copy(odd, 2, 2, 0xCD);
        Blit(copy, source, kBlitScaleFiltered);
        EXPECT_EQ(copy.bytes, source.bytes);
    }
}

TEST(BlitImageConversion, EmptySurfacesAreLeftAlone)
{
    TestImage source(FormatLayout(kTexFormatRGB24), 2, 2, 0x11);
    TestImage destination(FormatLayout(kTexFormatRGBA32), 2, 2, 0xCD);
    // The three calls share this destination, which is checked once at the end; a write by any of
    // them would disturb the 0xCD fill.
    BlitSurface d = destination.Surface();
    BlitSurface s = source.Surface();
    s.data = nullptr;
    BlitImage(d, s, kBlitCopy);
    // Takes a fresh surface to get the valid data pointer back, so that the width is the only
    // thing wrong from here on.
    s = source.Surface();
    s.width = 0;
    BlitImage(d, s, kBlitScaleNearest);
    s.width = -3;
    BlitImage(d, s, kBlitScaleNearest);
    EXPECT_EQ(destination.bytes, std::vector<std::uint8_t>(16, 0xCD));
}

// The luminance table is built on first use; threads racing to that first use must all
// see the finished table.
TEST(BlitImageConversion, FirstUseFromManyThreadsSeesFinishedTables)
{
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            TestImage source(FormatLayout(kTexFormatRGB24), 16, 1, 0xFF);
            TestImage destination(LuminanceLayout(), 16, 1);
            ++ready;
            // Spins until all eight threads have counted themselves in, so that the blits start
            // close together.
            while (ready.load() < kThreads)
            {
            }
            Blit(destination, source, kBlitCopy);
            for (int x = 0; x < 16; ++x)
                if (destination.Get(x, 0) != 254)
                    ++wrong;
        });
    // The threads hold references to ready and wrong, so they must finish before the result is
    // read and those locals go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
