#pragma once
// Colours: four floats, or four bytes in the order r, g, b, a. Both are stored
// under the same serialized type name.

#include "Runtime/Math/Scalar.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

struct ColorRGBAf
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    static constexpr const char* GetTypeString() { return "ColorRGBA"; }

    bool operator==(const ColorRGBAf&) const = default;
};

// Every channel, alpha too, times the scale.
inline ColorRGBAf ScaledColor(const ColorRGBAf& color, float scale)
{
    return {color.r * scale, color.g * scale, color.b * scale, color.a * scale};
}

// Script value types share this layout.
static_assert(sizeof(ColorRGBAf) == 16 && std::is_standard_layout_v<ColorRGBAf>);

// Clamped to [0, 1] and scaled to 0 … 255; halves round to even (0.5 gives 128).
inline std::uint8_t NormalizedFloatToByte(float value)
{
    // lrint rounds halves to even in the default rounding mode and, unlike a cast,
    // has no undefined behaviour for NaN.
    return static_cast<std::uint8_t>(std::lrint(Clamp(value, 0.0f, 1.0f) * 255.0f));
}

struct ColorRGBA32
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    static constexpr const char* GetTypeString() { return "ColorRGBA"; }

    bool operator==(const ColorRGBA32&) const = default;

    ColorRGBAf ToColorRGBAf() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

    ColorRGBA32& FromColorRGBAf(const ColorRGBAf& color)
    {
        r = NormalizedFloatToByte(color.r);
        g = NormalizedFloatToByte(color.g);
        b = NormalizedFloatToByte(color.b);
        a = NormalizedFloatToByte(color.a);
        return *this;
    }
};

// The four bytes are read and written as one 32-bit value.
static_assert(sizeof(ColorRGBA32) == 4 && std::is_standard_layout_v<ColorRGBA32>);
