/*
 * Checks FloorLog2 at its edges and DynamicBitset through construction, growing and shrinking. The
 * bitset tests look at the raw words as well as single bits, because bits beyond the count must
 * stay clear for a later resize to be right.
 */
#include "Runtime/BaseClasses/BitUtility.h"
#include "Runtime/BaseClasses/DynamicBitset.h"

#include <gtest/gtest.h>

TEST(FloorLog2, GivesIndexOfHighestSetBit)
{
    // Zero has no set bit and gives -1; the values with bit 31 set check that the argument is
    // treated as unsigned.
    const struct
    {
        std::uint32_t value;
        int expected;
    } cases[] = {
        {0u, -1}, {1u, 0}, {2u, 1}, {3u, 1}, {0x10000u, 16}, {0x1FFFFu, 16}, {0x80000000u, 31}, {0xFFFFFFFFu, 31},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloorLog2(c.value), c.expected) << c.value;
}

TEST(DynamicBitset, ConstructionClearsEveryBit)
{
    DynamicBitset bits(70);
    EXPECT_EQ(bits.Size(), 70u);
    // Words hold 32 bits: two cover 64 of the 70 bits, and the last six need a third.
    EXPECT_EQ(bits.WordCount(), 3u);
    for (std::size_t i = 0; i < 70; ++i)
        EXPECT_FALSE(bits.Test(i)) << i;
}

TEST(DynamicBitset, GrowingKeepsOldBitsAndGivesNewOnesTheValue)
{
    DynamicBitset bits(5);
    bits.Set(1);
    bits.Set(4);
    // New bits 5 to 31 share the first word with the old ones, so the fill must start mid-word.
    bits.Resize(40, true);
    EXPECT_EQ(bits.WordCount(), 2u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(bits.Test(i), i == 1 || i == 4) << i;
    for (std::size_t i = 5; i < 40; ++i)
        EXPECT_TRUE(bits.Test(i)) << i;
    // The bits of the last word beyond the bit count stay clear.
    EXPECT_EQ(bits.Words()[1], (1u << 8) - 1u);
}

TEST(DynamicBitset, ShrinkingClearsTheTailAndZeroFreesTheWords)
{
    DynamicBitset bits(64);
    bits.SetAll(true);
    bits.Resize(33);
    // Bit 32 is the only one left in the second word.
    EXPECT_EQ(bits.WordCount(), 2u);
    EXPECT_EQ(bits.Words()[1], 1u);

    // Growing again must not revive bits that were cut off.
    bits.Resize(64, false);
    EXPECT_TRUE(bits.Test(32));
    EXPECT_FALSE(bits.Test(33));
    EXPECT_FALSE(bits.Test(63));

    bits.Resize(0);
    EXPECT_EQ(bits.Size(), 0u);
    EXPECT_EQ(bits.WordCount(), 0u);
}

TEST(DynamicBitset, ResizeToTheSameCountChangesNothing)
{
    DynamicBitset bits(10);
    bits.Set(3);
    // The value applies only to added bits, and here there are none.
    bits.Resize(10, true);
    EXPECT_TRUE(bits.Test(3));
    EXPECT_FALSE(bits.Test(4));
}
