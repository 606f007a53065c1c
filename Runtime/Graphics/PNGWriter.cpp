#include "Runtime/Graphics/PNGWriter.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/Graphics/Image.h"

#include <png.h>

#include <cstdio>

namespace
{
void PngWriteToMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool failed = false;
    try
    {
        bytes->insert(bytes->end(), data, data + length);
    }
    catch (...)
    {
        failed = true;
    }
    // Raised outside the handler: libpng leaves by longjmp.
    if (failed)
        png_error(png, "out of memory");
}

void PngFlush(png_structp)
{
}

// libpng reports errors by longjmp to here, so nothing in this function has a destructor.
bool WritePNGRows(png_structp png, png_infop info, const ImageReference& image, bool rgb,
                  std::vector<std::uint8_t>* bytes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, bytes, PngWriteToMemory, PngFlush);
    // Screenshots are written while the game runs: speed before size.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.GetWidth()), static_cast<png_uint_32>(image.GetHeight()), 8,
                 rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Engine rows run bottom-up, PNG rows top-down.
    for (int row = image.GetHeight() - 1; row >= 0; --row)
        png_write_row(png, image.GetRowPtr(row));
    png_write_end(png, info);
    return true;
}
} // namespace

bool EncodePNGImage(const ImageReference& image, std::vector<std::uint8_t>& bytes)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    bytes.clear();
    bytes.reserve(4096);

    const bool rgb = image.GetFormat() == kTexFormatRGB24 || image.GetFormat() == kTexFormatRGB565;
    Image converted(image.GetWidth(), image.GetHeight(), rgb ? kTexFormatRGB24 : kTexFormatRGBA32);
    converted.BlitImage(image, 0);
    // An image too large to convert is not handed to libpng as null rows.
    const bool written = converted.GetImageData() != nullptr && WritePNGRows(png, info, converted, rgb, &bytes);
    png_destroy_write_struct(&png, &info);
    return written && !bytes.empty();
}

bool WritePNGFile(const ImageReference& image, const std::string& path)
{
    std::FILE* file = std::fopen(MakeAbsolutePath(path).c_str(), "wb");
    if (file == nullptr)
        return false;
    std::vector<std::uint8_t> bytes;
    if (!EncodePNGImage(image, bytes))
    {
        std::fclose(file);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // A short write or a failed close (a full disk) is a failure, not a success.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}
