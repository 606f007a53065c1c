/*
 * Turns channel bit masks into the widths and top bit positions that a PixelLayout keeps beside
 * them. Both Init methods store the flags and masks, then derive the arrays through FillChannel,
 * so a mask written directly leaves the arrays stale. The built-in table and the clear colour's
 * layout are made the same way on first use and only read afterwards.
 */
#include "Runtime/GfxDevice/PixelLayout.h"

#include <bit>

int HighestBitIndex(std::uint32_t value)
{
    return value == 0 ? -1 : 31 - std::countl_zero(value);
}

int LowestBitIndex(std::uint32_t value)
{
    // countr_zero gives 32 for 0, so the test is what makes an empty mask come out as -1.
    return value == 0 ? -1 : std::countr_zero(value);
}

namespace
{
void FillChannel(PixelLayout& layout, int channel, std::uint32_t mask)
{
    const int high = HighestBitIndex(mask);
    const int low = LowestBitIndex(mask);
    // The count spans the highest to the lowest set bit, so a mask must have no holes for it to
    // equal the number of set bits. Red 0xF800 has high 15 and low 11: 5 bits, top bit 15.
    layout.bitCounts[channel] = static_cast<std::uint8_t>(mask == 0 ? 0 : high - low + 1);
    layout.topBits[channel] = static_cast<std::uint8_t>(mask == 0 ? 0xFF : high);
}
} // namespace

void PixelLayout::InitMasks(int bits, std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha,
                            std::uint32_t extraFlags)
{
    word = static_cast<std::uint32_t>(bits) | extraFlags | kPixelLayoutMasks;
    redMask = red;
    greenMask = green;
    blueMask = blue;
    alphaMask = alpha;
    FillChannel(*this, kChannelBlue, blue);
    FillChannel(*this, kChannelGreen, green);
    FillChannel(*this, kChannelRed, red);
    FillChannel(*this, kChannelAlpha, alpha);
}

void PixelLayout::InitLuminanceAlpha(int bits, std::uint32_t luminance, std::uint32_t alpha, std::uint32_t extraFlags)
{
    word = static_cast<std::uint32_t>(bits) | extraFlags | kPixelLayoutLuminanceAlpha;
    redMask = 0;
    greenMask = 0;
    blueMask = luminance;
    alphaMask = alpha;
    FillChannel(*this, kChannelLuminance, luminance);
    FillChannel(*this, kChannelAlpha, alpha);
    // Written outright, so that a layout set up earlier with colour masks keeps no old green or
    // red values.
    bitCounts[kChannelGreen] = bitCounts[kChannelRed] = 0;
    topBits[kChannelGreen] = topBits[kChannelRed] = 0;
}

bool PixelLayout::Equals(const PixelLayout& other) const
{
    // The derived arrays need no comparison, since the masks and the kind flag in the word
    // determine them.
    return word == other.word && redMask == other.redMask && greenMask == other.greenMask &&
           blueMask == other.blueMask && alphaMask == other.alphaMask;
}

const PixelLayout* GetBuiltinPixelLayouts()
{
    // A function-local static: built once, safely, whichever thread blits first.
    static const struct Layouts
    {
        PixelLayout items[kBuiltinLayoutCount];
        Layouts()
        {
            items[kLayoutRGB332].InitMasks(8, 0xE0, 0x1C, 0x03, 0, kPixelLayoutInteger);
            items[kLayoutRGB565].InitMasks(16, 0xF800, 0x07E0, 0x001F, 0, kPixelLayoutInteger);
            items[kLayoutRGB888].InitMasks(24, 0xFF0000, 0x00FF00, 0x0000FF, 0, kPixelLayoutInteger);
            items[kLayoutARGB1555].InitMasks(16, 0x7C00, 0x03E0, 0x001F, 0x8000, kPixelLayoutInteger);
            items[kLayoutARGB4444].InitMasks(16, 0x0F00, 0x00F0, 0x000F, 0xF000, kPixelLayoutInteger);
            items[kLayoutARGB8888].InitMasks(32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000u, kPixelLayoutInteger);
            items[kLayoutL8].InitLuminanceAlpha(8, 0xFF, 0, kPixelLayoutInteger);
        }
    } layouts;
    return layouts.items;
}

const PixelLayout& GetClearColorLayout()
{
    // Has the same word and masks as kLayoutARGB8888, so Equals holds between the two.
    static const PixelLayout layout = [] {
        PixelLayout argb;
        argb.InitMasks(32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000u, kPixelLayoutInteger);
        return argb;
    }();
    return layout;
}
