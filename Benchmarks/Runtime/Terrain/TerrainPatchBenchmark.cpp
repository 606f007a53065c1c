// The terrain patch renderer's work per frame for one camera over a 513 x 513 terrain with
// four splat layers: choosing the patches, balancing them and keeping their meshes and draws
// (the three steps the script runs per camera), without drawing. A steady camera reuses
// every mesh and allocates nothing; a fixed flight low over the hills moves the selection
// every frame, building and destroying patch meshes as it goes. Reported in microseconds a
// frame, with the allocations a frame.
// With --record it writes the figures to TerrainPatchBenchmark.csv beside this file.

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/Runtime/Terrain/PatchFlightWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Tests/TestSupport/CountedAllocations.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace patchflight;

// Both benchmarks share one World, so the terrain, the camera and the renderer's cached patches
// carry over from one benchmark to the next. The constructor works in dependency order: classes
// and managers, the null device, shaders, terrain data, then the camera and the renderer that use
// them. After that a frame is PlaceOnFlight, which only poses the camera, followed by Frame, which
// does the patch work for whatever pose is set.
struct World
{
    Camera* camera = nullptr;
    TerrainData* data = nullptr;
    std::unique_ptr<TerrainRenderer> renderer;
    // Kept here and not in CameraFlight because the library may call a benchmark function several
    // times while it looks for an iteration count; each call then continues the flight instead of
    // flying the first poses again over patches already built.
    int flightFrame = 0;

