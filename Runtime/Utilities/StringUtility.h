#pragma once
// Byte-string helpers. UTF-8 text passes through untouched apart from ASCII letters.

#include <string>
#include <string_view>
#include <vector>

inline char ToLowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline char ToUpperASCII(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);

// Any string type with mutable iterators (std::string, AllocatorString).
template <class String>
void ToUpperInPlace(String& text)
{
    for (char& c : text)
        c = ToUpperASCII(c);
}

// strcmp-like after folding "A"-"Z" to lower case; bytes compare as signed 8-bit
// values, so bytes of 0x80 and above sort before ASCII.
int CompareStringIgnoreCase(const char* a, const char* b);
// The same bytes apart from the case of "A"-"Z" (every byte compared, a zero byte too).
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

bool BeginsWith(std::string_view text, const char* prefix);

// The leading decimal number (after white space and a sign), 0 when there is none;
// values beyond the 32-bit range clamp to its ends, as the C library's conversion does
// where long is 32 bits.
int StringToInt(std::string_view text);
std::string IntToString(int value);

// At least one digit, only digits besides, and at most one "." or "," in all.
bool IsDecimalNumberText(std::string_view text);

std::string ConcatStrings(const char* first, const char* second);

// The pieces between separators, in order; empty pieces are left out.
std::vector<std::string> SplitString(std::string_view text, char separator);

// A URL made into a name that is safe for a folder: letters, digits and blanks stay
// (lower-cased, apart from the last run), a run of "/" and an escaped "/" become "-",
// percent escapes are decoded, "?" ends the name and every other byte becomes "_"
// and its hexadecimal value.
std::string EscapeNonAlphanumeric(std::string_view url);
