/*
 * Moves compressed images as whole blocks without decoding them, either unchanged into an image of
 * equal or larger size or widened from 8 to 16 bytes per block. Both entry points ask FitsInto
 * first, so a negative or too small size returns before any write.
 */
#include "Runtime/Graphics/DXTBlocks.h"

#include <cstring>

namespace
{
inline std::int64_t BlockCount(int pixels)
{
    // Rounds up, so 5 pixels need 2 blocks and 0 need none. The sum is 64-bit because adding 3 to
    // a width near the int limit would overflow.
    return (static_cast<std::int64_t>(pixels) + 3) / 4;
}

// Both sizes must be non-negative and the destination must hold the source's blocks.
bool FitsInto(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight)
{
    return sourceWidth >= 0 && sourceHeight >= 0 && destinationWidth >= 0 && destinationHeight >= 0 &&
           BlockCount(destinationWidth) >= BlockCount(sourceWidth) &&
           BlockCount(destinationHeight) >= BlockCount(sourceHeight);
}
} // namespace

void CopyDXTBlocksPadded(TextureFormat format, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                         std::uint8_t* destination, int destinationWidth, int destinationHeight, bool clearPadding)
{
    if (!FitsInto(sourceWidth, sourceHeight, destinationWidth, destinationHeight))
        return;
    // Every format other than DXT1 is taken as 16 bytes per block, so callers must pass only DXT
    // formats.
    const std::int64_t blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    const std::size_t sourceRowBytes = static_cast<std::size_t>(BlockCount(sourceWidth) * blockBytes);
    const std::size_t destinationRowBytes = static_cast<std::size_t>(BlockCount(destinationWidth) * blockBytes);
    const std::int64_t sourceRows = BlockCount(sourceHeight);
    for (std::int64_t i = 0; i < sourceRows; ++i)
    {
        std::memcpy(destination, source, sourceRowBytes);
        // A DXT1 row 5 pixels wide copied into one 16 wide fills 16 of 32 bytes, and the other 16
        // are cleared here.
        if (clearPadding)
            std::memset(destination + sourceRowBytes, 0, destinationRowBytes - sourceRowBytes);
        source += sourceRowBytes;
        destination += destinationRowBytes;
    }
    if (clearPadding)
    {
        const std::int64_t rest = BlockCount(destinationHeight) - sourceRows;
        // destination has moved past the last copied row by now, so this clears only the block
        // rows below it.
        std::memset(destination, 0, static_cast<std::size_t>(rest) * destinationRowBytes);
    }
}

void FillDXTBlocks(const std::uint8_t* source, int width, int height, std::uint8_t* destination, int destinationWidth,
                   int destinationHeight)
{
    if (!FitsInto(width, height, destinationWidth, destinationHeight))
        return;
    const std::int64_t blocksAcross = BlockCount(width);
    const std::int64_t blockRows = BlockCount(height);
    const std::size_t destinationRowBytes = static_cast<std::size_t>(BlockCount(destinationWidth) * 16);
    for (std::int64_t y = 0; y < blockRows; ++y, destination += destinationRowBytes)
    {
        // Restarts at the destination's own row start; blocks to the right of the source's width
        // keep their old contents.
        std::uint8_t* block = destination;
        for (std::int64_t x = 0; x < blocksAcross; ++x, block += 16, source += 8)
        {
            // Both alpha references 255 and every index 7 (which selects 255): opaque.
            std::memset(block, 0xFF, 8);
            std::memcpy(block + 8, source, 8);
        }
    }
}
