#pragma once
// The blend of two packed colours by an integer weight, two channels at a time.

#include "Runtime/Math/Color.h"

#include <cstdint>

// The colour as one 32-bit value, red in the lowest byte.
inline std::uint32_t PackColorRGBA32(const ColorRGBA32& c)
{
    return c.r | (std::uint32_t(c.g) << 8) | (std::uint32_t(c.b) << 16) | (std::uint32_t(c.a) << 24);
}

// A towards B by w (0..255) in unsigned 32-bit arithmetic on the colours as stored (red in
// the lowest byte): red and blue in one word, green and alpha in another.
inline ColorRGBA32 BlendPackedColors(const ColorRGBA32& a, const ColorRGBA32& b, std::uint32_t w)
{
    const std::uint32_t first = PackColorRGBA32(a);
    const std::uint32_t second = PackColorRGBA32(b);
    const std::uint32_t low = ((((second & 0x00FF00FFu) - (first & 0x00FF00FFu)) * w) >> 8) + (first & 0x00FF00FFu);
    const std::uint32_t high =
        (((second >> 8) & 0x00FF00FFu) - ((first & 0xFF00FF00u) >> 8)) * w + (first & 0xFF00FF00u);
    const std::uint32_t blended = (high & 0xFF00FF00u) | (low & 0x00FF00FFu);
    return ColorRGBA32{static_cast<std::uint8_t>(blended), static_cast<std::uint8_t>(blended >> 8),
                       static_cast<std::uint8_t>(blended >> 16), static_cast<std::uint8_t>(blended >> 24)};
}
