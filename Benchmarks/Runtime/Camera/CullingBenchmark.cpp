// Culling the Scene against the plainest code that could replace it: 100 000 renderers,
// half of them in view, culled by two cameras that see the same half, against a loop that
// tests the same boxes against the same six planes and appends the visible ones to a
// reused vector (once per camera). Steady (nothing moves) and with 1 % of the renderers
// moving each frame. Heap allocations per frame are counted as well.
// With --record it writes the ratios to CullingBenchmark.csv beside this file.

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/RenderRegistry/Culler.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/Geometry/Frustum.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace
{
// Number of calls to operator new since the program started. The replaced operators below raise
// it; each benchmark reads it just before its timed loop and hands that value to
// ReportAllocations, which works out the growth per frame. It is atomic because allocations may
// come from more than one thread.
std::atomic<long> gAllocations{0};
} // namespace

// The replacements below pair malloc with free; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every heap allocation of the program is counted.
void* operator new(std::size_t size)
{
    ++gAllocations;
    // A request for zero bytes must still give a non-null pointer, but malloc(0) may return null,
    // which would look like a failure here. Asking for one byte avoids that.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    // Forwards to the single-object form, so an array allocation is counted there, once.
    return operator new(size);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

// Called where the compiler passes the size along; free does not need it.
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace
{
constexpr int kRenderers = 100000;
constexpr int kMovingEveryFrame = kRenderers / 100;

// A renderer with a fixed box, as a mesh renderer without a transform walk would be.
class BoxRenderer : public BaseRenderer
{
public:
    explicit BoxRenderer(const AABB& box) : m_Box(box) {}
    void Render(int) override {}
    // The box is already in world space, so the matrices are identities and the local and world
    // boxes are the same.
    void GetWorldMatrixAndInverse(Matrix4x4f& matrix, Matrix4x4f& inverse) override
    {
        matrix.SetIdentity();
        inverse.SetIdentity();
    }
    void GetWorldMatrix(Matrix4x4f& matrix) override { matrix.SetIdentity(); }
    void GetWorldAABB(AABB& box) override { box = m_Box; }
    void GetLocalAABB(AABB& box) override { box = m_Box; }
    // Refreshes only the parts of the record whose dirty flag is set and leaves the rest as they
    // are.
    void UpdateVisibleRecord(VisibleRecord& record, int flags) override
    {
        if ((flags & VisibleRecord::kMatrixDirty) != 0)
            record.worldMatrix.SetIdentity();
        if ((flags & VisibleRecord::kBoundsDirty) != 0)
            record.bounds = m_Box;
    }
    int GetLayer() override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }

    // SceneCullMoving changes this directly and must then call UpdateRendererBounds to tell the
    // scene.
    AABB m_Box;
};

struct World
{
    Scene* scene = nullptr;
    std::vector<BoxRenderer*> renderers;
    // The same boxes, in one array, for the plain loop.
    std::vector<AABB> boxes;
    Matrix4x4f cameras[2];
    Culler cullers[2];
    VisibleList lists[2];
    float offsets[32] = {};

    World()
    {
        RegisterAllClasses();
        InitializeMessageNumbers();
        GetManagerContext().InitializeClassIDs();
        InitializeAllClasses();
        InitializeMessageHandlers();
        scene = static_cast<Scene*>(CreateObjectOfClass(Scene::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kScene, scene);

        // Boxes spread over x in [-100, 100]; both cameras see x below 0.
        std::mt19937 random(7);
        // The generator has a fixed seed, so runs built with the same standard library cull the
        // same boxes.
        std::uniform_real_distribution<float> x(-100.0f, 100.0f);
        std::uniform_real_distribution<float> yz(-50.0f, 50.0f);
        for (int i = 0; i < kRenderers; ++i)
        {
            // The y values lie in [-50, 50] and the z values in [-150, -50], which both cameras
            // cover, so x alone decides whether a box is seen. The braces also fix the order of
            // the random draws: x, y, z.
            const AABB box{Vector3f{x(random), yz(random), yz(random) - 100.0f}, Vector3f{0.5f, 0.5f, 0.5f}};
            renderers.push_back(new BoxRenderer(box));
            boxes.push_back(box);
            scene->AddRenderer(*renderers.back());
        }
        cameras[0].SetOrtho(-100.0f, 0.0f, -60.0f, 60.0f, 0.0f, 200.0f);
        cameras[1].SetOrtho(-110.0f, 0.0f, -70.0f, 70.0f, 10.0f, 190.0f);
    }

    // One frame of culling, as both scene benchmarks time it. Each camera has its own culler and
    // its own list, and the list is emptied before each cull.
    void CullBoth()
    {
        for (int camera = 0; camera < 2; ++camera)
        {
            lists[camera].clear();
            cullers[camera].Cull(cameras[camera], ~0u, offsets, nullptr, lists[camera]);
        }
    }
};

World& GetWorld()
{
    static World world;
    return world;
}

// Call after the timed loop, with the count read just before it: 10 new allocations over 5
// iterations give 2 per frame. One item is one renderer per frame, not per camera.
void ReportAllocations(benchmark::State& state, long before)
{
    state.counters["allocations_per_frame"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRenderers);
}

void SceneCullSteady(benchmark::State& state)
{
    World& world = GetWorld();
    // A first cull outside the loop, so that memory needed only the first time is neither timed
    // nor counted.
    world.CullBoth();
    const long before = gAllocations.load();
    for (auto _ : state)
        world.CullBoth();
    ReportAllocations(state, before);
    // The result is only meaningful if about half is visible, so a count outside 33333 to 66666
    // marks the run as failed.
    if (world.lists[0].size() < kRenderers / 3 || world.lists[0].size() > kRenderers * 2 / 3)
        state.SkipWithError("the cameras do not see about half of the renderers");
}

void SceneCullMoving(benchmark::State& state)
{
    World& world = GetWorld();
    world.CullBoth();
    int next = 0;
    const long before = gAllocations.load();
    for (auto _ : state)
    {
        // One renderer in a hundred moves by a little and is re-registered with its new box.
        for (int i = 0; i < kMovingEveryFrame; ++i)
        {
            BoxRenderer& renderer = *world.renderers[static_cast<std::size_t>(next)];
            // Mirrors the box in y, so 20 becomes -20 and the next visit restores it. Both cameras
            // see at least -60 to 60 in y, so the box moves without changing whether it is
            // visible.
            renderer.m_Box.m_Center.y = -renderer.m_Box.m_Center.y;
            world.scene->UpdateRendererBounds(renderer.GetSceneNode());
            // 97 shares no factor with 100000, so the index reaches every renderer before it
            // repeats. At 1000 moves per frame, a full round takes 100 frames.
            next = (next + 97) % kRenderers;
        }
        world.CullBoth();
    }
    ReportAllocations(state, before);
}

void PlainLoop(benchmark::State& state)
{
    World& world = GetWorld();
    std::vector<const AABB*> visible[2];
    // Both vectors can hold all the renderers before the allocation count is read, so push_back
    // does not allocate in the timed loop.
    visible[0].reserve(kRenderers);
    visible[1].reserve(kRenderers);
    const long before = gAllocations.load();
    for (auto _ : state)
    {
        for (int camera = 0; camera < 2; ++camera)
        {
            Plane planes[kFrustumPlaneCount];
            // The planes are extracted again for each camera in each frame, so that this work is
            // part of the baseline's time too.
            ExtractFrustumPlanes(world.cameras[camera], planes);
            std::vector<const AABB*>& out = visible[camera];
            out.clear();
            for (const AABB& box : world.boxes)
            {
                bool outside = false;
                for (const Plane& plane : planes)
                {
                    const Vector3f& n = plane.m_Normal;
                    const float distance = Dot(n, box.m_Center) + plane.m_Distance;
                    const float radius = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y +
                                         std::fabs(n.z) * box.m_Extent.z;
                    // The radius is how far the box reaches along the normal. For a plane through
                    // x = 0 with normal (-1, 0, 0), a box centred at x = 0.4 gives -0.4 + 0.5 =
                    // 0.1 and stays, while one at 0.7 gives -0.2 and is outside. One such plane is
                    // enough to reject the box.
                    if (distance + radius < 0.0f)
                    {
                        outside = true;
                        break;
                    }
                }
                if (!outside)
                    out.push_back(&box);
            }
            // Makes the list count as used, so the compiler cannot drop the work that filled it.
            benchmark::DoNotOptimize(out.data());
        }
    }
    ReportAllocations(state, before);
}

BENCHMARK(PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(SceneCullSteady)->Unit(benchmark::kMicrosecond);
BENCHMARK(SceneCullMoving)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/CullingBenchmark.csv");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Registers the 100000 renderers before any benchmark starts, outside the timing.
    GetWorld();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Both figures are divided by the same PlainLoop time, so only the measured benchmark is named
    // here.
    struct Figure
    {
        const char* name;
        const char* measured;
        double goal;
    };
    const Figure figures[] = {
        {"cull 100000 renderers by two cameras, steady / plain loop", "SceneCullSteady", 2.0},
        {"cull with 1 % moving per frame / plain loop", "SceneCullMoving", 3.0},
    };
    const double baseline = reporter.Milliseconds("PlainLoop");
    std::string csv = "figure,measured_us,baseline_us,ratio,goal\n";
    // Starts as false if PlainLoop has no time, because then no ratio can be formed.
    bool complete = baseline > 0.0;
    for (const Figure& figure : figures)
    {
        const double measured = reporter.Milliseconds(figure.measured);
        if (measured <= 0.0 || baseline <= 0.0)
        {
            complete = false;
            continue;
        }
        std::printf("%s: %.3f (goal: at most %.1f)\n", figure.name, measured / baseline, figure.goal);
        char line[256];
        // The name goes in as an argument and not as part of the format, so the percent sign in "1
        // %" is printed as it stands.
        std::snprintf(line, sizeof(line), "%s,%.1f,%.1f,%.3f,%.1f\n", figure.name, measured, baseline,
                      measured / baseline, figure.goal);
        csv += line;
    }
    // A partial run still prints the ratios it has, but writes nothing to the figure file.
    if (complete)
    {
        std::fputs(csv.c_str(), figureFile.File());
        figureFile.Finish();
    }
    return 0;
}
