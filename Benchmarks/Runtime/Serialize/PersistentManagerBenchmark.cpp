// Loading a scene file of 100 000 small objects (50 000 game objects, each with a
// transform) from the page cache through the persistent manager:
//  - on the main thread (LoadAllObjectsOfFile: read, then awake at once);
//  - as the loading thread does it (ReadFileObjectsOnLoadThread), then integrated
//    (AwakeAllThreadLoadedObjects);
// against reading the same file's bytes with pread. With --record it writes objects per
// second and the ratios to PersistentManagerBenchmark.csv beside this file; Tools/bench/
// compares the main-thread figure with Godot's binary scene loader.

#include "Benchmarks/BenchmarkSupport/CounterRateReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/LoadedObjects.h"
#include "Benchmarks/BenchmarkSupport/ScratchDataFolder.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Tools/DataWriter/DataFolderWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr int kGameObjects = 50000;
// Each game object brings one transform. The check for a complete load and all three rates rest on
// this count.
constexpr int kObjects = 2 * kGameObjects;
const char* const kLevel = "level0";

// Builds the scene file in its constructor, from live objects handed to the writer, and keeps the
// file's size for the pread baseline.
struct SceneFolder : ScratchDataFolder
{
    std::int64_t bytes = 0;

    SceneFolder() : ScratchDataFolder("quarn-pm-benchmark")
    {
        // Registration comes first because the objects below are created by class ID alone.
        RegisterAllClasses();
        InitializeMessageNumbers();
        InitializeMessageHandlers();

        std::vector<GameObject*> gameObjects;
        DataFolderWriter writer;
        SerializedFileWriter& file = writer.AddFile(kLevel);
        for (int i = 0; i < kGameObjects; ++i)
        {
            auto* gameObject = static_cast<GameObject*>(
                CreateObjectOfClass(GameObject::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            auto* transform = static_cast<Transform*>(
                CreateObjectOfClass(Transform::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            gameObject->AddComponentInternal(transform);
            transform->Reset();
            transform->SetLocalTRS({float(i), 1.0f, -2.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f});
            gameObject->SetName(("Node" + std::to_string(i)).c_str());
            // Game objects take the odd path IDs and transforms the even ones, so none collide: i
            // = 0 gives 1 and 2, i = 49999 gives 99999 and 100000.
            file.AddObject(*gameObject, 2 * i + 1);
            file.AddObject(*transform, 2 * i + 2);
            gameObjects.push_back(gameObject);
        }
        bytes = Write(writer, kLevel);
        // Destroyed only after Write, since the writer was given references to them, and before
        // any benchmark loads its own copies.
        for (GameObject* gameObject : gameObjects)
            DestroySingleObject(gameObject);
    }
};

SceneFolder& GetSceneFolder()
{
    // Built on the first call and shared by all benchmarks, so the file is written once. Each
    // benchmark calls this before its loop to keep the writing out of the timing.
    static SceneFolder scene;
    return scene;
}

void LoadAllOnMainThread(benchmark::State& state)
{
    // Called for its effect only: the file must exist before the manager loads it.
    GetSceneFolder();
    PlayerPersistentManager manager;
    // Opens the file and numbers its objects once, as a level's second load would find it.
    manager.LoadAllObjectsOfFile(kLevel);
    // The timed loads must start with none of the file's objects in memory, so the warm-up's
    // objects go first, and the loop does the same after each load.
    DeleteLoadedObjectsOfFile(manager, kLevel);
    for (auto _ : state)
    {
        manager.LoadAllObjectsOfFile(kLevel);
        // Counting and deleting the objects is not part of loading, so the clock stands still
        // until the next lap.
        state.PauseTiming();
        std::set<std::int32_t> loaded;
        manager.LoadedInstanceIDsOfPath(kLevel, loaded);
        if (loaded.size() != static_cast<std::size_t>(kObjects))
            state.SkipWithError("not every object loaded");
        DeleteLoadedObjectsOfFile(manager, kLevel);
        state.ResumeTiming();
    }
    // kIsRate divides the total by the elapsed time: 10 laps of 100 000 objects in 2 s give 500
    // 000 per second. The reporter in main looks the counter up by this name.
    state.counters["objects_per_second"] =
        benchmark::Counter(double(kObjects) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Both steps are called one after the other from this thread, so the figure is the sum of their
// work and shows no gain from overlapping them with a running game.
void ReadOnLoadThreadAndIntegrate(benchmark::State& state)
{
    GetSceneFolder();
    PlayerPersistentManager manager;
    // The same untimed first load as in LoadAllOnMainThread, so that the two rates compare.
    manager.LoadAllObjectsOfFile(kLevel);
    DeleteLoadedObjectsOfFile(manager, kLevel);
    for (auto _ : state)
    {
        manager.ReadFileObjectsOnLoadThread(kLevel, nullptr, true, false, nullptr);
        // Timed together with the read, because the main-thread load it is compared with also
        // includes the awake.
        manager.AwakeAllThreadLoadedObjects();
        state.PauseTiming();
        DeleteLoadedObjectsOfFile(manager, kLevel);
        state.ResumeTiming();
    }
    state.counters["objects_per_second"] =
        benchmark::Counter(double(kObjects) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Reads plain bytes but reports them as objects per second, counting one pass over the file as
// kObjects, so its rate divides directly into the loading rates.
void PreadFileBytes(benchmark::State& state)
{
    SceneFolder& scene = GetSceneFolder();
    // Sized once from the written file, so the loop times no allocation.
    std::vector<char> buffer(static_cast<std::size_t>(scene.bytes));
    const std::string path = scene.folder + "/" + kLevel;
    for (auto _ : state)
    {
        PreadWholeFile(path, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["objects_per_second"] =
        benchmark::Counter(double(kObjects) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Wall-clock rates, as a player waiting for its level sees them.
BENCHMARK(LoadAllOnMainThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(ReadOnLoadThreadAndIntegrate)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(PreadFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, PERSISTENT_MANAGER_BENCHMARK_FIGURES);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CounterRateReporter reporter("objects_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The names must match the functions given to BENCHMARK above.
    const double mainThread = reporter.Rate("LoadAllOnMainThread");
    const double loadThread = reporter.Rate("ReadOnLoadThreadAndIntegrate");
    const double pread = reporter.Rate("PreadFileBytes");
    // The line Tools/bench/ reads.
    std::printf("objects_per_second %.0f\n", mainThread);
    // Every rate is needed as a divisor or a figure. When one is absent or zero, as after a run
    // filtered to one benchmark, the program ends normally without ratios and without writing
    // figures; the main-thread line is already out by then.
    if (mainThread <= 0.0 || loadThread <= 0.0 || pread <= 0.0)
        return 0;
    // Above 1 the loading-thread path is the faster one: 600 000 against 500 000 objects per
    // second prints 1.200. The second ratio is the share of the raw read speed that loading
    // reaches.
    std::printf("load thread / main thread: %.3f; main thread / pread: %.4f\n", loadThread / mainThread,
                mainThread / pread);
    {
        FILE* file = figureFile.File();
        std::fprintf(file, "objects,file_bytes,main_thread_objects_per_s,load_thread_objects_per_s,pread_objects_per_s,"
                           "load_thread_over_main_thread,main_thread_over_pread\n");
        std::fprintf(file, "%d,%lld,%.0f,%.0f,%.0f,%.3f,%.4f\n", kObjects,
                     static_cast<long long>(GetSceneFolder().bytes), mainThread, loadThread, pread,
                     loadThread / mainThread, mainThread / pread);
        figureFile.Finish();
    }
    return 0;
}
