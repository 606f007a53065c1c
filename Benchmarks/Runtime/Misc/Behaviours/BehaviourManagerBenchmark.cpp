// The behaviour manager's tick against the plainest code that could replace it: 10 000
// enabled behaviours with an empty "Update", each on its own active game object, called by
// one tick of the manager (which applies its queue, walks its members in instance-ID order
// and checks that each still resolves and is still added), against a loop of virtual calls
// over an array of the same behaviours. With --record it writes the ratio to
// BehaviourManagerBenchmark.csv beside this file.

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/Behaviours/BehaviourManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

class NoOpBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(NoOpBehaviour, Behaviour, 310)

public:
    NoOpBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}
    // Out of line, so that both sides make a real call through the virtual table.
    __attribute__((noinline)) void Update() override { benchmark::ClobberMemory(); }
};

IMPLEMENT_OBJECT_CLASS(NoOpBehaviour)

namespace
{
constexpr int kBehaviours = 10000;

struct Level
{
    std::vector<Behaviour*> behaviours;

    Level()
    {
        RegisterClassCallbacks(NoOpBehaviour::kClassID, &NoOpBehaviour::RegisterClass, nullptr, nullptr);
        RegisterAllClasses();
        InitializeMessageNumbers();
        GetManagerContext().InitializeClassIDs();
        InitializeMessageHandlers();
        Object* manager = CreateObjectOfClass(BehaviourManager::kClassID, 0, nullptr, ObjectCreationMode::Registered);
        SetManagerInContext(ManagerContext::kBehaviourManager, manager);

        for (int i = 0; i < kBehaviours; ++i)
        {
            GameObject* gameObject = static_cast<GameObject*>(
                CreateObjectOfClass(GameObject::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            Behaviour* behaviour = static_cast<Behaviour*>(
                CreateObjectOfClass(NoOpBehaviour::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            gameObject->AddComponentInternal(behaviour);
            behaviours.push_back(behaviour);
        }
        // The first tick applies the joins and resolves every member once.
        GetBehaviourManager()->Update();
    }
};

Level& GetLevel()
{
    static Level level;
    return level;
}

void VirtualCallLoop(benchmark::State& state)
{
    const std::vector<Behaviour*>& behaviours = GetLevel().behaviours;
    for (auto _ : state)
    {
        for (Behaviour* behaviour : behaviours)
        {
            benchmark::DoNotOptimize(behaviour);
            behaviour->Update();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}

void BehaviourManagerTick(benchmark::State& state)
{
    GetLevel();
    BehaviourManager* manager = GetBehaviourManager();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager);
        manager->Update();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}

BENCHMARK(VirtualCallLoop)->Unit(benchmark::kMicrosecond)->Repetitions(10);
BENCHMARK(BehaviourManagerTick)->Unit(benchmark::kMicrosecond)->Repetitions(10);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/BehaviourManagerBenchmark.csv");
    InitializeInterleavedBenchmarks(argc, argv);
    GetLevel();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double measured = reporter.Milliseconds("BehaviourManagerTick");
    const double baseline = reporter.Milliseconds("VirtualCallLoop");
    if (measured <= 0.0 || baseline <= 0.0)
        return 0;
    const double goal = 5.0;
    std::printf("behaviour tick of %d behaviours / virtual call loop: %.3f (goal: at most %.1f)\n", kBehaviours,
                measured / baseline, goal);
    {
        FILE* file = figureFile.File();
        std::fprintf(file, "figure,measured_us,baseline_us,ratio,goal\n");
        std::fprintf(file, "behaviour tick of %d no-op behaviours / virtual call loop,%.2f,%.2f,%.3f,%.1f\n",
                     kBehaviours, measured, baseline, measured / baseline, goal);
        figureFile.Finish();
    }
    return 0;
}
