// A script's frame of material changes: 10 000 `Material.SetFloat` calls from C# on one
// material of the null graphics device, each frame one call of a C# loop. The first frame
// (its loop compiled on first use) is timed on its own. Prints "first_ms <value>",
// "ms_per_frame <value>" (the median block of frames) and "best_ms_per_frame <value>" for
// the comparison script; with --record it writes them to MaterialScriptBenchmark.csv beside
// this file.

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/Runtime/Mono/CallLoopsAssembly.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Measures frames of material changes made by a script loop, first a single cold frame and then
// blocks of warm ones. main starts the runtime and the null device, MakeMaterial lets the script
// create its material and finds the loop method, and RunBenchmarks times the frames. RunFrame does
// the work for both kinds of frame and checks the result. The benchmark function passes its
// outcome on through the block times and the failure flag, which RunBenchmarks reads once all
// blocks have run.
constexpr std::int32_t kCallsPerFrame = 10000;
constexpr int kFramesPerBlock = 20;

MonoMethod* gSetFloatLoop = nullptr;
std::vector<double> gBlockMilliseconds;
bool gLoopFailed = false;

// One frame's loop; false when it threw or the material does not hold the last value.
bool RunFrame()
{
    std::int32_t count = kCallsPerFrame;
    void* arguments[] = {&count};
    MonoObject* exception = nullptr;
    MonoObject* last = mono_runtime_invoke(gSetFloatLoop, nullptr, arguments, &exception);
    // The loop returns its last value as a boxed float, unboxed only once the exception and null
    // checks have passed. 10 000 calls should leave 9999, which a float holds exactly, so
    // comparing with == works.
    return exception == nullptr && last != nullptr &&
           *static_cast<float*>(mono_object_unbox(last)) == static_cast<float>(kCallsPerFrame - 1);
}

void BM_TenThousandSetFloats(benchmark::State& state)
{
    // Times the block itself because the median needs each block's own value. A block of 30 ms
    // over 20 frames adds 1.5 ms per frame.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (!RunFrame())
        {
            // The early return adds no time for this block, and the flag makes the whole run fail
            // later.
            gLoopFailed = true;
            state.SkipWithError("the loop threw or left another value");
            return;
        }
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    gBlockMilliseconds.push_back(elapsed.count() / static_cast<double>(state.iterations()));
}

// Gives 20 blocks of 20 frames, 400 timed frames in all.
BENCHMARK(BM_TenThousandSetFloats)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kFramesPerBlock)
    ->Repetitions(20);

// Must succeed before any RunFrame, since it also sets gSetFloatLoop. The script method reports by
// a boxed bool whether its material can be used, and false counts as failure just as an exception
// does.
bool MakeMaterial(MonoClass* loops)
{
    MonoMethod* make = mono_class_get_method_from_name(loops, "MakeMaterial", 0);
    gSetFloatLoop = mono_class_get_method_from_name(loops, "SetFloatLoop", 1);
    if (make == nullptr || gSetFloatLoop == nullptr)
        return false;
    MonoObject* exception = nullptr;
    MonoObject* made = mono_runtime_invoke(make, nullptr, nullptr, &exception);
    return exception == nullptr && made != nullptr && *static_cast<bool*>(mono_object_unbox(made));
}

int RunBenchmarks(int argc, char** argv, FigureFile& figureFile)
{
    // This frame has to run before the benchmarks, or the loop's compilation would end up in the
    // first block instead of in first_ms.
    const auto start = std::chrono::steady_clock::now();
    if (!RunFrame())
    {
        std::fprintf(stderr, "the first frame's loop threw or left another value\n");
        return 1;
    }
    const std::chrono::duration<double, std::milli> first = std::chrono::steady_clock::now() - start;

    InitializeInterleavedBenchmarks(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // An empty list, as when a filter leaves the benchmark out, also fails here, before
    // min_element's result is dereferenced below.
    if (gLoopFailed || gBlockMilliseconds.empty())
        return 1;

    // With 20 blocks the median is the element at index 10 of the sorted times, the upper of the
    // two middle ones.
    const double median = MedianOf(gBlockMilliseconds);
    const double best = *std::min_element(gBlockMilliseconds.begin(), gBlockMilliseconds.end());
    std::printf("\nfirst_ms %.4f\nms_per_frame %.4f\nbest_ms_per_frame %.4f\n", first.count(), median, best);
    std::fprintf(figureFile.File(), "calls_per_frame,first_ms,median_ms_per_frame,best_ms_per_frame,ns_per_call\n");
    // The last column turns the median into nanoseconds per call: 1.5 ms per frame is 1.5e6 / 10
    // 000 = 150 ns.
    std::fprintf(figureFile.File(), "%d,%.4f,%.4f,%.4f,%.2f\n", kCallsPerFrame, first.count(), median, best,
                 median * 1e6 / kCallsPerFrame);
    return figureFile.Finish() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, MATERIAL_SCRIPT_BENCHMARK_FIGURES);
    const std::string data = MATERIAL_SCRIPT_BENCHMARK_DATA;
    if (!LoadBenchmarkScriptRuntime(data, argc, argv))
        return 1;
    InitializeObjectModel();
    InitializeMessageHandlers();
    // The device has to be running before the script creates its material.
    if (!StartNullGfxDevice())
    {
        std::fprintf(stderr, "the null graphics device did not start\n");
        return 1;
    }

    // Starts as failure, so only a completed RunBenchmarks can turn it into 0.
    int result = 1;
    {
        // The manager lives only in this block and is gone before the device, the managed runtime
        // and Mono are taken down, in that order.
        MonoManager manager;
        MonoClass* loops = LoadCallLoopsClass(manager, "MaterialLoops");
        if (loops == nullptr || !MakeMaterial(loops))
            std::fprintf(stderr, "the benchmark's material loop is missing or its material lacks the float\n");
        else
            result = RunBenchmarks(argc, argv, figureFile);
    }
    DestroyGfxDevice();
    StopManagedRuntime();
    UnloadMono();
    return result;
}
