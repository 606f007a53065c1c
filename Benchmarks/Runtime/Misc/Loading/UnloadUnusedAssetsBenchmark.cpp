// Unloading unreferenced assets among 10 000 and 20 000 live objects, a fifth of them
// unreachable, without a script heap to collect: the pass is a mark-and-sweep over all
// objects, so twice the objects should cost about twice the time. With --record it writes
// the ratio to UnloadUnusedAssetsBenchmark.csv beside this file.

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/GarbageCollectSharedAssets.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <string>
#include <vector>

class BenchAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(BenchAsset, NamedObject, 280)
    DECLARE_OBJECT_SERIALIZE()

public:
    BenchAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
    std::vector<PPtr<Object>> m_References;
};

class BenchTexture : public NamedObject
{
    DECLARE_OBJECT_CLASS(BenchTexture, NamedObject, 281)

public:
    BenchTexture(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
    bool HoldsNoReferences() const override { return true; }
};

class BenchRenderer : public Component
{
    DECLARE_OBJECT_CLASS(BenchRenderer, Component, 282)
    DECLARE_OBJECT_SERIALIZE()

public:
    BenchRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    std::vector<PPtr<Object>> m_Materials;
};

template <class TransferFunction>
void BenchAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_References, "m_References");
}

template <class TransferFunction>
void BenchRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Materials, "m_Materials");
}

IMPLEMENT_OBJECT_CLASS(BenchAsset)
IMPLEMENT_OBJECT_SERIALIZE(BenchAsset)
IMPLEMENT_OBJECT_CLASS(BenchTexture)
IMPLEMENT_OBJECT_CLASS(BenchRenderer)
IMPLEMENT_OBJECT_SERIALIZE(BenchRenderer)

namespace
{
// Each unit: 8 reachable objects (a run-time game object with a transform and a
// renderer, two materials and three textures) and 2 unreachable ones (a material and
// its texture).
constexpr int kObjectsPerUnit = 10;

template <class T>
T& New()
{
    return *static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
}

BenchAsset& Material(std::vector<Object*> references)
{
    BenchAsset& material = New<BenchAsset>();
    for (Object* reference : references)
        material.m_References.emplace_back(reference);
    return material;
}

class Scene
{
public:
    Scene()
    {
        RegisterClassCallbacks(BenchAsset::kClassID, &BenchAsset::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(BenchTexture::kClassID, &BenchTexture::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(BenchRenderer::kClassID, &BenchRenderer::RegisterClass, nullptr, nullptr);
        InitializeObjectModel();
        InitializeMessageHandlers();
    }

    // The reachable part of a scene of that many objects.
    void Build(int objects)
    {
        if (objects == m_Objects)
            return;
        Clear();
        m_Objects = objects;
        for (int unit = 0; unit < objects / kObjectsPerUnit; ++unit)
        {
            GameObject& gameObject = New<GameObject>();
            AddComponent(gameObject, Transform::kClassID, nullptr, nullptr);
            BenchRenderer* renderer =
                static_cast<BenchRenderer*>(AddComponent(gameObject, BenchRenderer::kClassID, nullptr, nullptr));
            BenchAsset& base = Material({&New<BenchTexture>()});
            BenchAsset& layered = Material({&New<BenchTexture>(), &New<BenchTexture>(), &base});
            renderer->m_Materials.emplace_back(&layered);
        }
    }

    void AddUnreachable()
    {
        for (int unit = 0; unit < m_Objects / kObjectsPerUnit; ++unit)
            Material({&New<BenchTexture>()});
    }

private:
    void Clear()
    {
        std::vector<std::int32_t> live;
        Object::FindAllDerivedObjects(Object::kClassID, &live);
        EnterObjectLock();
        for (std::int32_t instanceID : live)
        {
            Object* object = FindLoadedObjectByInstanceIDUnlocked(instanceID);
            if (object != nullptr && (object->IsDerivedFrom(BenchAsset::kClassID) ||
                                      object->IsDerivedFrom(BenchTexture::kClassID)))
                DeleteObjectWithAllocator(object);
        }
        LeaveObjectLock();
        live.clear();
        Object::FindAllDerivedObjects(GameObject::kClassID, &live);
        for (std::int32_t instanceID : live)
        {
            if (Object* gameObject = FindLoadedObjectByInstanceIDUnlocked(instanceID))
                DestroyGameObjectHierarchyImmediate(static_cast<GameObject&>(*gameObject));
        }
    }

    int m_Objects = 0;
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void UnloadUnusedAssets(benchmark::State& state, int objects)
{
    Scene& scene = GetScene();
    scene.Build(objects);
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.AddUnreachable();
        state.ResumeTiming();
        GarbageCollectUnusedAssets(false, true);
    }
}
BENCHMARK_CAPTURE(UnloadUnusedAssets, 10000, 10000)->Unit(benchmark::kMillisecond)->Repetitions(20);
BENCHMARK_CAPTURE(UnloadUnusedAssets, 20000, 20000)->Unit(benchmark::kMillisecond)->Repetitions(20);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, UNLOAD_BENCHMARK_FIGURES);
    InitializeInterleavedBenchmarks(argc, argv);
    // The pass's lists are the top of this small process's heap: by default the allocator
    // hands them back to the system after every pass and faults them in again on the
    // next, a cost that grows with the lists' size. A player's heap, full of long-lived
    // objects, keeps such memory; so does this program.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // Every pass logs its object counts; the report goes to standard error instead.
    BestTimeReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    std::fflush(stdout);
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double smaller = reporter.Milliseconds("UnloadUnusedAssets/10000");
    const double larger = reporter.Milliseconds("UnloadUnusedAssets/20000");
    if (smaller <= 0.0 || larger <= 0.0)
        return 1;
    char line[256];
    std::snprintf(line, sizeof line, "unload unused assets 20000 / 10000 objects,%.3f,%.3f,%.3f,2.3\n", larger, smaller,
                  larger / smaller);
    const std::string csv = std::string("figure,larger_ms,smaller_ms,ratio,goal\n") + line;
    std::fputs(csv.c_str(), stderr);
    std::fputs(csv.c_str(), figureFile.File());
    figureFile.Finish();
    return 0;
}
