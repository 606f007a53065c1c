#pragma once
// The bytes a texture upload fuzzer gives a chain of mip levels.

#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// The bytes of mipCount levels from width x height down, as `levelBytes(format, width,
// height)` counts each level for the device under test; formats without a row in the
// device's table get a little data, which must not be read.
template <class LevelBytes>
std::size_t MipChainBytes(TextureFormat format, int width, int height, int mipCount, LevelBytes levelBytes)
{
    std::int64_t bytes = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        bytes += levelBytes(format, width, height);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return static_cast<std::size_t>(bytes > 0 ? bytes : 16);
}
