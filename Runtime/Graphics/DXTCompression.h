#pragma once
// DXT1 and DXT5 compression of RGBA32 images through stb_dxt. Block rows start at
// image row 0.

#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdint>

// source: width × height RGBA32 pixels with tight rows. destination: ((width + 3) / 4)
// × ((height + 3) / 4) blocks of 16 bytes (dxt5) or 8 bytes. Edge blocks repeat the
// image's own pixels. Nothing happens for a non-positive size.
void CompressImageDXT(int width, int height, const std::uint8_t* source, std::uint8_t* destination, bool dxt5,
                      bool dither);
