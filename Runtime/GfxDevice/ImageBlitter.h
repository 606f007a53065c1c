#pragma once
// Copies pixel rectangles between memory images of any integer pixel layout:
// converting layouts, scaling (nearest or bilinear), flipping and clearing.

#include "Runtime/GfxDevice/PixelLayout.h"

#include <cstdint>

struct BlitSurface
{
    int width = 0;
    int height = 0;
    // Bytes from the start of one row to the next.
    int pitch = 0;
    PixelLayout layout;
    // Row 0.
    std::uint8_t* data = nullptr;

    void Init(int width, int height, int pitch, const PixelLayout& layout, std::uint8_t* data);
};

enum BlitType
{
    kBlitCopy = 0,
    kBlitScaleNearest = 1,
    // Bilinear when both layouts are equal, nearest otherwise.
    kBlitScaleFiltered = 2,
};

// Copies source into destination. Empty surfaces, non-integer layouts and layouts wider
// than 32 bits do nothing, except a copy between equal layouts without scaling, which
// copies the overlapping bytes whatever the layout.
void BlitImage(BlitSurface& destination, const BlitSurface& source, int blitType);

enum ClearChannelMask
{
    kClearColor = 1,
    kClearAlpha = 2,
};

// argb is an ARGB8888 colour; channelMask selects colour and/or alpha channels.
void ClearImage(BlitSurface& surface, std::uint32_t argb, int channelMask);

// Reverses the row order in place.
void FlipImageVertically(BlitSurface& surface);
