// Blits, clears and flips between random layouts (texture formats or arbitrary masks and
// flags), sizes and pixels, on buffers of exactly their size. Converting blits are also
// run through the generic routines alone, and the two results must agree.
#include "Runtime/GfxDevice/BlitConverter.h"
#include "Runtime/GfxDevice/ImageBlitter.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Tools/fuzz/FuzzByteReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using Input = FuzzByteReader;

// A first byte below 0x80 picks one of 13 texture formats, so about half the inputs use real
// layouts. The others get 0 to 40 bits per pixel with arbitrary masks and flags.
PixelLayout ReadLayout(Input& in)
{
    const std::uint8_t kind = in.Byte();
    if (kind < 0x80)
        return GetTextureFormatPixelLayout(kind % 13);
    const int bits = in.Byte() % 41;
    // Keeps the masks inside the pixel: 16 bits give 0xFFFF and 0 bits give 0. From 32 bits up the
    // shift would be undefined, so all ones are used.
    const std::uint32_t keep = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    const std::uint32_t flagBits = in.Byte();
    std::uint32_t flags = 0;
    if (flagBits & 1)
        flags |= kPixelLayoutInteger;
    if (flagBits & 2)
        flags |= kPixelLayoutSwap16;
    if (flagBits & 4)
        flags |= kPixelLayoutFloat;
    PixelLayout layout;
    if (flagBits & 8)
        layout.InitLuminanceAlpha(bits, in.Word() & keep, in.Word() & keep, flags);
    else
        layout.InitMasks(bits, in.Word() & keep, in.Word() & keep, in.Word() & keep, in.Word() & keep, flags);
    return layout;
}

// The surface points into the vector, so whoever replaces or resizes the bytes must set
// surface.data again.
struct Buffer
{
    std::vector<std::uint8_t> bytes;
    BlitSurface surface;

    Buffer(Input& in, const PixelLayout& layout)
    {
        // Sizes run from 0 to 39. A zero height, or a zero pitch, leaves the vector empty and the
        // surface with a null pointer.
        const int width = in.Byte() % 40;
        const int height = in.Byte() % 40;
        // Adds 0 to 4 bytes of padding to each row: 3 pixels of 4 bytes with 2 extra give a pitch
        // of 14, which need not be a multiple of the pixel size.
        const int pitch = width * layout.GetBytesPerPixel() + in.Byte() % 5;
        bytes.resize(static_cast<std::size_t>(pitch) * height);
        in.Fill(bytes);
        surface.Init(width, height, pitch, layout, bytes.empty() ? nullptr : bytes.data());
    }
};

// The conversions for which the fast and generic results may differ. Direction counts: only going
// from fewer alpha bits to more is excused.
bool IsAlphaWideningException(const PixelLayout& source, const PixelLayout& destination)
{
    const PixelLayout* b = GetBuiltinPixelLayouts();
    return (source.Equals(b[kLayoutARGB1555]) &&
            (destination.Equals(b[kLayoutARGB4444]) || destination.Equals(b[kLayoutARGB8888]))) ||
           (source.Equals(b[kLayoutARGB4444]) && destination.Equals(b[kLayoutARGB8888]));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    const std::uint8_t operation = in.Byte() % 4;
    const std::uint8_t blitType = in.Byte() % 3;
    const PixelLayout sourceLayout = ReadLayout(in);
    const PixelLayout destinationLayout = ReadLayout(in);
    Buffer source(in, sourceLayout);
    Buffer destination(in, destinationLayout);
    switch (operation)
    {
    case 0:
        BlitImage(destination.surface, source.surface, blitType);
        break;
    case 1:
    {
        const std::uint32_t color = in.Word();
        ClearImage(destination.surface, color, in.Byte() % 4);
        break;
    }
    case 2:
        FlipImageVertically(destination.surface);
        break;
    default:
    {
        // Without filtering every fast routine must equal the generic one.
        const std::vector<std::uint8_t> before = destination.bytes;
        // Filtered scaling is replaced by nearest, since the two paths are compared only without
        // filtering.
        const int type = blitType == kBlitScaleFiltered ? static_cast<int>(kBlitScaleNearest) : blitType;
        BlitImageWithRoutines(destination.surface, source.surface, type, kBlitAnyRoutine);
        const std::vector<std::uint8_t> fast = destination.bytes;
        // Both runs must start from the same pixels, because a blit may read the destination or
        // leave parts of it untouched. The assignment may move the vector's storage, so the
        // surface's pointer is set again.
        destination.bytes = before;
        destination.surface.data = destination.bytes.empty() ? nullptr : destination.bytes.data();
        BlitImageWithRoutines(destination.surface, source.surface, type, kBlitGenericOnly);
        // Compares whole buffers, row padding included, so a routine that writes past the end of a
        // row is caught as well.
        if (fast != destination.bytes && !IsAlphaWideningException(sourceLayout, destinationLayout))
            __builtin_trap();
        break;
    }
    }
    return 0;
}
