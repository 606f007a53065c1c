/*
 * Pins down what Blit does for plain copies, nearest sampling and bilinear filtering, with small
 * pictures whose expected pixels can be worked out by hand. The last test goes further: it filters
 * random pictures in several layouts and compares each pixel with ReferenceBilinear, a slow model
 * that handles one channel at a time in 16.16 fixed point. The model truncates at the same stages
 * as the routines under test, so the comparisons are exact and allow no tolerance.
 */
#include "BlitTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// One byte per pixel with no alpha, so Set and Get deal in plain numbers from 0 to 255.
PixelLayout Luminance8()
{
    PixelLayout layout;
    layout.InitLuminanceAlpha(8, 0xFF, 0, kPixelLayoutInteger);
    return layout;
}
} // namespace

TEST(BlitImageCopy, EqualLayoutsAndSizesCopyBytesWhateverTheType)
{
    for (int type : {kBlitCopy, kBlitScaleNearest, kBlitScaleFiltered})
    {
        TestImage source(Builtin(kLayoutRGB888), 3, 2);
        // 37 is odd, so the values repeat only after 256 bytes and a misplaced byte is noticed.
        for (std::size_t i = 0; i < source.bytes.size(); ++i)
            source.bytes[i] = static_cast<std::uint8_t>(i * 37 + 1);
        TestImage destination(Builtin(kLayoutRGB888), 3, 2, 0xCD);
        Blit(destination, source, type);
        EXPECT_EQ(destination.bytes, source.bytes) << type;
    }
}

TEST(BlitImageCopy, DifferentSizesWithoutScalingCopyTheTopLeftOverlap)
{
    TestImage source(Builtin(kLayoutARGB8888), 4, 4);
    // The pixel's number, 1 to 16, goes into the top byte: row 1, column 1 holds 0x06000000.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            source.Set(x, y, 0x01000000u * (y * 4 + x + 1));
    TestImage destination(Builtin(kLayoutARGB8888), 2, 8, 0xCD);
    Blit(destination, source, kBlitCopy);
    // The destination is narrower but taller than the source. Columns 0 and 1 of the four source
    // rows arrive, and rows 4 to 7 must keep the 0xCD fill.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(destination.Get(x, y), y < 4 ? 0x01000000u * (y * 4 + x + 1) : 0xCDCDCDCDu) << x << "," << y;
}

TEST(BlitImageNearest, HalvingSamplesTheOddColumns)
{
    TestImage source(Luminance8(), 8, 1);
    for (int x = 0; x < 8; ++x)
        source.Set(x, 0, x);
    TestImage destination(Luminance8(), 4, 1);
    Blit(destination, source, kBlitScaleNearest);
    // The step is 8 / 4 = 2 columns and sampling starts half a step in, at column 1, giving 1, 3,
    // 5 and 7.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(destination.Get(x, 0), static_cast<std::uint32_t>(2 * x + 1));
}

// Source widths past 32767 overflow (width << 16) in 32 bits.
TEST(BlitImageNearest, WideSourcesStepIn64Bits)
{
    // 70000 << 16 is 4587520000, more than 32 bits hold; cut to 32 bits it would act like a width
    // of 4464.
    TestImage source(Builtin(kLayoutARGB8888), 70000, 1);
    for (int x = 0; x < 70000; ++x)
        source.Set(x, 0, x);
    TestImage destination(Builtin(kLayoutARGB8888), 3, 1);
    Blit(destination, source, kBlitScaleNearest);
    EXPECT_EQ(destination.Get(0, 0), 11666u);
    // 11666 + 23333.33, truncated: the step itself was truncated.
    EXPECT_EQ(destination.Get(1, 0), 34999u);
    // 11666.67 + 2 * 23333.33 = 58333.33, whose whole part is the column.
    EXPECT_EQ(destination.Get(2, 0), 58333u);
}

TEST(BlitImageBilinear, WideSourcesStepIn64Bits)
{
    TestImage source(Luminance8(), 70000, 1);
    // Only the low byte of the column number fits: column 17499 holds 91 and 17500 holds 92,
    // column 52499 holds 19 and 52500 holds 20. The two midpoints, 91.5 and 19.5, truncate to the
    // values expected below.
    for (int x = 0; x < 70000; ++x)
        source.Set(x, 0, x & 0xFF);
    TestImage destination(Luminance8(), 2, 1);
    Blit(destination, source, kBlitScaleFiltered);
    // Halfway between columns 17499 and 17500, and between 52499 and 52500.
    EXPECT_EQ(destination.Get(0, 0), 91u);
    EXPECT_EQ(destination.Get(1, 0), 19u);
}

