// The per-frame skinning's scaling with cores: SkinnedMeshRenderer::SkinAllRenderers over
// 100 renderers of 2 000 vertices and over 64 of 10 000 (16 bones each, four weights a
// vertex, positions and normals written into each renderer's vertex buffer on the null
// device, bounds measured as for renderers updated off screen), with the job scheduler at
// 1, 2, 4 and all threads, the calling thread helping as in the player loop. Goal: 4
// threads at least 3 times the throughput of 1 thread. The first run of each case is timed
// on its own before the repeated runs, which Google Benchmark interleaves at random. With
// --record the figures go to SkinAllRenderersBenchmark.csv beside this file.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/DroppedLog.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/BenchmarkSupport/SchedulerThreadCounts.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kBones = 16;
constexpr float kBoneLength = 0.25f;
constexpr int kSides = 20;
// Positions and normals: what a vertex-lit pass reads.
constexpr int kDrawnChannels = kMeshChannelPosition | kMeshChannelNormal;

struct ScalingCase
{
    int renderers;
    int vertices;
};
constexpr ScalingCase kCases[] = {{100, 2000}, {64, 10000}};

void StartEngine()
{
    static const bool started = [] {
        RegisterAllClasses();
        InitializeAllClasses();
        DropBenchmarkLog();
        return StartNullGfxDevice();
    }();
    (void)started;
}

// A tube along y of the vertex count (rings of 20 sides) over a chain of 16 bones, each
// vertex weighted on the four bones nearest its height.
Mesh& MakeTube(int vertices)
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    const int rings = vertices / kSides;
    const float length = kBoneLength * kBones;
    std::vector<Vector3f> positions, normals;
    std::vector<BoneInfluence> skin;
    std::vector<std::uint32_t> triangles;
    for (int ring = 0; ring < rings; ++ring)
    {
        const float y = length * static_cast<float>(ring) / static_cast<float>(rings - 1);
        const float along = y / kBoneLength;
        const int first = std::clamp(static_cast<int>(std::floor(along)) - 1, 0, kBones - 4);
        BoneInfluence influence;
        float total = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            influence.boneIndex[k] = first + k;
            influence.weight[k] = std::max(0.0f, 1.5f - std::fabs(along - (static_cast<float>(first + k) + 0.5f)));
            total += influence.weight[k];
        }
        for (float& weight : influence.weight)
            weight /= total;
        for (int side = 0; side < kSides; ++side)
        {
            const float angle = 6.2831853f * static_cast<float>(side) / kSides;
            positions.push_back(Vector3f{0.2f * std::sin(angle), y, 0.2f * std::cos(angle)});
            normals.push_back(Vector3f{std::sin(angle), 0.0f, std::cos(angle)});
            skin.push_back(influence);
        }
    }
    for (int ring = 0; ring + 1 < rings; ++ring)
        for (int side = 0; side < kSides; ++side)
        {
            const std::uint32_t a = ring * kSides + side, b = ring * kSides + (side + 1) % kSides;
            triangles.insert(triangles.end(), {a, a + kSides, b, b, a + kSides, b + kSides});
        }
    std::vector<Matrix4x4f> bindPoses(kBones);
    for (int k = 0; k < kBones; ++k)
        bindPoses[k].SetTranslate(Vector3f{0.0f, -kBoneLength * static_cast<float>(k), 0.0f});
    const int count = static_cast<int>(positions.size());
    mesh->SetVertices(positions.data(), count);
    mesh->SetNormals(normals.data(), count);
    mesh->SetBoneWeights(skin.data(), count);
    mesh->SetBindPoses(bindPoses.data(), kBones);
    mesh->SetTriangles(triangles.data(), static_cast<int>(triangles.size()), 0, false);
    mesh->RecalculateBounds();
    return *mesh;
}

// The renderers of a case, each over its own chain of bones bent a little, skinned once so
// that their buffers hold positions and normals. Only one case's renderers are on the skin
// list at a time.
struct Scene
{
    std::vector<SkinnedMeshRenderer*> renderers;
};

