#pragma once
// Decoding of DXT1, DXT3 and DXT5 blocks into RGBA32 pixels, for devices without S3TC
// and for reading pixels of compressed textures.

#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdint>

// Decodes every block of a DXT1, DXT3 or DXT5 image into RGBA32 pixels whose rows are
// destinationPitch pixels apart. Each block writes all its 4×4 pixels, so the destination
// holds whole blocks. Other formats and non-positive sizes write nothing.
void DecompressDXTImage(TextureFormat format, int width, int height, const std::uint8_t* source, int destinationPitch,
                        std::uint32_t* destination);
