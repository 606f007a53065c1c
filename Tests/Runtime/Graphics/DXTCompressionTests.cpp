/*
 * Checks the image compressor against the single-block encoder of stb_dxt and against the
 * project's own decoder. The exact tests build each expected 4 x 4 block by hand, encode it with a
 * direct call and compare bytes, which fixes the padding of edge blocks and the order of blocks.
 * The smooth image test instead goes through compression and decompression and limits the error
 * per channel. Empty and negative sizes must leave the output alone.
 */
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/DXTDecompression.h"

#include <stb/stb_dxt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace
{
// Pixel (x, y) of an RGBA32 image as one word, every pixel distinct.
std::vector<std::uint32_t> MakeImage(int width, int height, std::uint32_t seed)
{
    // The output of mt19937 is fixed by the C++ standard, so a seed gives the same image on every
    // platform and a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::uint32_t& p : pixels)
        p = random();
    return pixels;
}

std::vector<std::uint8_t> Compress(const std::vector<std::uint32_t>& pixels, int width, int height, bool dxt5)
{
    // Sizes round up to whole blocks: 5 x 5 takes 2 x 2 blocks, which is 32 bytes in DXT1 and 64
    // in DXT5. The 0xCD fill makes a block that was never written stand out.
    const std::size_t blocks = static_cast<std::size_t>((width + 3) / 4) * ((height + 3) / 4);
    std::vector<std::uint8_t> out(blocks * (dxt5 ? 16 : 8), 0xCD);
    CompressImageDXT(width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()), out.data(), dxt5, false);
    return out;
}

// Reference encoding of one block, its sixteen pixels given row by row. The byte comparisons hold
// only while CompressImageDXT, called with false as its last argument, encodes in the same
// STB_DXT_NORMAL mode.
std::vector<std::uint8_t> CompressDirectly(const std::uint32_t block[16], bool dxt5)
{
    std::vector<std::uint8_t> out(dxt5 ? 16 : 8);
    stb_compress_dxt_block(out.data(), reinterpret_cast<const unsigned char*>(block), dxt5 ? 1 : 0, STB_DXT_NORMAL);
    return out;
}
} // namespace

// The encoder sees edge blocks padded with the image's own pixels in a fixed pattern.
TEST(CompressImageDXT, PadsEdgeBlocksWithTheImagesOwnPixels)
{
    // blockX and blockY are the block's top left pixel. The columns and rows arrays name, in image
    // coordinates, the pixel that each of the four block positions must take.
    struct Case
    {
        int width, height;
        int blockX, blockY;
        int columns[4];
        int rows[4];
    };
    // In the 6 x 4 image the second block has two real columns, 4 and 5, which repeat as 4, 5, 4,
    // 5. In the 5 x 5 image the corner block has one real pixel, (4, 4), which fills all sixteen
    // places.
    const Case cases[] = {
        {1, 1, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {6, 4, 4, 0, {4, 5, 4, 5}, {0, 1, 2, 3}},
        {7, 4, 4, 0, {4, 5, 6, 5}, {0, 1, 2, 3}},
        {4, 3, 0, 0, {0, 1, 2, 3}, {0, 1, 2, 0}},
        {4, 6, 0, 4, {0, 1, 2, 3}, {4, 5, 4, 5}},
        {5, 5, 4, 4, {4, 4, 4, 4}, {4, 4, 4, 4}},
    };
    for (bool dxt5 : {false, true})
        for (const Case& c : cases)
        {
            const std::vector<std::uint32_t> pixels = MakeImage(c.width, c.height, 3);
            const std::vector<std::uint8_t> blocks = Compress(pixels, c.width, c.height, dxt5);
            std::uint32_t expectedBlock[16];
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    expectedBlock[y * 4 + x] = pixels[c.rows[y] * c.width + c.columns[x]];
            const std::vector<std::uint8_t> expected = CompressDirectly(expectedBlock, dxt5);
            const std::size_t blockBytes = dxt5 ? 16 : 8;
            // Blocks are stored row by row. For the 5 x 5 corner block this is 1 * 2 + 1 = 3, so
            // its DXT1 bytes start at 24.
            const std::size_t index = static_cast<std::size_t>(c.blockY / 4) * ((c.width + 3) / 4) + c.blockX / 4;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), blocks.begin() + index * blockBytes))
                << c.width << "x" << c.height << " block " << c.blockX << "," << c.blockY << (dxt5 ? " DXT5" : " DXT1");
        }
}

