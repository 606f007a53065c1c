// Decoding 1024×1024 PNG (RGB and RGBA) and JPEG images into a texture of their size
// through the engine's decoders against direct libpng and libjpeg calls with the same
// transformations into a buffer of the same size, and loading the RGBA PNG into a DXT5 texture against direct decoding plus
// stb_compress_dxt_block over its blocks. With --record it writes the figures to
// ImageDecodeBenchmark.csv beside this file.
//
// Also the program the Godot comparison runs (Tools/bench/image-decode-vs-godot.sh):
//   ImageDecodeBenchmark --write-images FOLDER      writes the three files
//   ImageDecodeBenchmark --time-files FOLDER REPS   decodes each file REPS times and prints
//                                                   "<file> <first ms> <later ms...>"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ImageDecoder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecoding.h"

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Tests/Runtime/Graphics/ImageFileWriters.h"

#include <benchmark/benchmark.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>
#include <stb/stb_dxt.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kSize = 1024;

// A photograph-like picture: smooth gradients with a little noise, and a varying alpha.
std::vector<std::uint8_t> Picture(int channels)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSize) * kSize * channels);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            noise = noise * 1664525u + 1013904223u;
            const int n = static_cast<int>(noise >> 29);
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kSize + x) * channels];
            p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.01) + n);
            p[1] = static_cast<std::uint8_t>((x + y) / 8 + n);
            p[2] = static_cast<std::uint8_t>(128 + 100 * std::cos(y * 0.013) + n);
            if (channels == 4)
                p[3] = static_cast<std::uint8_t>((x * 3 + y) / 16);
        }
    return pixels;
}

std::vector<std::uint8_t> PngFile(int channels)
{
    image_files::PngDescription d;
    d.width = kSize;
    d.height = kSize;
    d.colorType = channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    const std::vector<std::uint8_t> pixels = Picture(channels);
    const std::size_t rowBytes = static_cast<std::size_t>(kSize) * channels;
    for (int y = 0; y < kSize; ++y)
        d.rows.emplace_back(pixels.begin() + y * rowBytes, pixels.begin() + (y + 1) * rowBytes);
    return image_files::WritePng(d);
}

struct TestFile
{
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool png;
};

const std::vector<TestFile>& Files()
{
    static const std::vector<TestFile> files = {
        {"rgb.png", PngFile(3), true},
        {"rgba.png", PngFile(4), true},
        {"photo.jpg", image_files::WriteJpeg(kSize, kSize, 3, Picture(3), 90), false},
    };
    return files;
}

// The engine's decode into a texture-sized image that is reused, as texture storage is.
bool EngineDecode(const TestFile& file, Image& image)
{
    ImageDestination destination = [&image](int, int) { return static_cast<ImageReference>(image); };
    return file.png ? DecodePNGPixels(file.bytes.data(), file.bytes.size(), false, destination)
                    : DecodeJPEGPixels(file.bytes.data(), file.bytes.size(), false, destination);
}

void DirectPngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<std::pair<const std::uint8_t*, std::size_t>*>(png_get_io_ptr(png));
    if (length > source->second)
        png_error(png, "short");
    std::copy_n(source->first, length, out);
    source->first += length;
    source->second -= length;
}

// libpng's own calls with the engine's transformations for 8-bit RGB and RGBA: alpha in
// front, a 255 filler in front of RGB, rows bottom-up.
bool DirectPng(const std::vector<std::uint8_t>& bytes, Image& image, std::vector<png_bytep>& rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::pair<const std::uint8_t*, std::size_t> source{bytes.data(), bytes.size()};
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, DirectPngRead);
    png_read_info(png, info);
    png_set_swap_alpha(png);
    if ((png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) == 0)
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    png_read_update_info(png, info);
    const int height = static_cast<int>(png_get_image_height(png, info));
    for (int i = 0; i < height; ++i)
        rows[i] = image.GetRowPtr(height - 1 - i);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// libjpeg's own calls: RGB scanlines straight into the image, bottom-up.
