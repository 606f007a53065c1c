/*
 * Checks ClosestPowerOfTwo on unsigned 32-bit values from zero to the top of the range.
 */
#include "Runtime/Math/PowerOfTwo.h"

#include <gtest/gtest.h>

namespace
{
TEST(PowerOfTwoTest, ClosestPowerOfTwoRoundsHalfwayUp)
{
    // 3 is as far from 2 as from 4 and goes up to 4, while 11 is nearer to 8 than to 16.
    const struct
    {
        std::uint32_t value;
        std::uint32_t expected;
    } kCases[] = {
        {0, 0},      {1, 1},    {2, 2},    {3, 4},      {5, 4},
        {6, 8},      {12, 16},  {11, 8},   {24, 32},    {1000, 1024},
        {0x60000000u, 0x80000000u}, {0x80000000u, 0x80000000u},
        // Past 2^31 the next power, 2^32, wraps to 0, and so does its half.
        {0x80000001u, 0}, {0xFFFFFFFFu, 0},
    };
    for (const auto& row : kCases)
        EXPECT_EQ(ClosestPowerOfTwo(row.value), row.expected) << row.value;
}
} // namespace
