/*
 * Blits the same random source twice, once with any routine allowed and once with the generic
 * routines only, and requires the two destination buffers to be equal byte for byte. The layouts
 * are gathered once, and ordered pairs of them are then run over a table of sizes, leaving out
 * equal layouts and a few exempt pairs. Both random generators have fixed seeds, so a failing
 * combination comes back on the next run.
 */
#include "BlitTestSupport.h"

#include "Runtime/GfxDevice/BlitConverter.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
std::vector<PixelLayout> LayoutsUnderTest()
{
    std::vector<PixelLayout> layouts;
    for (int i = 0; i < kBuiltinLayoutCount; ++i)
        layouts.push_back(GetBuiltinPixelLayouts()[i]);
    for (TextureFormat format : {kTexFormatAlpha8, kTexFormatARGB4444, kTexFormatRGB24, kTexFormatRGBA32,
                                 kTexFormatARGB32, kTexFormatRGB565})
        layouts.push_back(GetTextureFormatPixelLayout(format));
    // One object is refilled for each layout below; push_back stores a copy, so later InitMasks
    // calls leave the stored ones alone.
    PixelLayout layout;
    layout.InitMasks(32, 0xFF0000, 0xFF00, 0xFF, 0, kPixelLayoutInteger); // X8R8G8B8
    layouts.push_back(layout);
    layout.InitMasks(16, 0x001F, 0x07E0, 0xF800, 0, kPixelLayoutInteger); // BGR565
    layouts.push_back(layout);
    layout.InitMasks(32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u, kPixelLayoutInteger); // A2B10G10R10
    layouts.push_back(layout);
    layout.InitLuminanceAlpha(16, 0x00FF, 0xFF00, kPixelLayoutInteger);
    layouts.push_back(layout);
    // Random, possibly scattered and overlapping masks.
    std::mt19937 random(11);
    for (int bytes = 1; bytes <= 4; ++bytes)
    {
        // Shifting a 32-bit value by 32 is undefined, so four bytes have their mask spelled out.
        // Three bytes give (1 << 24) - 1 = 0xFFFFFF, which keeps the random masks inside the
        // pixel.
        const std::uint32_t keep = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
        layout.InitMasks(8 * bytes, random() & keep, random() & keep, random() & keep, random() & keep & random(),
                         kPixelLayoutInteger);
        layouts.push_back(layout);
    }
    return layouts;
}

// The exemption runs one way only: ARGB1555 to ARGB4444 is skipped, while ARGB4444 to ARGB1555 is
// still compared.
bool IsAlphaWideningException(const PixelLayout& source, const PixelLayout& destination)
{
    const PixelLayout* b = GetBuiltinPixelLayouts();
    return (source.Equals(b[kLayoutARGB1555]) &&
            (destination.Equals(b[kLayoutARGB4444]) || destination.Equals(b[kLayoutARGB8888]))) ||
           (source.Equals(b[kLayoutARGB4444]) && destination.Equals(b[kLayoutARGB8888]));
}
} // namespace

// The hand-written and grouped routines must give the generic routines' results bit for
// bit (apart from the three pairs whose alpha widens to all ones), with and without scaling.
TEST(BlitImageFastPaths, MatchTheGenericRoutinesOverManyLayoutsAndSizes)
{
    const std::vector<PixelLayout> layouts = LayoutsUnderTest();
    std::mt19937 random(5);
    // Source width and height, then destination width and height. Widths 7, 9 and 17 leave pixels
    // over after groups of two, four or eight; the last two entries scale down and up.
    const int sizes[][4] = {{1, 1, 1, 1}, {3, 2, 3, 2}, {4, 1, 4, 1}, {7, 3, 7, 3}, {9, 2, 9, 2},
                            {17, 2, 17, 2}, {8, 4, 5, 3}, {3, 3, 11, 4}};
    int compared = 0;
    for (const PixelLayout& source : layouts)
        for (const PixelLayout& destination : layouts)
        {
            if (source.Equals(destination) || IsAlphaWideningException(source, destination))
                continue;
            for (const auto& size : sizes)
            {
                TestImage in(source, size[0], size[1]);
                for (std::uint8_t& byte : in.bytes)
                    byte = static_cast<std::uint8_t>(random());
                // Both destinations start from the same fill, so a byte written by only one of the
                // routines shows up as a difference.
                TestImage fast(destination, size[2], size[3], 0xCD);
                TestImage generic(destination, size[2], size[3], 0xCD);
                BlitSurface fastSurface = fast.Surface();
                BlitSurface genericSurface = generic.Surface();
                BlitImageWithRoutines(fastSurface, in.Surface(), kBlitScaleNearest, kBlitAnyRoutine);
                BlitImageWithRoutines(genericSurface, in.Surface(), kBlitScaleNearest, kBlitGenericOnly);
                ASSERT_EQ(fast.bytes, generic.bytes)
                    << std::hex << "source masks " << source.redMask << " " << source.greenMask << " "
                    << source.blueMask << " " << source.alphaMask << ", destination masks " << destination.redMask
                    << " " << destination.greenMask << " " << destination.blueMask << " " << destination.alphaMask
                    << std::dec << ", " << size[0] << "x" << size[1] << " -> " << size[2] << "x" << size[3];
                // Two blits that wrote nothing would also compare equal, so the output must differ
                // from the fill.
                ASSERT_NE(generic.bytes, std::vector<std::uint8_t>(generic.bytes.size(), 0xCD));
                ++compared;
            }
        }
    // Guards against the skips above leaving next to nothing compared.
    EXPECT_GT(compared, 1000);
}
