#pragma once
// The size of the screen surface, from which texture upload estimates the video memory
// still free.

#include <cstdint>

struct GfxDeviceStats
{
    std::int32_t width = 64;
    std::int32_t height = 64;
    std::int32_t sampleCount = 0;
    // width × height × ((colour + depth bytes) × max(samples, 1) + front bytes)
    std::int32_t bytes = 64 * 64 * (4 + 4 + 4);

    // Called after every change of resolution with the per-pixel byte counts the device
    // reported. A size too large for 32 bits is kept at the largest 32-bit value.
    void SetScreenSurface(int width, int height, int colorBytes, int frontBytes, int depthBytes, int samples);
};
