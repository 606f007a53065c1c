/*
 * Checks the DXT decoder on blocks assembled by hand, so each expected pixel can be worked out
 * from the format's arithmetic. ColorPart makes a colour half with one index throughout,
 * DecodeOneBlock runs it through DecompressDXTImage, and PixelAt splits the resulting words into
 * channels. The tests cover both palette forms, index and block placement, the two kinds of alpha,
 * sizes that are not whole blocks, ignored input and decoding on several threads at once.
 */
#include "Runtime/Graphics/DXTDecompression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

namespace
{
typedef std::array<std::uint8_t, 4> Rgba;

// Red is the lowest byte of the word and alpha the highest. The shifts give the same answer
// whatever the machine's byte order. The pitch counts pixels, not bytes.
Rgba PixelAt(const std::vector<std::uint32_t>& pixels, int pitch, int x, int y)
{
    const std::uint32_t v = pixels[y * pitch + x];
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// A colour part whose sixteen indices are all the same.
std::array<std::uint8_t, 8> ColorPart(std::uint16_t c0, std::uint16_t c1, int index)
{
    // 0x55 has a 1 in each of its four two-bit fields, so the product repeats the index four
    // times: 2 gives 0xAA and 3 gives 0xFF. The index must lie in 0 to 3. One such byte covers a
    // row of four pixels, and the two colours before it are stored low byte first.
    const std::uint8_t row = static_cast<std::uint8_t>(index * 0x55);
    return {static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c0 >> 8), static_cast<std::uint8_t>(c1),
            static_cast<std::uint8_t>(c1 >> 8), row, row, row, row};
}

std::vector<std::uint32_t> DecodeOneBlock(TextureFormat format, const std::vector<std::uint8_t>& block)
{
    // The fill differs from every expected result, so a pixel the decoder skipped is noticed. The
    // block must hold 8 bytes for DXT1 and 16 for the other two formats.
    std::vector<std::uint32_t> pixels(16, 0xCDCDCDCD);
    DecompressDXTImage(format, 4, 4, block.data(), 4, pixels.data());
    return pixels;
}
} // namespace

TEST(DecompressDXTImage, DecodesColourPalettesOfBothForms)
{
    struct Case
    {
        const char* name;
        std::uint16_t c0, c1;
        int index;
        Rgba expected;
    };
    // The form depends on the order of the colours: c0 > c1 gives four colours, and c0 <= c1,
    // equality included, gives three. The average of blue 0 and 255 is cut to 127. Two thirds of
    // red 255 is 170 and one third is 85. Green in 0x0420 is 33 of 63, widened as 33 * 4 + 33 / 16
    // = 132 + 2 = 134.
    const Case cases[] = {
        {"three-colour form, index 3: transparent black", 0xFFFF, 0xFFFF, 3, {0, 0, 0, 0}},
        {"three-colour form, index 2: average", 0xFFFF, 0xFFFF, 2, {255, 255, 255, 255}},
        {"three-colour form, average truncates", 0xF800, 0xF81F, 2, {255, 0, 127, 255}},
        {"four-colour form, index 0", 0xF800, 0x001F, 0, {255, 0, 0, 255}},
        {"four-colour form, index 1", 0xF800, 0x001F, 1, {0, 0, 255, 255}},
        {"four-colour form, two thirds c0", 0xF800, 0x001F, 2, {170, 0, 85, 255}},
        {"four-colour form, two thirds c1", 0xF800, 0x001F, 3, {85, 0, 170, 255}},
        {"green widens by repeating its top bits", 0x0420, 0x0000, 0, {0, 134, 0, 255}},
    };
    for (const Case& c : cases)
    {
        const auto part = ColorPart(c.c0, c.c1, c.index);
        const std::vector<std::uint32_t> pixels = DecodeOneBlock(kTexFormatDXT1, {part.begin(), part.end()});
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(PixelAt(pixels, 4, i % 4, i / 4), c.expected) << c.name << ", pixel " << i;
    }
}

