// Loading a level of 100 000 objects (50 000 game objects with their transforms, read
// from the page cache) in the player started in batch mode:
// - synchronously: a level change by build index, carried out by the next frame;
// - in the background, the level's own objects: the loading thread reads them while
//   frames keep running, and the frame that takes the hand-over integrates them all;
// - in the background, the same objects as the level's shared assets: the frames
//   integrate them in slices within the loading priority's time budget while the loading
//   thread's part runs.
// The background loads run once with frames unpaced (no target frame rate, the player's
// default) and once paced to 60 frames per second the way the message loop paces them.
// Every measured load starts from an empty scene; the process's first load of the level
// (its file opened and read for the first time) is timed apart, with its main-thread CPU
// time. Reported: the load times, the
// background loads' throughput against the synchronous one (goal: at least 0.8), the
// longest frame before the finishing one (the main thread's stall while the loading
// thread reads or the budgeted integration runs), the finishing frame, and the CPU time
// of each thread. With --record it writes the figures to LevelLoadBenchmark.csv beside this
// file. --data=FOLDER --game_objects=N load another level written by WriteLevelLoadData;
// the lines "first_load_ms", "sync_load_ms_best" and "sync_load_ms_median" are read by
// Tools/bench/persistent-manager-vs-godot.sh.

#include "Benchmarks/BenchmarkSupport/BatchPlayerStart.h"
#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/BenchmarkSupport/OwnArguments.h"
#include "Benchmarks/Runtime/Misc/Loading/LevelLoadData.h"
#include "PlatformDependent/Win/TimeSinceStartup.h"
#include "PlatformDependent/WinPlayer/FramePacing.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/Loading/AsyncOperation.h"
#include "Runtime/Misc/PlayerLoop/PlayerPause.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace level_load_data;

constexpr int kRepetitions = 7;
constexpr int kWarmUpFrames = 100;
// The paced runs keep to this target frame rate, as a game that sets one does.
constexpr int kPacedFrameRate = 60;
// A background level load reports this once the loading thread's part is over.
constexpr float kLoadingThreadPartProgress = 0.9f;
// Bounds a load that never finishes.
constexpr double kLoadLimitSeconds = 120.0;

// What one background load did, frame by frame. Frame times leave out the pacing wait.
struct BackgroundRun
{
    double seconds = 0.0;
    // Until the first frame that saw the loading thread's part over (progress 0.9); for
    // shared assets this is the budgeted integration phase.
    double loadingThreadPart = 0.0;
    int frames = 0;
    // The longest frame before the one that finishes the level.
    double longestLoadingFrame = 0.0;
    // The frame that took the hand-over and finished the level: wall and main-thread CPU.
    double finishingFrame = 0.0;
    double finishingFrameCPU = 0.0;
    double mainThreadCPU = 0.0;
    // CPU time of the process's other threads: the loading thread, and the script
    // runtime's own threads, which are idle here.
    double otherThreadsCPU = 0.0;
};

// The level's game objects (each with its transform).
int gGameObjects = kGameObjects;
std::map<std::string, std::vector<BackgroundRun>> gBackgroundRuns;
std::vector<double> gSyncSeconds;
std::vector<double> gSyncMainThreadCPU;

double ProcessCPUSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int LiveGameObjects()
{
    return Object::FindAllDerivedObjects(GameObject::kClassID, nullptr);
}

// A synchronous level change: requested now, carried out by the next frame.
void ChangeLevel(int index)
{
    LoadLevelByIndex(index, false);
    RunPlayerLoopTurn();
}

// Untimed: the empty scene, with the frames before the measured load run.
bool StartFromEmptyScene(benchmark::State& state)
{
    state.PauseTiming();
    ChangeLevel(kEmptyLevelIndex);
    for (int i = 0; i < kWarmUpFrames; ++i)
        RunPlayerLoopTurn();
    const bool empty = GetLoadedLevelIndex() == kEmptyLevelIndex && LiveGameObjects() < kGroupSize;
    state.ResumeTiming();
    if (!empty)
        state.SkipWithError("the empty level did not replace the last one");
    return empty;
}

