#pragma once
// Conversion of decoded video pictures (8-bit Y, Cb, Cr planes, ITU-R BT.601 video range)
// into 32-bit A, R, G, B pixels through precomputed tables.

#include <cstdint>

struct YUVToRGBTables
{
    int luma[256];
    int redFromV[256];
    int greenFromV[256];
    int greenFromU[256];
    int blueFromU[256];
    // Indexed by value + kClampOffset for values -384..639: 0 below 0, 255 above 255.
    std::uint8_t clamp[1024];
    static constexpr int kClampOffset = 384;

    std::uint8_t Clamp(int value) const { return clamp[value + kClampOffset]; }
};

// The tables, built on first use (safely from any thread) and shared by every movie.
const YUVToRGBTables& InitYUVToRGBTables();

// One plane of a decoded frame: its size in samples, the bytes between row starts (may be
// negative), and the first row.
struct YUVPlane
{
    int width = 0;
    int height = 0;
    int stride = 0;
    const std::uint8_t* data = nullptr;
};

// Converts the picture (width × height at pictureX, pictureY of the luma plane) into
// `destination`, rows of destinationRowBytes, with picture row 0 going to destination row
// height − 1 (bottom-up). Each pixel's R, G and B bytes follow an alpha byte that is left
// as it is. Chroma subsampling follows from the planes' sizes (4:2:0, 4:2:2 or 4:4:4): the
// chroma sample of luma column x is column x × chroma width ÷ luma width. False, with
// nothing written, when the picture does not lie inside the luma plane or a plane is
// missing or empty.
bool ConvertYUVPicture(const YUVPlane planes[3], int pictureX, int pictureY, int width, int height,
                       std::uint8_t* destination, int destinationRowBytes);
