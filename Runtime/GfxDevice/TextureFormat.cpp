/*
 * Answers questions about a texture format number from small tables and range checks, and builds
 * the pixel layout for formats that have one. The queries do not depend on each other, and none
 * checks first that the number is valid. A number outside the known formats still gets an answer,
 * such as 0 bytes, a mip size of 1 or an empty layout.
 */
#include "Runtime/GfxDevice/TextureFormat.h"

#include "Runtime/GfxDevice/PixelLayout.h"

namespace
{
// Indexed by format 0 … 12.
constexpr int kBytesPerPixel[13] = {0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0};

// In a luminance-alpha row the blue field carries the luminance mask, and red and green are
// ignored.
struct FormatLayout
{
    TextureFormat format;
    int bits;
    bool luminanceAlpha;
    std::uint32_t red, green, blue, alpha;
    std::uint32_t flags;
};

// Masks apply to the pixel read as one little-endian integer. BGR24 holds blue, green and
// red bytes, the order OpenGL uploads it in; the float masks only name the channel order.
constexpr FormatLayout kFormatLayouts[] = {
    {kTexFormatAlpha8, 8, true, 0, 0, 0, 0xFF, kPixelLayoutInteger},
    {kTexFormatARGB4444, 16, false, 0x0F00, 0x00F0, 0x000F, 0xF000, kPixelLayoutInteger},
    {kTexFormatRGB24, 24, false, 0x0000FF, 0x00FF00, 0xFF0000, 0, kPixelLayoutInteger},
    {kTexFormatBGR24, 24, false, 0xFF0000, 0x00FF00, 0x0000FF, 0, kPixelLayoutInteger},
    {kTexFormatRGBA32, 32, false, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000u, kPixelLayoutInteger},
    {kTexFormatARGB32, 32, false, 0x0000FF00, 0x00FF0000, 0xFF000000u, 0x000000FF, kPixelLayoutInteger},
    {kTexFormatRGBAFloat, 128, false, 2, 4, 8, 1, kPixelLayoutFloat},
    {kTexFormatRGB565, 16, false, 0xF800, 0x07E0, 0x001F, 0, kPixelLayoutInteger},
};
} // namespace

int GetBytesFromTextureFormat(TextureFormat format)
{
    // The format is unsigned, so the upper bound alone keeps the index inside the table.
    return format < 13 ? kBytesPerPixel[format] : 0;
}

bool IsValidTextureFormat(TextureFormat format)
{
    return (format >= 1 && format <= 12) || (format >= 30 && format <= 33);
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= 30 && format <= 33);
}

bool IsDXTTextureFormat(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

int GetMinimumTextureMipSize(TextureFormat format)
{
    if (format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2)
        return 16;
    if (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4)
        return 8;
    // DXT stores blocks of 4 by 4 pixels, so a smaller mip still takes up a whole block.
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        return 4;
    return 1;
}

bool HasAlphaTextureFormat(TextureFormat format)
{
    switch (format)
    {
    // DXT1 (10) is absent and so counts as opaque, although its blocks can encode one-bit alpha.
    case 1: case 2: case 4: case 5: case 6: case 9: case 11: case 12: case 13: case 18: case 19: case 31: case 33:
        return true;
    default:
        return false;
    }
}

PixelLayout GetTextureFormatPixelLayout(TextureFormat format)
{
    // Stays empty when no row matches, as for Alpha16 or DXT1, so callers can test for 0 bits per
    // pixel.
    PixelLayout layout;
    for (const FormatLayout& entry : kFormatLayouts)
    {
        if (entry.format != format)
            continue;
        // Alpha8 takes this branch with a luminance mask of 0 and an alpha mask of 0xFF, giving 8
        // alpha bits with top bit 7.
        if (entry.luminanceAlpha)
            layout.InitLuminanceAlpha(entry.bits, entry.blue, entry.alpha, entry.flags);
        else
            layout.InitMasks(entry.bits, entry.red, entry.green, entry.blue, entry.alpha, entry.flags);
        break;
    }
    return layout;
}