// The buffer holds exactly the two pixels: the last destination pixel lands on the last
// source pixel and reads nothing beyond it.
TEST(BlitImageBilinear, UpscalingTwoAlphasTruncatesEachStage)
{
    TestImage source(FormatLayout(kTexFormatAlpha8), 2, 1);
    source.Set(1, 0, 255);
    TestImage destination(FormatLayout(kTexFormatAlpha8), 4, 1);
    Blit(destination, source, kBlitScaleFiltered);
    // The step is 65536 / 3 = 21845, so the positions are 0, 21845, 43690 and 65535. The last
    // falls one unit short of the second pixel, and 255 * 65535 >> 16 gives 254 instead of 255.
    const std::uint32_t expected[4] = {0, 84, 169, 254};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(destination.Get(x, 0), expected[x]) << x;
}

namespace
{
// The bilinear filter computed one channel at a time, reading the pixel at i0 + 1
// from a source that keeps a spare pixel after every row (that pixel's weight is 0).
struct ChannelRule
{
    // The channel's bits within the pixel. The masks of one layout must not overlap, since the
    // filtered channels are ORed together.
    std::uint32_t mask;
    int weightBits; // 16 for the generic routines
    // Takes the channel unfiltered from the upper left of the four pixels; weightBits is then not
    // used.
    bool copiedFromLeft;
};

// Brings one channel down to bit 0 for Lerp. With 16 weight bits the result is a full byte: for
// mask 0xFF0000 the top bit is 23, so the pixel moves right by 16. Otherwise the channel keeps its
// own width, such as 0 to 31 for 0x7C00.
std::uint32_t TakeOut(std::uint32_t p, std::uint32_t mask, int weightBits)
{
    if (weightBits == 16)
    {
        // Generic: the eight bits ending at the channel's top bit.
        const int top = HighestBitIndex(mask);
        return top >= 7 ? (p >> (top - 7)) & 0xFF : (p << (7 - top)) & 0xFF;
    }
    return (p & mask) >> LowestBitIndex(mask);
}

// Undoes TakeOut's shift. The final mask drops bits that fall outside the channel, so the result
// can be ORed into a pixel.
std::uint32_t PutBack(std::uint32_t v, std::uint32_t mask, int weightBits)
{
    if (weightBits == 16)
    {
        const int top = HighestBitIndex(mask);
        return (top >= 7 ? v << (top - 7) : v >> (7 - top)) & mask;
    }
    return (v << LowestBitIndex(mask)) & mask;
}

// The weights add up to 1 << weightBits and the fraction is dropped: from 0 to 31 with f = 16 and
// 5 bits gives 31 * 16 >> 5 = 15. Even 255 * 65536 fits in 32 bits.
std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t f, int weightBits)
{
    const std::uint32_t one = 1u << weightBits;
    return (a * (one - f) + b * f) >> weightBits;
}

// Gives the first sampling position when start is set, otherwise the distance between positions,
// both in 16.16.
std::int64_t Steps(int source, int destination, bool start)
{
    const std::int64_t s = static_cast<std::int64_t>(source) << 16;
    // Shrinking samples the middle of each step. From 5 to 2 pixels the step is 2.5 and the start
    // 1.25 - 0.5 = 0.75, so the samples lie at 0.75 and 3.25.
    if (destination < source)
        return start ? (s / destination) / 2 - 0x8000 : s / destination;
    // Otherwise the first and last pixels of both pictures line up: 3 to 7 gives 131072 / 6 =
    // 21845. Equal sizes give a step of exactly 65536 with no fraction, and the max avoids
    // dividing by zero for a single destination pixel.
    return start ? 0 : (s - 0x10000) / std::max(destination - 1, 1);
}

std::vector<std::uint32_t> ReferenceBilinear(const std::vector<std::uint32_t>& pixels, int sw, int sh, int dw, int dh,
                                             const std::vector<ChannelRule>& channels, std::uint32_t spare)
{
    // Rows of sw + 1 pixels: the extra one stands for what an unclamped filter reads.
    auto at = [&](int x, int y) { return x < sw ? pixels[y * sw + x] : (y + 1 < sh ? pixels[(y + 1) * sw] : spare); };
    std::vector<std::uint32_t> out(static_cast<std::size_t>(dw) * dh);
    for (int j = 0; j < dh; ++j)
    {
        const std::int64_t y = Steps(sh, dh, true) + j * Steps(sh, dh, false);
        const int row = static_cast<int>(y >> 16);
        // Rows are clamped at the last one, while columns are not and rely on the spare pixel.
        const int next = row + 1 < sh ? row + 1 : row;
        for (int i = 0; i < dw; ++i)
        {
            const std::int64_t x = Steps(sw, dw, true) + i * Steps(sw, dw, false);
            const int i0 = static_cast<int>(x >> 16);
            std::uint32_t result = 0;
            for (const ChannelRule& c : channels)
            {
                if (c.copiedFromLeft)
                {
                    // The masked bits are already in place, so neither TakeOut nor PutBack is
                    // needed.
                    result |= at(i0, row) & c.mask;
                    continue;
                }
                const int shift = 16 - c.weightBits;
                // Keeps only the top weightBits of the 16-bit fraction: 0.75 is 49152, and with 5
                // bits 49152 >> 11 = 24 of 32.
                const std::uint32_t fx = static_cast<std::uint32_t>(x & 0xFFFF) >> shift;
                const std::uint32_t fy = static_cast<std::uint32_t>(y & 0xFFFF) >> shift;
                const auto take = [&](int px, int py) { return TakeOut(at(px, py), c.mask, c.weightBits); };
                // Columns are blended first and each result is truncated before the rows are
                // blended. Swapping the two stages could change the low bit.
                const std::uint32_t top = Lerp(take(i0, row), take(i0 + 1, row), fx, c.weightBits);
                const std::uint32_t bottom = Lerp(take(i0, next), take(i0 + 1, next), fx, c.weightBits);
                result |= PutBack(Lerp(top, bottom, fy, c.weightBits), c.mask, c.weightBits);
            }
            out[j * dw + i] = result;
        }
    }
    return out;
}

