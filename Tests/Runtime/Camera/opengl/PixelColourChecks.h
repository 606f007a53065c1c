#pragma once
// The colour comparison the pixel tests of rendered scenes share: colours as bytes, each
// channel of a pixel read back within 2/255 of the colour its formula gives.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

using RGB = std::array<int, 3>;

constexpr int kTolerance = 2;

inline RGB ToBytes(float r, float g, float b)
{
    return {static_cast<int>(std::lround(r * 255.0f)), static_cast<int>(std::lround(g * 255.0f)),
            static_cast<int>(std::lround(b * 255.0f))};
}

inline testing::AssertionResult Near(const RGB& actual, const RGB& expected)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(actual[i] - expected[i]) > kTolerance)
            return testing::AssertionFailure() << "(" << actual[0] << ", " << actual[1] << ", " << actual[2]
                                               << ") instead of (" << expected[0] << ", " << expected[1] << ", "
                                               << expected[2] << ")";
    return testing::AssertionSuccess();
}
