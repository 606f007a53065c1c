// Collecting the lights of each visible object against the plainest code that could replace
// it: 5 000 objects and 8 lights (1 directional, 5 point, 2 spot), each object lit by
// several of them. The plain loop does the same per-light tests (the culling mask, the box
// overlap, the inverse object matrix and the squared distance to the local box for point
// lights, the frustum planes of the spot's perspective for spot lights), appends the lights
// that pass to a reused vector and sorts them by the same key. The engine additionally
// shares them out into pixel lights, vertex lights and the ambient addition.
// With --record it writes the ratio to LightCollectionBenchmark.csv beside this file.

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Geometry/Frustum.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kObjects = 5000;
constexpr int kPixelLimit = 4;
constexpr int kVertexSlots = 8;
constexpr float kHalfPi = 1.5707964f;

// The render mode's sort key, as the engine orders candidates: forced pixel first, forced
// vertex last.
constexpr int kModeKeyOfRenderMode[3] = {1, 0, 2};

float Luminance(const ColorRGBAf& c)
{
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

bool SortsBefore(const ObjectLightEntry& a, const ObjectLightEntry& b)
{
    if (a.modeKey != b.modeKey)
        return a.modeKey < b.modeKey;
    if (a.importance != b.importance)
        return a.importance > b.importance;
    return a.light->GetInstanceID() < b.light->GetInstanceID();
}

struct World
{
    RenderSettings* settings = nullptr;
    // The lights with their world bounds, as the settings keep them.
    struct LightAndBounds
    {
        Light* light;
        AABB bounds;
    };
    std::vector<LightAndBounds> lights;
    std::vector<ObjectLightQuery> objects;

    World()
    {
        // Links the classes that store their own hooks before the registry is built.
        (void)GetRenderManager();
        (void)GetScene();
        RegisterAllClasses();
        InitializeMessageNumbers();
        GetManagerContext().InitializeClassIDs();
        InitializeAllClasses();
        InitializeMessageHandlers();
        settings = static_cast<RenderSettings*>(
            CreateObjectOfClass(RenderSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        settings->Reset();
        SetManagerInContext(ManagerContext::kRenderSettings, settings);

        // The objects fill a cube of 30 units about the origin; the point lights sit inside it
        // with a range of 12, the spots look into it from two sides.
        MakeLight(kLightDirectional, Vector3f{0.0f, 50.0f, 0.0f}, Quaternionf::identity, 0.6f, 10.0f);
        MakeLight(kLightPoint, Vector3f{-7.0f, -7.0f, -7.0f}, Quaternionf::identity, 1.0f, 12.0f);
        MakeLight(kLightPoint, Vector3f{7.0f, -7.0f, 7.0f}, Quaternionf::identity, 1.5f, 12.0f);
        MakeLight(kLightPoint, Vector3f{-7.0f, 7.0f, 7.0f}, Quaternionf::identity, 0.8f, 12.0f);
        MakeLight(kLightPoint, Vector3f{7.0f, 7.0f, -7.0f}, Quaternionf::identity, 1.2f, 12.0f);
        MakeLight(kLightPoint, Vector3f{0.0f, 0.0f, 0.0f}, Quaternionf::identity, 2.0f, 10.0f);
        // Looking along +z from in front of the cube, and along −x from its right.
        MakeLight(kLightSpot, Vector3f{0.0f, 0.0f, -30.0f}, Quaternionf::identity, 1.0f, 60.0f);
        MakeLight(kLightSpot, Vector3f{30.0f, 0.0f, 0.0f}, AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, -kHalfPi),
                  1.0f, 60.0f);
        for (Light* light : settings->GetLights())
            lights.push_back(LightAndBounds{light, light->GetWorldBounds()});

        // Unit boxes, turned about a random axis, so the inverse object matrix is a full one.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> position(-15.0f, 15.0f);
        std::uniform_real_distribution<float> axis(-1.0f, 1.0f);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831855f);
        for (int i = 0; i < kObjects; ++i)
        {
            Vector3f a{axis(random), axis(random), axis(random) + 2.0f};
            const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
            a = Vector3f{a.x / length, a.y / length, a.z / length};
            const Vector3f centre{position(random), position(random), position(random)};
            ObjectLightQuery query;
            query.objectMatrix.SetTR(centre, AxisAngleToQuaternion(a, angle(random)));
            query.localBounds = AABB{Vector3f::zero, Vector3f{0.5f, 0.5f, 0.5f}};
            // The turned box's world box: half the diagonal each way.
            query.worldBounds = AABB{centre, Vector3f{0.8661f, 0.8661f, 0.8661f}};
            query.layerBit = 1u;
            objects.push_back(query);
        }
    }

    void MakeLight(int type, const Vector3f& position, const Quaternionf& rotation, float intensity, float range)
    {
        GameObject& gameObject = CreateGameObject("light", "Transform", nullptr);
        gameObject.QueryComponent<Transform>()->SetPositionAndRotation(position, rotation);
        std::string error;
        auto* light = static_cast<Light*>(AddComponent(gameObject, Light::kClassID, nullptr, &error));
        if (light == nullptr)
        {
            std::fprintf(stderr, "no light: %s\n", error.c_str());
            std::abort();
        }
        light->SetType(type);
        light->SetIntensity(intensity);
        light->SetRange(range);
        if (type == kLightSpot)
            light->SetSpotAngle(60.0f);
        gameObject.Activate(0);
        settings->UpdateLightBounds(*light);
    }

    // The plain loop for one object: the lights that pass, sorted; returns how many.
    int PlainObject(const ObjectLightQuery& object, std::vector<ObjectLightEntry>& out) const
    {
        out.clear();
        const Vector3f centre = object.worldBounds.m_Center;
        for (const LightAndBounds& entry : lights)
        {
            const Light& light = *entry.light;
            if ((light.GetCullingMask() & object.layerBit) == 0)
                continue;
            float brightness = 0.0f;
            const int type = light.GetType();
            if (type == kLightDirectional)
                brightness = Luminance(light.GetColorAtPoint(centre));
            else if (type == kLightPoint)
            {
                if (!(light.GetRange() > 0.0f) || !IntersectAABBAABB(object.worldBounds, entry.bounds))
                    continue;
                Matrix4x4f worldToObject;
                InvertMatrix4x4Full(object.objectMatrix, worldToObject);
                const Vector3f local = worldToObject.MultiplyPoint3(light.GetWorldPosition());
                if (!(SqrDistanceToAABB(local, object.localBounds) < light.GetRange() * light.GetRange()))
                    continue;
                const ColorRGBAf colour = light.GetColorAtPoint(centre);
                brightness = (colour.r + colour.g + colour.b) * 0.33333334f;
            }
            else if (type == kLightSpot)
            {
                if (!(light.GetRange() > 0.0f) || !IntersectAABBAABB(object.worldBounds, entry.bounds))
                    continue;
                Matrix4x4f clip;
                clip.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0001f, light.GetRange());
                Matrix4x4f flip;
                flip.SetScale(Vector3f{1.0f, 1.0f, -1.0f});
                clip.MultiplyInPlace(flip).MultiplyInPlace(light.GetWorldToLocalMatrixNoScale());
                clip.MultiplyInPlace(object.objectMatrix);
                Plane planes[kFrustumPlaneCount];
                ExtractFrustumPlanes(clip, planes);
                if (!IntersectAABBPlanes(planes, kFrustumPlaneCount, object.localBounds))
                    continue;
                brightness = Luminance(light.GetColorAtPoint(centre));
            }
            else
                continue;
            ObjectLightEntry passed;
            passed.light = entry.light;
            passed.modeKey = kModeKeyOfRenderMode[light.GetRenderMode()];
            passed.importance = light.GetImportanceFactor() * brightness;
            passed.weight = brightness;
            out.push_back(passed);
        }
        std::sort(out.begin(), out.end(), SortsBefore);
        return static_cast<int>(out.size());
    }

    long PlainTotal() const
    {
        std::vector<ObjectLightEntry> out;
        long total = 0;
        for (const ObjectLightQuery& object : objects)
            total += PlainObject(object, out);
        return total;
    }

    long EngineTotal() const
    {
        std::vector<ObjectLightEntry> candidates;
        long total = 0;
        for (const ObjectLightQuery& object : objects)
        {
            candidates.clear();
            total += settings->CullLights(object, candidates);
        }
        return total;
    }
};