void BM_SyncLoadBig(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (!StartFromEmptyScene(state))
            break;
        const double cpuStart = ThreadCPUSeconds();
        const double start = WallSeconds();
        ChangeLevel(kBigLevelIndex);
        const double seconds = WallSeconds() - start;
        gSyncSeconds.push_back(seconds);
        gSyncMainThreadCPU.push_back(ThreadCPUSeconds() - cpuStart);
        state.SetIterationTime(seconds);
        if (GetLoadedLevelIndex() != kBigLevelIndex || LiveGameObjects() < gGameObjects)
            state.SkipWithError("the level's game objects did not load");
    }
}

// Queues the level on the loading thread and runs the message loop's turns until it is
// done; with a target frame rate each turn waits out the rest of its frame as the loop does.
void RunBackgroundLoad(benchmark::State& state, const std::string& benchmarkName, const char* levelName, int levelIndex,
                       int expectedGameObjects, int targetFrameRate)
{
    SetTargetFrameRate(targetFrameRate);
    for (auto _ : state)
    {
        if (!StartFromEmptyScene(state))
            break;
        BackgroundRun run;
        const double cpuStart = ThreadCPUSeconds();
        const double processCPUStart = ProcessCPUSeconds();
        const double start = WallSeconds();
        AsyncOperation* operation = LoadLevelAsyncByName(levelName, false);
        if (operation == nullptr)
        {
            state.SkipWithError("the level is not in the build settings");
            break;
        }
        bool done = false;
        while (!done && WallSeconds() - start < kLoadLimitSeconds)
        {
            const double frameCPUStart = ThreadCPUSeconds();
            const double frameStart = WallSeconds();
            const double pacingStart = GetTimeSinceStartup();
            RunPlayerLoopTurn();
            const double frame = WallSeconds() - frameStart;
            const double frameCPU = ThreadCPUSeconds() - frameCPUStart;
            ++run.frames;
            done = operation->IsDone();
            if (run.loadingThreadPart == 0.0 && operation->GetProgress() >= kLoadingThreadPartProgress)
                run.loadingThreadPart = WallSeconds() - start;
            if (done)
            {
                run.finishingFrame = frame;
                run.finishingFrameCPU = frameCPU;
            }
            else
            {
                run.longestLoadingFrame = std::max(run.longestLoadingFrame, frame);
                WaitForPlayerInput(FrameWaitMilliseconds(targetFrameRate, pacingStart, GetTimeSinceStartup()));
            }
        }
        run.seconds = WallSeconds() - start;
        run.mainThreadCPU = ThreadCPUSeconds() - cpuStart;
        run.otherThreadsCPU = ProcessCPUSeconds() - processCPUStart - run.mainThreadCPU;
        // The level is live once its operation is done; the objects must be there too.
        const int gameObjects = LiveGameObjects();
        operation->Release();
        state.SetIterationTime(run.seconds);
        if (!done)
        {
            state.SkipWithError("the background load did not finish in time");
            break;
        }
        if (GetLoadedLevelIndex() != levelIndex || gameObjects < expectedGameObjects)
        {
            state.SkipWithError("the level's game objects did not load");
            break;
        }
        gBackgroundRuns[benchmarkName].push_back(run);
    }
    SetTargetFrameRate(-1);
}

void BM_AsyncLoadBig(benchmark::State& state)
{
    RunBackgroundLoad(state, "BM_AsyncLoadBig", kBigLevelName, kBigLevelIndex, gGameObjects, -1);
}

void BM_AsyncLoadBigPaced(benchmark::State& state)
{
    RunBackgroundLoad(state, "BM_AsyncLoadBigPaced", kBigLevelName, kBigLevelIndex, gGameObjects, kPacedFrameRate);
}

// The shared assets are no scene: the level's finish unloads them again, as nothing
// references them, so only the level's own game object is left afterwards.
void BM_AsyncLoadPrefabs(benchmark::State& state)
{
    RunBackgroundLoad(state, "BM_AsyncLoadPrefabs", kPrefabsLevelName, kPrefabsLevelIndex, 1, -1);
}

void BM_AsyncLoadPrefabsPaced(benchmark::State& state)
{
    RunBackgroundLoad(state, "BM_AsyncLoadPrefabsPaced", kPrefabsLevelName, kPrefabsLevelIndex, 1, kPacedFrameRate);
}

