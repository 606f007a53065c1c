/*
 * Checks the mapping between byte and float colour channels in both directions, and the byte
 * layout of the packed colour. Floats are clamped to 0..1, scaled by 255 and rounded, with ties
 * going to the even byte. That rounding has to undo the division by 255 for each of the 256 byte
 * values.
 */
#include "Runtime/Math/Color.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

TEST(Color, NormalizedFloatToByteClampsAndRoundsHalvesToEven)
{
    // Ties show the rounding rule: 127.5 and 128.5 both give 128, while 1.5 and 2.5 both give 2.
    // Rounding halves up would give 129 and 3.
    struct Case
    {
        float value;
        std::uint8_t expected;
    };
    // The odd-looking values are the floats whose product with 255 is exactly k + 0.5.
    const Case cases[] = {
        {0.0f, 0},          {1.0f, 255},         {-1.0f, 0},           {1.2f, 255},
        {0.2f, 51},         {0.5f, 128},          // 127.5
        {0.00588235306f, 2},                      // 1.5
        {0.00980392192f, 2},                      // 2.5
        {0.503921568f, 128},                      // 128.5
        {0.786274493f, 200},                      // 200.5
        {-std::numeric_limits<float>::infinity(), 0}, {std::numeric_limits<float>::infinity(), 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizedFloatToByte(c.value), c.expected) << c.value;
}

TEST(Color, ConversionsBetweenBytesAndFloats)
{
    ColorRGBA32 bytes{0, 51, 255, 128};
    ColorRGBAf floats = bytes.ToColorRGBAf();
    EXPECT_EQ(floats.r, 0.0f);
    EXPECT_EQ(floats.g, 0.2f);
    EXPECT_EQ(floats.b, 1.0f);
    EXPECT_FLOAT_EQ(floats.a, 0.501960784f);

    EXPECT_EQ(ColorRGBA32{}.FromColorRGBAf(ColorRGBAf{0.5f, 1.2f, -1.0f, 0.2f}), (ColorRGBA32{128, 255, 0, 51}));
    // Every byte survives the trip through a float.
    for (int value = 0; value < 256; ++value)
    {
        // The counter is an int because a uint8_t wraps from 255 to 0 and would keep the loop
        // running.
        auto byte = static_cast<std::uint8_t>(value);
        ColorRGBA32 color{byte, byte, byte, byte};
        EXPECT_EQ(ColorRGBA32{}.FromColorRGBAf(color.ToColorRGBAf()), color) << value;
    }
}

TEST(Color, BytesAreInTheOrderRGBA)
{
    ColorRGBA32 color{1, 2, 3, 4};
    unsigned char bytes[4];
    // Copying the raw object shows the order in memory, which comparing the named channels could
    // not.
    std::memcpy(bytes, &color, sizeof(bytes));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 3);
    EXPECT_EQ(bytes[3], 4);
}
