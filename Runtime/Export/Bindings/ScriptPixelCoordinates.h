#pragma once
// Pixel positions and sizes that scripts pass: bounded far beyond any texture or screen,
// so that the sums that clip them cannot overflow; NaN reads as 0.

#include <algorithm>
#include <cmath>
#include <cstdint>

constexpr std::int32_t kScriptPixelCoordinateLimit = 1 << 24;

inline float BoundScriptPixelCoordinate(float value)
{
    constexpr float kLimit = static_cast<float>(kScriptPixelCoordinateLimit);
    return std::isnan(value) ? 0.0f : std::clamp(value, -kLimit, kLimit);
}

inline std::int32_t BoundScriptPixelCoordinate(std::int32_t value)
{
    return std::clamp(value, -kScriptPixelCoordinateLimit, kScriptPixelCoordinateLimit);
}

// Truncated toward zero, as ReadPixels takes its rectangle.
inline std::int32_t TruncatedScriptPixelCoordinate(float value)
{
    return static_cast<std::int32_t>(BoundScriptPixelCoordinate(value));
}
