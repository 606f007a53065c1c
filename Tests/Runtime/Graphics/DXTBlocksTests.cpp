/*
 * Checks the two routines that move compressed blocks into a larger destination without decoding
 * them. Sources are numbered bytes and destinations start as 0xCD, so each byte shows whether it
 * was copied, cleared or left alone. CopyDXTBlocksPadded is tested for block row placement,
 * optional clearing and refusal of sizes that do not fit. FillDXTBlocks is tested for turning DXT1
 * blocks into DXT5 blocks.
 */
#include "Runtime/Graphics/DXTBlocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Counts from 1, so for the sizes used here, up to 64, no source byte equals the 0 of cleared
// padding or the 0xCD of untouched memory.
std::vector<std::uint8_t> Numbered(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i + 1);
    return bytes;
}
} // namespace

TEST(CopyDXTBlocksPadded, CopiesBlockRowsAndZeroesThePaddingWhenAsked)
{
    // 5×5 DXT1: 2 × 2 blocks, block rows of 16 bytes.
    const std::vector<std::uint8_t> source = Numbered(32);
    // 16 x 16 in DXT1 is 4 x 4 blocks of 8 bytes, so a destination block row takes 32 bytes
    // against 16 in the source.
    std::vector<std::uint8_t> large(4 * 32, 0xCD);
    CopyDXTBlocksPadded(kTexFormatDXT1, source.data(), 5, 5, large.data(), 16, 16, true);
    for (int row = 0; row < 4; ++row)
        for (int i = 0; i < 32; ++i)
        {
            const std::uint8_t expected = row < 2 && i < 16 ? source[row * 16 + i] : 0;
            ASSERT_EQ(large[row * 32 + i], expected) << row << "," << i;
        }

    // 5 x 5 and 8 x 8 both round up to 2 x 2 blocks, so nothing is left to pad and the copy is
    // exact.
    std::vector<std::uint8_t> same(32, 0xCD);
    CopyDXTBlocksPadded(kTexFormatDXT1, source.data(), 5, 5, same.data(), 8, 8, true);
    EXPECT_EQ(same, source);

    // Without clearing the rest keeps its bytes.
    std::vector<std::uint8_t> kept(4 * 32, 0xCD);
    CopyDXTBlocksPadded(kTexFormatDXT1, source.data(), 5, 5, kept.data(), 16, 16, false);
    // Byte 16 is the first one to the right of the copied blocks, byte 32 starts the second block
    // row and so holds source byte 16, and byte 127 ends the last row.
    EXPECT_EQ(kept[16], 0xCD);
    EXPECT_EQ(kept[32], source[16]);
    EXPECT_EQ(kept[127], 0xCD);
}

TEST(CopyDXTBlocksPadded, UsesSixteenByteBlocksForTheOtherFormats)
{
    const std::vector<std::uint8_t> source = Numbered(16);
    std::vector<std::uint8_t> destination(32, 0xCD);
    CopyDXTBlocksPadded(kTexFormatDXT5, source.data(), 4, 4, destination.data(), 8, 4, true);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), destination.begin()));
    EXPECT_EQ(std::vector<std::uint8_t>(destination.begin() + 16, destination.end()), std::vector<std::uint8_t>(16, 0));
}

// The buffers are exactly the destination's size: a copy that does not fit writes nothing.
TEST(CopyDXTBlocksPadded, LeavesASmallerDestinationUntouched)
{
    const std::vector<std::uint8_t> source = Numbered(64);
    // The source needs 2 x 2 blocks. Each size here is one block short in one direction or
    // negative, and either must stop the whole copy, including the clearing.
    const int sizes[][2] = {{4, 8}, {8, 4}, {-4, 8}, {8, -1}};
    for (const auto& size : sizes)
    {
        std::vector<std::uint8_t> destination(32, 0xCD);
        CopyDXTBlocksPadded(kTexFormatDXT1, source.data(), 8, 8, destination.data(), size[0], size[1], true);
        EXPECT_EQ(destination, std::vector<std::uint8_t>(32, 0xCD)) << size[0] << "x" << size[1];
    }
    std::vector<std::uint8_t> destination(32, 0xCD);
    CopyDXTBlocksPadded(kTexFormatDXT1, source.data(), -7, 8, destination.data(), 8, 8, true);
    EXPECT_EQ(destination, std::vector<std::uint8_t>(32, 0xCD));
}

TEST(FillDXTBlocks, WritesEachDXT1BlockAsAnOpaqueDXT5Block)
{
    // 5×4: two DXT1 blocks, written into a destination three blocks wide.
    const std::vector<std::uint8_t> source = Numbered(16);
    std::vector<std::uint8_t> destination(48, 0xCD);
    FillDXTBlocks(source.data(), 5, 4, destination.data(), 12, 4);
    for (int block = 0; block < 2; ++block)
    {
        // Eight 0xFF bytes form a DXT5 alpha half with both references at 255 and all indices 7,
        // which decodes to 255 everywhere. The DXT1 colour half follows it unchanged.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(destination[block * 16 + i], 0xFF) << block;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(destination[block * 16 + 8 + i], source[block * 8 + i]) << block;
    }
    // The third destination block has no source block and keeps its bytes: unlike the padded copy,
    // this routine does not clear.
    EXPECT_EQ(std::vector<std::uint8_t>(destination.begin() + 32, destination.end()), std::vector<std::uint8_t>(16, 0xCD));

    // One block of room for two source blocks: nothing is written, not even the block that would
    // fit.
    std::vector<std::uint8_t> small(16, 0xCD);
    FillDXTBlocks(source.data(), 5, 4, small.data(), 4, 4);
    EXPECT_EQ(small, std::vector<std::uint8_t>(16, 0xCD));
}
