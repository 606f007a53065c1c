#pragma once
// UTF-8, the engine's string form, into the UTF-16 units that text layout works on.

#include <cstdint>
#include <string>
#include <vector>

enum class UTF8ConversionResult
{
    kOK,
    // The last sequence reaches past the end of the input.
    kSourceExhausted,
    // An ill-formed sequence.
    kSourceIllegal,
};

// Whether the length bytes at source form one well-formed sequence: trailing bytes 80-BF,
// no overlong forms (lead bytes C0 and C1, E0 followed by less than A0, F0 by less than
// 90), no surrogates (ED followed by more than 9F), nothing above U+10FFFF (F4 followed by
// more than 8F, lead bytes above F4), no 5- or 6-byte forms, no stray continuation bytes.
bool IsLegalUTF8Sequence(const std::uint8_t* source, int length);

// Decodes sequences from source until the input or the output ends. Surrogate code points
// and values above U+10FFFF become U+FFFD; values above U+FFFF become surrogate pairs.
// Leaves source at the first byte not decoded and target after the last unit written.
UTF8ConversionResult ConvertUTF8ToUTF16Chunk(const std::uint8_t*& source, const std::uint8_t* sourceEnd,
                                             std::uint16_t*& target, const std::uint16_t* targetEnd);

// The whole text. A sequence cut off by the end of the text is dropped and what came before
// it stays (true); an ill-formed sequence empties the output (false).
bool ConvertUTF8ToUTF16(const std::string& utf8, std::vector<std::uint16_t>& utf16);
