/*
 * Encodes PNG and JPEG files into byte vectors with libpng and libjpeg. WritePng and WriteJpeg own
 * the library structures and buffers, while inner helpers make the library calls. Both libraries
 * report errors by longjmp, which lands in the helper; it returns false, and the outer function
 * then cleans up and returns an empty vector. That split keeps objects with destructors out of the
 * frames that are jumped through.
 */
#include "Tests/Runtime/Graphics/ImageFileWriters.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>

namespace image_files
{
namespace
{
// libpng calls this for each piece of output; the io pointer is the vector given to
// png_set_write_fn.
void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

// Must be supplied even though it does nothing: given a null flush function, libpng installs its
// own, which treats the io pointer as a FILE.
void NoFlush(png_structp)
{
}

// libpng leaves by longjmp: no destructors in this frame.
bool WritePngRows(png_structp png, png_infop info, const PngDescription& d, std::vector<std::uint8_t>* bytes,
                  std::vector<png_color>* palette)
{
    // An error in any call below resumes here with a nonzero value. Bytes written so far stay in
    // the vector, and WritePng discards them.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, bytes, AppendToVector, NoFlush);
    png_set_IHDR(png, info, d.width, d.height, d.bitDepth, d.colorType,
                 d.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette->empty())
        png_set_PLTE(png, info, palette->data(), static_cast<int>(palette->size()));
    if (d.gamma > 0.0)
        png_set_gAMA(png, info, d.gamma);
    png_color_16 transparent{};
    if (d.transparentGrey >= 0)
    {
        transparent.gray = static_cast<png_uint_16>(d.transparentGrey);
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    }
    png_write_info(png, info);
    // Returns 7 for Adam7 and 1 otherwise. Every pass is fed all the rows, and libpng picks the
    // pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (const auto& row : d.rows)
            png_write_row(png, row.data());
    png_write_end(png, info);
    return true;
}

void JpegTestErrorExit(j_common_ptr info)
{
    // libjpeg requires that this handler does not return, and its default one ends the process.
    // Jumping out turns the error into a false result.
    std::longjmp(*static_cast<std::jmp_buf*>(info->client_data), 1);
}

bool CompressJpeg(jpeg_compress_struct* info, std::jmp_buf* recovery, int width, int height, int components,
                  const std::vector<std::uint8_t>* pixels, int quality, unsigned char** out, unsigned long* outSize)
{
    if (setjmp(*recovery))
        return false;
    jpeg_create_compress(info);
    jpeg_mem_dest(info, out, outSize);
    info->image_width = static_cast<JDIMENSION>(width);
    info->image_height = static_cast<JDIMENSION>(height);
    info->input_components = components;
    // Any count other than 1 or 3 is taken as CMYK.
    info->in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height)
    {
        // libjpeg advances next_scanline itself. Scanline 2 of a 16-pixel RGB picture starts at
        // byte 96.
        JSAMPROW row = const_cast<JSAMPLE*>(pixels->data()) +
                       static_cast<std::size_t>(info->next_scanline) * width * components;
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}
} // namespace

std::vector<std::uint8_t> WritePng(const PngDescription& description)
{
    std::vector<std::uint8_t> bytes;
    std::vector<png_color> palette;
    // Takes whole triples only: 9 bytes give three entries, and one or two left-over bytes are
    // ignored.
    for (std::size_t i = 0; i + 2 < description.palette.size(); i += 3)
        palette.push_back({description.palette[i], description.palette[i + 1], description.palette[i + 2]});
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool written = WritePngRows(png, info, description, &bytes, &palette);
    png_destroy_write_struct(&png, &info);
    return written ? bytes : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> WriteJpeg(int width, int height, int components, const std::vector<std::uint8_t>& pixels,
                                    int quality)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf recovery;
    info.err = jpeg_std_error(&errors);
    errors.error_exit = JpegTestErrorExit;
    // Set before compression begins, since jpeg_create_compress clears the structure but keeps err
    // and client_data.
    info.client_data = &recovery;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const bool written = CompressJpeg(&info, &recovery, width, height, components, &pixels, quality, &out, &outSize);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes;
    if (written)
        bytes.assign(out, out + outSize);
    // jpeg_mem_dest allocates the buffer with malloc and leaves it to the caller, so it is freed
    // here after the copy.
    std::free(out);
    return bytes;
}
} // namespace image_files
