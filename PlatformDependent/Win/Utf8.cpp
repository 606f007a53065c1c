/*
 * Decodes and encodes UTF-8 one code point at a time, without shared state. ReplaceMalformedUtf8
 * walks the text by the lengths the decoder returns, copies well-formed bytes unchanged and has
 * the encoder write U+FFFD for the rest. The decoder returns at least 1 even for bad bytes, so
 * such a walk always moves on.
 */
#include "PlatformDependent/Win/Utf8.h"

namespace
{
bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}
} // namespace

std::size_t DecodeUtf8Character(std::string_view text, std::size_t index, char32_t& codePoint, bool& valid)
{
    // index must be below text.size(), since the access is unchecked. The cast keeps bytes from
    // 0x80 up from comparing as negative numbers.
    const unsigned char lead = static_cast<unsigned char>(text[index]);
    valid = false;
    codePoint = 0xFFFD;
    if (lead < 0x80)
    {
        codePoint = lead;
        valid = true;
        return 1;
    }

    std::size_t length;
    char32_t value;
    // The allowed range of the second byte excludes overlong forms, surrogates and
    // values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms, so they fall through to the single stray
    // byte, as do lone continuation bytes and 0xF5 and above.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        value = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    else
        return 1;

    for (std::size_t i = 1; i < length; ++i)
    {
        if (index + i >= text.size())
            return i;
        const unsigned char byte = static_cast<unsigned char>(text[index + i]);
        const bool inRange = i == 1 ? (byte >= low && byte <= high) : IsContinuation(byte);
        // The offending byte is not counted, so the next call can read it as a character of its
        // own: E2 82 41 yields one malformed sequence of 2 bytes, then "A".
        if (!inRange)
            return i;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte & 0x3F);
    }
    codePoint = value;
    valid = true;
    return length;
}

std::string ReplaceMalformedUtf8(std::string_view text)
{
    std::string out;
    // Only a first guess: a stray byte grows to the three bytes of U+FFFD.
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size();)
    {
        char32_t codePoint;
        bool valid;
        const std::size_t length = DecodeUtf8Character(text, index, codePoint, valid);
        if (valid)
            out.append(text.substr(index, length));
        else
            AppendUtf8Character(out, 0xFFFD);
        index += length;
    }
    return out;
}

void AppendUtf8Character(std::string& out, char32_t codePoint)
{
    // Picks the shortest form that holds the value; U+00E9 becomes C3 A9. Surrogates are not
    // filtered out here.
    if (codePoint < 0x80)
        out += static_cast<char>(codePoint);
    else if (codePoint < 0x800)
    {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    else if (codePoint < 0x10000)
    {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}
