// Writes the seed files of the image decoding fuzzer: small PNGs of every colour type
// (interlaced, 16-bit, with transparency and gamma chunks) and colour, greyscale and
// progressive-free CMYK JPEGs, each behind the fuzzer's mode byte (0 plain, 1 compress).
// Usage: ImageDecodeFuzzSeeds <corpus folder>
#include "Tests/Runtime/Graphics/ImageFileWriters.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Builds eight small images in memory and writes each twice, once per mode byte, so a full run
// leaves sixteen files. The PNG descriptions share one generated pixel pattern and are adjusted
// before encoding where a chunk or palette needs it, while the JPEGs share one pixel buffer. A
// failed write is reported and turns the exit code to 1, but the remaining seeds are still tried.
bool WriteSeed(const std::string& folder, const std::string& name, std::uint8_t mode,
               const std::vector<std::uint8_t>& bytes)
{
    const std::string path = folder + "/" + name + (mode ? "-compress" : "-plain");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || bytes.empty())
    {
        if (file != nullptr)
            std::fclose(file);
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::fputc(mode, file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    return std::fclose(file) == 0;
}

// The last parameter is the number of bits per pixel, samples times depth, and must agree with the
// colour type: four 16-bit samples make 64.
image_files::PngDescription Png(int colorType, int bitDepth, int bytesPerPixelTimesBits)
{
    image_files::PngDescription d;
    d.width = 5;
    d.height = 3;
    d.colorType = colorType;
    d.bitDepth = bitDepth;
    // Rows round up to whole bytes: five 2-bit pixels are 10 bits and take 2 bytes, five 24-bit
    // pixels take 15.
    const int rowBytes = (d.width * bytesPerPixelTimesBits + 7) / 8;
    for (int row = 0; row < d.height; ++row)
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(rowBytes));
        for (int i = 0; i < rowBytes; ++i)
            bytes[i] = static_cast<std::uint8_t>(row * 37 + i * 11);
        d.rows.push_back(bytes);
    }
    return d;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    seeds.emplace_back("png-rgb8", image_files::WritePng(Png(2, 8, 24)));
    seeds.emplace_back("png-rgba16", image_files::WritePng(Png(6, 16, 64)));
    seeds.emplace_back("png-greyalpha8", image_files::WritePng(Png(4, 8, 16)));
    image_files::PngDescription grey = Png(0, 2, 2);
    // A 2-bit sample runs from 0 to 3, so this key must stay within that range.
    grey.transparentGrey = 1;
    grey.gamma = 0.45455;
    seeds.emplace_back("png-grey2-trns-gama", image_files::WritePng(grey));
    image_files::PngDescription palette = Png(3, 4, 4);
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    // Each byte holds two 4-bit indices but the palette has only four colours. The mask keeps the
    // low two bits of each half, so 0x3B becomes 0x33, index 3 twice.
    for (auto& row : palette.rows)
        for (auto& b : row)
            b &= 0x33;
    palette.interlaced = true;
    seeds.emplace_back("png-palette4-interlaced", image_files::WritePng(palette));

    // Sized for four components, 1536 bytes; the three- and one-component images need only 1152
    // and 384 of them.
    std::vector<std::uint8_t> pixels(24 * 16 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 7);
    seeds.emplace_back("jpeg-rgb", image_files::WriteJpeg(24, 16, 3, pixels, 75));
    seeds.emplace_back("jpeg-grey", image_files::WriteJpeg(24, 16, 1, pixels, 75));
    seeds.emplace_back("jpeg-cmyk", image_files::WriteJpeg(24, 16, 4, pixels, 75));

    bool ok = true;
    // The write stands before "&& ok", so an earlier failure cannot short-circuit it away.
    for (const auto& [name, bytes] : seeds)
        for (std::uint8_t mode : {0, 1})
            ok = WriteSeed(folder, name, mode, bytes) && ok;
    return ok ? 0 : 1;
}
