/*
 * Turns decoded Y, Cb and Cr planes into 32-bit pixels with table lookups and integer additions
 * instead of multiplications per pixel. ConvertYUVPicture checks the planes and the picture
 * rectangle first, derives the chroma subsampling from the plane sizes, then sums table entries
 * for each pixel and clamps them. The tables are built once and only read afterwards, so
 * conversions share them without a lock.
 */
#include "Runtime/Video/YUVToRGB.h"

namespace
{
YUVToRGBTables BuildTables()
{
    YUVToRGBTables tables{};
    for (int i = 0; i < 256; ++i)
    {
        // ">> 8" of a negative value rounds towards minus infinity (arithmetic shift).
        tables.luma[i] = (298 * i - 4768) >> 8;
        // The chroma constants are 128 times the factor less 128 for rounding, so a neutral sample
        // of 128 gives 0: (409 * 128 - 52224) >> 8 is 128 >> 8.
        tables.redFromV[i] = (409 * i - 52224) >> 8;
        tables.greenFromV[i] = (208 * i - 26496) >> 8;
        tables.greenFromU[i] = (100 * i - 12672) >> 8;
        tables.blueFromU[i] = (516 * i - 65920) >> 8;
    }
    // The sums formed from these tables run from -277 to 534, both in blue, so they stay inside
    // the clamp table and need no range check.
    for (int value = -YUVToRGBTables::kClampOffset; value < 1024 - YUVToRGBTables::kClampOffset; ++value)
        tables.clamp[value + YUVToRGBTables::kClampOffset] =
            static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    return tables;
}

// How many times the chroma plane halves the luma plane's size (0 or 1), or -1 when the
// pair fits no subsampling.
int ChromaShift(int lumaSize, int chromaSize)
{
    if (chromaSize == lumaSize)
        return 0;
    // Odd sizes round up: 5 luma samples go with 3 chroma samples.
    if (chromaSize == (lumaSize + 1) / 2)
        return 1;
    return -1;
}
} // namespace

const YUVToRGBTables& InitYUVToRGBTables()
{
    static const YUVToRGBTables tables = BuildTables();
    return tables;
}

bool ConvertYUVPicture(const YUVPlane planes[3], int pictureX, int pictureY, int width, int height,
                       std::uint8_t* destination, int destinationRowBytes)
{
    const YUVPlane& y = planes[0];
    const YUVPlane& u = planes[1];
    const YUVPlane& v = planes[2];
    for (int i = 0; i < 3; ++i)
        if (planes[i].data == nullptr || planes[i].width <= 0 || planes[i].height <= 0)
            return false;
    // Subtracting the size from the plane's, rather than adding it to the position, keeps large
    // positions from overflowing.
    if (width <= 0 || height <= 0 || pictureX < 0 || pictureY < 0 || pictureX > y.width - width ||
        pictureY > y.height - height)
        return false;
    const int shiftX = ChromaShift(y.width, u.width);
    const int shiftY = ChromaShift(y.height, u.height);
    if (shiftX < 0 || shiftY < 0 || v.width != u.width || v.height != u.height)
        return false;

    const YUVToRGBTables& tables = InitYUVToRGBTables();
    for (int row = 0; row < height; ++row)
    {
        // Chroma rows follow the row in the plane, not in the picture: with pictureY 3 and halved
        // chroma, picture row 0 reads chroma row 1.
        const int lumaRow = pictureY + row;
        const std::uint8_t* yRow = y.data + static_cast<std::ptrdiff_t>(lumaRow) * y.stride;
        const std::uint8_t* uRow = u.data + static_cast<std::ptrdiff_t>(lumaRow >> shiftY) * u.stride;
        const std::uint8_t* vRow = v.data + static_cast<std::ptrdiff_t>(lumaRow >> shiftY) * v.stride;
        std::uint8_t* out = destination + static_cast<std::ptrdiff_t>(height - 1 - row) * destinationRowBytes;
        for (int column = 0; column < width; ++column, out += 4)
        {
            const int x = pictureX + column;
            const int luma = tables.luma[yRow[x]];
            const int cb = uRow[x >> shiftX];
            const int cr = vRow[x >> shiftX];
            // Y 81, Cb 90, Cr 240 gives luma 75 and sums 75 + 179 = 254, 75 + 15 - 91 = -1 and 75
            // - 77 = -2, stored as 254, 0, 0.
            out[1] = tables.Clamp(luma + tables.redFromV[cr]);
            out[2] = tables.Clamp(luma - tables.greenFromU[cb] - tables.greenFromV[cr]);
            out[3] = tables.Clamp(luma + tables.blueFromU[cb]);
        }
    }
    return true;
}