TEST(DecompressDXTImage, PlacesIndicesLowBitsFirstAndBlocksFromImageRowZero)
{
    // 8×8 DXT1: four blocks of solid colours, then one pixel picked out by its index.
    const std::uint16_t colors[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::vector<std::uint8_t> blocks(4 * 8);
    for (std::size_t b = 0; b < 4; ++b)
    {
        // With c1 = 0 each block is in the four-colour form, index 0 is its own colour and index 1
        // is black.
        const auto part = ColorPart(colors[b], 0, 0);
        std::copy(part.begin(), part.end(), blocks.begin() + 8 * b);
    }
    // The offset skips the first block, then the two colours, then two index rows. The shift by 2
    // reaches the bits of column 1.
    blocks[8 + 4 + 2] = 0x01 << 2; // second block, block row 2, column 1: index 1 (black)
    std::vector<std::uint32_t> pixels(64, 0);
    DecompressDXTImage(kTexFormatDXT1, 8, 8, blocks.data(), 8, pixels.data());
    EXPECT_EQ(PixelAt(pixels, 8, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, 8, 4, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, 8, 0, 4), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(pixels, 8, 7, 7), (Rgba{255, 255, 255, 255}));
    // The second block starts at x = 4, so its column 1 in row 2 is pixel (5, 2). Pixel (4, 2)
    // staying green shows that the lowest bits belong to the leftmost column.
    EXPECT_EQ(PixelAt(pixels, 8, 5, 2), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, 8, 4, 2), (Rgba{0, 255, 0, 255}));
}

TEST(DecompressDXTImage, AppliesExplicitAndInterpolatedAlpha)
{
    struct Case
    {
        const char* name;
        TextureFormat format;
        std::array<std::uint8_t, 8> alphaPart;
        std::uint8_t expectedAlpha;
    };
    // Builds a DXT5 alpha half: two reference values, then sixteen three-bit indices packed into
    // 48 bits and stored low byte first. They cross byte borders, hence the 64-bit word. The index
    // must lie in 0 to 7.
    const auto allIndices = [](std::uint8_t a0, std::uint8_t a1, int index) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 16; ++i)
            bits |= static_cast<std::uint64_t>(index) << (3 * i);
        std::array<std::uint8_t, 8> part = {a0, a1};
        for (int i = 0; i < 6; ++i)
            part[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        return part;
    };
    // A DXT3 nibble is repeated, so 8 becomes 0x88. In DXT5, a0 <= a1 selects six values, where
    // index 2 is (4 * 0 + 255) / 5 = 51 and indices 6 and 7 are fixed at 0 and 255. With a0 > a1
    // there are eight: index 2 is 6 * 255 / 7, cut to 218, and index 7 is 255 / 7, cut to 36.
    const Case cases[] = {
        {"DXT3 nibble 8", kTexFormatDXT3, {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}, 0x88},
        {"DXT3 nibble F", kTexFormatDXT3, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFF},
        {"DXT5 six-value form, index 7", kTexFormatDXT5, allIndices(0, 255, 7), 255},
        {"DXT5 six-value form, index 6", kTexFormatDXT5, allIndices(0, 255, 6), 0},
        {"DXT5 six-value form, index 2", kTexFormatDXT5, allIndices(0, 255, 2), 51},
        {"DXT5 eight-value form, index 2", kTexFormatDXT5, allIndices(255, 0, 2), 218},
        {"DXT5 eight-value form, index 7", kTexFormatDXT5, allIndices(255, 0, 7), 36},
        {"DXT5 reference a1", kTexFormatDXT5, allIndices(200, 10, 1), 10},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> block(c.alphaPart.begin(), c.alphaPart.end());
        const auto color = ColorPart(0xF800, 0x001F, 0);
        // The alpha half comes first in the block and the colour half second. Solid red keeps the
        // colour channels constant, so the cases differ in alpha alone.
        block.insert(block.end(), color.begin(), color.end());
        const std::vector<std::uint32_t> pixels = DecodeOneBlock(c.format, block);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(PixelAt(pixels, 4, i % 4, i / 4), (Rgba{255, 0, 0, c.expectedAlpha})) << c.name << ", pixel " << i;
    }
}

