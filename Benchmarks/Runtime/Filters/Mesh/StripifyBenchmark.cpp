// Building one triangle strip over a triangle list: our Stripify against meshoptimizer's
// meshopt_stripify (joining strips by degenerate triangles, as ours does) on the same
// lists: grids of 100 x 100 and 300 x 300 quads with their triangles shuffled. Prints the
// processor-time ratio and the strip length ratio (ours over meshoptimizer's); with
// --record it writes them to StripifyBenchmark.csv beside this file, headed by the
// machine and the commit.

#include "Runtime/Filters/Mesh/TriangleStrips.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/OwnArguments.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
const int kSides[] = {100, 300};

struct TriangleList
{
    std::vector<std::uint32_t> indices;
    std::size_t vertexCount = 0;
};

// Builds each size once and keeps it, so both benchmarks read the very same list. They call it
// before their timed loops, which leaves the building out of the figures.
const TriangleList& Grid(int side)
{
    static std::map<int, TriangleList> lists;
    auto found = lists.find(side);
    if (found != lists.end())
        return found->second;
    TriangleList list;
    // Vertices per row, one more than the quads.
    const std::uint32_t s = static_cast<std::uint32_t>(side + 1);
    std::vector<std::array<std::uint32_t, 3>> triangles;
    for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(side); ++y)
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(side); ++x)
        {
            // For side 100, the quad at x = 2, y = 1 has i = 103 and the triangles (103, 204, 104)
            // and (104, 204, 205), both wound the same way.
            const std::uint32_t i = y * s + x;
            triangles.push_back({i, i + s, i + 1});
            triangles.push_back({i + 1, i + s, i + s + 1});
        }
    // Whole triangles change places while their corners keep their order, so the winding survives.
    // The fixed seed repeats the same shuffle on each run with the same standard library.
    std::shuffle(triangles.begin(), triangles.end(), std::mt19937(17));
    for (const auto& triangle : triangles)
        list.indices.insert(list.indices.end(), triangle.begin(), triangle.end());
    list.vertexCount = static_cast<std::size_t>(s) * s;
    // References into a std::map stay valid when other sizes are added, so callers may hold the
    // result.
    return lists.emplace(side, std::move(list)).first->second;
}

// Carries the strip lengths from the benchmarks to main, keyed like the run names, for example
// "Ours/100".
std::map<std::string, double>& StripLengths()
{
    static std::map<std::string, double> lengths;
    return lengths;
}

void Ours(benchmark::State& state)
{
    const TriangleList& list = Grid(static_cast<int>(state.range(0)));
    std::vector<std::uint32_t> strip;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Stripify(list.indices.data(), static_cast<int>(list.indices.size()), strip));
        benchmark::ClobberMemory();
    }
    // Stored after the loop, outside the timing; a repeated run of the same size overwrites the
    // entry.
    StripLengths()["Ours/" + std::to_string(state.range(0))] = static_cast<double>(strip.size());
}

void MeshOptimizer(benchmark::State& state)
{
    const TriangleList& list = Grid(static_cast<int>(state.range(0)));
    // Sized for the longest possible strip up front, as meshopt_stripify writes into the caller's
    // memory and returns the length used.
    std::vector<unsigned int> strip(meshopt_stripifyBound(list.indices.size()));
    std::size_t length = 0;
    for (auto _ : state)
    {
        // The last argument is the restart index; 0 means none, which makes meshoptimizer join
        // strips by degenerate triangles.
        length = meshopt_stripify(strip.data(), list.indices.data(), list.indices.size(), list.vertexCount, 0);
        benchmark::ClobberMemory();
    }
    StripLengths()["MeshOptimizer/" + std::to_string(state.range(0))] = static_cast<double>(length);
}

// The function names become the run names that main looks up, so renaming a function means
// changing the keys too. The unit matters as well: the reported times come in it, and the table's
// columns are in milliseconds.
BENCHMARK(Ours)->Arg(kSides[0])->Arg(kSides[1])->Unit(benchmark::kMillisecond);
BENCHMARK(MeshOptimizer)->Arg(kSides[0])->Arg(kSides[1])->Unit(benchmark::kMillisecond);

// BestTimeReporter keys by function name; the sizes need the full run name.
class RunTimes : public BestTimeReporter
{
public:
    // Keeps the smallest time per full run name and then hands the runs to the base class. Failed
    // runs and aggregates such as means are passed over, since they are not single measurements.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
            {
                const std::string name = run.run_name.str();
                // Processor time: on a loaded machine the wall time also counts the waits for a core.
                const double time = run.GetAdjustedCPUTime();
                // emplace leaves an existing entry alone, so a repetition falls through to the
                // minimum below.
                auto [entry, inserted] = best.emplace(name, time);
                if (!inserted)
                    entry->second = std::min(entry->second, time);
            }
        BestTimeReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/StripifyBenchmark.csv");
    OwnArguments own;
    if (!StartBenchmarkProgram(argc, argv, own))
        return 1;
    RunTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::string figures = "# meshoptimizer " + std::to_string(MESHOPTIMIZER_VERSION) +
                          "\nquads,triangles,ours_ms,meshoptimizer_ms,time_ratio,ours_strip,meshoptimizer_strip,"
                          "strip_length_ratio\n";
    for (int side : kSides)
    {
        const std::string size = std::to_string(side);
        // Looking up a run that did not take place, say because of a benchmark filter, yields 0
        // here.
        const double ours = reporter.best["Ours/" + size];
        const double theirs = reporter.best["MeshOptimizer/" + size];
        const double ourLength = StripLengths()["Ours/" + size];
        const double theirLength = StripLengths()["MeshOptimizer/" + size];
        // Leaves out a size unless both sides were measured, which also keeps the divisions below
        // from dividing by zero.
        if (ours <= 0.0 || theirs <= 0.0 || theirLength <= 0.0)
            continue;
        char line[256];
        // Side 100 gives 10000 quads and 20000 triangles. Both ratios are ours over theirs, so a
        // value below 1 means a faster run or a shorter strip on our side.
        std::snprintf(line, sizeof line, "%d,%d,%.3f,%.3f,%.3f,%.0f,%.0f,%.3f\n", side * side, side * side * 2, ours,
                      theirs, ours / theirs, ourLength, theirLength, ourLength / theirLength);
        figures += line;
    }
    figureFile.Stream() << figures;
    return figureFile.Finish() ? 0 : 1;
}
