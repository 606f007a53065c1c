#pragma once
// Small PNG and JPEG files made in memory for the decoder tests, with the chunks and
// layouts the decoders must handle.

#include <cstdint>
#include <vector>

namespace image_files
{
struct PngDescription
{
    int width = 1;
    int height = 1;
    int colorType = 2; // PNG_COLOR_TYPE_RGB
    int bitDepth = 8;
    bool interlaced = false;
    // Written as a gAMA chunk when positive.
    double gamma = 0.0;
    // Palette entries (red, green, blue) for colour type 3.
    std::vector<std::uint8_t> palette;
    // A tRNS chunk: the transparent grey value (colour type 0) when set.
    int transparentGrey = -1;
    // Rows as stored in the file (top row first), packed at the bit depth.
    std::vector<std::vector<std::uint8_t>> rows;
};

// Empty when libpng refuses the description.
std::vector<std::uint8_t> WritePng(const PngDescription& description);

// components 1 (greyscale), 3 (RGB) or 4 (CMYK); pixels top row first, tightly packed.
// Empty when libjpeg refuses.
std::vector<std::uint8_t> WriteJpeg(int width, int height, int components, const std::vector<std::uint8_t>& pixels,
                                    int quality = 100);
} // namespace image_files