bool DirectJpeg(const std::vector<std::uint8_t>& bytes, Image& image)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const int height = static_cast<int>(info.output_height);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = image.GetRowPtr(height - 1 - static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool DirectDecode(const TestFile& file, Image& image, std::vector<png_bytep>& rows)
{
    return file.png ? DirectPng(file.bytes, image, rows) : DirectJpeg(file.bytes, image);
}

TextureFormat FormatOf(const TestFile& file)
{
    return file.png ? kTexFormatARGB32 : kTexFormatRGB24;
}

void BM_EngineDecode(benchmark::State& state)
{
    const TestFile& file = Files()[state.range(0)];
    Image image(kSize, kSize, FormatOf(file));
    for (auto _ : state)
        if (!EngineDecode(file, image))
            state.SkipWithError("decode failed");
    state.SetLabel(file.name);
}

void InitializeObjects()
{
    static const bool initialized = [] {
        InitializeObjectModel();
        // No device: loads end without an upload.
        gGraphicsCaps.hasS3TC = true;
        return true;
    }();
    (void)initialized;
}

Texture2D& NewTexture()
{
    InitializeObjects();
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (texture == nullptr)
    {
        std::fprintf(stderr, "the Texture2D class is not registered\n");
        std::abort();
    }
    return *texture;
}

// A texture of the file's size and decoded format, so the decoders write straight into
// its storage without re-initialising it.
Texture2D& DecodeTexture(const TestFile& file)
{
    static Texture2D* textures[2] = {};
    Texture2D*& texture = textures[file.png ? 0 : 1];
    if (texture == nullptr)
    {
        texture = &NewTexture();
        texture->InitTexture(kSize, kSize, FormatOf(file));
    }
    return *texture;
}

bool TextureDecode(const TestFile& file)
{
    Texture2D& texture = DecodeTexture(file);
    std::unique_ptr<std::uint8_t[]> buffer;
    return file.png ? DecodePNGImage(texture, file.bytes.data(), file.bytes.size(), false, buffer)
                    : DecodeJPEGImage(texture, file.bytes.data(), file.bytes.size(), false, buffer) == 1;
}

void BM_TextureDecode(benchmark::State& state)
{
    const TestFile& file = Files()[state.range(0)];
    for (auto _ : state)
        if (!TextureDecode(file))
            state.SkipWithError("decode failed");
    state.SetLabel(file.name);
}

void BM_DirectDecode(benchmark::State& state)
{
    const TestFile& file = Files()[state.range(0)];
    Image image(kSize, kSize, FormatOf(file));
    std::vector<png_bytep> rows(kSize);
    for (auto _ : state)
        if (!DirectDecode(file, image, rows))
            state.SkipWithError("decode failed");
    state.SetLabel(file.name);
}

// Libpng's RGBA rows (top row last, as the texture's), then every 4 × 4 block gathered and
// compressed by stb_dxt as DXT5.
void DirectDecodeDXT5(const std::vector<std::uint8_t>& bytes, Image& rgba, std::vector<png_bytep>& rows,
                      std::vector<std::uint8_t>& blocks)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::pair<const std::uint8_t*, std::size_t> source{bytes.data(), bytes.size()};
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_set_read_fn(png, &source, DirectPngRead);
    png_read_info(png, info);
    png_read_update_info(png, info);
    for (int i = 0; i < kSize; ++i)
        rows[i] = rgba.GetRowPtr(kSize - 1 - i);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    std::uint8_t block[64];
    std::uint8_t* out = blocks.data();
    for (int by = 0; by < kSize; by += 4)
        for (int bx = 0; bx < kSize; bx += 4, out += 16)
        {
            for (int row = 0; row < 4; ++row)
                std::copy_n(rgba.GetRowPtr(by + row) + bx * 4, 16, block + row * 16);
            stb_compress_dxt_block(out, block, 1, STB_DXT_NORMAL);
        }
}

Texture2D& DXTTexture()
{
    static Texture2D& texture = NewTexture();
    return texture;
}

const TestFile& RgbaPng()
{
    return Files()[1];
}

void BM_LoadImageDXT5(benchmark::State& state)
{
    Texture2D& texture = DXTTexture();
    for (auto _ : state)
        LoadImageIntoTexture(texture, RgbaPng().bytes.data(), RgbaPng().bytes.size(), 1);
    if (texture.GetTextureFormat() != kTexFormatDXT5)
        state.SkipWithError("not a DXT5 texture");
}

void BM_DirectDecodeDXT5(benchmark::State& state)
{
    Image rgba(kSize, kSize, kTexFormatRGBA32);
    std::vector<png_bytep> rows(kSize);
    std::vector<std::uint8_t> blocks(static_cast<std::size_t>(kSize) * kSize);
    for (auto _ : state)
        DirectDecodeDXT5(RgbaPng().bytes, rgba, rows, blocks);
}

