/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, for whole strings, for fixed
 * buffers and for paths. Malformed input to the string conversions is replaced by U+FFFD and the
 * rest is kept, while a result too long for its buffer is given up entirely instead of being cut.
 * The first two tests run tables of the same case type, one reading it from left to right and the
 * other from right to left.
 */
#include "PlatformDependent/WinPlayer/UnicodeConversion.h"

#include <gtest/gtest.h>

namespace
{
struct Utf8Case
{
    const char* name;
    // Strings that know their length, so that a zero inside the text is compared as well.
    std::string utf8;
    std::u16string utf16;
};

TEST(UnicodeConversion, Utf8ToUtf16ConvertsWellFormedAndReplacesMalformedSequences)
{
    // One U+FFFD stands for the longest start of a sequence that could still have become valid. E2
    // 82 lacks only its last byte and gives one; in E0 80 AF the 80 may not follow E0, so each of
    // the three bytes gives its own. Some literals are split because a hex escape would swallow a
    // following digit or letter such as "5" or "b".
    const Utf8Case cases[] = {
        {"empty", "", u""},
        {"ascii", "Assets/Level 1.txt", u"Assets/Level 1.txt"},
        {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
        {"three bytes", "\xE2\x82\xAC" "5", u"\u20AC5"},
        {"four bytes become a surrogate pair", "a\xF0\x9F\x98\x80" "b", u"a\U0001F600b"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"stray continuation byte", "a\x80" "b", u"a\uFFFDb"},
        {"invalid lead bytes", "\xFF\xFE\xC0\xC1\xF5", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated at the end", "ab\xE2\x82", u"ab\uFFFD"},
        {"truncated before ascii", "\xF0\x9F\x98" "x", u"\uFFFDx"},
        {"truncated before a new lead", "\xE2\x82\xC3\xA9", u"\uFFFD\u00E9"},
        {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

TEST(UnicodeConversion, Utf16ToUtf8JoinsPairsAndReplacesLoneSurrogates)
{
    // EF BF BD is U+FFFD in UTF-8. In the last case the first D83D is followed by another high
    // surrogate and is replaced alone, and the second still joins DE00 to make U+1F600.
    const Utf8Case cases[] = {
        {"ascii and accents", "caf\xC3\xA9", u"caf\u00E9"},
        {"pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"lone high surrogate at the end", "a\xEF\xBF\xBD", std::u16string(u"a") + char16_t(0xD83D)},
        {"lone high surrogate before text", "\xEF\xBF\xBD" "b", std::u16string(1, char16_t(0xD83D)) + u"b"},
        {"lone low surrogate", "\xEF\xBF\xBD" "c", std::u16string(1, char16_t(0xDE00)) + u"c"},
        {"reversed pair", "\xEF\xBF\xBD\xEF\xBF\xBD", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}},
        {"two highs then a low", "\xEF\xBF\xBD\xF0\x9F\x98\x80",
         std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
}

TEST(UnicodeConversion, WellFormedTextSurvivesTheRoundTrip)
{
    // Mixes characters of one to four bytes. Malformed text would not survive, since its
    // replacements come back as EF BF BD.
    const std::string text = "Data/\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x8E\xAE caf\xC3\xA9 \x7F";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
}

TEST(UnicodeConversion, Utf8ToWideEmptiesTheBufferWhenTextAndZeroDoNotFit)
{
    // Filled with x so that the terminating zero has to be written by the call.
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};

    // "a" + one character outside the basic plane is three UTF-16 units, plus the zero.
    EXPECT_EQ(Utf8ToWide("a\xF0\x9F\x98\x80", buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"a\U0001F600");

    // Four units fit but their zero does not, so the result is 0 and the "a" left by the call
    // before is cleared.
    EXPECT_EQ(Utf8ToWide("abcd", buffer, 4), 0);
    EXPECT_EQ(buffer[0], u'\0');

    EXPECT_EQ(Utf8ToWide(nullptr, buffer, 4), 0);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST(UnicodeConversion, PathFormsSwapTheSeparators)
{
    char16_t buffer[kPathBufferCapacity];
    // The count of 21 leaves out the terminating zero.
    EXPECT_EQ(Utf8ToWideBuffer("C:/Game/Data/mainData", buffer, kPathBufferCapacity), 21);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Game\\Data\\mainData");

    std::u16string wide = WideString("a/b/c");
    ConvertSlashesToBackslashes(wide);
    EXPECT_EQ(wide, u"a\\b\\c");

    EXPECT_EQ(WideToUtf8Path(u"C:\\Game\\caf\u00E9_Data"), "C:/Game/caf\xC3\xA9_Data");
    EXPECT_EQ(WideToUtf8Path(std::u16string(u"x\\y")), "x/y");
}

TEST(UnicodeConversion, WideToUtf8PathGivesNothingRatherThanACutPath)
{
    // 1039 bytes and the zero fill the path buffer exactly; one more byte does not fit.
    const std::u16string fits(kPathBufferCapacity - 1, u'a');
    EXPECT_EQ(WideToUtf8Path(fits), std::string(kPathBufferCapacity - 1, 'a'));

    // 1038 letters and a two-byte character are still 1039 UTF-16 units but 1040 bytes, so the
    // limit is shown to count UTF-8 bytes.
    const std::u16string tooLong = fits.substr(1) + u"\u00E9";
    EXPECT_EQ(WideToUtf8Path(tooLong), "");
    EXPECT_EQ(WideToUtf8Path(static_cast<const char16_t*>(nullptr)), "");
}
} // namespace
