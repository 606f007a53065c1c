/*
 * Compares, converts and splits text byte by byte; letter case is folded for ASCII alone, so the
 * folding does not depend on the C locale. EscapeNonAlphanumeric has the longest path: it walks
 * the URL run by run, copies plain bytes and leaves the bytes that need escaping or decoding to
 * the helpers before it, which append to the same output string. Nothing is kept between calls.
 */
#include "Runtime/Utilities/StringUtility.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

std::string ToLower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = ToLowerASCII(c);
    return result;
}

std::string ToUpper(std::string_view text)
{
    std::string result(text);
    ToUpperInPlace(result);
    return result;
}

int CompareStringIgnoreCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const signed char left = static_cast<signed char>(ToLowerASCII(*a));
        const signed char right = static_cast<signed char>(ToLowerASCII(*b));
        // Both texts must end in a zero byte. Equal bytes reach it together, so the loop ends at
        // the shorter text's end at the latest: "ab" against "abc" gives 0 - 99 = -99.
        if (left != right || left == 0)
            return left - right;
    }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (ToLowerASCII(a[i]) != ToLowerASCII(b[i]))
            return false;
    }
    return true;
}

bool BeginsWith(std::string_view text, const char* prefix)
{
    return text.starts_with(prefix);
}

int StringToInt(std::string_view text)
{
    std::size_t at = 0;
    // White space as the C library's conversion skips it in the "C" locale.
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    // Accumulated as a negative number so INT_MIN needs no special case.
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        value = value * 10 - (text[at] - '0');
        // Leaving at the first value below INT_MIN keeps the multiplication far inside 64 bits,
        // however many digits follow.
        if (value < INT_MIN)
            return negative ? INT_MIN : INT_MAX;
    }
    if (negative)
        return static_cast<int>(value);
    // An unsigned "2147483648" was gathered as -2147483648, which has no positive counterpart in
    // an int, so it becomes INT_MAX.
    return value < -static_cast<long long>(INT_MAX) ? INT_MAX : static_cast<int>(-value);
}

std::string IntToString(int value)
{
    char text[16];
    // The longest result, "-2147483648", takes 11 characters and a zero, which the buffer holds.
    std::snprintf(text, sizeof(text), "%li", static_cast<long>(value));
    return text;
}

bool IsDecimalNumberText(std::string_view text)
{
    int digits = 0;
    int separators = 0;
    for (char c : text)
    {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' || c == ',')
            ++separators;
        else
            return false;
    }
    // "1.5", ".5" and "5," pass; "1.000,5" has two separators and a lone "." has no digit.
    return digits > 0 && separators <= 1;
}

std::string ConcatStrings(const char* first, const char* second)
{
    std::string result;
    const std::size_t firstLength = std::strlen(first);
    const std::size_t secondLength = std::strlen(second);
    result.reserve(firstLength + secondLength);
    result.append(first, firstLength);
    result.append(second, secondLength);
    return result;
}

std::vector<std::string> SplitString(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The last pass may start at the very end of the text, where the search finds nothing and the
    // empty piece is left out: "a,,b," gives "a" and "b".
    while (start <= text.size())
    {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

namespace
{
bool IsFolderNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// "_" and the value in lower-case hexadecimal, at least two digits (as "_%02x" prints it,
// without going through the formatter: cache look-ups escape every URL).
void AppendEscapedHex(std::string& out, std::uint32_t value)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[9];
    int count = 0;
    do
    {
        // Digits come lowest first, so they are written from the back: 0x2e puts "e" at 8 and "2"
        // at 7, and the copy below starts at 9 - 2 = 7.
        text[8 - count++] = kDigits[value & 0xf];
        value >>= 4;
    } while (value != 0);
    if (count < 2)
        text[8 - count++] = '0';
    out += '_';
    out.append(text + 9 - count, static_cast<std::size_t>(count));
}

// The byte is taken as signed, so bytes of 0x80 and above print as eight digits.
void AppendEscapedSignedByte(std::string& out, char byte)
{
    // The byte 0xe9 is -23 when signed and widens to 0xffffffe9, which gives "_ffffffe9".
    AppendEscapedHex(out, static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(byte))));
}

// A decoded byte is widened as unsigned, so "%e9" gives "_e9", unlike the same byte met raw. A
// decoded "?" does not end the name: "%3f" gives "_3f".
void AppendDecodedEscape(std::string& out, unsigned char value)
{
    const char c = ToLowerASCII(static_cast<char>(value));
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ')
        out += c;
    else if (c == '/')
        out += '-';
    else
        AppendEscapedHex(out, static_cast<unsigned char>(c));
}
} // namespace

std::string EscapeNonAlphanumeric(std::string_view url)
{
    std::string out;
    out.reserve(url.size());
    std::size_t at = 0;
    while (at < url.size())
    {
        std::size_t special = at;
        while (special < url.size() && IsFolderNameByte(url[special]))
            ++special;
        // No special byte is left, as in "Ab/Cd", which gives "ab-Cd".
        if (special == url.size())
        {
            // The last run keeps its case.
            out.append(url.substr(at));
            break;
        }
        for (std::size_t i = at; i < special; ++i)
            out += ToLowerASCII(url[i]);

        const char c = url[special];
        // Two bytes must follow the percent sign. In "a%2" they do not, so the sign itself is
        // escaped and the result is "a_252".
        if (c == '%' && url.size() - special > 2)
        {
            // A byte that is no hexadecimal digit counts as 0, so "%zz" decodes to 0 and gives
            // "_00".
            const int value = HexDigitValue(url[special + 1]) * 16 + HexDigitValue(url[special + 2]);
            AppendDecodedEscape(out, static_cast<unsigned char>(value));
            at = special + 3;
        }
        else if (c == '?')
            break;
        else if (c == '/')
        {
            out += '-';
            at = special + 1;
            while (at < url.size() && url[at] == '/')
                ++at;
        }
        else
        {
            AppendEscapedSignedByte(out, c);
            at = special + 1;
        }
    }
    return out;
}
