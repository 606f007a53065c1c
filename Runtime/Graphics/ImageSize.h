#pragma once
// Byte sizes of one image level and of whole mip chains, for every texture format.
// Sizes are 64-bit; -1 stands for a size beyond the 64-bit range.

#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdint>

// Bytes of imageCount images (cube faces or volume slices) of one level. Negative
// dimensions count as 0.
std::int64_t CalculateImageSize(int width, int height, TextureFormat format, int imageCount = 1);

// 1 + the largest FloorLog2 of the three edges: 0 for an empty image.
int CalculateMipMapCount(int width, int height, int depth);

// Levels 0 … mipCount − 1, each max(edge >> level, 1) pixels, one after another.
std::int64_t CalculateMipChainSize(int width, int height, TextureFormat format, int mipCount);

// The smallest power of two at or above the value (1 for values below 2), at most 2^30.
int NextPowerOfTwo(int value);

// The full chain down to 1×1.
std::int64_t CalculateImageSizeWithMipMaps(int width, int height, TextureFormat format);
