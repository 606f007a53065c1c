// Loading a 2048 × 2048 RGBA32 mip-mapped Texture2D from a data file (in the page
// cache) through the persistent manager on the null device, against reading the same
// file's bytes with pread into a buffer. The goal is a load rate of at least 0.8 times
// the pread rate. With --record the figures go to TextureLoadBenchmark.csv beside this
// file.

#include "Benchmarks/BenchmarkSupport/CounterRateReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/LoadedObjects.h"
#include "Benchmarks/BenchmarkSupport/ScratchDataFolder.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"
#include "Tools/DataWriter/DataFolderWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr int kSize = 2048;
// The writer, the manager and the pread path must all use this one name, or the two sides would
// not read the same file.
const char* const kFile = "sharedassets0.assets";

struct TextureFolder : ScratchDataFolder
{
    // What Write returned for the data file. Both benchmarks report it per iteration, so the ratio
    // of their rates is purely a ratio of times.
    std::int64_t bytes = 0;

    TextureFolder() : ScratchDataFolder("quarn-texture-benchmark")
    {
        // Classes come first because CreateObjectOfClass below needs Texture2D registered, and the
        // null device is started before the texture is set up.
        RegisterAllClasses();
        if (!StartNullGfxDevice())
            std::abort();

        auto* texture = static_cast<Texture2D*>(
            CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        if (!texture->InitTexture(kSize, kSize, kTexFormatRGBA32, Texture2D::kMipmapMask))
            std::abort();
        // The factor is odd, so the low byte runs through all 256 values before repeating: i = 9
        // gives 279, stored as 23. With mips there are about 22 million bytes, so i * 31 stays
        // within an int.
        for (int i = 0; i < texture->GetCompleteImageSize(); ++i)
            texture->GetRawImageData()[i] = static_cast<std::uint8_t>(i * 31);
        DataFolderWriter writer;
        writer.AddFile(kFile).AddObject(*texture, 1);
        bytes = Write(writer, kFile);
        DestroySingleObject(texture);
    }
};

TextureFolder& GetTextureFolder()
{
    // Built on the first call, by whichever benchmark runs first, then shared by both.
    static TextureFolder folder;
    return folder;
}

void LoadTexture(benchmark::State& state)
{
    GetTextureFolder();
    PlayerPersistentManager manager;
    // Opens the file once, as a second load of the level would find it.
    manager.LoadAllObjectsOfFile(kFile);
    // Without this the first timed iteration would find the texture already loaded.
    DeleteLoadedObjectsOfFile(manager, kFile);
    for (auto _ : state)
    {
        manager.LoadAllObjectsOfFile(kFile);
        // The check and the deletion below are left out of the measured time.
        state.PauseTiming();
        std::set<std::int32_t> loaded;
        manager.LoadedInstanceIDsOfPath(kFile, loaded);
        auto* texture = loaded.size() == 1 ? dynamic_instanceID_cast<Texture2D>(*loaded.begin()) : nullptr;
        const bool complete =
            texture != nullptr && texture->GetRawImageData() != nullptr && texture->GetDataWidth() == kSize;
        // The texture pointer must not be used after this, which is why the result was worked out
        // above. The ID set is a local copy and can still be counted.
        DeleteLoadedObjectsOfFile(manager, kFile);
        if (!complete)
        {
            std::fprintf(stderr, "loaded %zu objects\n", loaded.size());
            state.SkipWithError("the texture did not load");
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(GetTextureFolder().bytes * state.iterations());
}

void PreadFileBytes(benchmark::State& state)
{
    TextureFolder& folder = GetTextureFolder();
    // Allocated once outside the loop, so only the reading is timed.
    std::vector<char> buffer(static_cast<std::size_t>(folder.bytes));
    const std::string path = folder.folder + "/" + kFile;
    for (auto _ : state)
    {
        PreadWholeFile(path, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(folder.bytes * state.iterations());
}

} // namespace

// Interleaved repetitions, so that a burst of load on a shared machine hits both.
BENCHMARK(LoadTexture)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
// Rates are taken over wall time, so waiting on the kernel counts too. The five repetitions supply
// the median that main reads.
BENCHMARK(PreadFileBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // Sees the arguments before the library parses them, as any flag still unrecognized at the
    // check below ends the program with 1.
    FigureFile figureFile(argc, argv, TEXTURE_LOAD_BENCHMARK_FIGURES);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CounterRateReporter reporter("bytes_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double load = reporter.MedianRate("LoadTexture");
    const double pread = reporter.MedianRate("PreadFileBytes");
    // A benchmark that was filtered out or failed leaves no usable rate, so no ratio is formed.
    if (load <= 0.0 || pread <= 0.0)
        return 0;
    // Rates of 4.0e9 and 5.0e9 give 0.800, which meets the goal. The test uses the unrounded
    // value, so 0.7996 prints as 0.800 but "no".
    const double ratio = load / pread;
    std::printf("2048x2048 RGBA32 mip-mapped Texture2D load / pread (medians): %.3f (goal >= 0.8: %s)\n", ratio,
                ratio >= 0.8 ? "yes" : "no");
    FILE* file = figureFile.File();
    std::fprintf(file, "figure,value,goal,met\n");
    std::fprintf(file, "Texture2D 2048x2048 RGBA32 mip-mapped load from a data file / pread (median),%.3f,>= 0.8,%s\n",
                 ratio, ratio >= 0.8 ? "yes" : "no");
    // Megabytes here are 10^6 bytes, and the empty last columns mean the row has no goal.
    std::fprintf(file, "load MB/s (median),%.0f,,\n", load / 1e6);
    std::fprintf(file, "pread MB/s (median),%.0f,,\n", pread / 1e6);
    figureFile.Finish();
    // A missed goal still exits with 0; it shows only in the output.
    return 0;
}