// One load per iteration, timed by the benchmark itself.
#define LEVEL_LOAD_BENCHMARK(function)                                                                                 \
    BENCHMARK(function)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)

LEVEL_LOAD_BENCHMARK(BM_SyncLoadBig);
LEVEL_LOAD_BENCHMARK(BM_AsyncLoadBig);
LEVEL_LOAD_BENCHMARK(BM_AsyncLoadBigPaced);
LEVEL_LOAD_BENCHMARK(BM_AsyncLoadPrefabs);
LEVEL_LOAD_BENCHMARK(BM_AsyncLoadPrefabsPaced);

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of one field over a benchmark's repetitions.
template <class Field>
double MedianOf(const std::string& name, Field field)
{
    std::vector<double> values;
    for (const BackgroundRun& run : gBackgroundRuns[name])
        values.push_back(static_cast<double>(run.*field));
    return Median(values);
}

// Milliseconds: the best and the median total time, and the medians of the rest.
struct BackgroundFigures
{
    const char* label = "";
    int targetFrameRate = -1;
    double bestMilliseconds = 0.0;
    double medianMilliseconds = 0.0;
    double loadingThreadPart = 0.0;
    double frames = 0.0;
    double longestLoadingFrame = 0.0;
    double finishingFrame = 0.0;
    double finishingFrameCPU = 0.0;
    double mainThreadCPU = 0.0;
    double otherThreadsCPU = 0.0;
};

BackgroundFigures FiguresOf(const BestTimeReporter& reporter, const char* label, const std::string& name,
                            int targetFrameRate)
{
    BackgroundFigures figures;
    figures.label = label;
    figures.targetFrameRate = targetFrameRate;
    figures.bestMilliseconds = reporter.Milliseconds(name);
    figures.medianMilliseconds = 1000.0 * MedianOf(name, &BackgroundRun::seconds);
    figures.loadingThreadPart = 1000.0 * MedianOf(name, &BackgroundRun::loadingThreadPart);
    figures.frames = MedianOf(name, &BackgroundRun::frames);
    figures.longestLoadingFrame = 1000.0 * MedianOf(name, &BackgroundRun::longestLoadingFrame);
    figures.finishingFrame = 1000.0 * MedianOf(name, &BackgroundRun::finishingFrame);
    figures.finishingFrameCPU = 1000.0 * MedianOf(name, &BackgroundRun::finishingFrameCPU);
    figures.mainThreadCPU = 1000.0 * MedianOf(name, &BackgroundRun::mainThreadCPU);
    figures.otherThreadsCPU = 1000.0 * MedianOf(name, &BackgroundRun::otherThreadsCPU);
    return figures;
}

// The load's own work: the loading thread's CPU and the finishing frame's.
double LoadWorkCPU(const BackgroundFigures& figures)
{
    return figures.otherThreadsCPU + figures.finishingFrameCPU;
}

void PrintBackground(const BackgroundFigures& figures, double syncMilliseconds)
{
    std::printf("%s, target frame rate %d: best %.1f ms (throughput %.2fx the synchronous load), median %.1f ms; "
                "loading thread's part "
                "over after %.1f ms, %.0f frames, longest frame before the finishing one %.2f ms, finishing frame "
                "%.1f ms (%.1f ms CPU); CPU: main thread %.1f ms, other threads %.1f ms, the load's own work %.1f "
                "ms\n",
                figures.label, figures.targetFrameRate, figures.bestMilliseconds,
                syncMilliseconds / figures.bestMilliseconds, figures.medianMilliseconds, figures.loadingThreadPart,
                figures.frames, figures.longestLoadingFrame, figures.finishingFrame, figures.finishingFrameCPU,
                figures.mainThreadCPU, figures.otherThreadsCPU, LoadWorkCPU(figures));
}

