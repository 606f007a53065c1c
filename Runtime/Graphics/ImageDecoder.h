#pragma once
// PNG (libpng) and JPEG (libjpeg) decoding from memory into a destination that the caller
// chooses once the image's size is known. Rows land bottom-up: the top row of the picture
// goes to the destination's last row.

#include "Runtime/Graphics/Image.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Called once per decode with the image's size; returns the view to write into. The view
// must have exactly that size, the layout the decoder asks for (see below) and rows of at
// least width × bytes per pixel; anything else (an empty view included) stops the decode
// with failure before a row is written.
using ImageDestination = std::function<ImageReference(int width, int height)>;

// Every PNG becomes 4 bytes per pixel: ARGB32 (alpha, red, green, blue) or, with
// rgbaOrder, RGBA32. 16-bit samples are cut to 8 bits, palettes and greyscale expanded, a
// transparency chunk becomes alpha and images without alpha get 255. A gAMA chunk is
// corrected for a screen gamma of 2.0. False for bytes that are not a PNG, a library error
// or a refused destination.
bool DecodePNGPixels(const std::uint8_t* data, std::size_t size, bool rgbaOrder, const ImageDestination& destination);

// Colour and greyscale JPEGs become RGB24 or, with rgbaOrder, RGBA32 with alpha 255
// (greyscale repeated into red, green and blue). Other component counts (CMYK) are refused.
// A file that ends early decodes as far as its data goes. False on a library error or a
// refused destination.
bool DecodeJPEGPixels(const std::uint8_t* data, std::size_t size, bool rgbaOrder, const ImageDestination& destination);

// True when the view has data, exactly width × height pixels of the format and rows long
// enough for them: the check both decoders make before writing a row.
bool DestinationFits(const ImageReference& view, int width, int height, TextureFormat format);
