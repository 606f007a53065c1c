/*
 * Checks the pixel layout descriptions that blits work from, along with the channel shifts derived
 * from their masks and the per-format queries. Layouts are built by hand or looked up by texture
 * format, and their fields are compared with values worked out from the masks. The per-channel
 * arrays run blue, green, red, alpha, and luminance shares the blue slot.
 */
#include "Runtime/GfxDevice/BlitConverter.h"
#include "Runtime/GfxDevice/PixelLayout.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <gtest/gtest.h>

TEST(PixelLayout, InitMasksFillsBitCountsAndTopBitsInBlueGreenRedAlphaOrder)
{
    PixelLayout layout;
    layout.InitMasks(16, 0xF800, 0x07E0, 0x001F, 0, kPixelLayoutInteger);
    // The low part of the word holds the bits per pixel and the flags are ORed in above it.
    EXPECT_EQ(layout.word, 16u | kPixelLayoutInteger | kPixelLayoutMasks);
    const std::uint8_t counts[4] = {5, 6, 5, 0};
    // Bit positions count from zero, so red 0xF800 ends at bit 15. The empty alpha mask has no top
    // bit and is marked 0xFF.
    const std::uint8_t tops[4] = {4, 10, 15, 0xFF};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(layout.bitCounts[i], counts[i]) << i;
        EXPECT_EQ(layout.topBits[i], tops[i]) << i;
    }
}

TEST(PixelLayout, LuminanceAlphaKeepsLuminanceInBlueSlotAndZeroesRedAndGreen)
{
    PixelLayout layout;
    layout.InitLuminanceAlpha(16, 0x00FF, 0xFF00, kPixelLayoutInteger);
    EXPECT_EQ(layout.word, 16u | kPixelLayoutInteger | kPixelLayoutLuminanceAlpha);
    EXPECT_EQ(layout.blueMask, 0xFFu);
    EXPECT_EQ(layout.redMask | layout.greenMask, 0u);
    EXPECT_EQ(layout.topBits[kChannelLuminance], 7);
    EXPECT_EQ(layout.topBits[kChannelAlpha], 15);
    // The unused channels have 0 here, not the 0xFF that InitMasks gives an empty mask, so the bit
    // count is what tells an empty channel from one ending at bit 0.
    EXPECT_EQ(layout.topBits[kChannelRed], 0);
    EXPECT_EQ(layout.topBits[kChannelGreen], 0);
    EXPECT_EQ(layout.bitCounts[kChannelRed], 0);
}

TEST(PixelLayout, EqualsComparesWordAndMasksOnly)
{
    PixelLayout a, b;
    a.InitMasks(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, kPixelLayoutInteger);
    b.CopyFrom(a);
    EXPECT_TRUE(a.Equals(b));
    // The masks stay the same and only the number type differs; the case after it keeps the type
    // and swaps red and green.
    b.InitMasks(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, kPixelLayoutFloat);
    EXPECT_FALSE(a.Equals(b));
    b.InitMasks(32, 0xFF00, 0xFF, 0xFF0000, 0xFF000000u, kPixelLayoutInteger);
    EXPECT_FALSE(a.Equals(b));
}

