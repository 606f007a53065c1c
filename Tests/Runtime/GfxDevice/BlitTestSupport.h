/*
 * Owns a tightly packed pixel buffer, lends it to the blitter as a BlitSurface, and reads or
 * writes single pixels as integers for checking. Surfaces point into the image's own bytes, so the
 * image must outlive them and its vector must not be resized meanwhile.
 */
#pragma once
// Small pixel buffers for blitter tests, sized exactly so that AddressSanitizer sees
// every read or write past them.

#include "Runtime/GfxDevice/ImageBlitter.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdint>
#include <vector>

struct TestImage
{
    PixelLayout layout;
    int width = 0;
    int height = 0;
    int pitch = 0;
    std::vector<std::uint8_t> bytes;

    // Members are initialised in declaration order, so pitch must stay declared before bytes,
    // whose size is computed from it.
    TestImage(const PixelLayout& pixelLayout, int w, int h, std::uint8_t fill = 0)
        : layout(pixelLayout), width(w), height(h), pitch(w * pixelLayout.GetBytesPerPixel()),
          bytes(static_cast<std::size_t>(pitch) * h, fill)
    {
    }

    BlitSurface Surface()
    {
        BlitSurface surface;
        surface.Init(width, height, pitch, layout, bytes.data());
        return surface;
    }

    std::uint8_t* At(int x, int y) { return bytes.data() + y * pitch + x * layout.GetBytesPerPixel(); }

    // The lowest byte comes first, whatever the host's byte order: bytes 0x11, 0x22 read as
    // 0x2211. Pixels wider than four bytes give only their first four, and Set leaves the rest
    // unchanged.
    std::uint32_t Get(int x, int y)
    {
        const std::uint8_t* p = At(x, y);
        std::uint32_t v = 0;
        for (int i = 0; i < layout.GetBytesPerPixel() && i < 4; ++i)
            v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
        return v;
    }

    void Set(int x, int y, std::uint32_t v)
    {
        std::uint8_t* p = At(x, y);
        for (int i = 0; i < layout.GetBytesPerPixel() && i < 4; ++i)
            p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
};

inline const PixelLayout& Builtin(BuiltinPixelLayout index)
{
    return GetBuiltinPixelLayouts()[index];
}

inline PixelLayout FormatLayout(TextureFormat format)
{
    return GetTextureFormatPixelLayout(format);
}

inline void Blit(TestImage& destination, TestImage& source, int type)
{
    BlitSurface d = destination.Surface();
    const BlitSurface s = source.Surface();
    BlitImage(d, s, type);
}
