// The scene object model against the plainest code that could replace it:
//  - a message sent to a game object with 8 handling components, against one direct
//    virtual call per component;
//  - the world position of a transform at depth 8 and 32, against the same formula
//    (scale, matrix-form rotation, translation) inlined over an array of parents;
//  - cloning a hierarchy of 1 000 objects, against creating the same objects through
//    their factories and copying each through the binary writer and reader.
// With --record it writes the ratios to SceneBenchmark.csv beside this file.

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MemoryStreamCacher.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Utilities/BlockAllocator.h"
#include "Runtime/Utilities/BlockAllocatorAdapter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Builds one static Scene on first use, times the engine's paths and their plain baselines over
// it, and turns the times into ratios. Messages and direct calls reach the same eight
// BenchComponent objects, and both position benchmarks start from the same deepest transforms, so
// each pair does comparable work. The reporter keeps times by benchmark name while the benchmarks
// run; main then looks up each pair by name and divides. The names in main's figure table must
// therefore match the registered names, including the argument suffix.
class BenchComponent : public Component
{
    DECLARE_OBJECT_CLASS(BenchComponent, Component, 301)

public:
    BenchComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    // The work both ways of reaching a component do. Out of line, so that the baseline is
    // a real call through the virtual table, not an inlined guess at its target.
    __attribute__((noinline)) virtual void OnLayersChangedVirtual() { ++received; }
    void OnLayersChanged() { ++received; }
    long received = 0;
};

IMPLEMENT_OBJECT_CLASS(BenchComponent)

namespace
{
// Sets both the number of handlers on the message target and the items counted per iteration.
constexpr int kComponents = 8;
// The text "clone 1000 objects" in main is fixed, so it goes wrong if this number changes.
constexpr int kCloneGameObjects = 250;

struct Scene
{
    GameObject* messageTarget = nullptr;
    std::vector<BenchComponent*> components;
    // The last transform of each chain, keyed by the number of ancestors above it.
    std::map<int, Transform*> deepest;
    GameObject* cloneSource = nullptr;
    // Each game object followed by its components, in the order CreateAndCopyThroughBackEnds
    // copies them.
    std::vector<Object*> cloneSourceObjects;

    Scene()
    {
        // Keep this order: the benchmark's class is registered ahead of the engine's own classes,
        // and its handler is added after the messages are numbered and before the handlers are
        // initialized.
        RegisterClassCallbacks(BenchComponent::kClassID, &BenchComponent::RegisterClass, nullptr, nullptr);
        RegisterAllClasses();
        InitializeMessageNumbers();
        REGISTER_MESSAGE_VOID(BenchComponent, kLayersChanged, OnLayersChanged);
        InitializeMessageHandlers();

        messageTarget = NewGameObject();
        for (int i = 0; i < kComponents; ++i)
            components.push_back(static_cast<BenchComponent*>(AddTo(messageTarget, BenchComponent::kClassID)));

        for (int depth : {8, 32})
        {
            Transform* parent = nullptr;
            // Level 0 is the root, so the loop runs one past depth: depth 8 makes 9 transforms,
            // and the last one has 8 ancestors.
            for (int level = 0; level <= depth; ++level)
            {
                Transform* transform = static_cast<Transform*>(AddTo(NewGameObject(), Transform::kClassID));
                transform->Reset();
                // The parent is set before the local values, so the values written next are the
                // ones the transform ends up with, whatever SetParent does to them. The root gets
                // a null parent.
                transform->SetParent(parent);
                // Level 2, for example, gets position (1, 1, -0.25) and scale (1.02, 1, 0.9). The
                // uneven scale and the rotation make the order of scaling, rotating and
                // translating matter at each step.
                transform->SetLocalTRS({0.5f * level, 1.0f, -0.25f}, NormalizeQuaternionSafe({0.1f, 0.2f * level, 0.3f, 1.0f}),
                                       {1.0f + 0.01f * level, 1.0f, 0.9f});
                parent = transform;
            }
            deepest[depth] = parent;
        }

        // 250 game objects with a transform and two components each: 1 000 objects, in
        // a tree of fan-out 4.
        std::vector<Transform*> transforms;
        for (int i = 0; i < kCloneGameObjects; ++i)
        {
            GameObject* gameObject = NewGameObject();
            Transform* transform = static_cast<Transform*>(AddTo(gameObject, Transform::kClassID));
            transform->Reset();
            AddTo(gameObject, BenchComponent::kClassID);
            AddTo(gameObject, BenchComponent::kClassID);
            // The parent of object i is (i - 1) / 4: objects 1 to 4 hang under 0, and 5 to 8 under
            // 1. That index is below i, so the parent is already in the vector.
            if (i > 0)
                transform->SetParent(transforms[static_cast<std::size_t>((i - 1) / 4)]);
            transforms.push_back(transform);
            cloneSourceObjects.push_back(gameObject);
            for (int c = 0; c < gameObject->GetComponentCount(); ++c)
                cloneSourceObjects.push_back(gameObject->GetComponentAtIndex(c));
        }
        // Object 0 is the root of the tree, so it stands for the whole hierarchy when it is
        // cloned.
        cloneSource = transforms.front()->GetGameObject();
    }

