/*
 * Checks that VersionStringToNumber packs a version string into a 32-bit number, and that such
 * numbers sort in release order.
 */
#include "Runtime/Misc/Behaviours/EngineVersion.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
struct VersionCase
{
    const char* text;
    std::uint32_t number;
};

// The hex digits read as decimal: two for the major part, one each for minor, patch and release
// letter, three for the build. "2.6.1b12" gives 02, 6, 1, 6 for b and 012. Without a letter, a
// non-empty string gets 8, as for f.
const VersionCase kVersionCases[] = {
    {"", 0x00000000},
    {"1.6.0", 0x01608000},
    {"2.6.0a1", 0x02604001},
    {"2.1a1", 0x02104001},
    {"2", 0x02008000},
    {"2.", 0x02008000},
    {"2.6.", 0x02608000},
    {"10.2.3f4", 0x10238004},
    {"2.6.1d7", 0x02612007},
    {"2.6.1b12", 0x02616012},
    {"2.6.1R345", 0x02618345},
    // Three build digits at most; the rest is ignored.
    {"3.0.0f1234", 0x03008123},
    // A letter outside d, a, b, f and r has no release bits.
    {"3.0.0x5", 0x03000005},
};

class VersionStringToNumberTest : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(VersionStringToNumberTest, PacksEachPartIntoItsNibbles)
{
    EXPECT_EQ(VersionStringToNumber(GetParam().text), GetParam().number) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionStringToNumberTest, ::testing::ValuesIn(kVersionCases));

TEST(VersionStringToNumber, NumbersCompareInReleaseOrder)
{
    const char* const ordered[] = {"2.6.0d1", "2.6.0a1", "2.6.0a2", "2.6.0b1", "2.6.0f1", "2.6.1", "3.0.0", "10.0.0"};
    for (std::size_t i = 1; i < std::size(ordered); ++i)
        EXPECT_LT(VersionStringToNumber(ordered[i - 1]), VersionStringToNumber(ordered[i]))
            << ordered[i - 1] << " < " << ordered[i];
}
} // namespace
