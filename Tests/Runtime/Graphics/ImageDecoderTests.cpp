/*
 * Builds small PNG and JPEG files in memory, decodes them and compares the pixels with known
 * values. Each decode call is given a destination callback; the decoder passes the picture's size
 * to it and gets back a view to fill. ImageSink supplies that callback and owns the image, so
 * pixels can be read once the decoder returns. Rows come out bottom up: y 0 of a decoded image is
 * the file's last row. The refusal tests check the return value, and some also check that no
 * destination was requested or that no byte was written.
 */
#include "Runtime/Graphics/ImageDecoder.h"

#include "Tests/Runtime/Graphics/ImageFileWriters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace image_decoder_tests
{
using image_files::PngDescription;
using Pixel = std::vector<std::uint8_t>;

// An Image of the requested size in the given format, remembering the size it was asked for.
struct ImageSink
{
    explicit ImageSink(TextureFormat f) : format(f) {}

    TextureFormat format;
    std::unique_ptr<Image> image;
    // Stays -1 until the callback runs, so a decode that never asked for a destination cannot
    // match a real size.
    int askedWidth = -1, askedHeight = -1;

    // The callback captures this, so the sink must stay alive and in place while the decoder uses
    // it. Each call replaces image, which lets one sink serve several decodes; the returned view
    // borrows the new image's memory.
    ImageDestination Destination()
    {
        return [this](int width, int height) {
            askedWidth = width;
            askedHeight = height;
            image = std::make_unique<Image>(width, height, format);
            return static_cast<ImageReference>(*image);
        };
    }
    // Copies one pixel as raw bytes in the memory order of format, with y counted from the bottom.
    // A destination must have been requested first, since image is null until then. In RGB24, x 3
    // starts 9 bytes into the row.
    Pixel At(int x, int y) const
    {
        const int bpp = GetBytesFromTextureFormat(format);
        const std::uint8_t* p = image->GetRowPtr(y) + x * bpp;
        return Pixel(p, p + bpp);
    }
};

struct PngCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    PngDescription file;
    // Goes to the decoder and also picks the sink's format: true puts alpha last, false puts it
    // first.
    bool rgbaOrder;
    // Pixels of the bottom row of the picture (the file's last row), left to right.
    std::vector<Pixel> bottomRow;
};

// Describes a one-row picture, since height keeps its default of 1. The row is packed at bitDepth,
// so three 4-bit pixels take two bytes. PNG colour types 0, 2, 3, 4 and 6 are grey, RGB, palette,
// grey with alpha and RGBA.
PngDescription Png(int width, int colorType, int bitDepth, std::vector<std::uint8_t> row)
{
    PngDescription d;
    d.width = width;
    d.colorType = colorType;
    d.bitDepth = bitDepth;
    d.rows = {std::move(row)};
    return d;
}

