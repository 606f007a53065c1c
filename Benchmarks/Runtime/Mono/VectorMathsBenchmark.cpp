// A script's frame of vector maths: 1 000 000 steps of Vector3 arithmetic through the
// engine's Vector3 members against the same arithmetic written out on floats (the floor),
// and 1 000 000 Transform.Translate calls against the same move written out on the
// transform's position. Each frame is one call of a C# loop; the first frame of each loop
// (compiled on first use) is timed on its own, then blocks of frames, the loops' blocks
// interleaved at random. Prints "<loop>_first_ms <value>" and "<loop>_ms_per_frame <value>"
// (the median block) for each loop and the ratios of each form to its floor; with --record
// it writes them to VectorMathsBenchmark.csv beside this file.

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/Runtime/Mono/CallLoopsAssembly.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr std::int32_t kStepsPerFrame = 1000000;
constexpr int kFramesPerBlock = 5;

struct Loop
{
    explicit Loop(const char* loopName) : name(loopName) {}

    const char* name;
    MonoMethod* method = nullptr;
    double firstMilliseconds = 0.0;
    std::vector<double> blockMilliseconds;
};

// Each form is followed by its floor.
std::array<Loop, 4> gLoops = {Loop("operators"), Loop("inline"), Loop("translate"), Loop("translate_inline")};
bool gLoopFailed = false;

// One frame's loop; false when it threw.
bool RunFrame(const Loop& loop)
{
    std::int32_t count = kStepsPerFrame;
    void* arguments[] = {&count};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(loop.method, nullptr, arguments, &exception);
    if (exception != nullptr || result == nullptr)
        return false;
    benchmark::DoNotOptimize(*static_cast<float*>(mono_object_unbox(result)));
    return true;
}

void BM_Frame(benchmark::State& state, Loop* loop)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (!RunFrame(*loop))
        {
            gLoopFailed = true;
            state.SkipWithError("the loop threw");
            return;
        }
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    loop->blockMilliseconds.push_back(elapsed.count() / static_cast<double>(state.iterations()));
}

bool FindLoops(MonoClass* loops)
{
    const char* methods[] = {"Operators", "Inline", "Translate", "TranslateInline"};
    for (std::size_t i = 0; i < gLoops.size(); ++i)
    {
        gLoops[i].method = mono_class_get_method_from_name(loops, methods[i], 1);
        if (gLoops[i].method == nullptr)
            return false;
    }
    MonoMethod* makeMover = mono_class_get_method_from_name(loops, "MakeMover", 0);
    if (makeMover == nullptr)
        return false;
    MonoObject* exception = nullptr;
    MonoObject* made = mono_runtime_invoke(makeMover, nullptr, nullptr, &exception);
    return exception == nullptr && made != nullptr && *static_cast<bool*>(mono_object_unbox(made));
}

int RunBenchmarks(int argc, char** argv, FigureFile& figureFile)
{
    for (Loop& loop : gLoops)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!RunFrame(loop))
        {
            std::fprintf(stderr, "the first frame of the %s loop threw\n", loop.name);
            return 1;
        }
        loop.firstMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::RegisterBenchmark((std::string("BM_") + loop.name).c_str(), BM_Frame, &loop)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(kFramesPerBlock)
            ->Repetitions(15);
    }

    InitializeInterleavedBenchmarks(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gLoopFailed)
        return 1;

    std::printf("\n");
    std::fprintf(figureFile.File(), "loop,steps_per_frame,first_ms,median_ms_per_frame,ns_per_step,ratio_to_floor\n");
    for (std::size_t i = 0; i < gLoops.size(); ++i)
    {
        const Loop& loop = gLoops[i];
        // Even entries are the forms, each followed by its floor.
        const Loop& floor = gLoops[i % 2 == 0 ? i + 1 : i];
        const double median = MedianOf(loop.blockMilliseconds);
        const double ratio = median / MedianOf(floor.blockMilliseconds);
        std::printf("%s_first_ms %.4f\n%s_ms_per_frame %.4f\n%s_ratio_to_floor %.3f\n", loop.name, loop.firstMilliseconds,
                    loop.name, median, loop.name, ratio);
        std::fprintf(figureFile.File(), "%s,%d,%.4f,%.4f,%.2f,%.3f\n", loop.name, kStepsPerFrame, loop.firstMilliseconds,
                     median, median * 1e6 / kStepsPerFrame, ratio);
    }
    return figureFile.Finish() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, VECTOR_MATHS_BENCHMARK_FIGURES);
    const std::string data = VECTOR_MATHS_BENCHMARK_DATA;
    if (!LoadBenchmarkScriptRuntime(data, argc, argv))
        return 1;
    InitializeObjectModel();
    InitializeMessageHandlers();

    int result = 1;
    {
        MonoManager manager;
        MonoClass* loops = LoadCallLoopsClass(manager, "VectorLoops");
        if (loops == nullptr || !FindLoops(loops))
            std::fprintf(stderr, "the benchmark's vector loops or its moving transform are missing\n");
        else
            result = RunBenchmarks(argc, argv, figureFile);
    }
    StopManagedRuntime();
    UnloadMono();
    return result;
}
