// Pools against the heap, and the log against plain formatted file output. With --record it
// writes the ratios to figures.csv beside this file.
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryPool.h"

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Both allocation benchmarks hold this many blocks at once before they free the first. It also
// bounds the indices in FreeOrder, which are used directly as positions in live.
constexpr int kLiveObjects = 10000;

// Frees in a shuffled order, as objects of a frame die in no particular order.
const std::vector<int>& FreeOrder()
{
    // Built on the first call and then kept. The fixed seed gives the pool and the heap the same
    // order, and both fetch it before their timed loops, so the shuffle is not measured.
    static const std::vector<int> order = [] {
        std::vector<int> indices(kLiveObjects);
        for (int i = 0; i < kLiveObjects; ++i)
            indices[i] = i;
        std::shuffle(indices.begin(), indices.end(), std::mt19937(1234));
        return indices;
    }();
    return order;
}

void BM_MemoryPoolAllocateFree(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    // Constructed once per benchmark run, outside the timed loop, so the iterations share one pool
    // and its setup is not counted.
    MemoryPool pool(true, "benchmark", size, 32768);
    std::vector<void*> live(kLiveObjects);
    const std::vector<int>& order = FreeOrder();
    for (auto _ : state)
    {
        for (int i = 0; i < kLiveObjects; ++i)
        {
            live[i] = pool.Allocate();
            *static_cast<char*>(live[i]) = static_cast<char>(i);
        }
        // Together with ClobberMemory below, this makes the compiler treat the blocks as used;
        // otherwise it could drop the stores.
        benchmark::DoNotOptimize(live.data());
        for (int i : order)
            pool.Deallocate(live[i]);
        benchmark::ClobberMemory();
    }
    // One item is an allocation together with its free.
    state.SetItemsProcessed(state.iterations() * kLiveObjects);
}

void BM_MallocFree(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    std::vector<void*> live(kLiveObjects);
    const std::vector<int>& order = FreeOrder();
    for (auto _ : state)
    {
        for (int i = 0; i < kLiveObjects; ++i)
        {
            live[i] = std::malloc(size);
            *static_cast<char*>(live[i]) = static_cast<char>(i);
        }
        // Without this the compiler may remove a malloc and free pair whose memory nobody reads.
        benchmark::DoNotOptimize(live.data());
        for (int i : order)
            std::free(live[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLiveObjects);
}

// The sizes become part of the benchmark names, such as BM_MallocFree/16, and main looks them up
// by that text. A size changed here must change there too.
BENCHMARK(BM_MemoryPoolAllocateFree)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(64)->Arg(256);

const char kReport[] = "Texture 'Ground' could not be loaded: the file is missing or damaged";
const char kFile[] = "..\\..\\Runtime\\Utilities\\MemoryPool";
constexpr int kLine = 124;
constexpr int kReportsPerRun = 200000;

std::string ScratchPath(const char* name)
{
    // An unset and an empty TMPDIR both fall back to /tmp. The process id at the end keeps
    // programs running at the same time off each other's files.
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/" + name + "." + std::to_string(getpid());
}

// Standard output goes to a file while the log is measured.
void BM_LogMessageToFile(benchmark::State& state)
{
    const std::string path = ScratchPath("UtilitiesBenchmark.log");
    // Text still buffered for the real output must leave before the descriptor is swapped, or it
    // would land in the scratch file.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDOUT_FILENO);
    for (auto _ : state)
        LogMessage(kReport, 0, kFile, kLine, kLogModeError, nullptr);
    // Flushed while the descriptor still points at the scratch file, so that no leftover log text
    // reaches the real output once it is restored.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(file);
    unlink(path.c_str());
    state.SetItemsProcessed(state.iterations());
}

// The same bytes through fprintf and fflush.
void BM_FprintfToFile(benchmark::State& state)
{
    const std::string path = ScratchPath("UtilitiesBenchmark.txt");
    FILE* file = std::fopen(path.c_str(), "w");
    for (auto _ : state)
    {
        // One flush per report keeps stdio from gathering many reports into a single write.
        std::fprintf(file, "%s\n \n(Filename: %s Line: %li)\n\n", kReport, kFile, static_cast<long>(kLine));
        std::fflush(file);
    }
    std::fclose(file);
    unlink(path.c_str());
    state.SetItemsProcessed(state.iterations());
}

// The fixed iteration count makes both sides write equally many reports per repetition. Count and
// repetitions both appear in the names main searches for.
BENCHMARK(BM_LogMessageToFile)->Iterations(kReportsPerRun)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FprintfToFile)->Iterations(kReportsPerRun)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each run's time per iteration (the median where there are repetitions).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // The run name carries no aggregate suffix, so a median is stored under the
            // benchmark's plain name. A later run of the same name replaces the earlier value.
            std::string name = run.run_name.str();
            times[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// The goal is only text for the output; met is computed separately where the figure is built, so
// the two must be changed together.
struct Figure
{
    std::string name;
    double ratio;
    std::string goal;
    bool met;
};
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, UTILITIES_BENCHMARK_FIGURES);
    InitializeInterleavedBenchmarks(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::vector<Figure> figures;
    for (const char* size : {"16", "64", "256"})
    {
        const auto pool = reporter.times.find(std::string("BM_MemoryPoolAllocateFree/") + size);
        const auto heap = reporter.times.find(std::string("BM_MallocFree/") + size);
        if (pool == reporter.times.end() || heap == reporter.times.end())
            continue;
        // Lower is better: 4 ns against 10 ns gives 0.4, which meets the goal.
        const double ratio = pool->second / heap->second;
        figures.push_back({std::string("MemoryPool time / malloc time (") + size + " bytes)", ratio, "<= 0.5", ratio <= 0.5});
    }
    const auto log = reporter.times.find("BM_LogMessageToFile/iterations:200000/repeats:5");
    const auto plain = reporter.times.find("BM_FprintfToFile/iterations:200000/repeats:5");
    if (log != reporter.times.end() && plain != reporter.times.end())
    {
        // Throughput ratio: reports per second through the log over plain writes.
        const double ratio = plain->second / log->second;
        // Higher is better: 8 µs for plain output against 10 µs for the log gives 0.8, which just
        // meets the goal.
        figures.push_back({"LogMessage throughput / fprintf+fflush throughput", ratio, ">= 0.8", ratio >= 0.8});
    }
    if (figures.empty())
        return 0;
    // Three block sizes and the log pair. Adding a figure without raising this number would stop
    // the file from being written.
    const bool complete = figures.size() == 4;

    std::printf("\n%-55s %8s %8s\n", "figure", "ratio", "goal");
    for (const Figure& f : figures)
        std::printf("%-55s %8.3f %8s %s\n", f.name.c_str(), f.ratio, f.goal.c_str(), f.met ? "met" : "MISSED");
    // A filtered run measures only some figures and leaves the saved ones alone.
    if (complete)
    {
        FILE* csv = figureFile.File();
        std::fprintf(csv, "figure,ratio,goal,met\n");
        for (const Figure& f : figures)
            std::fprintf(csv, "%s,%.3f,%s,%s\n", f.name.c_str(), f.ratio, f.goal.c_str(), f.met ? "yes" : "no");
        figureFile.Finish();
    }
    // A missed goal shows only in the output, not in the exit code.
    return 0;
}
