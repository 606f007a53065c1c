/*
 * Packs a version text into 32 bits, with one nibble for each decimal digit and one for the
 * release kind, so that comparing two numbers compares the versions. VersionStringToNumber walks
 * the text once from left to right, and the helpers turn single characters into digits or release
 * bits. Parts that the text lacks keep their defaults.
 */
#include "Runtime/Misc/Behaviours/EngineVersion.h"

#include <cstddef>

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Version texts are written by the engine; a stray character in a digit's place counts
// as 0 rather than as an out-of-range digit.
std::uint32_t DigitValue(char c)
{
    return IsDigit(c) ? static_cast<std::uint32_t>(c - '0') : 0u;
}

// The kinds lie 0x2000 apart in the nibble above the build digits, so a later kind outweighs any
// build: "2.6.0b1" (0x02606001) sorts above "2.6.0a999" (0x02604999). An unknown letter sorts
// below "d".
std::uint32_t ReleaseBits(char release)
{
    switch (release)
    {
    case 'd':
    case 'D':
        return 0x2000;
    case 'a':
    case 'A':
        return 0x4000;
    case 'b':
    case 'B':
        return 0x6000;
    case 'f':
    case 'F':
    case 'r':
    case 'R':
        return 0x8000;
    default:
        return 0;
    }
}
} // namespace

std::uint32_t VersionStringToNumber(std::string_view text)
{
    if (text.empty())
        return 0;

    std::size_t position = 0;
    std::uint32_t major = DigitValue(text[position++]);
    if (position < text.size() && IsDigit(text[position]))
        major = major * 10 + DigitValue(text[position++]);

    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    char release = 'r';
    std::uint32_t build = 0;

    // Minor, then patch: ".<digit>" each; a "." that ends the text ends the parse.
    std::uint32_t* dottedParts[] = {&minor, &patch};
    bool ended = false;
    for (std::uint32_t* part : dottedParts)
    {
        if (position >= text.size() || text[position] != '.')
            continue;
        if (position + 1 >= text.size())
        {
            // Without the flag the lone "." would be read below as an unknown release kind, and
            // "2." would give 0x02000000 instead of 0x02008000.
            ended = true;
            break;
        }
        *part = DigitValue(text[position + 1]);
        position += 2;
    }

    if (!ended && position < text.size())
    {
        release = text[position++];
        for (int digits = 0; digits < 3 && position < text.size() && IsDigit(text[position]); ++digits)
            build = build * 10 + DigitValue(text[position++]);
    }

    return (major / 10 % 10) << 28 | (major % 10) << 24 | (minor % 10) << 20 | (patch % 10) << 16 |
           ReleaseBits(release) | (build / 100 % 10) << 8 | (build / 10 % 10) << 4 | (build % 10);
}