Scene& SceneOf(const ScalingCase& c)
{
    static std::map<int, Scene> scenes;
    Scene& scene = scenes[c.vertices];
    if (!scene.renderers.empty())
        return scene;
    StartEngine();
    Mesh& mesh = MakeTube(c.vertices);
    for (int i = 0; i < c.renderers; ++i)
    {
        GameObject& object = CreateGameObject("Skinned", "Transform", "SkinnedMeshRenderer", nullptr);
        Transform* parent = object.QueryComponent<Transform>();
        std::vector<PPtr<Transform>> bones;
        for (int k = 0; k < kBones; ++k)
        {
            GameObject& bone = CreateGameObject("Bone", "Transform", nullptr);
            Transform* transform = bone.QueryComponent<Transform>();
            transform->SetParent(parent);
            transform->SetLocalPosition(Vector3f{0.0f, k == 0 ? 0.0f : kBoneLength, 0.0f});
            transform->SetLocalRotation(AxisAngleToQuaternion(Vector3f{0.0f, 0.0f, 1.0f}, 0.05f * static_cast<float>(k)));
            bones.push_back(PPtr<Transform>(transform));
            parent = transform;
        }
        auto* renderer = object.QueryComponent<SkinnedMeshRenderer>();
        renderer->SetQuality(4);
        renderer->SetBones(bones);
        renderer->SetMesh(&mesh);
        renderer->SetUpdateWhenOffscreen(true);
        renderer->SkinOnMainThread(kDrawnChannels);
        scene.renderers.push_back(renderer);
    }
    return scene;
}

void OnlyOnTheSkinList(const ScalingCase& c)
{
    for (const ScalingCase& other : kCases)
        for (SkinnedMeshRenderer* renderer : SceneOf(other).renderers)
            renderer->SetUpdateWhenOffscreen(other.vertices == c.vertices);
}

std::string CaseName(const ScalingCase& c, int threads)
{
    return "SkinAllRenderers: " + std::to_string(c.renderers) + " x " + std::to_string(c.vertices) + " vertices, " +
           std::to_string(threads) + " threads";
}

JobScheduler& SchedulerWith(int threads)
{
    static std::map<int, std::unique_ptr<JobScheduler>> schedulers;
    std::unique_ptr<JobScheduler>& scheduler = schedulers[threads];
    if (!scheduler)
        scheduler = std::make_unique<JobScheduler>(threads - 1, 2);
    return *scheduler;
}

void SkinFrame(const ScalingCase& c, int threads)
{
    OnlyOnTheSkinList(c);
    SkinnedMeshRenderer::SkinAllRenderers(SchedulerWith(threads));
}

double FirstRunMilliseconds(const ScalingCase& c, int threads)
{
    OnlyOnTheSkinList(c);
    const auto start = std::chrono::steady_clock::now();
    SkinnedMeshRenderer::SkinAllRenderers(SchedulerWith(threads));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, SKIN_ALL_RENDERERS_FIGURES);
    InitializeInterleavedBenchmarks(argc, argv);
    // First runs, on renderers set up but never skinned on the scheduler.
    std::map<std::string, double> firstRuns;
    for (const ScalingCase& c : kCases)
    {
        SceneOf(c);
        for (int threads : ThreadCounts())
            firstRuns[CaseName(c, threads)] = FirstRunMilliseconds(c, threads);
    }
    for (const ScalingCase& c : kCases)
        for (int threads : ThreadCounts())
            benchmark::RegisterBenchmark(CaseName(c, threads).c_str(), [c, threads](benchmark::State& state) {
                for (auto _ : state)
                    SkinFrame(c, threads);
            })->Unit(benchmark::kMillisecond)->Repetitions(5)->MinTime(0.2);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    FILE* csv = figureFile.File();
    std::fprintf(csv, "figure,first_run_ms,best_ms,vertices_per_second,ratio_to_1_thread,goal,met\n");
    for (const ScalingCase& c : kCases)
    {
        const double single = reporter.Milliseconds(CaseName(c, 1));
        for (int threads : ThreadCounts())
        {
            const std::string name = CaseName(c, threads);
            const double best = reporter.Milliseconds(name);
            if (best <= 0.0 || single <= 0.0)
                continue;
            const bool goalCase = threads == 4;
            std::fprintf(csv, "\"%s\",%.3f,%.3f,%.0f,%.3f,%s,%s\n", name.c_str(), firstRuns[name], best,
                         static_cast<double>(c.renderers) * c.vertices / (best / 1000.0), single / best,
                         goalCase ? ">= 3 (4 threads over 1)" : "", goalCase ? (single / best >= 3.0 ? "yes" : "no") : "");
        }
    }
    figureFile.Finish();
    return 0;
}
