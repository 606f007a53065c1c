// Layout conversions of a 2048×2048 image, through the fast routines and through the
// generic shift-and-mask routines, against memcpy of the destination's bytes. With --record
// it writes the figures to ImageBlitterBenchmark.csv beside this file.
#include "Runtime/GfxDevice/BlitConverter.h"
#include "Runtime/GfxDevice/ImageBlitter.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kSize = 2048;
// Widened before the multiplication, so byte counts built from it stay 64-bit: 2048 × 2048 =
// 4194304 pixels.
constexpr std::int64_t kPixels = static_cast<std::int64_t>(kSize) * kSize;

// Hands out one of three shared buffers, index 0 to 2: sources use 0, the memcpy destination 1,
// conversion destinations 2. A call that needs more bytes may move the storage, so a pointer from
// an earlier call with the same index must not be used after it.
std::vector<std::uint8_t>& Buffer(int index, std::size_t bytes)
{
    static std::vector<std::uint8_t> buffers[3];
    std::vector<std::uint8_t>& buffer = buffers[index];
    if (buffer.size() < bytes)
    {
        buffer.resize(bytes);
        // Growth refills the whole buffer; a request that already fits leaves the contents of
        // earlier benchmarks in place.
        for (std::size_t i = 0; i < bytes; ++i)
            buffer[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    }
    return buffer;
}

void BM_MemcpyDestination(benchmark::State& state)
{
    // Both destination formats take four bytes per pixel, so one copy of 16 MiB serves as the
    // yardstick for each conversion.
    const std::size_t bytes = static_cast<std::size_t>(kPixels) * 4;
    std::uint8_t* source = Buffer(0, bytes).data();
    std::uint8_t* destination = Buffer(1, bytes).data();
    for (auto _ : state)
    {
        std::memcpy(destination, source, bytes);
        // Makes the compiler treat the written bytes as read, so it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void Convert(benchmark::State& state, TextureFormat from, TextureFormat to, BlitRoutineChoice choice)
{
    const PixelLayout sourceLayout = GetTextureFormatPixelLayout(from);
    const PixelLayout destinationLayout = GetTextureFormatPixelLayout(to);
    const int sourceBytes = sourceLayout.GetBytesPerPixel();
    const int destinationBytes = destinationLayout.GetBytesPerPixel();
    BlitSurface source, destination;
    // Rows are packed without padding: the pitch is width times bytes per pixel, 8192 for a
    // four-byte format. The two surfaces use different buffer indices, so the second request
    // cannot move the first one's pixels.
    source.Init(kSize, kSize, kSize * sourceBytes, sourceLayout, Buffer(0, kPixels * sourceBytes).data());
    destination.Init(kSize, kSize, kSize * destinationBytes, destinationLayout,
                     Buffer(2, kPixels * destinationBytes).data());
    for (auto _ : state)
    {
        BlitImageWithRoutines(destination, source, kBlitCopy, choice);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_RGBA32ToARGB32(benchmark::State& state)
{
    Convert(state, kTexFormatRGBA32, kTexFormatARGB32, kBlitAnyRoutine);
}
void BM_RGBA32ToARGB32Generic(benchmark::State& state)
{
    Convert(state, kTexFormatRGBA32, kTexFormatARGB32, kBlitGenericOnly);
}
void BM_RGB24ToRGBA32(benchmark::State& state)
{
    Convert(state, kTexFormatRGB24, kTexFormatRGBA32, kBlitAnyRoutine);
}
void BM_RGB24ToRGBA32Generic(benchmark::State& state)
{
    Convert(state, kTexFormatRGB24, kTexFormatRGBA32, kBlitGenericOnly);
}

// The reporter below depends on both settings: repetitions produce the median aggregate, and the
// millisecond unit fixes the scale it divides by.
#define QUARN_MEDIAN_OF_RUNS Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_MemcpyDestination)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_RGBA32ToARGB32)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_RGBA32ToARGB32Generic)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_RGB24ToRGBA32)->QUARN_MEDIAN_OF_RUNS;
BENCHMARK(BM_RGB24ToRGBA32Generic)->QUARN_MEDIAN_OF_RUNS;

// Keeps the median time of each benchmark, in seconds.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Keyed by the bare function name, without the repetition suffix, so that main can look it
        // up. Times arrive in milliseconds: 5 becomes 0.005 seconds.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, IMAGE_BLITTER_BENCHMARK_FIGURES);
    InitializeInterleavedBenchmarks(argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // These must match the registered function names exactly, or the lookup below finds nothing
    // and no figures are written.
    const char* names[] = {"BM_MemcpyDestination", "BM_RGBA32ToARGB32", "BM_RGBA32ToARGB32Generic", "BM_RGB24ToRGBA32",
                           "BM_RGB24ToRGBA32Generic"};
    for (const char* name : names)
        if (reporter.seconds.count(name) == 0)
            return 0; // a filtered run leaves the saved figures alone
    const double memcpySeconds = reporter.seconds["BM_MemcpyDestination"];
    FILE* csv = figureFile.File();
    std::printf("\n%-42s %10s %14s %8s\n", "figure (2048x2048)", "Mpixel/s", "x memcpy", "goal");
    std::fprintf(csv, "figure,megapixels per second,ratio to memcpy of destination bytes,goal,met\n");
    for (const char* name : names)
    {
        const double seconds = reporter.seconds[name];
        // For example, 4194304 pixels in 0.004 s give 1048.6 megapixels per second.
        const double megapixels = kPixels / seconds / 1e6;
        // Above 1 means faster than memcpy: 2 ms for memcpy against 4 ms for a conversion gives
        // 0.5, which meets the 0.3 goal.
        const double ratio = memcpySeconds / seconds;
        // Only the two conversions free to use the fast routines have a goal; the other rows leave
        // both goal columns empty.
        const bool fast = std::string(name) == "BM_RGBA32ToARGB32" || std::string(name) == "BM_RGB24ToRGBA32";
        const char* goal = fast ? ">= 0.3" : "";
        const char* met = fast ? (ratio >= 0.3 ? "yes" : "no") : "";
        // Skips the "BM_" prefix.
        std::printf("%-42s %10.1f %14.3f %8s %s\n", name + 3, megapixels, ratio, goal, met);
        std::fprintf(csv, "%s,%.1f,%.3f,%s,%s\n", name + 3, megapixels, ratio, goal, met);
    }
    figureFile.Finish();
    return 0;
}
