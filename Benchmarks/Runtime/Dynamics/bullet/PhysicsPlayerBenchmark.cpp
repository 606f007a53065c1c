// The box stacks in the player, started in this process the way it starts in batch mode on
// an empty first level (script runtime, null graphics device, global managers), with the
// boxes added to the level as game objects with box colliders and bodies:
// - by default, the 1 000 downward rays cast from a script through Physics.Raycast (with
//   its hit) against the same rays through PhysicsManager::Raycast: nanoseconds per ray
//   and their ratio, by processor time, repetitions interleaved; with --record the figures
//   go to PhysicsPlayerBenchmark.csv beside this file;
// - with --frames=N, N player frames at a capture frame rate of 50, so that each frame
//   runs exactly one 0.02 s physics step, timed from the first frame on (the stacks fall
//   and settle meanwhile), for the comparison with Godot: prints "ms_per_frame" (wall),
//   "cpu_ms_per_frame" (the main thread's processor time), "peak_rss_kb" and the bodies
//   still awake at the end ("awake_bodies").
// --solver_iterations=N sets the physics manager's solver iterations (default 6);
// --never_sleep gives every body sleep speeds of 0, so that none ever falls asleep.

#include "Benchmarks/BenchmarkSupport/BatchPlayerStart.h"
#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/Runtime/Dynamics/bullet/BoxStacks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/MonoFunctions.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using namespace box_stacks;

// Every layer but "Ignore Raycast", as the script's shorter Raycast forms use.
constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << 2);

MonoMethod* gScriptRays = nullptr;
// The sums of hit distances the two ways found; they must agree.
float gNativeDistances = 0.0f;
float gScriptDistances = 0.0f;

std::vector<Rigidbody*> AddBoxStacks()
{
    std::vector<Rigidbody*> bodies;
    auto makeObject = [](const btVector3& position) -> GameObject& {
        GameObject& gameObject = CreateGameObject("Box", "Transform", nullptr);
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f{position.x(), position.y(), position.z()});
        gameObject.Activate(0);
        return gameObject;
    };
    auto* ground = static_cast<BoxCollider*>(
        AddComponent(makeObject(btVector3(0, -0.5f, 0)), BoxCollider::kClassID, nullptr, nullptr));
    ground->SetSize(Vector3f{100, 1, 100});
    for (int box = 0; box < kBoxes; ++box)
    {
        GameObject& gameObject = makeObject(BoxCentre(box));
        AddComponent(gameObject, BoxCollider::kClassID, nullptr, nullptr);
        bodies.push_back(static_cast<Rigidbody*>(AddComponent(gameObject, Rigidbody::kClassID, nullptr, nullptr)));
    }
    return bodies;
}

void NativeRays(benchmark::State& state)
{
    const PhysicsManager& physics = *GetPhysicsManager();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int ray = 0; ray < kRays; ++ray)
        {
            const btVector3 origin = RayOrigin(ray);
            RaycastHit hit;
            if (physics.Raycast(Ray{Vector3f{origin.x(), origin.y(), origin.z()}, Vector3f{0, -1, 0}}, INFINITY, hit,
                                kDefaultRaycastLayers))
                sum += hit.distance;
        }
        gNativeDistances = sum;
    }
}

void ScriptRays(benchmark::State& state)
{
    std::int32_t rays = kRays;
    float height = kRayHeight;
    void* arguments[] = {&rays, &height};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* sum = mono_runtime_invoke(gScriptRays, nullptr, arguments, &exception);
        if (exception != nullptr || sum == nullptr)
        {
            state.SkipWithError("the script's ray loop threw");
            return;
        }
        gScriptDistances = *static_cast<float*>(mono_object_unbox(sum));
    }
}

BENCHMARK(NativeRays)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(ScriptRays)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);

// The script's ray loop from the assembly built beside the data folder's engine assembly.
MonoMethod* FindScriptRays(const std::string& assemblyPath)
{
    MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), assemblyPath.c_str());
    MonoImage* image = assembly != nullptr ? mono_assembly_get_image(assembly) : nullptr;
    MonoClass* loops = image != nullptr ? mono_class_from_name(image, "Benchmarks", "PhysicsRayLoops") : nullptr;
    return loops != nullptr ? mono_class_get_method_from_name(loops, "CastDown", 2) : nullptr;
}

