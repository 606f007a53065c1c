// The flat cost per particle of particle systems at a steady state (lifetime 2 s at a
// constant rate, a constant force, damping, growth, colour over life), at 1 000, 10 000,
// 100 000 and 1 625 000 particles in systems of at most 16 250 (1 to 100 systems):
// UpdateAllParticleSystems (emit and animate) and the quad building of ParticleRenderer::
// Render on the null device, in nanoseconds per particle, each also as a ratio to its
// memory bound at the copy bandwidth measured in the same run (the update reads and writes
// 36 bytes a particle, the quads write 144). The sorted layout's sort (its render less the
// unsorted layout's render over the same shuffled particles) against std::stable_sort of
// as many depth-index pairs. Each benchmark runs five times, the runs of all of them
// interleaved at random, and the best run counts: a burst of other load on the machine
// falls on one run, never on one count alone. With --record the figures go to
// ParticleCostBenchmark.csv beside this file, headed by the machine and the commit.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/DroppedLog.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kSizes[] = {1000, 10000, 100000, 1625000};
constexpr int kMaxPerSystem = 16250;
constexpr int kSortSize = 16250;
constexpr double kUpdateBytes = 36.0;
constexpr double kQuadBytes = 144.0;
constexpr int kFramesPerSecond = 50;
constexpr int kRepetitions = 5;

Object* Create(int classID)
{
    return CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
}

// The engine on the null device with a time manager stepping 1/50 s and a camera looking
// at the systems from 30 units back.
struct Engine
{
    Engine()
    {
        RegisterAllClasses();
        InitializeAllClasses();
        DropBenchmarkLog();
        StartNullGfxDevice();
        time = static_cast<TimeManager*>(Create(TimeManager::kClassID));
        time->SetCaptureFramerate(kFramesPerSecond);
        SetManagerInContext(ManagerContext::kTimeManager, time);
        SetManagerInContext(ManagerContext::kDelayedCallManager, Create(DelayedCallManager::kClassID));
        time->Update();
        manager = static_cast<RenderManager*>(Create(RenderManager::kClassID));
        SetManagerInContext(ManagerContext::kRenderManager, manager);
        GameObject& eye = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        eye.QueryComponent<Transform>()->SetPosition(Vector3f{0.0f, 0.0f, -30.0f});
        camera = eye.QueryComponent<Camera>();
        manager->SetCurrentCamera(camera);
    }

    TimeManager* time = nullptr;
    RenderManager* manager = nullptr;
    Camera* camera = nullptr;
};

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

// Systems holding `particles` between them at the steady state: each emits its share over
// 2 s lives and has run 2.2 s of frames. Kept for the whole run, one set per size.
struct Systems
{
    std::vector<GameObject*> objects;
    std::vector<ParticleEmitter*> emitters;
    std::vector<ParticleRenderer*> renderers;
    // Set once the systems have run into their steady state.
    bool steady = false;
};

// Every set made so far, by its particle count.
std::vector<std::pair<int, Systems>>& MadeSystems()
{
    static std::vector<std::pair<int, Systems>> made;
    return made;
}

Systems& SystemsOf(int particles)
{
    std::vector<std::pair<int, Systems>>& made = MadeSystems();
    for (auto& [count, systems] : made)
        if (count == particles)
            return systems;
    TheEngine();
    made.emplace_back(particles, Systems{});
    Systems& systems = made.back().second;
    const int count = (particles + kMaxPerSystem - 1) / kMaxPerSystem;
    for (int i = 0; i < count; ++i)
    {
        GameObject& object = CreateGameObject("System", "Transform", "EllipsoidParticleEmitter", "ParticleAnimator",
                                              "ParticleRenderer", nullptr);
        object.QueryComponent<Transform>()->SetPosition(Vector3f{static_cast<float>(i % 10) - 5.0f,
                                                                 static_cast<float>(i / 10) - 5.0f, 0.0f});
        auto* emitter = object.QueryComponent<EllipsoidParticleEmitter>();
        const float share = static_cast<float>(particles / count);
        emitter->m_MinEnergy = emitter->m_MaxEnergy = 2.0f;
        emitter->m_MinEmission = emitter->m_MaxEmission = share / 2.0f;
        emitter->m_MinSize = emitter->m_MaxSize = 0.05f;
        emitter->m_RndVelocity = Vector3f{1.0f, 1.0f, 1.0f};
        auto* animator = object.QueryComponent<ParticleAnimator>();
        animator->m_Force = Vector3f{0.0f, -1.0f, 0.0f};
        animator->m_Damping = 0.9f;
        animator->m_SizeGrow = 0.1f;
        systems.objects.push_back(&object);
        systems.emitters.push_back(emitter);
        systems.renderers.push_back(object.QueryComponent<ParticleRenderer>());
    }
    return systems;
}

// Only the systems of one size run: all others made so far leave the running list.
void RunOnly(int particles)
{
    SystemsOf(particles);
    for (auto& [size, systems] : MadeSystems())
    {
        for (GameObject* object : systems.objects)
        {
            const bool wanted = size == particles;
            if (wanted && !object->IsActive())
                object->Activate(0);
            else if (!wanted && object->IsActive())
                object->Deactivate(0);
        }
    }
}

