#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <algorithm>
#include <limits>

void GfxDeviceStats::SetScreenSurface(int newWidth, int newHeight, int colorBytes, int frontBytes, int depthBytes,
                                      int samples)
{
    width = newWidth;
    height = newHeight;
    sampleCount = samples;
    // Worked in 64 bits: a large multisampled surface overflows 32 bits before the
    // result is known to fit.
    const std::int64_t perPixel =
        (static_cast<std::int64_t>(colorBytes) + depthBytes) * std::max(samples, 1) + frontBytes;
    const std::int64_t total = static_cast<std::int64_t>(newWidth) * newHeight * perPixel;
    const std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    const std::int64_t smallest = std::numeric_limits<std::int32_t>::min();
    bytes = static_cast<std::int32_t>(std::clamp(total, smallest, largest));
}
