#pragma once
// The input of the text layout fuzzer: a small font and layout settings, then the text.
//
//   byte 0      flags: 1 grid font, 2 pixel-correct, 4 case conversion to upper case
//   byte 1, 2   anchor and alignment (signed)
//   byte 3, 4   wrap width in pixels (little-endian)
//   byte 5      tab width (signed)
//   byte 6      line spacing
//   byte 7      scale: an index into a table of odd and ordinary scales
//   byte 8      glyph count (at most 16), then per glyph: code (16 bits, little-endian),
//               advance, quad x, quad y and quad width (signed bytes; the quad's height is
//               minus its width)
//   next byte   kerning pair count (at most 8), then per pair: previous and next code
//               (bytes) and the value (signed)
//   the rest    the text, as UTF-8 (or not)

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TextLayoutGlyph
{
    std::uint16_t code;
    std::int8_t advance, x, y, width;
};

struct TextLayoutPair
{
    std::uint8_t previous, next;
    std::int8_t value;
};

struct TextLayoutInput
{
    std::uint8_t flags = 0;
    std::int8_t anchor = 0, alignment = 0;
    std::uint16_t wrapWidth = 0;
    std::int8_t tabWidth = 0;
    std::uint8_t lineSpacing = 0;
    std::uint8_t scale = 0;
    std::vector<TextLayoutGlyph> glyphs;
    std::vector<TextLayoutPair> pairs;
    std::string text;
};

inline bool ParseTextLayoutInput(const std::uint8_t* data, std::size_t size, TextLayoutInput& input)
{
    std::size_t at = 0;
    auto take = [&](std::size_t count) {
        const bool ok = size - at >= count;
        return ok;
    };
    if (!take(9))
        return false;
    input.flags = data[0];
    input.anchor = static_cast<std::int8_t>(data[1]);
    input.alignment = static_cast<std::int8_t>(data[2]);
    input.wrapWidth = static_cast<std::uint16_t>(data[3] | (data[4] << 8));
    input.tabWidth = static_cast<std::int8_t>(data[5]);
    input.lineSpacing = data[6];
    input.scale = data[7];
    const std::size_t glyphs = data[8] % 17;
    at = 9;
    for (std::size_t i = 0; i < glyphs; ++i, at += 6)
    {
        if (!take(6))
            return false;
        input.glyphs.push_back({static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8)),
                                static_cast<std::int8_t>(data[at + 2]), static_cast<std::int8_t>(data[at + 3]),
                                static_cast<std::int8_t>(data[at + 4]), static_cast<std::int8_t>(data[at + 5])});
    }
    if (!take(1))
        return false;
    const std::size_t pairs = data[at++] % 9;
    for (std::size_t i = 0; i < pairs; ++i, at += 3)
    {
        if (!take(3))
            return false;
        input.pairs.push_back({data[at], data[at + 1], static_cast<std::int8_t>(data[at + 2])});
    }
    input.text.assign(reinterpret_cast<const char*>(data + at), size - at);
    return true;
}

// The same layout as bytes, for the seed writer.
inline std::vector<std::uint8_t> WriteTextLayoutInput(const TextLayoutInput& input)
{
    std::vector<std::uint8_t> bytes = {input.flags,
                                       static_cast<std::uint8_t>(input.anchor),
                                       static_cast<std::uint8_t>(input.alignment),
                                       static_cast<std::uint8_t>(input.wrapWidth & 0xFF),
                                       static_cast<std::uint8_t>(input.wrapWidth >> 8),
                                       static_cast<std::uint8_t>(input.tabWidth),
                                       input.lineSpacing,
                                       input.scale,
                                       static_cast<std::uint8_t>(input.glyphs.size())};
    for (const TextLayoutGlyph& glyph : input.glyphs)
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(glyph.code & 0xFF), static_cast<std::uint8_t>(glyph.code >> 8),
                                   static_cast<std::uint8_t>(glyph.advance), static_cast<std::uint8_t>(glyph.x),
                                   static_cast<std::uint8_t>(glyph.y), static_cast<std::uint8_t>(glyph.width)});
    bytes.push_back(static_cast<std::uint8_t>(input.pairs.size()));
    for (const TextLayoutPair& pair : input.pairs)
        bytes.insert(bytes.end(), {pair.previous, pair.next, static_cast<std::uint8_t>(pair.value)});
    bytes.insert(bytes.end(), input.text.begin(), input.text.end());
    return bytes;
}
