/*
 * Drives EncodePNGImage and WritePNGFile and reads the results back with libpng, so that pixel
 * layout, row order and failure results are checked on real PNG data. Encoded bytes go through
 * Decode, which owns the libpng structs and calls ReadRows; libpng then pulls its input through
 * ReadFromMemory from a MemoryReader offset. The file tests work in a ScratchFolder that is
 * deleted when the test ends. The base folder is process-wide state, so the test that changes it
 * puts the old value back.
 */
#include "Runtime/Graphics/PNGWriter.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/Graphics/Image.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace
{
struct DecodedPNG
{
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int colorType = -1, bitDepth = -1;
    // Rows as stored in the file: top row first.
    std::vector<std::vector<std::uint8_t>> rows;
};

struct MemoryReader
{
    const std::vector<std::uint8_t>* bytes;
    std::size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in ReadRows, so a truncated PNG gives ok
    // == false and the copy below is not reached.
    if (reader->offset + length > reader->bytes->size())
        png_error(png, "read past end");
    std::copy_n(reader->bytes->data() + reader->offset, length, out);
    reader->offset += length;
}

bool ReadRows(png_structp png, png_infop info, MemoryReader* reader, DecodedPNG* decoded)
{
    // libpng reports errors by jumping back to this point, where setjmp then returns non-zero. The
    // reader, the result and the png structs belong to Decode, so its cleanup runs whether this
    // function succeeds or fails.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, reader, ReadFromMemory);
    png_read_info(png, info);
    decoded->width = png_get_image_width(png, info);
    decoded->height = png_get_image_height(png, info);
    decoded->colorType = png_get_color_type(png, info);
    decoded->bitDepth = png_get_bit_depth(png, info);
    // The row size is known once png_read_info has run; two 8-bit RGB pixels give 6 bytes.
    decoded->rows.assign(decoded->height, std::vector<std::uint8_t>(png_get_rowbytes(png, info)));
    for (auto& row : decoded->rows)
        png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    return true;
}

DecodedPNG Decode(const std::vector<std::uint8_t>& bytes)
{
    DecodedPNG decoded;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&bytes, 0};
    decoded.ok = ReadRows(png, info, &reader, &decoded);
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ScratchFolder
{
public:
    ScratchFolder()
    {
        // mkdtemp replaces the X characters in place, so the name has to be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/PNGWriterTests.XXXXXX";
        m_Path = mkdtemp(name);
    }
    ~ScratchFolder() { std::filesystem::remove_all(m_Path); }
    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
};
} // namespace

TEST(EncodePNGImage, WritesRGB565AsWidenedRGBWithTheTopRowFirst)
{
    Image image(2, 3, kTexFormatRGB565);
    // Widening shifts the bits up and leaves the low ones zero: 31 becomes 248 and 63 becomes 252.
    // In 0x0841 red is 1, green 2 and blue 1, which gives 8, 8, 8.
    const std::uint16_t pixels[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x0841};
    std::memcpy(image.GetImageData(), pixels, sizeof(pixels));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(EncodePNGImage(image, bytes));
    const DecodedPNG png = Decode(bytes);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 2u);
    EXPECT_EQ(png.height, 3u);
    EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png.bitDepth, 8);
    // File row 0 is image row 2.
    EXPECT_EQ(png.rows[0], (std::vector<std::uint8_t>{0, 0, 0, 8, 8, 8}));
    EXPECT_EQ(png.rows[1], (std::vector<std::uint8_t>{0, 0, 248, 248, 252, 248}));
    EXPECT_EQ(png.rows[2], (std::vector<std::uint8_t>{248, 0, 0, 0, 252, 0}));
}

TEST(EncodePNGImage, WritesFormatsWithAlphaAsRGBA)
{
    Image image(2, 1, kTexFormatARGB32);
    // ARGB32 stores alpha first, while PNG wants it last, so 0x80 moves behind 1, 2, 3.
    const std::uint8_t argb[8] = {0x80, 1, 2, 3, 0xFF, 4, 5, 6};
    std::memcpy(image.GetImageData(), argb, sizeof(argb));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(EncodePNGImage(image, bytes));
    const DecodedPNG png = Decode(bytes);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(png.rows[0], (std::vector<std::uint8_t>{1, 2, 3, 0x80, 4, 5, 6, 0xFF}));

    Image alpha(1, 1, kTexFormatAlpha8);
    alpha.GetImageData()[0] = 0x42;
    ASSERT_TRUE(EncodePNGImage(alpha, bytes));
    // The vector still held the 2 x 1 PNG before this call. Had the encoder appended, Decode would
    // have read that older image from offset 0.
    EXPECT_EQ(Decode(bytes).rows[0], (std::vector<std::uint8_t>{0, 0, 0, 0x42}));
}

TEST(EncodePNGImage, FailsForAnEmptyImage)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(EncodePNGImage(ImageReference(), bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(WritePNGFile, WritesTheEncodedBytesToAPathMadeAbsolute)
{
    ScratchFolder folder;
    const std::string previousBase = GetBaseFolder();
    SetBaseFolder(folder.Path().string());
    Image image(3, 2, kTexFormatRGB24);
    for (int i = 0; i < 18; ++i)
        image.GetImageData()[i] = static_cast<std::uint8_t>(i * 13);
    // EXPECT, not ASSERT: a failure must still reach the next line, which restores the base
    // folder.
    EXPECT_TRUE(WritePNGFile(image, "shot.png"));
    SetBaseFolder(previousBase);

    std::vector<std::uint8_t> encoded;
    ASSERT_TRUE(EncodePNGImage(image, encoded));
    EXPECT_EQ(ReadFile(folder.Path() / "shot.png"), encoded);
}

TEST(WritePNGFile, ReportsFailuresAndLeavesAnEmptyFileWhenEncodingFails)
{
    ScratchFolder folder;
    Image image(1, 1, kTexFormatRGB24);
    // The parent folder does not exist and is not created, so the write fails.
    EXPECT_FALSE(WritePNGFile(image, (folder.Path() / "missing" / "shot.png").string()));

    const std::filesystem::path empty = folder.Path() / "empty.png";
    EXPECT_FALSE(WritePNGFile(ImageReference(), empty.string()));
    // The file exists although nothing was encoded, so a false result does not mean that no file
    // was left behind.
    ASSERT_TRUE(std::filesystem::exists(empty));
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);

    // A full disk: the bytes reach the file only when it is closed, and that failure counts.
    if (std::filesystem::exists("/dev/full"))
    {
        EXPECT_FALSE(WritePNGFile(image, "/dev/full"));
    }
}
