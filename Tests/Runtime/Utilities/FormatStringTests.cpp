/*
 * Checks FormatString against literal expected text: the usual printf conversions first, then long
 * results, of which at most 10239 bytes are kept.
 */
#include "Runtime/Utilities/FormatString.h"

#include <gtest/gtest.h>

#include <string>

TEST(FormatString, FormatsLikePrintf)
{
    EXPECT_EQ(FormatString("%s has %d items (%.2f%%)", "Shop", 3, 12.5), "Shop has 3 items (12.50%)");
    EXPECT_EQ(FormatString("%s", ""), "");
    // Bytes outside ASCII pass through %s unchanged, even 0xff, which no valid UTF-8 text
    // contains.
    EXPECT_EQ(FormatString("%s", "caf\xc3\xa9 \xff"), "caf\xc3\xa9 \xff");
    EXPECT_EQ(FormatString("%li|%5s|%-3d|", -7L, "ab", 1), "-7|   ab|1  |");
}

TEST(FormatString, CutsLongTextAtTheBufferEnd)
{
    struct Case
    {
        std::size_t length;
        std::size_t kept;
    };
    // The lengths straddle the limit: 10239 is the longest text kept whole, and 10240 already
    // loses its last byte.
    const Case cases[] = {
        {10238, 10238},
        {10239, 10239},
        {10240, 10239},
        {10241, 10239},
        {20000, 10239},
    };
    for (const Case& c : cases)
    {
        std::string text;
        for (std::size_t i = 0; i < c.length; ++i)
            text += static_cast<char>('a' + i % 26);
        const std::string result = FormatString("%s", text.c_str());
        EXPECT_EQ(result.size(), c.kept) << c.length;
        EXPECT_EQ(result, text.substr(0, c.kept)) << c.length;
    }
    // The cut falls wherever the byte count says, even inside a UTF-8 sequence.
    const std::string euros = [] {
        std::string s;
        for (int i = 0; i < 4000; ++i)
            s += "\xe2\x82\xac";
        return s;
    }();
    EXPECT_EQ(FormatString("%s", euros.c_str()), euros.substr(0, 10239));
    // The width pads 5 to 10300 characters, so the whole text would be 10301 bytes; padding is cut
    // like copied text.
    EXPECT_EQ(FormatString("x%10300d", 5).size(), 10239u);
}