// Channels are lined up by their top bits. Widening fills the low bits with zeros, so 31 becomes
// 31 << 3 = 248 and not 255. In the third case red is 0x07, whose top five bits are zero, so the
// result is 0 although all the green and blue bits are set.
TEST(ComputeMaskShift, MovesChannelKeepingTopBitsAndNeverLeaksOtherChannels)
{
    struct Case
    {
        std::uint32_t source, destination, pixel, expected;
    };
    const Case cases[] = {
        {0x001F, 0xFF, 0x001F, 0xF8},         // 5-bit 31 widens to 248
        {0xFF0000, 0xF800, 0xFFFFFF, 0xF800}, // narrows keeping the top 5 bits
        {0xFF0000, 0xF800, 0x07FFFF, 0x0000}, // lower source bits never leak in
        {0xF000, 0x000000FF, 0xF000, 0xF0},   // 4-bit alpha to the low byte
        {0, 0xFF, 0xFFFFFFFF, 0},             // empty masks move nothing
        {0xFF, 0, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeMaskShift(c.source, c.destination).Apply(c.pixel), c.expected)
            << std::hex << c.source << " -> " << c.destination;
}

// The shift is the distance between the channel's top bit and bit 7: 15 - 7 = 8 for 0xF800, and 7
// - 3 = 4 in the other direction for 0x000F.
TEST(ComputeMaskShiftFromByte, TakesTheEightBitsEndingAtTheTopBit)
{
    const ChannelStep red565 = ComputeMaskShiftFromByte(0xF800);
    EXPECT_EQ(red565.rightShift, 8u);
    EXPECT_EQ(red565.mask, 0xF800u);
    const ChannelStep blue4444 = ComputeMaskShiftFromByte(0x000F);
    EXPECT_EQ(blue4444.leftShift, 4u);
    EXPECT_EQ(blue4444.mask, 0x000Fu);
    const ChannelStep none = ComputeMaskShiftFromByte(0);
    // An empty mask gives a count of 32, which is out of range for a plain shift of a 32-bit
    // value, so code applying the step has to allow for it.
    EXPECT_EQ(none.rightShift, 32u);
    EXPECT_EQ(none.mask, 0u);
}

TEST(TextureFormatPixelLayout, MarksIntegerFloatAndEmptyLayouts)
{
    EXPECT_TRUE(GetTextureFormatPixelLayout(kTexFormatAlpha8).IsLuminanceAlpha());
    EXPECT_EQ(GetTextureFormatPixelLayout(kTexFormatAlpha8).alphaMask, 0xFFu);
    // Alpha is the first byte of ARGB32 in memory, which makes it the low byte of a little-endian
    // word.
    EXPECT_EQ(GetTextureFormatPixelLayout(kTexFormatARGB32).alphaMask, 0xFFu);
    // BGR24 is RGB24 with red and blue swapped.
    const PixelLayout rgb = GetTextureFormatPixelLayout(kTexFormatRGB24);
    const PixelLayout bgr = GetTextureFormatPixelLayout(kTexFormatBGR24);
    EXPECT_EQ(rgb.redMask, 0x0000FFu);
    EXPECT_EQ(bgr.redMask, 0xFF0000u);
    EXPECT_EQ(bgr.greenMask, rgb.greenMask);
    EXPECT_EQ(bgr.blueMask, 0x0000FFu);
    const PixelLayout floats = GetTextureFormatPixelLayout(kTexFormatRGBAFloat);
    // Four 32-bit floats, too wide for 32-bit channel masks to describe.
    EXPECT_EQ(floats.GetBitsPerPixel(), 128);
    EXPECT_TRUE(floats.HasFlag(kPixelLayoutFloat));
    EXPECT_FALSE(floats.HasFlag(kPixelLayoutInteger));
    // A zero word means no bits per pixel and no flags, which marks a format without a usable
    // layout.
    for (TextureFormat format : {kTexFormatNone, kTexFormatAlpha16, kTexFormatDXT1, kTexFormatDXT5, kTexFormatPVRTC_RGB4})
        EXPECT_EQ(GetTextureFormatPixelLayout(format).word, 0u) << format;
}

TEST(TextureFormat, QueriesAnswerFromTheFormatTable)
{
    // Indexed by the format's number. Block-compressed formats have no whole number of bytes per
    // pixel and answer 0, as does the unused number 31 in this query.
    const int bytes[13] = {0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0};
    for (TextureFormat f = 0; f < 13; ++f)
        EXPECT_EQ(GetBytesFromTextureFormat(f), bytes[f]) << f;
    EXPECT_EQ(GetBytesFromTextureFormat(31), 0);
    EXPECT_TRUE(IsValidTextureFormat(12));
    // Valid numbers are not contiguous: 13 is refused while 33 is accepted, so a simple upper
    // bound would not do.
    EXPECT_FALSE(IsValidTextureFormat(13));
    EXPECT_TRUE(IsValidTextureFormat(33));
    EXPECT_FALSE(IsCompressedTextureFormat(9));
    EXPECT_TRUE(IsCompressedTextureFormat(10));
    EXPECT_TRUE(IsCompressedTextureFormat(30));
    EXPECT_EQ(GetMinimumTextureMipSize(31), 16);
    EXPECT_EQ(GetMinimumTextureMipSize(32), 8);
    EXPECT_EQ(GetMinimumTextureMipSize(11), 4);
    EXPECT_EQ(GetMinimumTextureMipSize(3), 1);
    EXPECT_TRUE(HasAlphaTextureFormat(5));
    EXPECT_FALSE(HasAlphaTextureFormat(3));
    EXPECT_FALSE(HasAlphaTextureFormat(10));
    EXPECT_TRUE(HasAlphaTextureFormat(12));
}
