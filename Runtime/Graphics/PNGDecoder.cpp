/*
 * Decodes a PNG held in memory into a destination supplied by the caller, using libpng.
 * DecodePNGPixels checks the signature, creates the libpng structures and owns the decode state;
 * ReadPNG then reads the header, requests the conversions, obtains the destination and fills its
 * rows. A libpng error during ReadPNG jumps back to its recovery point and becomes a false result,
 * after which the caller frees the structures. The check of the destination view also serves the
 * JPEG decoder.
 */
#include "Runtime/Graphics/ImageDecoder.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// A read cursor: data moves forward by as much as remaining shrinks, so together they always mark
// the end of the block.
struct PngMemorySource
{
    const std::uint8_t* data;
    std::size_t remaining;
};

// Hands libpng at most what is left; libpng reports the short read as an error itself.
void PngReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngMemorySource*>(png_get_io_ptr(png));
    const std::size_t count = std::min<std::size_t>(length, source->remaining);
    std::memcpy(out, source->data, count);
    source->data += count;
    source->remaining -= count;
    // libpng takes a normal return as a completely filled buffer, so a short read has to be raised
    // here; png_error does not return.
    if (count < length)
        png_error(png, "unexpected end of data");
}

// Decoding is silent: errors return to the recovery point without a message, warnings
// are dropped.
void PngSilentError(png_structp png, png_const_charp)
{
    // libpng requires that its error handler never returns; the jump lands at the setjmp in
    // ReadPNG.
    png_longjmp(png, 1);
}

void PngIgnoreWarning(png_structp, png_const_charp)
{
}

// Everything the decode keeps lives here, in the caller's frame: libpng leaves ReadPNG
// by longjmp, so that function owns nothing with a destructor.
struct PngDecodeState
{
    PngMemorySource source;
    bool rgbaOrder;
    const ImageDestination* destination;
    ImageReference view;
    std::vector<png_bytep> rows;
};

// These calls only record requests, which libpng carries out while reading rows. Without a gamma
// chunk, an 8-bit grey sample of 100 becomes 100, 100, 100 and gains a 255, stored first for
// ARGB32 and last for RGBA32.
void ApplyTransformations(png_structp png, png_infop info, bool rgbaOrder)
{
    const int bitDepth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    const bool hasTransparencyChunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    if (bitDepth == 16)
        png_set_strip_16(png);
    if (bitDepth < 8)
        png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (hasTransparencyChunk)
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!rgbaOrder)
        png_set_swap_alpha(png);
    // The swap requested above moves only a real alpha channel, so the filler byte needs its own
    // position for each order.
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparencyChunk)
        png_set_filler(png, 0xFF, rgbaOrder ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);

    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma) != 0)
        png_set_gamma(png, 2.0, fileGamma);
}

bool ReadPNG(png_structp png, png_infop info, PngDecodeState* state)
{
    // Returns 0 when first passed and non-zero after an error, so it must run before the libpng
    // calls below.
    if (setjmp(png_jmpbuf(png)))
        return false;

#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
    // The fuzzer's mutations would almost never survive the chunk CRCs and zlib checksum.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#if defined(PNG_IGNORE_ADLER32)
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif

    png_set_read_fn(png, &state->source, PngReadFromMemory);
    png_read_info(png, info);
    ApplyTransformations(png, info, state->rgbaOrder);
    // Interlace handling must be requested before png_read_update_info, which makes the row size
    // checked below describe converted rows. The result is 7 passes for an interlaced image and 1
    // otherwise.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // libpng limits both sides to 2^31 - 1; the transformations always give 4 bytes a pixel.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4)
        return false;

    const TextureFormat format = state->rgbaOrder ? kTexFormatRGBA32 : kTexFormatARGB32;
    state->view = (*state->destination)(static_cast<int>(width), static_cast<int>(height));
    if (!DestinationFits(state->view, static_cast<int>(width), static_cast<int>(height), format))
        return false;

    state->rows.resize(height);
    // PNG stores the top row first, so with height 3 the file's row 0 goes to view row 2 and its
    // row 2 to view row 0.
    for (png_uint_32 i = 0; i < height; ++i)
        state->rows[i] = state->view.GetRowPtr(static_cast<int>(height - 1 - i));
    // Each pass covers the full height and adds its pixels to the same rows, so their contents
    // must survive between passes.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, state->rows.data(), nullptr, height);
    // Reads on to the end chunk, so a file cut off after its pixels still fails; false does not
    // mean that the destination is unchanged.
    png_read_end(png, nullptr);
    return true;
}

constexpr std::size_t kPngSignatureSize = 8;
} // namespace

bool DecodePNGPixels(const std::uint8_t* data, std::size_t size, bool rgbaOrder, const ImageDestination& destination)
{
    // The size test comes first because the signature comparison reads 8 bytes.
    if (data == nullptr || size < kPngSignatureSize || png_sig_cmp(data, 0, kPngSignatureSize) != 0)
        return false;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngSilentError, PngIgnoreWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }

    PngDecodeState state{{data, size}, rgbaOrder, &destination, {}, {}};
    const bool decoded = ReadPNG(png, info, &state);
    // Success, a refused destination and a libpng error all arrive here, so both structures are
    // freed once.
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

bool DestinationFits(const ImageReference& view, int width, int height, TextureFormat format)
{
    // The product is 64-bit because a wide image's row can exceed an int. Longer rows are
    // accepted: 10 RGBA32 pixels need 40 bytes, so a row of 48 passes and one of 36 does not.
    const std::int64_t rowBytes = static_cast<std::int64_t>(width) * GetBytesFromTextureFormat(format);
    return view.GetImageData() != nullptr && view.GetFormat() == format && view.GetWidth() == width &&
           view.GetHeight() == height && view.GetRowBytes() >= rowBytes;
}
