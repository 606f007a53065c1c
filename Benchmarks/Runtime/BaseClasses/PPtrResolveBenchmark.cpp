// Persistent-pointer resolution against the plainest lookup that could replace it: one
// million random IDs among 100 000 live objects, each followed by reading the object's
// class ID. With --record it writes the ratio to PPtrResolveBenchmark.csv beside this file.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/LazyObjectPtr.h"
#include "Runtime/BaseClasses/PPtr.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

// The benchmarks here look up one shared list of instance IDs in three ways and read the class ID
// of each object found. BenchObject is the smallest class that can be registered and created by
// the engine, and Population makes the objects, the ordered map and the random IDs once for the
// whole process. Every benchmark walks the IDs in the same order, so only the way of lookup
// differs. The main function builds the population before the timed runs and then divides the
// times by that of the map.
class BenchObject : public EditorExtension
{
    DECLARE_OBJECT_CLASS(BenchObject, EditorExtension, 300)

public:
    BenchObject(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}
};

IMPLEMENT_OBJECT_CLASS(BenchObject)

namespace
{
constexpr int kLiveObjects = 100000;
constexpr int kLookups = 1000000;

// Owns the live objects; the map only points at them, and the lookup list holds IDs drawn from
// them. Each ID looked up therefore has a live object, which is why the benchmarks dereference
// their results without a check.
struct Population
{
    std::vector<Object*> objects;
    std::map<std::int32_t, Object*> orderedMap;
    std::vector<std::int32_t> lookups;

    Population()
    {
        // The class must be registered before the loop below can create objects by its class ID.
        RegisterClassCallbacks(BenchObject::kClassID, &BenchObject::RegisterClass, nullptr, nullptr);
        RegisterAllClasses();
        for (int i = 0; i < kLiveObjects; ++i)
        {
            Object* object = CreateObjectOfClass(BenchObject::kClassID, 0, nullptr, ObjectCreationMode::Registered);
            objects.push_back(object);
            orderedMap.emplace(object->GetInstanceID(), object);
        }
        // A fixed seed keeps the ID sequence the same from run to run. IDs are drawn with repeats,
        // each object about 10 times on average.
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pick(0, kLiveObjects - 1);
        lookups.reserve(kLookups);
        for (int i = 0; i < kLookups; ++i)
            lookups.push_back(objects[static_cast<std::size_t>(pick(random))]->GetInstanceID());
    }

    ~Population()
    {
        for (Object* object : objects)
            DestroySingleObject(object);
    }
};

// Built on the first call and destroyed at program exit, so all benchmarks share the same objects.
Population& GetPopulation()
{
    static Population population;
    return population;
}

void StdMapFindThenClassID(benchmark::State& state)
{
    Population& population = GetPopulation();
    for (auto _ : state)
    {
        long sum = 0;
        for (std::int32_t id : population.lookups)
            sum += population.orderedMap.find(id)->second->GetClassID();
        // Keeps the sum, and with it the lookups, from being optimized away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void PPtrResolveThenClassID(benchmark::State& state)
{
    Population& population = GetPopulation();
    for (auto _ : state)
    {
        long sum = 0;
        for (std::int32_t id : population.lookups)
        {
            // A new pointer for each ID, so the time covers setting the ID as well as resolving
            // it.
            PPtr<BenchObject> pointer;
            pointer.SetInstanceID(id);
            sum += pointer.Resolve()->GetClassID();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void LazyObjectPtrFirstResolveThenClassID(benchmark::State& state)
{
    Population& population = GetPopulation();
    std::vector<LazyObjectPtr<BenchObject>> slots(population.lookups.size());
    for (auto _ : state)
    {
        // Every slot gets its ID again before each pass, with the clock stopped, so the timed loop
        // dereferences slots that have just been assigned. An ID drawn twice sits in two slots and
        // is resolved through each.
        state.PauseTiming();
        for (std::size_t i = 0; i < slots.size(); ++i)
            slots[i].SetInstanceID(population.lookups[i]);
        state.ResumeTiming();
        long sum = 0;
        for (const LazyObjectPtr<BenchObject>& slot : slots)
            sum += slot->GetClassID();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

BENCHMARK(StdMapFindThenClassID)->Unit(benchmark::kMillisecond);
BENCHMARK(PPtrResolveThenClassID)->Unit(benchmark::kMillisecond);
BENCHMARK(LazyObjectPtrFirstResolveThenClassID)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/PPtrResolveBenchmark.csv");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Creating 100 000 objects and filling the map happens here, so that the first benchmark to
    // run is not charged for it.
    GetPopulation();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double baseline = reporter.Milliseconds("StdMapFindThenClassID");
    const double pptr = reporter.Milliseconds("PPtrResolveThenClassID");
    const double lazy = reporter.Milliseconds("LazyObjectPtrFirstResolveThenClassID");
    // The lazy time is not required here; its row is left out further down when it is missing.
    if (baseline <= 0.0 || pptr <= 0.0)
        return 0;
    // One iteration is a million lookups, so the times need no scaling: 130 ms against 100 ms for
    // the map gives 1.300.
    std::printf("PPtr resolve / std::map find: %.3f (goal: at most 1.3)\n", pptr / baseline);

    {
        FILE* file = figureFile.File();
        std::fprintf(file, "benchmark,milliseconds_per_million_lookups,ratio_to_std_map_find\n");
        std::fprintf(file, "StdMapFindThenClassID,%.3f,1.000\n", baseline);
        std::fprintf(file, "PPtrResolveThenClassID,%.3f,%.3f\n", pptr, pptr / baseline);
        if (lazy > 0.0)
            std::fprintf(file, "LazyObjectPtrFirstResolveThenClassID,%.3f,%.3f\n", lazy, lazy / baseline);
        figureFile.Finish();
    }
    return 0;
}