std::vector<PngCase> PngCases()
{
    // The transparent value 20 matches the middle pixel alone, which gets alpha 0 but keeps its
    // grey level.
    PngDescription greyWithTransparency = Png(3, 0, 8, {10, 20, 30});
    greyWithTransparency.transparentGrey = 20;
    // Two pixels share a byte, high half first: 0x01 holds indices 0 and 1, and 0x20 holds index 2
    // and an unused half. The palette turns them into red, green and blue.
    PngDescription palette = Png(3, 3, 4, {0x01, 0x20});
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    // In the one-bit case 0xA0 is 1010 0000, so the three pixels read 1, 0, 1 and widen to 255, 0,
    // 255. PNG stores 16-bit samples high byte first, so 0x12 0x34 is reduced to 0x12.
    return {
        {"RgbBecomesArgbWithOpaqueAlpha", Png(2, 2, 8, {1, 2, 3, 4, 5, 6}), false, {{255, 1, 2, 3}, {255, 4, 5, 6}}},
        {"RgbInCompressModeBecomesRgba", Png(2, 2, 8, {1, 2, 3, 4, 5, 6}), true, {{1, 2, 3, 255}, {4, 5, 6, 255}}},
        {"RgbaMovesAlphaInFront", Png(1, 6, 8, {1, 2, 3, 4}), false, {{4, 1, 2, 3}}},
        {"RgbaKeepsOrderInCompressMode", Png(1, 6, 8, {1, 2, 3, 4}), true, {{1, 2, 3, 4}}},
        {"TransparentGreyOnlyGetsAlphaZero", greyWithTransparency, false,
         {{255, 10, 10, 10}, {0, 20, 20, 20}, {255, 30, 30, 30}}},
        {"SixteenBitKeepsHighBytes", Png(1, 2, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}), false, {{255, 0x12, 0x56, 0x9A}}},
        {"FourBitPaletteExpands", palette, false, {{255, 255, 0, 0}, {255, 0, 255, 0}, {255, 0, 0, 255}}},
        {"OneBitGreyWidensToFullRange", Png(3, 0, 1, {0xA0}), true, {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
        {"GreyAlphaBecomesColour", Png(1, 4, 8, {7, 9}), false, {{9, 7, 7, 7}}},
    };
}

class PngDecodeTest : public testing::TestWithParam<PngCase>
{
};

TEST_P(PngDecodeTest, GivesFourBytesPerPixel)
{
    const PngCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = image_files::WritePng(c.file);
    // Empty means libpng refused the description; stopping here keeps a writer failure from
    // looking like a decoder failure.
    ASSERT_FALSE(bytes.empty());
    // The format has to agree with the requested order, because a view in another layout is
    // refused.
    ImageSink sink{c.rgbaOrder ? kTexFormatRGBA32 : kTexFormatARGB32};
    ASSERT_TRUE(DecodePNGPixels(bytes.data(), bytes.size(), c.rgbaOrder, sink.Destination()));
    EXPECT_EQ(sink.askedWidth, c.file.width);
    EXPECT_EQ(sink.askedHeight, c.file.height);
    for (int x = 0; x < static_cast<int>(c.bottomRow.size()); ++x)
        EXPECT_EQ(sink.At(x, 0), c.bottomRow[x]) << "pixel " << x;
}

// The lambda names each run after its case instead of its index, so a failure shows which layout
// broke.
INSTANTIATE_TEST_SUITE_P(Layouts, PngDecodeTest, testing::ValuesIn(PngCases()),
                         [](const testing::TestParamInfo<PngCase>& info) { return info.param.name; });

// A 3 × 4 RGB picture whose pixel (x, row from top) is (x, row, 100 + x + 10 × row).
PngDescription Gradient(bool interlaced)
{
    // Every pixel differs from the others, so a swapped, mirrored or misplaced one shows up. For
    // example, x 2 in row 3 is (2, 3, 132).
    PngDescription d;
    d.width = 3;
    d.height = 4;
    d.interlaced = interlaced;
    for (int row = 0; row < d.height; ++row)
    {
        std::vector<std::uint8_t> bytes;
        for (int x = 0; x < d.width; ++x)
            bytes.insert(bytes.end(), {std::uint8_t(x), std::uint8_t(row), std::uint8_t(100 + x + 10 * row)});
        d.rows.push_back(bytes);
    }
    return d;
}

// An interlaced file stores its pixels in seven passes, yet must decode to the same image as the
// plain one.
TEST(PngDecode, RowsRunBottomUpWithAndWithoutInterlacing)
{
    for (bool interlaced : {false, true})
    {
        const std::vector<std::uint8_t> bytes = image_files::WritePng(Gradient(interlaced));
        ImageSink sink{kTexFormatARGB32};
        ASSERT_TRUE(DecodePNGPixels(bytes.data(), bytes.size(), false, sink.Destination()));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x)
            {
                // Image row 0 is file row 3, so the pixel at (1, 0) is expected as 255, 1, 3, 131.
                const int rowFromTop = 3 - y;
                EXPECT_EQ(sink.At(x, y), (Pixel{255, std::uint8_t(x), std::uint8_t(rowFromTop),
                                                std::uint8_t(100 + x + 10 * rowFromTop)}))
                    << "interlaced " << interlaced << " at " << x << "," << y;
            }
    }
}

TEST(PngDecode, GammaChunkIsCorrectedForScreenGammaTwo)
{
    // Without a gamma chunk the grey value must pass through unchanged, which gives the baseline
    // for the second decode.
    PngDescription plain = Png(1, 0, 8, {128});
    PngDescription withGamma = plain;
    withGamma.gamma = 0.45455;

    ImageSink sink{kTexFormatARGB32};
    std::vector<std::uint8_t> bytes = image_files::WritePng(plain);
    ASSERT_TRUE(DecodePNGPixels(bytes.data(), bytes.size(), false, sink.Destination()));
    EXPECT_EQ(sink.At(0, 0), (Pixel{255, 128, 128, 128}));

    bytes = image_files::WritePng(withGamma);
    ASSERT_TRUE(DecodePNGPixels(bytes.data(), bytes.size(), false, sink.Destination()));
    // Encoded value v is shown as (v / 255)^(1 / (file gamma × screen gamma)).
    const double expected = 255.0 * std::pow(128.0 / 255.0, 1.0 / (0.45455 * 2.0));
    // The formula gives about 119.5 for 128, so the tolerance of 1 admits either rounding. Byte 1
    // is red, as alpha comes first in ARGB32.
    EXPECT_NEAR(sink.At(0, 0)[1], expected, 1.0);
    EXPECT_NE(sink.At(0, 0)[1], 128);
}

