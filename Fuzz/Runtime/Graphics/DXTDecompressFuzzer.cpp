// Decodes random DXT blocks of random sizes and formats into a destination of whole
// blocks (exactly sized), then compresses the decoded pixels back into exactly sized
// block buffers.
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/DXTDecompression.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Five header bytes choose the format, size, extra pitch and compression kind, and the rest fill
// the blocks. Decoding writes rows at a padded pitch, which are then packed tightly because the
// compressor is given no pitch.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    // The first byte is both selector and fourth entry: 10 picks DXT5, while 7 picks index 3 and
    // so the raw format 7.
    const TextureFormat formats[] = {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5, data[0]};
    const TextureFormat format = formats[data[0] % 4];
    const int width = 1 + data[1] % 96;
    const int height = 1 + data[2] % 96;
    const int extraPitch = data[3] % 5;
    const bool dxt5 = (data[4] & 1) != 0;
    data += 5;
    size -= 5;

    // Partial blocks round up, so a width of 5 takes two blocks.
    const int blocksAcross = (width + 3) / 4;
    const int blockRows = (height + 3) / 4;
    const std::size_t blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    std::vector<std::uint8_t> blocks(static_cast<std::size_t>(blocksAcross) * blockRows * blockBytes);
    // Short input repeats to fill the blocks; with none left, the size test prevents a modulo by
    // zero and the blocks stay zero.
    for (std::size_t i = 0; i < blocks.size() && size > 0; ++i)
        blocks[i] = data[i % size];

    // Pitch counts pixels, not bytes.
    const int pitch = blocksAcross * 4 + extraPitch;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch) * blockRows * 4, 0);
    DecompressDXTImage(format, width, height, blocks.data(), pitch, pixels.data());

    std::vector<std::uint32_t> tight(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::copy_n(&pixels[static_cast<std::size_t>(y) * pitch], width, &tight[static_cast<std::size_t>(y) * width]);
    std::vector<std::uint8_t> compressed(static_cast<std::size_t>(blocksAcross) * blockRows * (dxt5 ? 16 : 8));
    CompressImageDXT(width, height, reinterpret_cast<const std::uint8_t*>(tight.data()), compressed.data(), dxt5, false);
    return 0;
}
