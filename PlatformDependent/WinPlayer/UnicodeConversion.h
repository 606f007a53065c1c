#pragma once
// Text conversion between the engine's UTF-8 strings and UTF-16, the form text takes
// at the script boundary. Malformed input never fails a conversion: every invalid
// UTF-8 sequence (its longest well-formed prefix, or a single stray byte) and every
// lone surrogate becomes one U+FFFD replacement character.

#include <string>
#include <string_view>

// Path buffers hold this many UTF-16 units or UTF-8 bytes, terminating zero included.
constexpr int kPathBufferCapacity = 1040;

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Converts into a buffer of `capacity` UTF-16 units. Text that does not fit with its
// terminating zero leaves the buffer empty. Returns the converted length without the
// zero (0 on failure).
int Utf8ToWide(const char* text, char16_t* buffer, int capacity);
// As Utf8ToWide, then every "/" becomes "\".
int Utf8ToWideBuffer(const char* text, char16_t* buffer, int capacity);

// A UTF-16 copy of the text (empty for a null text).
std::u16string WideString(const char* text);

void ConvertSlashesToBackslashes(char16_t* text);
void ConvertSlashesToBackslashes(std::u16string& text);

// UTF-8 with every "\" turned into "/". A result that does not fit a path buffer
// (kPathBufferCapacity bytes with its terminating zero) comes back empty, never cut.
std::string WideToUtf8Path(const char16_t* text);
std::string WideToUtf8Path(const std::u16string& text);