BENCHMARK(BM_EngineDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadImageDXT5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectDecodeDXT5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

template <typename Work>
double Seconds(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Decoding into a texture and the direct calls back to back, round after round; the
// median of the per-round ratios, so a change in the machine's load falls on both sides
// alike.
double PairedRatio(const TestFile& file, int rounds)
{
    Image direct(kSize, kSize, FormatOf(file));
    std::vector<png_bytep> rows(kSize);
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round)
    {
        const double engine = Seconds([&] { TextureDecode(file); });
        const double library = Seconds([&] { DirectDecode(file, direct, rows); });
        ratios.push_back(library / engine);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

double PairedDXTRatio(int rounds)
{
    Texture2D& texture = DXTTexture();
    Image rgba(kSize, kSize, kTexFormatRGBA32);
    std::vector<png_bytep> rows(kSize);
    std::vector<std::uint8_t> blocks(static_cast<std::size_t>(kSize) * kSize);
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round)
    {
        const double engine =
            Seconds([&] { LoadImageIntoTexture(texture, RgbaPng().bytes.data(), RgbaPng().bytes.size(), 1); });
        const double direct = Seconds([&] { DirectDecodeDXT5(RgbaPng().bytes, rgba, rows, blocks); });
        ratios.push_back(direct / engine);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

int WriteImages(const std::string& folder)
{
    for (const TestFile& file : Files())
    {
        std::ofstream out(folder + "/" + file.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        if (!out)
            return 1;
    }
    return 0;
}

// Each file read from the folder, then decoded reps times into a new texture (JPEG tried
// first, then PNG, as a script's LoadImage does; the texture's storage is allocated once
// the size is known), without LoadImage's mip-map rebuild and upload; the first decode is
// the process's first.
int TimeFiles(const std::string& folder, int reps)
{
    for (const char* name : {"rgb.png", "rgba.png", "photo.jpg"})
    {
        // Read at the file's size in one block, as the Godot side does, rather than grown
        // byte by byte, which leaves the heap laid out differently for the decodes.
        std::ifstream in(folder + "/" + name, std::ios::binary | std::ios::ate);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::printf("%s", name);
        for (int i = 0; i < reps; ++i)
        {
            Texture2D& texture = NewTexture();
            std::unique_ptr<std::uint8_t[]> buffer;
            const double ms = 1e3 * Seconds([&] {
                if (DecodeJPEGImage(texture, bytes.data(), bytes.size(), false, buffer) == 0)
                    DecodePNGImage(texture, bytes.data(), bytes.size(), false, buffer);
            });
            const bool loaded = texture.GetDataWidth() == kSize;
            DestroySingleObject(&texture);
            if (!loaded)
                return 1;
            std::printf(" %.3f", ms);
        }
        std::printf("\n");
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--write-images")
        return WriteImages(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "--time-files")
        return TimeFiles(argv[2], std::max(1, std::atoi(argv[3])));

    FigureFile figureFile(argc, argv, IMAGE_DECODE_BENCHMARK_FIGURES);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\n%-70s %8s %8s\n", "figure (1024x1024)", "value", "goal");
    FILE* csv = figureFile.File();
    std::fprintf(csv, "figure,value,goal,met\n");
    for (const TestFile& file : Files())
    {
        const double ratio = PairedRatio(file, file.png ? 31 : 101);
        const std::string name =
            std::string(file.name) + " decoding into a texture / direct library calls (paired median)";
        const char* met = ratio >= 0.95 ? "yes" : "no";
        std::printf("%-70s %8.3f %8s %s\n", name.c_str(), ratio, ">= 0.95", met);
        std::fprintf(csv, "%s,%.3f,>= 0.95,%s\n", name.c_str(), ratio, met);
    }
    const double dxt = PairedDXTRatio(15);
    const char* name = "rgba.png LoadImage into DXT5 / direct decoding + stb_compress_dxt_block (paired median)";
    const char* met = dxt >= 0.9 ? "yes" : "no";
    std::printf("%-70s %8.3f %8s %s\n", name, dxt, ">= 0.9", met);
    std::fprintf(csv, "%s,%.3f,>= 0.9,%s\n", name, dxt, met);
    figureFile.Finish();
    return 0;
}
