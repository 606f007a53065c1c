/*
 * Computes byte sizes in 64-bit arithmetic, going from one level to several images of that level
 * and on to a whole mip chain. Overflow travels upwards as kSizeOverflow, which is -1 and must be
 * tested before a size is added to a total, or it would quietly shrink the sum.
 */
#include "Runtime/Graphics/ImageSize.h"

#include "Runtime/BaseClasses/BitUtility.h"

#include <algorithm>
#include <initializer_list>

namespace
{
constexpr std::int64_t kSizeOverflow = -1;

// Factors must not be negative, since a real product of -1 would read as an overflow.
std::int64_t CheckedProduct(std::initializer_list<std::int64_t> factors)
{
    std::int64_t product = 1;
    for (std::int64_t factor : factors)
        if (__builtin_mul_overflow(product, factor, &product))
            return kSizeOverflow;
    return product;
}

// Whole bytes of w × h pixels of the given bits.
std::int64_t PVRTCSize(std::int64_t w, std::int64_t h, std::int64_t bits)
{
    const std::int64_t totalBits = CheckedProduct({w, h, bits});
    // Rounds up to whole bytes without adding 7 first, which could itself overflow: 17 × 9 pixels
    // of 2 bits are 306 bits, so 38 bytes and a remainder give 39.
    return totalBits == kSizeOverflow ? kSizeOverflow : totalBits / 8 + (totalBits % 8 != 0);
}

std::int64_t ImageSizeOfLevel(std::int64_t w, std::int64_t h, TextureFormat format)
{
    switch (format)
    {
    case kTexFormatDXT1:
        // Counts 4×4 blocks, rounding partial ones up: 5×5 pixels take 2×2 blocks, so 32 bytes
        // here.
        return CheckedProduct({(w + 3) / 4, (h + 3) / 4, 8});
    case kTexFormatDXT3:
    case kTexFormatDXT5:
        return CheckedProduct({(w + 3) / 4, (h + 3) / 4, 16});
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        // Edges are raised to a minimum, so even a 1×1 level takes 32 bytes in both the 2-bit and
        // the 4-bit formats; an empty size does too.
        return PVRTCSize(std::max<std::int64_t>(w, 16), std::max<std::int64_t>(h, 8), 2);
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return PVRTCSize(std::max<std::int64_t>(w, 8), std::max<std::int64_t>(h, 8), 4);
    default:
        return CheckedProduct({w, GetBytesFromTextureFormat(format), h});
    }
}
} // namespace

std::int64_t CalculateImageSize(int width, int height, TextureFormat format, int imageCount)
{
    const std::int64_t level = ImageSizeOfLevel(std::max(width, 0), std::max(height, 0), format);
    if (level == kSizeOverflow)
        return kSizeOverflow;
    return CheckedProduct({level, std::max(imageCount, 0)});
}

int CalculateMipMapCount(int width, int height, int depth)
{
    // For 640×480 the edges give 9 and 8, so the chain has 10 levels.
    const auto edge = [](int value) { return FloorLog2(static_cast<std::uint32_t>(std::max(value, 0))); };
    return 1 + std::max({edge(width), edge(height), edge(depth)});
}

std::int64_t CalculateMipChainSize(int width, int height, TextureFormat format, int mipCount)
{
    // From level 31 on every level of an int-sized image is 1×1; those are counted at once,
    // so a huge mip count from a damaged file costs nothing.
    constexpr int kShiftedLevels = 31;
    std::int64_t total = 0;
    const int levels = std::min(mipCount, kShiftedLevels);
    // The shift stays at 30 or less, within the width of an int. A 4×4 DXT1 chain of 3 levels adds
    // 8 bytes three times, as each level still fills one block.
    for (int i = 0; i < levels; ++i)
    {
        const std::int64_t size = CalculateImageSize(std::max(width >> i, 1), std::max(height >> i, 1), format, 1);
        if (size == kSizeOverflow || __builtin_add_overflow(total, size, &total))
            return kSizeOverflow;
    }
    if (mipCount > kShiftedLevels)
    {
        const std::int64_t tail = CheckedProduct({CalculateImageSize(1, 1, format, 1), mipCount - kShiftedLevels});
        if (tail == kSizeOverflow || __builtin_add_overflow(total, tail, &total))
            return kSizeOverflow;
    }
    return total;
}

std::int64_t CalculateImageSizeWithMipMaps(int width, int height, TextureFormat format)
{
    return CalculateMipChainSize(width, height, format, CalculateMipMapCount(width, height, 1));
}

int NextPowerOfTwo(int value)
{
    int next = 1;
    // Without the second test, a value above 2^30 would push the bit into the sign position.
    while (next < value && next < (1 << 30))
        next <<= 1;
    return next;
}
