#pragma once
// Reading UTF-8 text one character at a time.

#include <cstddef>
#include <string>
#include <string_view>

// Decodes the character that starts at `index`. Returns the number of bytes it takes
// (at least 1). When the bytes there are no well-formed character, `valid` is false and
// the length covers the longest well-formed prefix of one, or the single stray byte.
std::size_t DecodeUtf8Character(std::string_view text, std::size_t index, char32_t& codePoint, bool& valid);

// The text with every malformed sequence replaced by U+FFFD.
std::string ReplaceMalformedUtf8(std::string_view text);

// Appends the UTF-8 form of one code point (at most U+10FFFF).
void AppendUtf8Character(std::string& out, char32_t codePoint);