    World()
    {
        (void)GetRenderManager();
        (void)GetScene();
        RegisterAllClasses();
        InitializeMessageNumbers();
        GetManagerContext().InitializeClassIDs();
        InitializeAllClasses();
        InitializeMessageHandlers();
        auto* manager = static_cast<RenderManager*>(
            CreateObjectOfClass(RenderManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kRenderManager, manager);
        // There is no window to take a size from, so the rectangle is set by hand.
        manager->SetWindowRect(Rectf{0.0f, 0.0f, 800.0f, 600.0f});
        // Shaders are parsed against a device's capabilities.
        StartNullGfxDevice();
        auto* mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(ScriptMapper::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        for (int mode = 0; mode < SplatMaterials::kLightingModes; ++mode)
            for (int kind = 0; kind < 3; ++kind)
            {
                const char* name = SplatMaterials::GetShaderName(mode, kind);
                auto* shader = static_cast<Shader*>(
                    CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
                // The texts differ only in the shader name. The SplatCount tag of 4 matches the
                // four prototypes made below; change the two together.
                shader->SetScriptText(std::string("Shader \"") + name +
                                      "\" { Properties { _BaseMap (\"Base\", 2D) = \"white\" {} } SubShader { Tags { "
                                      "\"SplatCount\" = \"4\" } Pass { } } }");
                mapper->GetShaders().Add(shader, name);
            }

        data = static_cast<TerrainData*>(
            CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(kResolution);
        heightmap.SetSize(Vector3f(kSize, kHeight, kSize));
        // Sampled after SetResolution, so the sample count follows the heightmap's own width. Only
        // the width is passed, while SetHeights takes width and length, so this counts on a square
        // heightmap.
        const std::vector<float> heights = Hills().Sample(heightmap.GetWidth());
        heightmap.SetHeights(0, 0, heightmap.GetWidth(), heightmap.GetLength(), heights.data(), false);
        std::vector<SplatPrototype> prototypes(4);
        for (SplatPrototype& prototype : prototypes)
        {
            auto* texture = static_cast<Texture2D*>(
                CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            texture->Resize(64, 64, kTexFormatARGB32, true);
            prototype.texture = texture;
        }
        data->GetSplatDatabase().SetSplatPrototypes(prototypes);

        GameObject& gameObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
        camera = gameObject.QueryComponent<Camera>();
        // Made last, when the heights and splat prototypes are in place. The terrain is handed
        // over by instance ID, not by pointer.
        renderer = std::make_unique<TerrainRenderer>(data->GetInstanceID(), Vector3f::zero);
    }

    void PlaceOnFlight(int frame)
    {
        // The pose is derived from the heightmap, so the heights must be set before the first
        // call.
        const Pose pose = FlightPose(data->GetHeightmap(), frame);
        Transform* transform = camera->GetGameObject()->QueryComponent<Transform>();
        transform->SetPosition(pose.position);
        transform->SetRotation(pose.rotation);
    }

    // One frame of one camera: the three steps, then the camera's draws go as after it rendered.
    std::size_t Frame()
    {
        renderer->RenderStep1(*camera, 0, 0, kPixelError, kBaseMapDistance);
        // Takes no camera: it works on what step 1 left in the renderer, so the three steps must
        // stay in this order.
        renderer->RenderStep2();
        renderer->RenderStep3(*camera, 0, 100.0f, false);
        // Counted before the next call disposes of the draws. Without that disposal they would
        // pile up from frame to frame.
        const std::size_t draws = camera->GetDrawOnceRenderers().size();
        DeleteDrawOnceRenderers(camera->GetDrawOnceRenderers(), 0);
        return draws;
    }
};

// The static is built on the first call, which main makes before any benchmark is timed.
World& GetWorld()
{
    static World world;
    return world;
}

void SteadyCamera(benchmark::State& state)
{
    World& world = GetWorld();
    world.PlaceOnFlight(0);
    // Two untimed frames at the fixed pose come first, so building the meshes for this view, and
    // dropping those of an earlier pose, stays out of both the time and the allocation count.
    std::size_t draws = world.Frame();
    world.Frame();
    CountedAllocationScope allocations;
    for (auto _ : state)
        draws = world.Frame();
    // The scope counts over the whole loop, hence the division: 50 allocations in 1000 iterations
    // report 0.05.
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations.Count()) / static_cast<double>(state.iterations());
    state.counters["draws"] = static_cast<double>(draws);
    // A camera that sees nothing would give a very good but meaningless time, so the run is marked
    // as failed.
    if (draws == 0)
        state.SkipWithError("the camera sees no patch");
}

// Unlike SteadyCamera there are no warm-up frames, since building and destroying meshes is part of
// what is measured. Posing the camera falls inside the timed loop too.
void CameraFlight(benchmark::State& state)
{
    World& world = GetWorld();
    CountedAllocationScope allocations;
    for (auto _ : state)
    {
        world.PlaceOnFlight(++world.flightFrame);
        benchmark::DoNotOptimize(world.Frame());
    }
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations.Count()) / static_cast<double>(state.iterations());
}

BENCHMARK(SteadyCamera)->Unit(benchmark::kMicrosecond);
BENCHMARK(CameraFlight)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Gets the arguments before the library does, because an option still unrecognized after
    // Initialize ends the program with 1.
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/TerrainPatchBenchmark.csv");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GetWorld();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Must equal the names of the functions registered with BENCHMARK, as the reporter is asked
    // for its times by name.
    const char* const names[2] = {"SteadyCamera", "CameraFlight"};
    std::string csv = "figure,us_per_frame\n";
    bool complete = true;
    for (const char* name : names)
    {
        // In the benchmarks' unit, microseconds.
        const double microseconds = reporter.Milliseconds(name);
        // No positive time means no figure for this name, for instance when a filter left the
        // benchmark out.
        if (microseconds <= 0.0)
        {
            complete = false;
            continue;
        }
        std::printf("%s over 513 x 513: %.1f us a frame\n", name, microseconds);
        char line[160];
        std::snprintf(line, sizeof(line), "%s over 513 x 513 (selection and mesh upkeep),%.1f\n", name,
                      microseconds);
        csv += line;
    }
    // All or nothing: a partial run still prints the figures it has, but no rows are written from
    // it.
    if (complete)
    {
        std::fputs(csv.c_str(), figureFile.File());
        figureFile.Finish();
    }
    return 0;
}