    static GameObject* NewGameObject()
    {
        return static_cast<GameObject*>(CreateObjectOfClass(GameObject::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    }

    // Creates a component and attaches it to the game object. The cast is unchecked, so classID
    // must belong to a class derived from Component.
    static Component* AddTo(GameObject* gameObject, int classID)
    {
        Component* component = static_cast<Component*>(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
        gameObject->AddComponentInternal(component);
        return component;
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void DirectVirtualCalls(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<Component*> targets(scene.components.begin(), scene.components.end());
    for (auto _ : state)
    {
        for (Component* component : targets)
        {
            // Hides the pointer from the optimizer, which could otherwise work out the call's
            // target and skip the virtual table.
            benchmark::DoNotOptimize(component);
            static_cast<BenchComponent*>(component)->OnLayersChangedVirtual();
        }
    }
    // An item is one component reached, here and in MessageToGameObject. Both reach eight per
    // iteration, so main can divide the times per iteration directly.
    state.SetItemsProcessed(state.iterations() * kComponents);
}

void MessageToGameObject(benchmark::State& state)
{
    Scene& scene = GetScene();
    MessageData none;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.messageTarget);
        scene.messageTarget->SendMessageToComponents(kLayersChanged, none);
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}

struct ParentRecord
{
    Quaternionf rotation;
    Vector3f position;
    Vector3f scale;
};

void InlinedWorldPosition(benchmark::State& state)
{
    // The same chain copied into a plain array, nearest parent first.
    Transform* deepest = GetScene().deepest[static_cast<int>(state.range(0))];
    std::vector<ParentRecord> parents;
    // Starts at the parent because a transform's own rotation and scale do not affect its own
    // position; only its local position enters the formula.
    for (Transform* t = deepest->GetParent(); t != nullptr; t = t->GetParent())
        parents.push_back(ParentRecord{t->GetLocalRotation(), t->GetLocalPosition(), t->GetLocalScale()});
    const Vector3f local = deepest->GetLocalPosition();
    for (auto _ : state)
    {
        const ParentRecord* records = parents.data();
        // Makes the compiler treat the records as unknown in each iteration, so the result cannot
        // be worked out once and reused.
        benchmark::DoNotOptimize(records);
        Vector3f p = local;
        for (std::size_t i = 0; i < parents.size(); ++i)
        {
            const ParentRecord& r = records[i];
            // Takes the point from one ancestor's space to the next one up. At depth 8 the local
            // position is (4, 1, -0.25) and the nearest parent's scale is (1.07, 1, 0.9), so
            // (4.28, 1, -0.225) is rotated before that parent's position is added.
            p = RotateVectorByQuat(r.rotation, Vector3f{p.x * r.scale.x, p.y * r.scale.y, p.z * r.scale.z}) + r.position;
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
}

void TransformGetPosition(benchmark::State& state)
{
    Transform* deepest = GetScene().deepest[static_cast<int>(state.range(0))];
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(deepest);
        Vector3f p = deepest->GetPosition();
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// Baseline for CloneHierarchy: each source object is written to a stream and read back into a new
// object of the same class, one object at a time. Only creation and copying are timed.
void CreateAndCopyThroughBackEnds(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<Object*> copies;
    // Reserved once, and clear() keeps the capacity, so the vector does not grow inside the timed
    // part.
    copies.reserve(scene.cloneSourceObjects.size());
    for (auto _ : state)
    {
        {
            // The enclosing block ends before gFrameBlockAllocator.Reset(), so the stream and its
            // adapter are destroyed while the allocator they draw on is still intact.
            BlockAllocatorAdapter memory(gFrameBlockAllocator);
            MemoryStreamCacher stream(memory, 256);
            for (Object* source : scene.cloneSourceObjects)
            {
                Object* copy = CreateObjectOfClass(source->GetClassID(), 0, nullptr, ObjectCreationMode::Registered);
                BinaryWrite writer(0);
                writer.GetCachedWriter().Init(stream, 0);
                source->VirtualTransfer(writer);
                // The writer must be ended before the reader starts, because the value End returns
                // is what the reader is given as its size.
                const std::int64_t written = writer.GetCachedWriter().End();
                FastBinaryRead reader(0);
                reader.GetCachedReader().Init(stream, 0, written);
                copy->VirtualTransfer(reader);
                reader.GetCachedReader().End();
                copies.push_back(copy);
            }
        }
        // Destruction is not part of copying. CloneHierarchy stops its clock at the same point,
        // which keeps the two times comparable.
        state.PauseTiming();
        // The copies still name the originals: game objects let go of their lists first.
        for (Object* copy : copies)
        {
            if (copy->IsDerivedFrom(GameObject::kClassID))
                copy->ClearOwnershipAfterCopy();
        }
        for (Object* copy : copies)
            DestroySingleObject(copy);
        copies.clear();
        gFrameBlockAllocator.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(scene.cloneSourceObjects.size()));
}

void CloneHierarchy(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        Object* clone = CloneObject(*scene.cloneSource);
        benchmark::DoNotOptimize(clone);
        state.PauseTiming();
        DestroySingleObject(clone);
        gFrameBlockAllocator.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(scene.cloneSourceObjects.size()));
}

// The function name becomes the benchmark's name, and Arg(8) adds "/8" to it. Renaming a function
// means changing the strings in main as well.
BENCHMARK(DirectVirtualCalls);
BENCHMARK(MessageToGameObject);
// The arguments must be depths that Scene builds: for another value, operator[] on deepest would
// insert and return a null pointer.
BENCHMARK(InlinedWorldPosition)->Arg(8)->Arg(32);
BENCHMARK(TransformGetPosition)->Arg(8)->Arg(32);
// The unit changes only what the console shows, since FigureReporter converts to nanoseconds.
BENCHMARK(CreateAndCopyThroughBackEnds)->Unit(benchmark::kMicrosecond);
BENCHMARK(CloneHierarchy)->Unit(benchmark::kMicrosecond);

// Formats one line of at most 255 characters; snprintf cuts off anything longer. The arguments
// must match the format, so a %s needs a C string and not a std::string.
template <class... Arguments>
std::string FormatFigure(const char* format, Arguments... arguments)
{
    char line[256];
    std::snprintf(line, sizeof(line), format, arguments...);
    return line;
}

// Keeps each benchmark's time per iteration in nanoseconds.
class FigureReporter : public benchmark::ConsoleReporter
{
public:
    // The adjusted time is per iteration in the run's own unit, so it is converted through
    // seconds: 5 microseconds become 5 * 1e9 / 1e6 = 5000 nanoseconds. Aggregates and failed runs
    // are left out, and a repeated run overwrites the time kept under its name.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_Nanoseconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        // The base class still has to be called, or nothing would be printed to the console.
        ConsoleReporter::ReportRuns(runs);
    }

    // Returns 0 for a benchmark that has no time, which main takes as not run.
    double Get(const std::string& name) const
    {
        auto found = m_Nanoseconds.find(name);
        return found == m_Nanoseconds.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> m_Nanoseconds;
};
} // namespace

int main(int argc, char** argv)
{
    // Constructed before benchmark::Initialize so that it sees the command line first; an argument
    // nobody has taken by the end makes the program return 1.
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/SceneBenchmark.csv");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds the scene up front, so that its construction does not fall into the first benchmark.
    GetScene();
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The two strings are keys into the reporter's times. The goal is printed and written but not
    // enforced: exceeding it does not change the exit code.
    struct Figure
    {
        const char* name;
        std::string measured;
        std::string baseline;
        double goal;
    };
    const Figure figures[] = {
        {"message dispatch per receiving component / direct virtual call", "MessageToGameObject", "DirectVirtualCalls", 3.0},
        {"world position depth 8 / inlined formula", "TransformGetPosition/8", "InlinedWorldPosition/8", 1.3},
        {"world position depth 32 / inlined formula", "TransformGetPosition/32", "InlinedWorldPosition/32", 1.3},
        {"clone 1000 objects / factories and back-end copies", "CloneHierarchy", "CreateAndCopyThroughBackEnds", 3.0},
    };

    // A run of only some benchmarks leaves the kept figures alone.
    std::string csv = "figure,measured_ns,baseline_ns,ratio,goal\n";
    bool complete = true;
    for (const Figure& figure : figures)
    {
        const double measured = reporter.Get(figure.measured);
        const double baseline = reporter.Get(figure.baseline);
        // Zero means the benchmark was filtered out or failed. Skipping it also avoids a division
        // by zero.
        if (measured <= 0.0 || baseline <= 0.0)
        {
            complete = false;
            continue;
        }
        std::printf("%s: %.3f (goal: at most %.1f)\n", figure.name, measured / baseline, figure.goal);
        csv += FormatFigure("%s,%.2f,%.2f,%.3f,%.1f\n", figure.name, measured, baseline, measured / baseline, figure.goal);
    }
    // Linear in depth: the time per level at depth 32 against depth 8.
    const double depth8 = reporter.Get("TransformGetPosition/8");
    const double depth32 = reporter.Get("TransformGetPosition/32");
    // No need to clear complete here: both names also appear in the table above, so the loop has
    // already done it if either time is missing.
    if (depth8 > 0.0 && depth32 > 0.0)
    {
        // If depth 8 took 80 ns and depth 32 took 320 ns, both would cost 10 ns per level and the
        // ratio would be 1.000. This figure has no goal, so its last csv column stays empty.
        std::printf("world position per level, depth 32 / depth 8: %.3f\n", (depth32 / 32.0) / (depth8 / 8.0));
        csv += FormatFigure("world position per level depth 32 / depth 8,%.2f,%.2f,%.3f,\n", depth32 / 32.0,
                            depth8 / 8.0, (depth32 / 32.0) / (depth8 / 8.0));
    }
    if (complete)
    {
        std::fputs(csv.c_str(), figureFile.File());
        figureFile.Finish();
    }
    return 0;
}
