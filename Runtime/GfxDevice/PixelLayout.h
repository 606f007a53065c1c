#pragma once
// A pixel layout described by channel bit masks, so that any integer layout of up to
// 32 bits per pixel can be converted without an enumeration of formats.

#include <cstdint>

enum PixelLayoutFlags : std::uint32_t
{
    kPixelLayoutInteger = 0x80000000u,
    // Rows are swapped in 16-bit units when flipped.
    kPixelLayoutSwap16 = 0x40000000u,
    kPixelLayoutFloat = 0x20000000u,
    kPixelLayoutMasks = 0x10000000u,
    // Only the luminance mask (kept in the blue slot) and the alpha mask are used.
    kPixelLayoutLuminanceAlpha = 0x08000000u,
};

// Channel order of the bit-count and top-bit arrays.
enum PixelLayoutChannel
{
    kChannelBlue = 0,
    kChannelLuminance = 0,
    kChannelGreen = 1,
    kChannelRed = 2,
    kChannelAlpha = 3,
};

// Index of the highest or lowest set bit; -1 for 0.
int HighestBitIndex(std::uint32_t value);
int LowestBitIndex(std::uint32_t value);

struct PixelLayout
{
    // Bits per pixel in the low 16 bits, PixelLayoutFlags in the high bits.
    std::uint32_t word = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    // The luminance mask in a luminance-alpha layout.
    std::uint32_t blueMask = 0;
    std::uint32_t alphaMask = 0;
    // Indexed by PixelLayoutChannel; 0 bits and top bit 0xFF for an empty mask.
    std::uint8_t bitCounts[4] = {};
    std::uint8_t topBits[4] = {};

    void InitMasks(int bits, std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha,
                   std::uint32_t extraFlags);
    void InitLuminanceAlpha(int bits, std::uint32_t luminance, std::uint32_t alpha, std::uint32_t extraFlags);
    bool Equals(const PixelLayout& other) const;
    void CopyFrom(const PixelLayout& other) { *this = other; }

    int GetBitsPerPixel() const { return static_cast<int>(word & 0xFFFF); }
    int GetBytesPerPixel() const { return GetBitsPerPixel() / 8; }
    bool HasFlag(std::uint32_t flag) const { return (word & flag) != 0; }
    bool IsLuminanceAlpha() const { return HasFlag(kPixelLayoutLuminanceAlpha); }
    std::uint32_t GetLuminanceMask() const { return blueMask; }
};

// The six colour layouts with hand-written conversions, in this order.
enum BuiltinPixelLayout
{
    kLayoutRGB332 = 0,
    kLayoutRGB565,
    kLayoutRGB888,
    kLayoutARGB1555,
    kLayoutARGB4444,
    kLayoutARGB8888,
    kBuiltinColorLayoutCount,
    // The 8-bit luminance layout, made with the others; it has no hand-written routines.
    kLayoutL8 = kBuiltinColorLayoutCount,
    kBuiltinLayoutCount
};

// The built-in layouts, made once on first use (any thread).
const PixelLayout* GetBuiltinPixelLayouts();
// The layout in which ClearImage receives its colour.
const PixelLayout& GetClearColorLayout();