TEST(CompressImageDXT, EncodesEveryBlockOfAnImageLikeDirectCallsInBlockRowOrder)
{
    for (bool dxt5 : {false, true})
    {
        // Both sides are multiples of four, so no padding is involved, and unequal sides would
        // expose swapped rows and columns of blocks.
        const int width = 12, height = 8;
        const std::vector<std::uint32_t> pixels = MakeImage(width, height, 9);
        const std::vector<std::uint8_t> blocks = Compress(pixels, width, height, dxt5);
        std::vector<std::uint8_t> expected;
        for (int by = 0; by < height; by += 4)
            for (int bx = 0; bx < width; bx += 4)
            {
                std::uint32_t block[16];
                for (int i = 0; i < 16; ++i)
                    block[i] = pixels[(by + i / 4) * width + bx + i % 4];
                const std::vector<std::uint8_t> one = CompressDirectly(block, dxt5);
                expected.insert(expected.end(), one.begin(), one.end());
            }
        EXPECT_EQ(blocks, expected) << (dxt5 ? "DXT5" : "DXT1");
    }
}

// Colours along one line in colour space, as DXT represents them well.
TEST(CompressImageDXT, DecodesBackCloseToASmoothImage)
{
    const int width = 13, height = 9;
    std::vector<std::uint32_t> pixels(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const std::uint32_t v = (x + y) * 12;
            // Every channel stays within its byte, so none spills into the next: v reaches (12 +
            // 8) * 12 = 240, green 140, blue falls to 15 and alpha to 255 - 12 * 19 = 27.
            pixels[y * width + x] = v | (v / 2 + 20) << 8 | (255 - v) << 16 | (255 - x * 19) << 24;
        }
    for (bool dxt5 : {false, true})
    {
        const std::vector<std::uint8_t> blocks = Compress(pixels, width, height, dxt5);
        // The decoder writes whole blocks, so 13 x 9 pixels need room for 16 x 12, and the pitch
        // of 16 is used again when reading back.
        std::vector<std::uint32_t> decoded(16 * 12);
        DecompressDXTImage(dxt5 ? kTexFormatDXT5 : kTexFormatDXT1, width, height, blocks.data(), 16, decoded.data());
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < (dxt5 ? 4 : 3); ++c)
                {
                    const int original = (pixels[y * width + x] >> (8 * c)) & 0xFF;
                    const int back = (decoded[y * 16 + x] >> (8 * c)) & 0xFF;
                    worst = std::max(worst, std::abs(original - back));
                }
        EXPECT_LE(worst, 12) << (dxt5 ? "DXT5" : "DXT1");
        if (!dxt5)
        {
            EXPECT_EQ(decoded[0] >> 24, 255u);
        }
    }
}

TEST(CompressImageDXT, WritesNothingForEmptySizes)
{
    const std::vector<std::uint32_t> pixels = MakeImage(4, 4, 1);
    // Room for one DXT5 block, so a size wrongly rounded up to a block would show as changed
    // bytes.
    std::vector<std::uint8_t> out(16, 0xCD);
    for (const auto& size : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-4, 4}, std::pair{4, -4}})
        CompressImageDXT(size.first, size.second, reinterpret_cast<const std::uint8_t*>(pixels.data()), out.data(), true,
                         true);
    EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0xCD));
}
