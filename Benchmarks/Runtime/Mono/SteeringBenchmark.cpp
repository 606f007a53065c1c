// A game-like frame of script maths: 1 000 objects steering towards a moving target with
// Vector3 and Quaternion arithmetic (SteeringLoops.cs), once per frame in the script
// runtime. The first frame (compiled on first use) is timed on its own, then blocks of
// frames. Prints "steering_first_ms <value>" and "steering_ms_per_frame <value>" (the
// median block); with --record it writes them to SteeringBenchmark.csv beside this file.
// Tools/bench/steering-vs-godot.sh sets these figures beside GDScript's.

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/Runtime/Mono/CallLoopsAssembly.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr std::int32_t kObjects = 1000;
constexpr int kFramesPerBlock = 20;
constexpr float kDeltaTime = 1.0f / 60.0f;

// Set by MakeFlock, which must succeed before the first RunFrame. Both methods are invoked with a
// null target, so they have to be static.
MonoMethod* gFrame = nullptr;
// Milliseconds per frame, one entry for each block that ran to its end.
std::vector<double> gBlockMilliseconds;
// Carries a failure out of BM_Steering, which returns nothing, so that RunBenchmarks can turn it
// into the exit status.
bool gFrameFailed = false;

// One frame of the flock; false when it threw.
bool RunFrame()
{
    // The runtime takes a value-type argument by address, through a non-const pointer, so the
    // constant is copied to a local first.
    float deltaTime = kDeltaTime;
    void* arguments[] = {&deltaTime};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(gFrame, nullptr, arguments, &exception);
    // A managed exception comes back through the out parameter, not as a C++ one. The result is
    // unboxed only after both checks.
    if (exception != nullptr || result == nullptr)
        return false;
    benchmark::DoNotOptimize(*static_cast<float*>(mono_object_unbox(result)));
    return true;
}

void BM_Steering(benchmark::State& state)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (!RunFrame())
        {
            // Returning here leaves a broken-off block out of gBlockMilliseconds.
            gFrameFailed = true;
            state.SkipWithError("the frame threw");
            return;
        }
    }
    // The block's mean: 20 frames in 40 ms add an entry of 2 ms.
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    gBlockMilliseconds.push_back(elapsed.count() / static_cast<double>(state.iterations()));
}

bool MakeFlock(MonoClass* loops)
{
    gFrame = mono_class_get_method_from_name(loops, "Frame", 1);
    MonoMethod* make = mono_class_get_method_from_name(loops, "MakeFlock", 1);
    if (gFrame == nullptr || make == nullptr)
        return false;
    std::int32_t count = kObjects;
    void* arguments[] = {&count};
    MonoObject* exception = nullptr;
    MonoObject* made = mono_runtime_invoke(make, nullptr, arguments, &exception);
    // The managed method returns a boxed bool, read only once the call is known to have given an
    // object.
    return exception == nullptr && made != nullptr && *static_cast<bool*>(mono_object_unbox(made));
}

int RunBenchmarks(int argc, char** argv, FigureFile& figureFile)
{
    // This call has to come before the benchmarks run, or the compilation would fall into the
    // first block.
    const auto start = std::chrono::steady_clock::now();
    if (!RunFrame())
    {
        std::fprintf(stderr, "the first steering frame threw\n");
        return 1;
    }
    const double first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The fixed iteration count makes each repetition one block of 20 frames, so 15 repetitions
    // time 300 frames and leave 15 entries for the median.
    benchmark::RegisterBenchmark("BM_Steering", BM_Steering)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(kFramesPerBlock)
        ->Repetitions(15);

    InitializeInterleavedBenchmarks(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Checked before the median is taken, as failed blocks have added no entry.
    if (gFrameFailed)
        return 1;

    const double median = MedianOf(gBlockMilliseconds);
    std::printf("\nsteering_first_ms %.4f\nsteering_ms_per_frame %.4f\n", first, median);
    std::fprintf(figureFile.File(), "objects,first_ms,median_ms_per_frame,ns_per_object\n");
    // Milliseconds to nanoseconds, then shared among the objects: a 0.5 ms frame is 500 000 ns, or
    // 500.0 ns for each of 1 000.
    std::fprintf(figureFile.File(), "%d,%.4f,%.4f,%.1f\n", kObjects, first, median, median * 1e6 / kObjects);
    return figureFile.Finish() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, STEERING_BENCHMARK_FIGURES);
    const std::string data = STEERING_BENCHMARK_DATA;
    if (!LoadBenchmarkScriptRuntime(data, argc, argv))
        return 1;
    InitializeObjectModel();
    InitializeMessageHandlers();

    // Stays 1 when the loops are missing, so that path still shuts the runtime down and reports
    // failure.
    int result = 1;
    {
        // The inner block destroys the manager before the runtime it was used with is stopped and
        // unloaded.
        MonoManager manager;
        MonoClass* loops = LoadCallLoopsClass(manager, "SteeringLoops");
        if (loops == nullptr || !MakeFlock(loops))
            std::fprintf(stderr, "the benchmark's steering loops are missing\n");
        else
            result = RunBenchmarks(argc, argv, figureFile);
    }
    StopManagedRuntime();
    UnloadMono();
    return result;
}
