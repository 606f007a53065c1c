// Speed-up of the job scheduler over running the same jobs inline: 10 000 compute-bound
// jobs of about 50 microseconds each, submitted to one group and waited for.

#include "PlatformDependent/Win/SystemInfo.h"
#include "Runtime/Threads/JobScheduler.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sched.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Jobs per iteration; at 50 microseconds each that is about 0.5 s of work when run inline.
const int kJobCount = 10000;
const double kJobSeconds = 50e-6;

struct WorkItem
{
    std::uint64_t iterations;
    std::uint64_t seed;
};

// Set by CalibrateJobLength, which must run before the benchmarks; left at 1, the jobs would be so
// short that scheduling would dominate the timing.
std::uint64_t gIterationsPerJob = 1;

// A chain of shifts and xors in which each round needs the one before. The final state travels
// back in the pointer's bits and is only compared, never dereferenced.
void* Compute(void* userData)
{
    const WorkItem& item = *static_cast<const WorkItem*>(userData);
    // The lowest bit is forced on because a zero state would stay zero through every round; item 0
    // has seed 0 and so starts from 1.
    std::uint64_t x = item.seed | 1;
    for (std::uint64_t i = 0; i < item.iterations; ++i)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(x));
}

// Finds the iteration count that makes one job take about kJobSeconds on this machine;
// the fastest of several timings, as other load only ever slows a timing down.
void CalibrateJobLength()
{
    WorkItem item = {1u << 16, 12345};
    double seconds = 0.0;
    for (;;)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Compute(&item));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Doubles the work until one run exceeds 10 ms, long enough for clock resolution and call
        // cost not to matter.
        if (seconds > 0.01)
            break;
        item.iterations *= 2;
    }
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Compute(&item));
        seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Scales the count to the wanted job length: 16777216 iterations in 0.016 s give 16777216 *
    // 50e-6 / 0.016, or 52428 per job. The lower bound of 1 keeps a job from being empty.
    gIterationsPerJob = std::max<std::uint64_t>(1, std::uint64_t(double(item.iterations) * kJobSeconds / seconds));
}

// Distinct (package, core) pairs among the processors this process may use.
int CountPhysicalCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return GetProcessorCount();
    std::set<std::pair<int, int>> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    {
        if (!CPU_ISSET(cpu, &set))
            continue;
        const std::string folder = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        std::ifstream package(folder + "physical_package_id");
        std::ifstream core(folder + "core_id");
        int packageID = 0;
        int coreID = 0;
        // One unreadable entry abandons the whole count, since a partial one would be too low.
        if (!(package >> packageID) || !(core >> coreID))
            return GetProcessorCount();
        // Hardware threads of one core share the same pair and count once. The package is part of
        // the key because core ids can repeat between packages.
        cores.insert({packageID, coreID});
    }
    return cores.empty() ? GetProcessorCount() : int(cores.size());
}

void RunJobs(benchmark::State& state, JobScheduler& scheduler)
{
    std::vector<WorkItem> items(kJobCount);
    for (int i = 0; i < kJobCount; ++i)
        items[i] = {gIterationsPerJob, std::uint64_t(i) * 2654435761u};
    std::vector<void*> expected(kJobCount);
    // Computed by direct calls outside the timed loop, as the reference for the check at the end.
    for (int i = 0; i < kJobCount; ++i)
        expected[i] = Compute(&items[i]);

    std::vector<void*> results(kJobCount);
    for (auto _ : state)
    {
        // Clears the previous iteration's values, so a job that did not run cannot pass on an old
        // result.
        std::fill(results.begin(), results.end(), nullptr);
        const int group = scheduler.BeginGroup();
        // Jobs get addresses into items and results, so neither vector may be resized before
        // WaitForGroup returns.
        for (int i = 0; i < kJobCount; ++i)
            scheduler.SubmitJob(group, Compute, &items[i], &results[i]);
        scheduler.WaitForGroup(group);
    }
    // Checks the last iteration's results, the earlier ones having been overwritten.
    if (results != expected)
        state.SkipWithError("job results differ from the inline computation");
    state.counters["workers"] = scheduler.GetWorkerCount();
    state.SetItemsProcessed(state.iterations() * kJobCount);
}

// Zero workers, but the same submit and wait path, so the scheduler's own cost is in the baseline
// as well.
void BM_JobsInline(benchmark::State& state)
{
    JobScheduler scheduler(0, 4);
    RunJobs(state, scheduler);
}

void BM_JobsOnWorkers(benchmark::State& state)
{
    JobScheduler scheduler(GetProcessorCount() - 1, 4);
    RunJobs(state, scheduler);
}

// Real time is used because the main thread's CPU time would miss work done on the workers.
BENCHMARK(BM_JobsInline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);
BENCHMARK(BM_JobsOnWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, THREADS_BENCHMARK_FIGURES);
    benchmark::Initialize(&argc, argv);
    CalibrateJobLength();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double inlineMs = reporter.Milliseconds("BM_JobsInline");
    const double workersMs = reporter.Milliseconds("BM_JobsOnWorkers");
    if (inlineMs <= 0.0 || workersMs <= 0.0)
        return 0;

    // Must match the worker count in BM_JobsOnWorkers.
    const int workers = GetProcessorCount() - 1;
    const int physicalCores = CountPhysicalCores();
    const double speedUp = inlineMs / workersMs;
    // The waiting thread counts as one more runner, capped by the physical cores: 8 processors on
    // 4 cores give 7 workers, min(8, 4) = 4 and a target of 2.8.
    const double target = 0.7 * std::min(workers + 1, physicalCores);
    std::printf("\nworkers %d, physical cores %d, job %.1f us: speed-up %.2f over inline (target %.2f: %s)\n", workers,
                physicalCores, inlineMs * 1000.0 / kJobCount, speedUp, target, speedUp >= target ? "met" : "NOT met");

    std::ostream& figures = figureFile.Stream();
    figures << "workers,physical_cores,jobs,inline_ms,workers_ms,speed_up,target\n";
    figures << workers << ',' << physicalCores << ',' << kJobCount << ',' << inlineMs << ',' << workersMs << ','
            << speedUp << ',' << target << '\n';
    figureFile.Finish();
    return 0;
}
