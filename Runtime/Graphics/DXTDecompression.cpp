/*
 * Expands DXT1, DXT3 and DXT5 images to RGBA32 one block at a time. Each block is decoded into a
 * local array of sixteen pixels: the colour part first, then for DXT3 and DXT5 the alpha part,
 * which overwrites only the alpha byte. The finished rows are copied to the destination, whose
 * pitch counts pixels, not bytes. Other formats and non-positive sizes leave the destination
 * untouched.
 */
#include "Runtime/Graphics/DXTDecompression.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "RGBA32 pixels are composed as little-endian words");

namespace
{
inline std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return r | g << 8 | b << 16 | a << 24;
}

inline std::uint32_t ReadWord16(const std::uint8_t* p)
{
    return p[0] | p[1] << 8;
}

// The four colours of a DXT colour part, with alpha 255 (entry 3 transparent black in the
// three-colour form, chosen whenever c0 <= c1).
void DecodeColorPalette(const std::uint8_t* block, std::uint32_t palette[4])
{
    const std::uint32_t c0 = ReadWord16(block);
    const std::uint32_t c1 = ReadWord16(block + 2);
    std::uint32_t r[4], g[4], b[4];
    const std::uint32_t colors[2] = {c0, c1};
    for (int i = 0; i < 2; ++i)
    {
        // Red is the top five bits, green the middle six and blue the low five. A red of 16 widens
        // to 128 | 4 = 132, and 31 reaches the full 255.
        const std::uint32_t red = colors[i] >> 11, green = (colors[i] >> 5) & 0x3F, blue = colors[i] & 0x1F;
        // Widening repeats the top bits in the new low bits.
        r[i] = red << 3 | red >> 2;
        g[i] = green << 2 | green >> 4;
        b[i] = blue << 3 | blue >> 2;
    }
    palette[0] = Rgba(r[0], g[0], b[0], 255);
    palette[1] = Rgba(r[1], g[1], b[1], 255);
    // Compares the packed 16-bit values, not brightness, so the order in which the two colours are
    // stored selects the form.
    if (c0 > c1)
    {
        // Integer division drops the remainder. Reds of 255 and 0 give 170 here and 85 in the next
        // entry.
        palette[2] = Rgba((2 * r[0] + r[1]) / 3, (2 * g[0] + g[1]) / 3, (2 * b[0] + b[1]) / 3, 255);
        palette[3] = Rgba((r[0] + 2 * r[1]) / 3, (g[0] + 2 * g[1]) / 3, (b[0] + 2 * b[1]) / 3, 255);
    }
    else
    {
        palette[2] = Rgba((r[0] + r[1]) / 2, (g[0] + g[1]) / 2, (b[0] + b[1]) / 2, 255);
        palette[3] = 0;
    }
}

// The sixteen pixels of a colour part, row by row.
void DecodeColorBlock(const std::uint8_t* block, std::uint32_t pixels[16])
{
    std::uint32_t palette[4];
    DecodeColorPalette(block, palette);
    for (int row = 0; row < 4; ++row)
    {
        // One byte per row, with the leftmost pixel in the lowest two bits: 0xE4 selects entries
        // 0, 1, 2 and 3 from left to right.
        const std::uint32_t indices = block[4 + row];
        for (int column = 0; column < 4; ++column)
            pixels[row * 4 + column] = palette[(indices >> (2 * column)) & 3];
    }
}

inline void ReplaceAlpha(std::uint32_t& pixel, std::uint32_t alpha)
{
    // alpha must not exceed 255, or its upper bits are lost in the shift.
    pixel = (pixel & 0x00FFFFFF) | alpha << 24;
}

void ApplyExplicitAlpha(const std::uint8_t* block, std::uint32_t pixels[16])
{
    for (int row = 0; row < 4; ++row)
    {
        // Four bits per pixel, lowest first. Multiplying by 0x11 repeats the digit, so 0xF becomes
        // 255 and 8 becomes 136.
        const std::uint32_t nibbles = ReadWord16(block + row * 2);
        for (int column = 0; column < 4; ++column)
            ReplaceAlpha(pixels[row * 4 + column], ((nibbles >> (4 * column)) & 0xF) * 0x11);
    }
}

void ApplyInterpolatedAlpha(const std::uint8_t* block, std::uint32_t pixels[16])
{
    const std::uint32_t a0 = block[0], a1 = block[1];
    // Local to the call, so blocks may be decoded on any number of threads.
    std::uint32_t table[8] = {a0, a1};
    if (a0 > a1)
    {
        // Six steps between the references: 255 and 0 give 218 in entry 2, down to 36 in entry 7.
        for (std::uint32_t i = 1; i < 7; ++i)
            table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    }
    else
    {
        // Equal references also come here. Only four steps are interpolated, with 0 and 255 fixed
        // in the last two entries; references 0 and 255 give 51 in entry 2.
        for (std::uint32_t i = 1; i < 5; ++i)
            table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        table[6] = 0;
        table[7] = 255;
    }
    // Sixteen 3-bit indices in the 48 bits after the references, lowest bits first.
    std::uint64_t indices = 0;
    // Gathered into one integer because some indices straddle two bytes: that of pixel 5 occupies
    // bits 15 to 17.
    for (int i = 0; i < 6; ++i)
        indices |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        ReplaceAlpha(pixels[i], table[(indices >> (3 * i)) & 7]);
}
} // namespace

void DecompressDXTImage(TextureFormat format, int width, int height, const std::uint8_t* source, int destinationPitch,
                        std::uint32_t* destination)
{
    if (format != kTexFormatDXT1 && format != kTexFormatDXT3 && format != kTexFormatDXT5)
        return;
    if (width <= 0 || height <= 0)
        return;
    const std::size_t blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    const int blocksAcross = static_cast<int>((static_cast<std::int64_t>(width) + 3) / 4);
    const int blockRows = static_cast<int>((static_cast<std::int64_t>(height) + 3) / 4);
    for (int by = 0; by < blockRows; ++by)
    {
        std::uint32_t* rowStart = destination + static_cast<std::ptrdiff_t>(by) * 4 * destinationPitch;
        for (int bx = 0; bx < blocksAcross; ++bx, source += blockBytes)
        {
            std::uint32_t pixels[16];
            if (format == kTexFormatDXT1)
                DecodeColorBlock(source, pixels);
            else
            {
                // The colour part follows the alpha part and keeps the three-colour form.
                DecodeColorBlock(source + 8, pixels);
                if (format == kTexFormatDXT3)
                    ApplyExplicitAlpha(source, pixels);
                else
                    ApplyInterpolatedAlpha(source, pixels);
            }
            // Whole blocks are written even at the edges. A 5 × 5 image fills 8 × 8 pixels, so the
            // destination needs 8 rows and a pitch of at least 8.
            std::uint32_t* out = rowStart + static_cast<std::ptrdiff_t>(bx) * 4;
            for (int row = 0; row < 4; ++row)
                std::memcpy(out + static_cast<std::ptrdiff_t>(row) * destinationPitch, &pixels[row * 4], 16);
        }
    }
}