TEST(DecompressDXTImage, KeepsTheThreeColourFormInsideAlphaFormats)
{
    for (TextureFormat format : {kTexFormatDXT3, kTexFormatDXT5})
    {
        std::vector<std::uint8_t> block(16, 0xFF); // DXT3 alpha 0xFF; DXT5 a0 = a1 = 255, index 7 = 255
        // 0x001F is below 0xF800, so this is the three-colour form and index 3 is black. Alpha
        // must still be 255, as it comes from the alpha half and not from the transparent entry
        // that DXT1 has there.
        const auto color = ColorPart(0x001F, 0xF800, 3);
        std::copy(color.begin(), color.end(), block.begin() + 8);
        const std::vector<std::uint32_t> pixels = DecodeOneBlock(format, block);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(PixelAt(pixels, 4, i % 4, i / 4), (Rgba{0, 0, 0, 255})) << format;
    }
}

TEST(DecompressDXTImage, WritesWholeBlocksAndIgnoresOtherFormatsAndEmptySizes)
{
    const auto part = ColorPart(0xFFFF, 0xFFFF, 2);
    // A row of 6 leaves two pixels beyond the block. The 2 x 2 image is still written as a full 4
    // x 4 block, so callers need room for whole blocks, while columns 4 and 5 must keep their
    // fill.
    std::vector<std::uint32_t> pixels(6 * 4, 0xCDCDCDCD);
    DecompressDXTImage(kTexFormatDXT1, 2, 2, part.data(), 6, pixels.data());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixels[y * 6 + x], x < 4 ? 0xFFFFFFFFu : 0xCDCDCDCDu) << x << "," << y;

    std::vector<std::uint32_t> untouched(16, 0xCDCDCDCD);
    // Sixteen bytes are enough for a block of either size, and 0x55 throughout would decode to
    // something other than the fill, so any write would be seen.
    const std::vector<std::uint8_t> block(16, 0x55);
    for (TextureFormat format : {0u, 9u, 13u, 30u})
        DecompressDXTImage(format, 4, 4, block.data(), 4, untouched.data());
    DecompressDXTImage(kTexFormatDXT5, 0, 4, block.data(), 4, untouched.data());
    DecompressDXTImage(kTexFormatDXT5, 4, -4, block.data(), 4, untouched.data());
    EXPECT_EQ(untouched, std::vector<std::uint32_t>(16, 0xCDCDCDCD));
}

// The alpha table of a block lives in the call: threads decoding different images at
// once each get their own alphas.
TEST(DecompressDXTImage, ThreadsDecodingAtOnceDoNotShareState)
{
    constexpr int kThreads = 8;
    constexpr int kBlocks = 256;
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed, and the main thread reads the
    // counts only after joining. Checks inside the threads are kept to counting, with one
    // assertion at the end.
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &wrong] {
            // Each thread gets its own a0, from 0 to 210. Up to t = 4 (120 and 135) a0 is the
            // smaller and the six-value form applies; from t = 5 (150 and 105) it is the
            // eight-value form. Both forms thus run side by side, and a table shared between calls
            // would give wrong alphas.
            const std::uint8_t a0 = static_cast<std::uint8_t>(t * 30), a1 = static_cast<std::uint8_t>(255 - t * 30);
            std::vector<std::uint8_t> blocks;
            for (int b = 0; b < kBlocks; ++b)
            {
                // The zero bytes after the references make every index 0, which selects a0 in both
                // forms, so each pixel of the thread must carry exactly that alpha.
                const std::uint8_t alpha[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
                blocks.insert(blocks.end(), alpha, alpha + 8);
                const auto color = ColorPart(0xFFFF, 0, 0);
                blocks.insert(blocks.end(), color.begin(), color.end());
            }
            std::vector<std::uint32_t> pixels(kBlocks * 16);
            // Repeating the decoding makes it likelier that the threads really overlap.
            for (int round = 0; round < 20; ++round)
            {
                DecompressDXTImage(kTexFormatDXT5, kBlocks * 4, 4, blocks.data(), kBlocks * 4, pixels.data());
                for (std::uint32_t p : pixels)
                    wrong[t] += (p >> 24) != a0;
            }
        });
    // Joining is needed before the counts are read, and also because destroying a std::thread that
    // is still joinable ends the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}