int RunRays(FigureFile& figureFile, int argc, char** argv)
{
    gScriptRays = FindScriptRays(std::string(PHYSICS_PLAYER_BENCHMARK_DATA) + "/lib/PhysicsRayLoops.dll");
    if (gScriptRays == nullptr)
    {
        std::fprintf(stderr, "the script ray loop is missing\n");
        return 1;
    }
    InitializeInterleavedBenchmarks(argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double native = reporter.ProcessorMilliseconds("NativeRays") * 1e6 / kRays;
    const double script = reporter.ProcessorMilliseconds("ScriptRays") * 1e6 / kRays;
    if (native <= 0.0 || script <= 0.0)
        return 0;
    // Both ways cast the same rays into the same scene, so they find the same hits.
    if (std::fabs(gNativeDistances - gScriptDistances) > 1e-3f * std::fabs(gNativeDistances))
    {
        std::fprintf(stderr, "the script's rays found %f of hit distances, the native rays %f\n", gScriptDistances,
                     gNativeDistances);
        return 1;
    }
    std::printf("%d rays into the stacks: Physics.Raycast from a script %.1f ns per ray, PhysicsManager::Raycast "
                "%.1f ns per ray (script / native time %.3f)\n",
                kRays, script, native, script / native);
    std::fprintf(figureFile.File(), "rays,script_ns_per_ray,native_ns_per_ray,script_to_native_time\n");
    std::fprintf(figureFile.File(), "%d,%.1f,%.1f,%.3f\n", kRays, script, native, script / native);
    return figureFile.Finish() ? 0 : 1;
}

// The process's peak resident memory in kilobytes (0 when unknown).
long PeakResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

int RunFrames(int frames, const std::vector<Rigidbody*>& bodies)
{
    TimeManager& time = *GetTimeManager();
    time.SetCaptureFramerate(50);
    const double fixedStart = time.GetFixedTime();
    const double cpuStart = ThreadCPUSeconds();
    const double start = WallSeconds();
    for (int frame = 0; frame < frames; ++frame)
    {
        if (!RunPlayerLoopTurn())
        {
            std::fprintf(stderr, "a turn of the player loop took a message instead of running a frame\n");
            return 1;
        }
    }
    const double wall = WallSeconds() - start;
    const double cpu = ThreadCPUSeconds() - cpuStart;
    // One 0.02 s step per frame moves the fixed time on by the frames' 0.02 s each.
    const double stepped = time.GetFixedTime() - fixedStart;
    if (std::fabs(stepped - kDt * frames) > 0.5 * kDt)
    {
        std::fprintf(stderr, "%d frames stepped the physics by %f s, not %f s\n", frames, stepped, kDt * frames);
        return 1;
    }
    int awake = 0;
    for (const Rigidbody* body : bodies)
        awake += body->IsSleeping() ? 0 : 1;
    std::printf("bodies %d\nframes %d\nms_per_frame %.4f\ncpu_ms_per_frame %.4f\npeak_rss_kb %ld\nawake_bodies %d\n",
                kBoxes, frames, 1000.0 * wall / frames, 1000.0 * cpu / frames, PeakResidentKilobytes(), awake);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, PHYSICS_PLAYER_BENCHMARK_FIGURES);
    int frames = 0;
    int solverIterations = 6;
    bool neverSleep = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--frames="))
            frames = std::atoi(argv[i] + 9);
        else if (argument.starts_with("--solver_iterations="))
            solverIterations = std::atoi(argv[i] + 20);
        else if (argument == "--never_sleep")
            neverSleep = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (frames < 0 || solverIterations < 1)
    {
        std::fprintf(stderr, "--frames and --solver_iterations need positive numbers\n");
        return 2;
    }

    const std::string data = PHYSICS_PLAYER_BENCHMARK_DATA;
    if (!StartBatchPlayer(data, argc, argv) || GetTimeManager() == nullptr || GetPhysicsManager() == nullptr)
    {
        std::fprintf(stderr, "the player did not start on %s\n", data.c_str());
        return 1;
    }
    GetPhysicsManager()->SetSolverIterationCount(solverIterations);
    GetTimeManager()->SetFixedDeltaTime(kDt);
    const std::vector<Rigidbody*> bodies = AddBoxStacks();
    if (neverSleep)
    {
        for (Rigidbody* body : bodies)
        {
            body->SetSleepVelocity(0.0f);
            body->SetSleepAngularVelocity(0.0f);
        }
    }
    const int result = frames > 0 ? RunFrames(frames, bodies) : RunRays(figureFile, argc, argv);
    StopBatchPlayer();
    return result;
}