TEST(PngDecode, RefusesWhatIsNotAWholeValidPng)
{
    const std::vector<std::uint8_t> good = image_files::WritePng(Gradient(false));
    std::vector<std::uint8_t> badChecksum = good;
    // The last byte of the IHDR chunk's CRC (signature 8 + length 4 + type 4 + data 13 + CRC 4).
    badChecksum[32] ^= 0xFF;
    // The cuts fall at different depths: 7 bytes is less than the 8-byte signature, and 40 ends
    // inside the header of the chunk after IHDR, which itself ends at 33. Dropping 20 bytes
    // removes the 12-byte IEND chunk and the end of the image data before it.
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        std::vector<std::uint8_t>(good.begin(), good.begin() + 7),
        std::vector<std::uint8_t>(good.begin(), good.begin() + 40),
        std::vector<std::uint8_t>(good.begin(), good.end() - 20),
        badChecksum,
        {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'},
    };
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        ImageSink sink{kTexFormatARGB32};
        EXPECT_FALSE(DecodePNGPixels(inputs[i].data(), inputs[i].size(), false, sink.Destination())) << "input " << i;
    }
}

// Destinations that do not fit the image stop both decoders before a row is written.
TEST(ImageDecode, RefusedOrMisfittingDestinationsAreNeverWritten)
{
    const std::vector<std::uint8_t> png = image_files::WritePng(Gradient(false));
    const std::vector<std::uint8_t> jpeg = image_files::WriteJpeg(3, 4, 1, std::vector<std::uint8_t>(12, 200));
    ASSERT_FALSE(jpeg.empty());

    struct Misfit
    {
        const char* name;
        int width, height;
        TextureFormat format;
        // Bytes taken off the tight row length: with 1, a row of three ARGB32 pixels has 11 bytes
        // instead of the 12 it needs.
        int rowBytesCut;
    };
    // Each entry departs from the 3 × 4 picture in one respect. The 0 × 0 view carries no data
    // pointer, which is how a destination declines.
    const Misfit misfits[] = {
        {"no view", 0, 0, kTexFormatARGB32, 0},
        {"narrower", 2, 4, kTexFormatARGB32, 0},
        {"lower", 3, 3, kTexFormatARGB32, 0},
        {"other layout", 3, 4, kTexFormatRGBA32, 0},
        {"short rows", 3, 4, kTexFormatARGB32, 1},
    };
    for (const Misfit& m : misfits)
    {
        // A buffer larger than any view here, so a wrong write would show as changed bytes.
        std::vector<std::uint8_t> buffer(256, 0xAB);
        const int bpp = GetBytesFromTextureFormat(m.format);
        const ImageReference view(m.width, m.height, m.width * bpp - m.rowBytesCut, m.format, buffer.data());
        // Ignores the requested size on purpose and returns the prepared view, so the decoder
        // itself has to notice the mismatch.
        auto destination = [&](int, int) { return view; };
        EXPECT_FALSE(DecodePNGPixels(png.data(), png.size(), false, destination)) << m.name;
        // The JPEG decoder's layout is RGB24; ask it for the same shapes in that format.
        const ImageReference jpegView(m.width, m.height, m.width * 3 - m.rowBytesCut,
                                      m.format == kTexFormatARGB32 ? kTexFormatRGB24 : m.format, buffer.data());
        auto jpegDestination = [&](int, int) { return jpegView; };
        EXPECT_FALSE(DecodeJPEGPixels(jpeg.data(), jpeg.size(), false, jpegDestination)) << m.name;
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(256, 0xAB)) << m.name;
    }
}

