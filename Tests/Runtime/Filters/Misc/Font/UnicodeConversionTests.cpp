// UTF-8 into UTF-16: code points of every length, surrogate pairs, the cut-off tail that is
// dropped, and the ill-formed sequences that empty the text.

#include "Runtime/Filters/Misc/Font/UnicodeConversion.h"

#include <gtest/gtest.h>

namespace
{
// Runs one table through the converter and checks two results per row: the returned flag and the
// exact units written. A cut-off tail still counts as success and keeps what came before it, while
// an ill-formed sequence fails and leaves no units, even after good text.
TEST(UnicodeConversion, DecodesWellFormedTextAndRefusesIllFormedText)
{
    struct Case
    {
        const char* name;
        std::string utf8;
        // The expected return value. A row that is true may still give fewer units than its bytes
        // suggest, as "ab\xC3" gives two.
        bool ok;
        std::vector<std::uint16_t> utf16;
    };
    // Some literals are split, as in "a\x80" "b", because a hex escape takes in every hex digit
    // that follows it and would swallow the letter.
    const Case cases[] = {
        {"ASCII", "Ab1", true, {'A', 'b', '1'}},
        {"empty", "", true, {}},
        {"two bytes", "\xC3\xA9", true, {0xE9}},
        {"three bytes", "\xE2\x82\xAC", true, {0x20AC}},
        {"largest of one unit", "\xEF\xBF\xBF", true, {0xFFFF}},
        {"four bytes", "\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
        {"largest code point", "\xF4\x8F\xBF\xBF", true, {0xDBFF, 0xDFFF}},
        {"truncated tail kept", "a\xE2\x82", true, {'a'}},
        {"lone lead at the end", "ab\xC3", true, {'a', 'b'}},
        {"truncated five-byte form", "a\xF8\x88", true, {'a'}},
        {"stray continuation", "a\x80" "b", false, {}},
        {"overlong two bytes", "\xC0\x80", false, {}},
        {"overlong C1", "\xC1\xBF", false, {}},
        {"overlong three bytes", "\xE0\x9F\xBF", false, {}},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", false, {}},
        {"surrogate", "\xED\xA0\x80", false, {}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, {}},
        {"lead above F4", "\xF5\x80\x80\x80", false, {}},
        {"five bytes", "\xF8\x88\x80\x80\x80", false, {}},
        {"six bytes", "\xFC\x84\x80\x80\x80\x80", false, {}},
        {"bad trailing byte", "\xE2\x28\xA1", false, {}},
        {"ill-formed after good text", "good \xFF" "abcde", false, {}},
        // A lead byte of a long form whose bytes the text does not hold is a cut-off tail.
        {"FF at the end", "ok\xFF", true, {'o', 'k'}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts with three stale units, so a conversion that appended to the vector, or left it
        // alone on empty or ill-formed text, would fail the comparison below.
        std::vector<std::uint16_t> utf16{1, 2, 3};
        EXPECT_EQ(ConvertUTF8ToUTF16(c.utf8, utf16), c.ok);
        EXPECT_EQ(utf16, c.utf16);
    }
}

TEST(UnicodeConversion, SurrogatePairsFollowTheCodePoint)
{
    // The first and last code points that need a pair, with two from between. 0x1F600 less 0x10000
    // is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
    for (std::uint32_t code : {0x10000u, 0x1F600u, 0x10FFFFu, 0x2A6D6u})
    {
        SCOPED_TRACE(code);
        // Encodes by hand: three bits in the lead byte, then three groups of six. 0x1F600 becomes
        // F0 9F 98 80.
        const std::string utf8{static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                               static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
        std::vector<std::uint16_t> utf16;
        ASSERT_TRUE(ConvertUTF8ToUTF16(utf8, utf16));
        // Fatal, because the next line indexes both units.
        ASSERT_EQ(utf16.size(), 2u);
        // Undoes the pairing: ten bits from each unit, plus the 0x10000 that the encoding takes
        // off.
        EXPECT_EQ(0x10000u + ((utf16[0] - 0xD800u) << 10) + (utf16[1] - 0xDC00u), code);
    }
}

TEST(UnicodeConversion, AChunkStopsWhereTheOutputEnds)
{
    const std::string utf8 = "a\xF0\x9F\x98\x80" "b";
    const auto* source = reinterpret_cast<const std::uint8_t*>(utf8.data());
    // Room for two units: "a" takes one, and the one left is too small for a pair.
    std::uint16_t units[2] = {};
    std::uint16_t* target = units;
    // The pair does not fit after "a": decoding stops before it.
    EXPECT_EQ(ConvertUTF8ToUTF16Chunk(source, source + utf8.size(), target, units + 2), UTF8ConversionResult::kOK);
    // Both pointers are moved by the call and stop together on a code point boundary. The result
    // is still kOK with input left over, so a caller has to compare source with its end to know
    // whether all of it was read.
    EXPECT_EQ(target - units, 1);
    EXPECT_EQ(reinterpret_cast<const char*>(source) - utf8.data(), 1);
    EXPECT_EQ(units[0], 'a');
}
} // namespace
