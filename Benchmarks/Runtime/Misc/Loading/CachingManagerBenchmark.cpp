// Looking over the download cache: the manager's start (expired caches and staging folders
// cleaned up) followed by the script index with sizes, over 100 named caches of 100
// entries each, against a plain nftw walk that reads each named cache's "__info" and sums
// the sizes of the files. The ratio is the walk's time over the manager's.

#include "PlatformDependent/Win/DirectoryOperations.h"
#include "Runtime/Misc/Loading/CachingManager.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// Times two ways of going through the same folder tree, which main builds under a temporary root
// before the benchmarks run and deletes after the figures are written. One benchmark starts a
// CachingManager and collects its index, the other walks the tree with nftw and a callback. Both
// find the tree through gRoot, so it must be set before either runs. Each leaves its byte total in
// a counter.
constexpr int kNamedCaches = 100;
constexpr int kEntries = 100;
std::string gRoot;

void WriteText(const std::string& path, const std::string& text)
{
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

// mkdir creates a single level, so each folder is made before anything inside it.
void MakeCaches()
{
    for (int cache = 0; cache < kNamedCaches; ++cache)
    {
        const std::string folder = gRoot + "/cache" + std::to_string(cache);
        mkdir(folder.c_str(), 0700);
        WriteText(folder + "/__info", "2000000000\n");
        for (int entry = 0; entry < kEntries; ++entry)
        {
            const std::string entryFolder = folder + "/entry" + std::to_string(entry);
            mkdir(entryFolder.c_str(), 0700);
            WriteText(entryFolder + "/__info", "1\nCAB-data\n");
            // Sizes run from 100 to 199 bytes, so one named cache holds 14950 bytes of data and
            // all 100 hold 1495000.
            WriteText(entryFolder + "/CAB-data", std::string(std::size_t(100 + entry), 'x'));
        }
    }
}

void BM_ManagerStartAndIndex(benchmark::State& state)
{
    std::int64_t total = 0;
    for (auto _ : state)
    {
        // Built inside the loop so that every iteration pays for a full start.
        CachingManager manager(gRoot, "cache0");
        manager.Initialize();
        std::vector<CacheIndex> index;
        manager.CleanupExpired(&index, true);
        // Reset on each pass, so the counter reports one pass and not the sum over iterations.
        total = 0;
        for (const CacheIndex& record : index)
            total += record.bytesUsed;
        benchmark::DoNotOptimize(total);
    }
    state.counters["bytes"] = double(total);
}

// Global because nftw hands its callback no user pointer; BM_NftwWalk clears it before each walk.
std::int64_t gWalkTotal = 0;

int VisitEntry(const char* path, const struct stat* info, int type, FTW* where)
{
    if (type == FTW_F)
    {
        gWalkTotal += info->st_size;
        // A named cache's own index holds its expiry: read, as the manager does.
        if (where->level == 2 && std::string(path + where->base) == "__info")
        {
            char text[32];
            if (FILE* file = std::fopen(path, "rb"))
            {
                // One byte is held back for the terminator that strtoll needs.
                const std::size_t got = std::fread(text, 1, sizeof(text) - 1, file);
                text[got] = '\0';
                benchmark::DoNotOptimize(std::strtoll(text, nullptr, 10));
                std::fclose(file);
            }
        }
    }
    // Any other value would end the walk early.
    return 0;
}

void BM_NftwWalk(benchmark::State& state)
{
    for (auto _ : state)
    {
        gWalkTotal = 0;
        // At most 32 directories are held open at once, and symbolic links are not followed.
        nftw(gRoot.c_str(), &VisitEntry, 32, FTW_PHYS);
        benchmark::DoNotOptimize(gWalkTotal);
    }
    state.counters["bytes"] = double(gWalkTotal);
}

BENCHMARK(BM_ManagerStartAndIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_NftwWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figures(argc, argv, CACHING_MANAGER_BENCHMARK_FIGURES);
    InitializeInterleavedBenchmarks(argc, argv);
    // A writable array, since mkdtemp replaces the trailing X's in place.
    char pattern[] = "/tmp/quarn-cache-benchmark-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    gRoot = pattern;
    MakeCaches();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions.
    const double manager = reporter.Milliseconds("BM_ManagerStartAndIndex");
    const double walk = reporter.Milliseconds("BM_NftwWalk");
    std::fprintf(figures.File(), "figure,ratio\n");
    std::fprintf(figures.File(), "cache start and index time over an nftw walk (%d caches x %d entries),%.3f\n",
                 kNamedCaches, kEntries, walk > 0.0 ? manager / walk : 0.0);
    figures.Finish();
    DeleteFileOrDirectory(gRoot);
    return 0;
}
