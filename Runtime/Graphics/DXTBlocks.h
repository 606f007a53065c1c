#pragma once
// Copies of DXT block images: block rows of (width + 3) / 4 blocks, 8 bytes each for
// DXT1 and 16 for DXT3 and DXT5, from the first image row upwards.

#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdint>

// Copies the block rows of a source into a destination of equal or larger size with
// tight block rows; with clearPadding the rest of the destination becomes zero bytes.
// A destination with fewer blocks across or fewer block rows is left untouched.
void CopyDXTBlocksPadded(TextureFormat format, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                         std::uint8_t* destination, int destinationWidth, int destinationHeight, bool clearPadding);

// Writes each DXT1 block of the source as a DXT5 block with an opaque alpha part. A
// destination smaller than the source is left untouched.
void FillDXTBlocks(const std::uint8_t* source, int width, int height, std::uint8_t* destination, int destinationWidth,
                   int destinationHeight);
