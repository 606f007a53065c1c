/*
 * Cuts an RGBA32 image into 4 × 4 pixel blocks and passes each to stb_dxt, writing the results one
 * after another. Blocks that overhang the right or bottom edge are filled up from the padding
 * tables, so no pixel outside the image is read.
 */
#include "Runtime/Graphics/DXTCompression.h"

#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#pragma GCC diagnostic pop

namespace
{
// Source column (or row) for each of the block's four, when only n of them exist.
constexpr int kColumnPadding[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
// Differs from the column table for three rows: the fourth repeats row 0, not row 1. Entry 0 is
// never used, since a block has at least one row.
constexpr int kRowPadding[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 0}, {0, 1, 2, 3}};
} // namespace

void CompressImageDXT(int width, int height, const std::uint8_t* source, std::uint8_t* destination, bool dxt5,
                      bool dither)
{
    if (width <= 0 || height <= 0)
        return;
    // stb_dxt builds no tables at run time: its set-up is static, so any thread may compress.
    const int mode = dither ? STB_DXT_DITHER : STB_DXT_NORMAL;
    const std::size_t blockBytes = dxt5 ? 16 : 8;
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * 4;
    for (int y = 0; y < height; y += 4)
    {
        const int rows = height - y < 4 ? height - y : 4;
        const std::uint8_t* blockRow = source + static_cast<std::ptrdiff_t>(y) * rowBytes;
        for (int x = 0; x < width; x += 4, destination += blockBytes)
        {
            const int columns = width - x < 4 ? width - x : 4;
            std::uint32_t block[16];
            for (int by = 0; by < 4; ++by)
            {
                // At width 6 the second block starts at x = 4 with two columns, so its four pixels
                // come from columns 4, 5, 4 and 5.
                const std::uint8_t* row = blockRow + kRowPadding[rows][by] * rowBytes + static_cast<std::ptrdiff_t>(x) * 4;
                // Sixteen bytes may be copied at once only when all four columns exist; otherwise
                // the read would run past the row's end.
                if (columns == 4)
                    std::memcpy(&block[by * 4], row, 16);
                else
                    for (int bx = 0; bx < 4; ++bx)
                        std::memcpy(&block[by * 4 + bx], row + kColumnPadding[columns][bx] * 4, 4);
            }
            stb_compress_dxt_block(destination, reinterpret_cast<const unsigned char*>(block), dxt5 ? 1 : 0, mode);
        }
    }
}