// A 16 × 64 JPEG: the top half red, the bottom half blue, in flat blocks so that quality
// 100 keeps the colours within a few steps.
std::vector<std::uint8_t> RedOverBlue(int components)
{
    // The colour changes at row 32, a multiple of the 16-row blocks that libjpeg's default chroma
    // subsampling uses for RGB, so no block mixes both halves. Four components give one flat
    // colour, as that file is only used to be refused.
    std::vector<std::uint8_t> pixels;
    for (int row = 0; row < 64; ++row)
        for (int x = 0; x < 16; ++x)
        {
            if (components == 1)
                pixels.push_back(row < 32 ? 40 : 220);
            else if (components == 3)
                pixels.insert(pixels.end(), row < 32 ? std::initializer_list<std::uint8_t>{250, 0, 0}
                                                     : std::initializer_list<std::uint8_t>{0, 0, 250});
            else
                pixels.insert(pixels.end(), {0, 255, 255, 0});
        }
    return image_files::WriteJpeg(16, 64, components, pixels);
}

void ExpectNear(const Pixel& actual, const Pixel& expected, const char* where)
{
    // A fatal assertion leaves only this helper, but that is enough to keep the loop from indexing
    // past the shorter pixel.
    ASSERT_EQ(actual.size(), expected.size()) << where;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 4) << where << " byte " << i;
}

TEST(JpegDecode, ColourAndGreyscaleLandBottomUpInBothLayouts)
{
    struct Case
    {
        int components;
        bool rgbaOrder;
        Pixel bottom, top;
    };
    const Case cases[] = {
        {3, false, {0, 0, 250}, {250, 0, 0}},
        {3, true, {0, 0, 250, 255}, {250, 0, 0, 255}},
        {1, false, {220, 220, 220}, {40, 40, 40}},
        {1, true, {220, 220, 220, 255}, {40, 40, 40, 255}},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::uint8_t> bytes = RedOverBlue(c.components);
        ImageSink sink{c.rgbaOrder ? kTexFormatRGBA32 : kTexFormatRGB24};
        ASSERT_TRUE(DecodeJPEGPixels(bytes.data(), bytes.size(), c.rgbaOrder, sink.Destination()));
        EXPECT_EQ(sink.askedWidth, 16);
        EXPECT_EQ(sink.askedHeight, 64);
        // Both samples lie far from the colour change: y 2 is file row 61, in the blue half, and y
        // 61 is file row 2, in the red half.
        ExpectNear(sink.At(3, 2), c.bottom, "bottom");
        ExpectNear(sink.At(3, 61), c.top, "top");
        if (c.components == 1)
        {
            const Pixel p = sink.At(5, 5);
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "grey stays grey";
        }
    }
}

TEST(JpegDecode, CmykAndNonJpegBytesAreRefused)
{
    const std::vector<std::uint8_t> cmyk = RedOverBlue(4);
    ASSERT_FALSE(cmyk.empty());
    const std::vector<std::uint8_t> png = image_files::WritePng(Gradient(false));
    // Twenty bytes end before the frame header that holds the picture's size, so there is nothing
    // to request a destination with.
    const std::vector<std::uint8_t> headerOnly = std::vector<std::uint8_t>(cmyk.begin(), cmyk.begin() + 20);
    for (const auto* input : {&cmyk, &png, &headerOnly})
    {
        ImageSink sink{kTexFormatRGB24};
        EXPECT_FALSE(DecodeJPEGPixels(input->data(), input->size(), false, sink.Destination()));
        EXPECT_EQ(sink.image, nullptr) << "no destination is asked for";
    }
}

TEST(JpegDecode, TruncatedDataDecodesWhatItHas)
{
    const std::vector<std::uint8_t> whole = RedOverBlue(3);
    // Cut the entropy-coded data (after the start-of-scan marker) at 60 %: the first
    // block row, the picture's top, comes before the cut.
    std::size_t scanStart = 0;
    // Zero doubles as "not found yet" and ends the search once a marker is seen. It cannot be a
    // real result, because a JPEG starts with FF D8.
    for (std::size_t i = 0; i + 1 < whole.size() && scanStart == 0; ++i)
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA)
            scanStart = i;
    ASSERT_NE(scanStart, 0u);
    // Counts 60 % from the marker, not from the file's start, so the headers and tables stay
    // whole. A scan part of 500 bytes would keep its first 300.
    const std::size_t cutAt = scanStart + (whole.size() - scanStart) * 6 / 10;
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(cutAt));
    ImageSink sink{kTexFormatRGB24};
    // Missing data at the end is tolerated: decoding succeeds and the destination is still
    // requested at the full 64 rows.
    ASSERT_TRUE(DecodeJPEGPixels(cut.data(), cut.size(), false, sink.Destination()));
    EXPECT_EQ(sink.askedHeight, 64);
    ExpectNear(sink.At(0, 63), {250, 0, 0}, "top row decoded before the cut");
}
} // namespace image_decoder_tests