void WriteFigures(std::ostream& figures, double syncMilliseconds, double syncMedian, double syncCPU,
                  const std::vector<BackgroundFigures>& background)
{
    figures << "figure,objects,target_frame_rate,ms,median_ms,throughput_vs_sync,goal,loading_thread_part_ms,frames,"
               "longest_frame_before_finish_ms,finishing_frame_ms,finishing_frame_cpu_ms,main_thread_cpu_ms,"
               "other_threads_cpu_ms,load_work_cpu_ms,integration_budget_ms\n";
    const double budget = 1000.0 * PreloadManager::GetIntegrationTimeBudget(kBelowNormalPriority);
    figures << "sync level load (level objects)," << 2 * gGameObjects << ",-1," << syncMilliseconds << ',' << syncMedian
            << ",1,,,1,," << syncMilliseconds << ',' << syncCPU << ',' << syncCPU << ",0," << syncCPU << ",\n";
    for (const BackgroundFigures& row : background)
    {
        figures << row.label << ',' << 2 * gGameObjects << ',' << row.targetFrameRate << ',' << row.bestMilliseconds << ','
                << row.medianMilliseconds << ',' << syncMilliseconds / row.bestMilliseconds << ",0.8,"
                << row.loadingThreadPart << ',' << row.frames << ',' << row.longestLoadingFrame << ','
                << row.finishingFrame << ',' << row.finishingFrameCPU << ',' << row.mainThreadCPU << ','
                << row.otherThreadsCPU << ',' << LoadWorkCPU(row) << ',' << budget << '\n';
    }
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, LEVEL_LOAD_BENCHMARK_FIGURES);
    OwnArguments own;
    if (!TakeOwnArguments(argc, argv, own))
        return 2;
    const std::string data = own.dataFolder.empty() ? LEVEL_LOAD_BENCHMARK_DATA : own.dataFolder;
    if (own.gameObjects > 0)
        gGameObjects = own.gameObjects;
    if (!StartBatchPlayer(data, argc, argv))
    {
        std::fprintf(stderr, "the player did not start on %s\n", data.c_str());
        return 1;
    }
    // Reads every file once, so that each measured load finds them in the page cache; the
    // first load opens the level's file and numbers its objects, which later loads find done.
    const double firstLoadCPUStart = ThreadCPUSeconds();
    const double firstLoadStart = WallSeconds();
    ChangeLevel(kBigLevelIndex);
    const double firstLoad = WallSeconds() - firstLoadStart;
    const double firstLoadCPU = ThreadCPUSeconds() - firstLoadCPUStart;
    AsyncOperation* warmUp = LoadLevelAsyncByName(kPrefabsLevelName, false);
    const double warmUpStart = WallSeconds();
    while (warmUp != nullptr && !warmUp->IsDone() && WallSeconds() - warmUpStart < kLoadLimitSeconds)
        RunPlayerLoopTurn();
    if (warmUp != nullptr)
        warmUp->Release();

    InitializeInterleavedBenchmarks(argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double sync = reporter.Milliseconds("BM_SyncLoadBig");
    const double syncMedian = 1000.0 * Median(gSyncSeconds);
    const double syncCPU = 1000.0 * Median(gSyncMainThreadCPU);
    const std::vector<BackgroundFigures> background = {
        FiguresOf(reporter, "async level load (level objects)", "BM_AsyncLoadBig", -1),
        FiguresOf(reporter, "async level load (level objects)", "BM_AsyncLoadBigPaced", kPacedFrameRate),
        FiguresOf(reporter, "async level load (shared assets)", "BM_AsyncLoadPrefabs", -1),
        FiguresOf(reporter, "async level load (shared assets)", "BM_AsyncLoadPrefabsPaced", kPacedFrameRate),
    };
    bool complete = sync > 0.0;
    std::printf("\nfirst_load_ms %.3f\nfirst_load_cpu_ms %.3f\n", 1000.0 * firstLoad, 1000.0 * firstLoadCPU);
    if (sync > 0.0)
        std::printf("sync_load_ms_best %.3f\nsync_load_ms_median %.3f\n", sync, syncMedian);
    if (sync > 0.0)
        std::printf("sync level load of %d objects: best %.1f ms, median %.1f ms, main-thread CPU %.1f ms\n",
                    2 * gGameObjects, sync, syncMedian, syncCPU);
    for (const BackgroundFigures& row : background)
    {
        complete = complete && row.bestMilliseconds > 0.0;
        if (sync > 0.0 && row.bestMilliseconds > 0.0)
            PrintBackground(row, sync);
    }
    bool written = true;
    if (complete)
    {
        WriteFigures(figureFile.Stream(), sync, syncMedian, syncCPU, background);
        written = figureFile.Finish();
    }

    StopBatchPlayer();
    return written ? 0 : 1;
}
