/*
 * Decodes UTF-8 bytes into UTF-16 units in one pass. ConvertUTF8ToUTF16 sizes the output, runs the
 * chunk converter over the whole string and trims or empties the result by its outcome. For each
 * sequence beyond plain ASCII, the chunk converter takes the length from the lead byte, checks
 * that the bytes are present, validates them and only then decodes.
 */
#include "Runtime/Filters/Misc/Font/UnicodeConversion.h"

namespace
{
// Trailing bytes after each lead byte; continuation bytes count as lone leads.
int TrailingBytes(std::uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;
} // namespace

// The length has to be the one that TrailingBytes derives from the lead byte, plus one; it is not
// compared with the lead here.
bool IsLegalUTF8Sequence(const std::uint8_t* source, int length)
{
    if (length < 1 || length > 4)
        return false;
    for (int i = 1; i < length; ++i)
        if (source[i] < 0x80 || source[i] > 0xBF)
            return false;
    const std::uint8_t lead = source[0];
    if (length > 1)
    {
        const std::uint8_t second = source[1];
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
            (lead == 0xF4 && second > 0x8F))
            return false;
    }
    if (lead >= 0x80 && lead < 0xC2)
        return false;
    return lead <= 0xF4;
}

UTF8ConversionResult ConvertUTF8ToUTF16Chunk(const std::uint8_t*& source, const std::uint8_t* sourceEnd,
                                             std::uint16_t*& target, const std::uint16_t* targetEnd)
{
    while (source < sourceEnd)
    {
        // Runs of ASCII copy straight across.
        while (*source < 0x80 && target < targetEnd)
        {
            *target++ = *source++;
            if (source == sourceEnd)
                return UTF8ConversionResult::kOK;
        }
        const int trailing = TrailingBytes(*source);
        // This comes before the legality test because that test reads the trailing bytes. With
        // only E2 82 left, two bytes remain where three are needed, so the sequence counts as cut
        // off.
        if (sourceEnd - source <= trailing)
            return UTF8ConversionResult::kSourceExhausted;
        if (!IsLegalUTF8Sequence(source, trailing + 1))
            return UTF8ConversionResult::kSourceIllegal;
        // The mask drops the lead's length bits, keeping 1F, 0F or 07 for one, two or three
        // trailing bytes. E2 82 AC starts as 2, becomes 82 and ends as 20AC.
        std::uint32_t value = trailing == 0 ? *source : *source & (0x3Fu >> trailing);
        for (int i = 1; i <= trailing; ++i)
            value = (value << 6) | (source[i] & 0x3Fu);
        const int units = value > 0xFFFF && value <= 0x10FFFF ? 2 : 1;
        // Checked before source moves, so a pair is never split and a sequence that did not fit
        // can be decoded by a later call.
        if (targetEnd - target < units)
            return UTF8ConversionResult::kOK;
        source += trailing + 1;
        if (units == 2)
        {
            // U+1F600 leaves F600 here, which splits into D83D and DE00.
            value -= 0x10000;
            *target++ = static_cast<std::uint16_t>(0xD800 + (value >> 10));
            *target++ = static_cast<std::uint16_t>(0xDC00 + (value & 0x3FF));
        }
        else if ((value >= 0xD800 && value <= 0xDFFF) || value > 0xFFFF)
            *target++ = kReplacementCharacter;
        else
            *target++ = static_cast<std::uint16_t>(value);
    }
    return UTF8ConversionResult::kOK;
}

bool ConvertUTF8ToUTF16(const std::string& utf8, std::vector<std::uint16_t>& utf16)
{
    // Every unit written consumes at least one byte.
    utf16.resize(utf8.size());
    const std::uint8_t* source = reinterpret_cast<const std::uint8_t*>(utf8.data());
    std::uint16_t* target = utf16.data();
    const UTF8ConversionResult result =
        ConvertUTF8ToUTF16Chunk(source, source + utf8.size(), target, utf16.data() + utf16.size());
    if (result == UTF8ConversionResult::kSourceIllegal)
    {
        utf16.clear();
        return false;
    }
    // A cut-off sequence also arrives here, with target after the last complete one.
    utf16.resize(static_cast<std::size_t>(target - utf16.data()));
    return true;
}
