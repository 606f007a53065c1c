// Large blocks ask for huge pages over the whole 2 MiB pages inside them, which the kernel
// shows as the eligibility of the mapping that holds them; every block holds the bytes asked
// for and is distinct from the others, and a resized block keeps its bytes.

#include "PlatformDependent/Win/LargeBlockMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

bool HugePagesAreOff()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    return text.empty() || text.find("[never]") != std::string::npos;
}

// The "THPeligible" value of the mapping in /proc/self/smaps that holds address; -1 when
// no mapping or no such line is found.
int HugePageEligibility(std::uintptr_t address)
{
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);)
    {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> start >> dash >> end && dash == '-')
        {
            inside = start <= address && address < end;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0)
            return std::stoi(line.substr(std::strlen("THPeligible:")));
    }
    return -1;
}

TEST(LargeBlockMemory, BlocksHoldTheirBytesAndAreDistinct)
{
    std::vector<std::uint8_t*> blocks;
    for (const std::size_t bytes : {std::size_t(0), std::size_t(1), std::size_t(kHugePage - 1), std::size_t(3 * kHugePage + 5)})
    {
        SCOPED_TRACE(bytes);
        std::uint8_t* block = AllocateLargeBlock(bytes);
        ASSERT_NE(block, nullptr);
        // The sanitizer reports a block shorter than asked for.
        std::memset(block, 0xA5, bytes);
        for (const std::uint8_t* other : blocks)
            EXPECT_NE(block, other);
        blocks.push_back(block);
    }
    for (std::uint8_t* block : blocks)
        FreeLargeBlock(block);
    FreeLargeBlock(nullptr);
}

TEST(LargeBlockMemory, WholeHugePagesInsideALargeBlockMayBeHuge)
{
    if (HugePagesAreOff())
        GTEST_SKIP() << "transparent huge pages are off on this machine";
    // Three huge pages and a little more hold at least two whole ones, wherever they start.
    const std::size_t bytes = 3 * kHugePage + 5;
    std::uint8_t* block = AllocateLargeBlock(bytes);
    ASSERT_NE(block, nullptr);
    const std::uintptr_t firstWhole = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) / kHugePage * kHugePage;
    EXPECT_EQ(HugePageEligibility(firstWhole), 1);
    EXPECT_EQ(HugePageEligibility(firstWhole + kHugePage), 1);
    FreeLargeBlock(block);
}

TEST(LargeBlockMemory, AResizedBlockKeepsItsBytesAndMayBeHuge)
{
    // From nothing, then grown past several huge pages, then shrunk: the bytes written
    // before each step are still there after it.
    std::uint8_t* block = ResizeLargeBlock(nullptr, 100);
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < 100; ++i)
        block[i] = std::uint8_t(i * 7);
    const std::size_t grown = 3 * kHugePage + 5;
    block = ResizeLargeBlock(block, grown);
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], std::uint8_t(i * 7)) << i;
    std::memset(block + 100, 0x5A, grown - 100);
    if (!HugePagesAreOff())
    {
        const std::uintptr_t firstWhole =
            (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) / kHugePage * kHugePage;
        EXPECT_EQ(HugePageEligibility(firstWhole), 1);
    }
    block = ResizeLargeBlock(block, 200);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[99], std::uint8_t(99 * 7));
    EXPECT_EQ(block[199], 0x5A);
    FreeLargeBlock(block);
}
} // namespace