World& GetWorld()
{
    static World world;
    return world;
}

// Both sides must find the same lights, else the work compared is not the same.
bool SameLightCount(benchmark::State& state)
{
    const World& world = GetWorld();
    const long plain = world.PlainTotal();
    const long engine = world.EngineTotal();
    state.counters["lights_per_object"] = static_cast<double>(plain) / kObjects;
    if (plain != engine)
    {
        state.SkipWithError("the plain loop and the engine find different lights");
        return false;
    }
    if (plain < 3L * kObjects)
    {
        state.SkipWithError("the objects have too few candidate lights");
        return false;
    }
    return true;
}

void PlainLoop(benchmark::State& state)
{
    if (!SameLightCount(state))
        return;
    const World& world = GetWorld();
    std::vector<ObjectLightEntry> out;
    out.reserve(16);
    for (auto _ : state)
    {
        long total = 0;
        for (const ObjectLightQuery& object : world.objects)
        {
            total += world.PlainObject(object, out);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void CollectObjectLights(benchmark::State& state)
{
    if (!SameLightCount(state))
        return;
    const World& world = GetWorld();
    ObjectLightList list;
    std::vector<ObjectLightEntry> scratch;
    list.entries.reserve(16);
    scratch.reserve(32);
    for (auto _ : state)
    {
        long total = 0;
        for (const ObjectLightQuery& object : world.objects)
        {
            world.settings->CollectObjectLights(object, kPixelLimit, true, kVertexSlots, list, scratch);
            total += static_cast<long>(list.entries.size());
            benchmark::DoNotOptimize(list.entries.data());
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

BENCHMARK(PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(CollectObjectLights)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/LightCollectionBenchmark.csv");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GetWorld();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const char* name = "collect the lights of 5000 objects from 8 lights / plain loop";
    const double goal = 2.0;
    const double baseline = reporter.Milliseconds("PlainLoop");
    const double measured = reporter.Milliseconds("CollectObjectLights");
    if (baseline <= 0.0 || measured <= 0.0)
        return 0;
    std::printf("%s: %.3f (goal: at most %.1f)\n", name, measured / baseline, goal);
    char line[256];
    std::snprintf(line, sizeof(line), "%s,%.1f,%.1f,%.3f,%.1f\n", name, measured, baseline, measured / baseline,
                  goal);
    std::fputs((std::string("figure,measured_us,baseline_us,ratio,goal\n") + line).c_str(), figureFile.File());
    figureFile.Finish();
    return 0;
}
