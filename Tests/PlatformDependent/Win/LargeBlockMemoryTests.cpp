// Large blocks ask for huge pages over the whole 2 MiB pages inside them, which the kernel
// shows as the eligibility of the mapping that holds them; every block holds the bytes asked
// for and is distinct from the others.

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
} // namespace
