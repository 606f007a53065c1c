// The bare player loop on an empty scene in batch mode: frames per second, and the main
// thread's CPU time per frame (its own thread CPU clock, not wall time). The player is
// started in this process the way it starts in batch mode; each iteration is one turn of
// the message loop (the empty queue looked at, then one frame). An empty scene sets no
// target frame rate (it stays -1), so the loop is not paced and nothing waits between
// frames: the figure is the loop's own cost. Warm-up frames are run first and not counted.
// With --record it writes the figures to PlayerLoopBenchmark.csv beside this file.

#include "Benchmarks/BenchmarkSupport/BatchPlayerStart.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoop/PlayerPause.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
constexpr int kWarmUpFrames = 20000;
constexpr int kMeasuredFrames = 200000;

// The repetition with the least wall time per frame; other load on the machine only
// ever slows a run down.
struct BestRun
{
    double wallSecondsPerFrame = 0.0;
    double cpuSecondsPerFrame = 0.0;
    std::int64_t frames = 0;
} gBest;

bool gLoopTurnFailed = false;

void BM_EmptySceneFrame(benchmark::State& state)
{
    const TimeManager* time = GetTimeManager();
    const int firstFrame = time->GetFrameCount();
    const double cpuStart = ThreadCPUSeconds();
    const double start = WallSeconds();
    for (auto _ : state)
    {
        if (!RunPlayerLoopTurn())
            gLoopTurnFailed = true;
    }
    const double wall = WallSeconds() - start;
    const double cpu = ThreadCPUSeconds() - cpuStart;
    const std::int64_t frames = state.iterations();
    // Every turn must have run exactly one engine frame.
    if (gLoopTurnFailed || time->GetFrameCount() - firstFrame != frames)
    {
        state.SkipWithError("a turn of the loop did not run exactly one frame");
        return;
    }
    const double perFrame = wall / static_cast<double>(frames);
    if (gBest.frames == 0 || perFrame < gBest.wallSecondsPerFrame)
    {
        gBest.wallSecondsPerFrame = perFrame;
        gBest.cpuSecondsPerFrame = cpu / static_cast<double>(frames);
        gBest.frames = frames;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EmptySceneFrame)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(kMeasuredFrames)
    ->Repetitions(10);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, PLAYER_LOOP_BENCHMARK_FIGURES);
    const std::string data = PLAYER_LOOP_BENCHMARK_DATA;
    if (!StartBatchPlayer(data, argc, argv) || GetTimeManager() == nullptr)
    {
        std::fprintf(stderr, "the player did not start on %s\n", data.c_str());
        return 1;
    }
    const int targetFrameRate = GetTargetFrameRate();
    if (targetFrameRate >= 1)
    {
        std::fprintf(stderr, "the empty scene runs paced at %d frames per second\n", targetFrameRate);
        StopBatchPlayer();
        return 1;
    }
    for (int i = 0; i < kWarmUpFrames; ++i)
        RunPlayerLoopTurn();

    InitializeInterleavedBenchmarks(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (gBest.frames > 0)
    {
        const double fps = 1.0 / gBest.wallSecondsPerFrame;
        const double wallMicroseconds = 1e6 * gBest.wallSecondsPerFrame;
        const double cpuMicroseconds = 1e6 * gBest.cpuSecondsPerFrame;
        std::printf("\nempty scene, batch mode, target frame rate %d (unpaced): %.0f frames per second, "
                    "%.2f us wall and %.2f us main-thread CPU per frame (%lld frames in the best repetition)\n",
                    targetFrameRate, fps, wallMicroseconds, cpuMicroseconds, static_cast<long long>(gBest.frames));
        std::ostream& figures = figureFile.Stream();
        figures << "figure,target_frame_rate,frames_per_second,wall_us_per_frame,thread_cpu_us_per_frame,frames\n";
        figures << "empty scene batch mode," << targetFrameRate << ',' << fps << ',' << wallMicroseconds << ','
                << cpuMicroseconds << ',' << gBest.frames << '\n';
        figureFile.Finish();
    }
    StopBatchPlayer();
    return gLoopTurnFailed ? 1 : 0;
}
