#include "Runtime/Utilities/StringUtility.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace std::string_literals;

TEST(StringUtility, CaseConversionTouchesOnlyAsciiLetters)
{
    struct Case
    {
        std::string text, lower, upper;
    };
    const Case cases[] = {
        {"", "", ""},
        {"MixedCase_09", "mixedcase_09", "MIXEDCASE_09"},
        {"@[`{", "@[`{", "@[`{"},
        // UTF-8 letters and raw high bytes pass untouched.
        {"Straße Ärger", "straße Ärger", "STRAßE ÄRGER"},
        {"\xff\xe9Z\x80"s, "\xff\xe9z\x80"s, "\xff\xe9Z\x80"s},
        {"a\0B"s, "a\0b"s, "A\0B"s},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ToLower(c.text), c.lower) << c.text;
        EXPECT_EQ(ToUpper(c.text), c.upper) << c.text;
        std::string inPlace = c.text;
        ToUpperInPlace(inPlace);
        EXPECT_EQ(inPlace, c.upper) << c.text;
    }
}

TEST(StringUtility, CompareStringIgnoreCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"", "", 0},
        {"Tag", "tAG", 0},
        {"true", "TRUE", 0},
        {"abc", "abd", -1},
        {"abc", "ab", 1},
        {"", "a", -1},
        // "_" lies between the upper- and lower-case letters: folding to lower case
        // puts it before letters.
        {"_", "A", -1},
        {"[", "a", -1},
        // Bytes of 0x80 and above are negative, so they sort before ASCII.
        {"\xc3\xa9", "z", -1},
        {"\xff", "\x01", -1},
        {"\x80", "\xff", -1},
    };
    for (const Case& c : cases)
    {
        const int result = CompareStringIgnoreCase(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
        const int reverse = CompareStringIgnoreCase(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(CompareStringIgnoreCase("a", "c"), -2);
}

TEST(StringUtility, EqualsIgnoringCase)
{
    using namespace std::string_view_literals;
    struct Case
    {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},
        {"Library/Unity Default Resources", "library/unity default resources", true},
        {"CAB-x", "cab-X", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        // Only "A"-"Z" fold: these pairs differ by the case bit alone, but are no letters
        // (the second is UTF-8 for "E" and "e" with an acute accent, left as they are).
        {"_", "\x7f", false},
        {"[", "{", false},
        {"\xc3\x89", "\xc3\xa9", false},
        // Every byte counts, those after a zero byte too.
        {"a\0b"sv, "A\0B"sv, true},
        {"a\0b"sv, "a\0c"sv, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
}

TEST(StringUtility, BeginsWith)
{
    EXPECT_TRUE(BeginsWith("Assets/Script.cs", "Assets/"));
    EXPECT_TRUE(BeginsWith("anything", ""));
    EXPECT_TRUE(BeginsWith("", ""));
    EXPECT_FALSE(BeginsWith("assets/x", "Assets"));
    EXPECT_FALSE(BeginsWith("ab", "abc"));
    EXPECT_TRUE(BeginsWith("\xff\xfe rest", "\xff\xfe"));
}

TEST(StringUtility, NumberTexts)
{
    struct Case
    {
        std::string text;
        int value;
        bool decimal;
    };
    // Long texts built by append: gcc 12 misreads operator+ on them inside an array's
    // initialiser as a copy past the array (a false -Warray-bounds at -O3).
    const std::string nines(5000, '9');
    const std::string minusNines = std::string("-").append(nines);
    const std::string zerosThen17 = std::string(5000, '0').append("17");
    const Case cases[] = {
        {"", 0, false},
        {"0", 0, true},
        {"42", 42, true},
        {"007", 7, true},
        {"1.5", 1, true},
        {".5", 0, true},
        {"5.", 5, true},
        {"1,5", 1, true},
        {".", 0, false},
        {",", 0, false},
        {"1.2.3", 1, false},
        {"1.2,3", 1, false},
        {"-1", -1, false},
        {"+3", 3, false},
        {"  \t\n12abc", 12, false},
        {"12 ", 12, false},
        {"abc", 0, false},
        {"- 1", 0, false},
        {"1e5", 1, false},
        {"\xd9\xa3", 0, false}, // an Arabic-Indic digit is no ASCII digit
        {"3\xff", 3, false},
        {"2147483647", INT_MAX, true},
        {"2147483648", INT_MAX, true},
        {"-2147483648", INT_MIN, false},
        {"-2147483649", INT_MIN, false},
        {nines, INT_MAX, true},
        {minusNines, INT_MIN, false},
        {zerosThen17, 17, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(StringToInt(c.text), c.value) << c.text;
        EXPECT_EQ(IsDecimalNumberText(c.text), c.decimal) << c.text;
    }
}

TEST(StringUtility, IntToString)
{
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(IntToString(-17), "-17");
    EXPECT_EQ(IntToString(INT_MAX), "2147483647");
    EXPECT_EQ(IntToString(INT_MIN), "-2147483648");
}

TEST(StringUtility, ConcatStrings)
{
    EXPECT_EQ(ConcatStrings("Player", "Prefs"), "PlayerPrefs");
    EXPECT_EQ(ConcatStrings("", ""), "");
    EXPECT_EQ(ConcatStrings("\xe2\x82", "\xac"), "\xe2\x82\xac");
}

TEST(StringUtility, SplitStringLeavesOutEmptyPieces)
{
    struct Case
    {
        std::string text;
        char separator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {";a;;b;", ';', {"a", "b"}},
        {"", ';', {}},
        {";;;", ';', {}},
        {"one", ';', {"one"}},
        {"a b", ';', {"a b"}},
        {"x,y,", ',', {"x", "y"}},
        {"\xff|\xc3\xa9|", '|', {"\xff", "\xc3\xa9"}},
        {"a\xff" "b", '\xff', {"a", "b"}},
        {"a\0b"s, '\0', {"a", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitString(c.text, c.separator), c.pieces) << c.text;

    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += "p;";
    const std::vector<std::string> pieces = SplitString(many, ';');
    EXPECT_EQ(pieces.size(), 10000u);
    EXPECT_EQ(pieces.back(), "p");
}

TEST(StringUtility, EscapeNonAlphanumeric)
{
    struct Case
    {
        std::string url;
        std::string escaped;
    };
    const Case cases[] = {
        {"Shop:Items/Big%2FBox?x=1", "shop_3aitems-big-box"},
        // The last run keeps its case; a run of "/" gives one dash.
        {"Shop//h/File", "shop-h-File"},
        {"", ""},
        {"Plain Name 42", "Plain Name 42"},
        {"http://Host.com/Path/File.unity3d",
         "http_3a-host_2ecom-path-file_2eunity3d"},
        {"trailing/", "trailing-"},
        {"trailing///", "trailing-"},
        {"/", "-"},
        {"?", ""},
        {"AB?cd", "ab"},
        {"A?", "a"},
        // Percent escapes: decoded letters lower-cased, "/" a dash, others as hex.
        {"%41%62%2f", "ab-"},
        {"%20x", " x"},
        {"%3F%3a", "_3f_3a"},
        {"%zz", "_00"},
        {"%C3%A9", "_c3_a9"},
        {"%FF", "_ff"},
        // "%" with fewer than two bytes after it is an ordinary byte.
        {"%", "_25"},
        {"x%", "x_25"},
        {"x%4", "x_254"},
        {"%%41", "_041"}, // the second "%" is read as a (zero) hex digit
        {"100%A", "100_25A"},
        // Bytes of 0x80 and above are taken as signed: eight digits.
        {"caf\xc3\xa9", "caf_ffffffc3_ffffffa9"},
        {"\xe9", "_ffffffe9"},
        {"\xff" "A", "_ffffffffA"},
        {"a\0b"s, "a_00b"},
        {"\x7f", "_7f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeNonAlphanumeric(c.url), c.escaped) << c.url;
}

TEST(StringUtility, EscapeNonAlphanumericOfLongTexts)
{
    const std::string letters(100000, 'Q');
    EXPECT_EQ(EscapeNonAlphanumeric(letters), letters);
    EXPECT_EQ(EscapeNonAlphanumeric(letters + "."), std::string(100000, 'q') + "_2e");
    EXPECT_EQ(EscapeNonAlphanumeric(std::string(100000, '/')), "-");

    std::string highBytes(50000, '\xff');
    std::string expected;
    for (int i = 0; i < 50000; ++i)
        expected += "_ffffffff";
    EXPECT_EQ(EscapeNonAlphanumeric(highBytes), expected);
}