// Runs only the systems of this size, the first time for 2.2 s of frames into their steady
// state; switched off and on again, they keep their particles and go on from there.
int Warm(int particles)
{
    RunOnly(particles);
    Systems& systems = SystemsOf(particles);
    if (!systems.steady)
        for (int frame = 0; frame < kFramesPerSecond * 22 / 10; ++frame)
            UpdateAllParticleSystems();
    systems.steady = true;
    int live = 0;
    for (ParticleEmitter* emitter : SystemsOf(particles).emitters)
        live += emitter->GetParticleCount();
    return live;
}

void Update(benchmark::State& state, int particles)
{
    const int live = Warm(particles);
    for (auto _ : state)
        UpdateAllParticleSystems();
    state.counters["particles"] = live;
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(live), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Quads(benchmark::State& state, int particles)
{
    const int live = Warm(particles);
    Systems& systems = SystemsOf(particles);
    for (auto _ : state)
        for (ParticleRenderer* renderer : systems.renderers)
            renderer->Render(0);
    state.counters["particles"] = live;
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(live), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One system of kSortSize particles, shuffled before every render by the same swaps in
// both arrays, drawn in the given layout.
void ShuffledRender(benchmark::State& state, int layout)
{
    const int particles = kSortSize;
    Warm(particles);
    Systems& systems = SystemsOf(particles);
    ParticleEmitter& emitter = *systems.emitters.front();
    ParticleRenderer& renderer = *systems.renderers.front();
    renderer.m_StretchParticles = layout;
    std::mt19937 random(1);
    for (auto _ : state)
    {
        state.PauseTiming();
        ParticlePositions& positions = emitter.GetPositionsForWrite();
        ParticleArray& array = emitter.GetParticleArrayForWrite();
        for (std::size_t i = positions.size(); i > 1; --i)
        {
            const std::size_t j = random() % i;
            std::swap(positions[i - 1], positions[j]);
            std::swap(array[i - 1], array[j]);
        }
        state.ResumeTiming();
        renderer.Render(0);
    }
    renderer.m_StretchParticles = kParticleCameraFacing;
}

void StableSort(benchmark::State& state)
{
    struct DepthIndex
    {
        float depth;
        std::uint32_t index;
    };
    std::vector<DepthIndex> keys(kSortSize);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> depth(0.0f, 40.0f);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i] = DepthIndex{depth(random), static_cast<std::uint32_t>(i)};
        state.ResumeTiming();
        std::stable_sort(keys.begin(), keys.end(), [](const DepthIndex& a, const DepthIndex& b) { return a.depth > b.depth; });
        benchmark::DoNotOptimize(keys.data());
    }
}

void Copy(benchmark::State& state)
{
    const std::size_t bytes = std::size_t{64} << 20;
    std::vector<unsigned char> source(bytes, 1), target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/ParticleCostBenchmark.csv");
    InitializeInterleavedBenchmarks(argc, argv);
    // The copy's bandwidth is the yardstick of the rest, measured in the same run.
    benchmark::RegisterBenchmark("Copy64MB", Copy)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
    for (int size : kSizes)
    {
        benchmark::RegisterBenchmark(("Update" + std::to_string(size)).c_str(), Update, size)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark(("Quads" + std::to_string(size)).c_str(), Quads, size)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(kRepetitions);
    }
    benchmark::RegisterBenchmark("SortedRender", ShuffledRender, static_cast<int>(kParticleSortedCameraFacing))
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("UnsortedRender", ShuffledRender, static_cast<int>(kParticleCameraFacing))
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("StableSort", StableSort)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Bytes a nanosecond of the copy: it reads and writes each byte once.
    const double copyMs = reporter.Milliseconds("Copy64MB");
    const double bytesPerNs = copyMs > 0.0 ? static_cast<double>(std::size_t{64} << 20) / (copyMs * 1e6) : 0.0;
    std::string figures = "what,particles,systems,ns_per_particle,bound_ns_per_particle,ratio_to_bound\n";
    char line[256];
    for (int size : kSizes)
    {
        const int systems = (size + kMaxPerSystem - 1) / kMaxPerSystem;
        for (const auto& [name, bytes] : {std::pair{"Update", kUpdateBytes}, std::pair{"Quads", kQuadBytes}})
        {
            const double ms = reporter.Milliseconds(name + std::to_string(size));
            if (ms <= 0.0 || bytesPerNs <= 0.0)
                continue;
            const double perParticle = ms * 1e6 / size;
            const double bound = bytes / bytesPerNs;
            std::snprintf(line, sizeof line, "%s,%d,%d,%.3f,%.3f,%.2f\n", name, size, systems, perParticle, bound,
                          perParticle / bound);
            figures += line;
        }
    }
    const double sorted = reporter.Milliseconds("SortedRender");
    const double unsorted = reporter.Milliseconds("UnsortedRender");
    const double stable = reporter.Milliseconds("StableSort");
    if (sorted > 0.0 && unsorted > 0.0 && stable > 0.0)
    {
        std::snprintf(line, sizeof line, "sort_us,%d,1,%.1f,%.1f,%.2f\n", kSortSize, sorted - unsorted, stable,
                      (sorted - unsorted) / stable);
        figures += "# the sorted layout's sort (sorted less unsorted render, us) against std::stable_sort (us) of "
                   "as many depth-index pairs; goal: at most 1.5\n";
        figures += line;
    }
    figureFile.Stream() << figures;
    return figureFile.Finish() ? 0 : 1;
}