struct BilinearCase
{
    const char* name;
    PixelLayout layout;
    std::vector<ChannelRule> channels;
};
} // namespace

TEST(BlitImageBilinear, EveryRoutineMatchesPerChannelArithmeticWithoutReadingPastTheImage)
{
    // The weight bits belong to the routine, not to the channel: RGB565 green has six bits but is
    // blended with five-bit weights.
    const BilinearCase cases[] = {
        {"RGB565", Builtin(kLayoutRGB565), {{0xF800, 5, false}, {0x07E0, 5, false}, {0x001F, 5, false}}},
        {"RGB888", Builtin(kLayoutRGB888), {{0xFF0000, 8, false}, {0xFF00, 8, false}, {0xFF, 8, false}}},
        {"ARGB1555",
         Builtin(kLayoutARGB1555),
         {{0x7C00, 5, false}, {0x03E0, 5, false}, {0x001F, 5, false}, {0x8000, 0, true}}},
        {"ARGB4444",
         Builtin(kLayoutARGB4444),
         {{0x0F00, 4, false}, {0x00F0, 4, false}, {0x000F, 4, false}, {0xF000, 4, false}}},
        {"ARGB8888",
         Builtin(kLayoutARGB8888),
         {{0xFF0000, 8, false}, {0xFF00, 8, false}, {0xFF, 8, false}, {0xFF000000u, 8, false}}},
        {"RGBA32 (generic)",
         FormatLayout(kTexFormatRGBA32),
         {{0xFF, 16, false}, {0xFF00, 16, false}, {0xFF0000, 16, false}, {0xFF000000u, 16, false}}},
        {"RGB24 (generic, 3 bytes)",
         FormatLayout(kTexFormatRGB24),
         {{0xFF, 16, false}, {0xFF00, 16, false}, {0xFF0000, 16, false}}},
        {"ARGB32 (generic)",
         FormatLayout(kTexFormatARGB32),
         {{0xFF00, 16, false}, {0xFF0000, 16, false}, {0xFF000000u, 16, false}, {0xFF, 16, false}}},
        {"Alpha8 (generic)", FormatLayout(kTexFormatAlpha8), {{0xFF, 16, false}}},
    };
    // Covers growing, shrinking, both at once along different axes, an unchanged width, and a
    // single source pixel.
    const int sizes[][4] = {{2, 1, 4, 1}, {3, 3, 7, 5}, {5, 4, 2, 3}, {7, 2, 3, 6}, {4, 4, 4, 9}, {9, 7, 9, 2},
                            {1, 1, 3, 3}, {6, 5, 13, 11}};
    std::mt19937 random(7);
    for (const BilinearCase& c : cases)
    {
        const int bytes = c.layout.GetBytesPerPixel();
        const std::uint32_t pixelMask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
        for (const auto& size : sizes)
        {
            const int sw = size[0], sh = size[1], dw = size[2], dh = size[3];
            TestImage source(c.layout, sw, sh);
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(sw) * sh);
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x)
                {
                    // Kept in a plain array as well, so the model reads its pixels without going
                    // through TestImage.
                    pixels[y * sw + x] = random() & pixelMask;
                    source.Set(x, y, pixels[y * sw + x]);
                }
            TestImage destination(c.layout, dw, dh);
            Blit(destination, source, kBlitScaleFiltered);
            const std::vector<std::uint32_t> expected =
                ReferenceBilinear(pixels, sw, sh, dw, dh, c.channels, random() & pixelMask);
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x)
                    ASSERT_EQ(destination.Get(x, y), expected[y * dw + x])
                        << c.name << " " << sw << "x" << sh << " -> " << dw << "x" << dh << " at " << x << "," << y;
        }
    }
}
