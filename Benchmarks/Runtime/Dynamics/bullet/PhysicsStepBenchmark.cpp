// 1 000 unit boxes in 10-high columns on a static ground, stepped at 0.02 s: the physics
// manager's fixed step (the Bullet step, pose write-back, contact reports) over the first
// 300 steps, against a Bullet world of the same shapes, masses, friction, solver
// iterations, slop and sleep settings stepped directly; 100 steps once the stacks have
// come to rest (400 steps on), both ways; and 1 000 downward rays into the stacks, through
// PhysicsManager::Raycast (an endless ray clipped to the scene) and through rayTest;
// and the same 300 steps with a component on every box that handles the collision
// messages, reported as messages delivered per processor second.
// Processor times; the figures are printed, and kept in PhysicsStepBenchmark.csv beside
// this file with --record.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/BehaviourManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/BulletBenchmarkEngine.h"
#include "Benchmarks/BenchmarkSupport/DroppedLog.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/Runtime/Dynamics/bullet/BoxStacks.h"
#include "Benchmarks/Runtime/Dynamics/bullet/RawBulletWorld.h"

#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Counts the collision messages its game object receives ("OnCollisionEnter", "Stay",
// "Exit"), the cheapest listener a script could be.
class CollisionCounter : public Component
{
    DECLARE_OBJECT_CLASS(CollisionCounter, Component, 9510)

public:
    CollisionCounter(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    // Bit 0: "OnCollisionStay" wanted, bit 1: "OnCollisionEnter" or "OnCollisionExit".
    int GetSupportedMessages() override { return 3; }
    void OnCollision(Collision*) { ++received; }
    static inline long received = 0;
};

IMPLEMENT_OBJECT_CLASS(CollisionCounter)

namespace
{
using namespace box_stacks;

constexpr int kSteps = 300;
constexpr float kGravity = -9.81f;
constexpr float kSlop = 0.01f;
constexpr int kSolverIterations = 6;
// The physics manager's default sleep speeds and the time a body must stay under them.
constexpr float kSleepLinearVelocity = 0.15f;
constexpr float kSleepAngularVelocity = 0.14f;
constexpr float kSleepTime = 0.4f;
constexpr int kStepsToRest = 400;
constexpr int kRestingSteps = 100;

void StartEngine()
{
    static const bool started = [] {
        RegisterClassCallbacks(CollisionCounter::kClassID, &CollisionCounter::RegisterClass, nullptr, nullptr);
        StartBulletBenchmarkEngine([] {
            REGISTER_MESSAGE(CollisionCounter, kCollisionEnter, OnCollision, Collision*);
            REGISTER_MESSAGE(CollisionCounter, kCollisionStay, OnCollision, Collision*);
            REGISTER_MESSAGE(CollisionCounter, kCollisionExit, OnCollision, Collision*);
        });
        MakeFixedStepTimeManager(kDt);
        SetManagerInContext(ManagerContext::kFixedBehaviourManager,
                            CreateObjectOfClass(FixedBehaviourManager::kClassID, 0, nullptr,
                                                ObjectCreationMode::Registered));
        DropBenchmarkLog();
        return true;
    }();
    (void)started;
}

// The scene through the engine: game objects with box colliders and bodies.
class EngineStacks
{
public:
    explicit EngineStacks(bool listening = false)
    {
        StartEngine();
        m_Manager = static_cast<PhysicsManager*>(
            CreateObjectOfClass(PhysicsManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kPhysicsManager, m_Manager);
        m_Manager->AwakeAfterLoad(AwakeMode::None);
        m_Manager->SetSolverIterationCount(kSolverIterations);
        auto* ground = static_cast<BoxCollider*>(Add(MakeObject(Vector3f{0, -0.5f, 0}), BoxCollider::kClassID));
        ground->SetSize(Vector3f{100, 1, 100});
        for (int box = 0; box < kBoxes; ++box)
        {
            const btVector3 centre = BoxCentre(box);
            GameObject& gameObject = MakeObject(Vector3f{centre.x(), centre.y(), centre.z()});
            Add(gameObject, BoxCollider::kClassID);
            m_Bodies.push_back(static_cast<Rigidbody*>(Add(gameObject, Rigidbody::kClassID)));
            if (listening)
            {
                Add(gameObject, CollisionCounter::kClassID);
                gameObject.UpdateSupportedMessages();
            }
        }
    }

    ~EngineStacks()
    {
        for (auto id = m_Objects.rbegin(); id != m_Objects.rend(); ++id)
            if (Object* object = FindLoadedObjectByInstanceID(*id))
                DestroySingleObject(object);
        DestroySingleObject(m_Manager);
        SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
        PhysicsManager::CleanupClass();
        PhysicsManager::InitializeClass();
    }

    void Step() { m_Manager->FixedUpdate(); }
    PhysicsManager& Manager() { return *m_Manager; }
    int AwakeBodies() const
    {
        int awake = 0;
        for (const Rigidbody* body : m_Bodies)
            awake += body->IsSleeping() ? 0 : 1;
        return awake;
    }

private:
    GameObject& MakeObject(const Vector3f& position)
    {
        GameObject& gameObject = CreateGameObject("Box", "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        gameObject.Activate(0);
        return gameObject;
    }

    Component* Add(GameObject& gameObject, int classID)
    {
        return AddComponent(gameObject, classID, nullptr, nullptr);
    }

    PhysicsManager* m_Manager = nullptr;
    std::vector<std::int32_t> m_Objects;
    std::vector<Rigidbody*> m_Bodies;
};

// The same scene as a Bullet world of its own.
class BulletStacks
{
public:
    BulletStacks() : m_Ground(btVector3(50, 0.5f, 50)), m_Box(btVector3(0.5f, 0.5f, 0.5f)), m_World(kGravity, kSolverIterations)
    {
        m_World.World().getSolverInfo().m_linearSlop = kSlop;
        // Bullet keeps the time to sleep in one global, which the engine's kit sets too.
        gDeactivationTime = kSleepTime;
        Add(m_Ground, 0.0f, btVector3(0, -0.5f, 0));
        for (int box = 0; box < kBoxes; ++box)
            Add(m_Box, 1.0f, BoxCentre(box));
        m_World.World().updateAabbs();
    }

    void Step() { m_World.Step(kDt); }
    btDiscreteDynamicsWorld& World() { return m_World.World(); }
    int AwakeBodies() const
    {
        int awake = 0;
        for (const auto& body : m_World.Bodies())
            awake += body->getInvMass() > 0.0f && body->isActive() ? 1 : 0;
        return awake;
    }

private:
    void Add(btCollisionShape& shape, float mass, const btVector3& position)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            shape.calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
        info.m_startWorldTransform.setOrigin(position);
        info.m_friction = std::sqrt(kFriction);
        info.m_angularDamping = BulletAngularDamping();
        info.m_linearSleepingThreshold = kSleepLinearVelocity;
        info.m_angularSleepingThreshold = kSleepAngularVelocity;
        // Contacts count from touching on, as in the engine's kit.
        m_World.AddBody(info).setContactProcessingThreshold(0.0f);
    }

    // The shapes outlive the world's bodies.
    btBoxShape m_Ground;
    btBoxShape m_Box;
    RawBulletWorld m_World;
};

void EngineFirstSteps(benchmark::State& state)
{
    TimeFirstSteps<EngineStacks>(state, kSteps);
}

// One iteration builds the scene and steps it 400 times untimed, then times 100 steps of
// the resting stacks; the bodies still awake are counted.
template <class Stacks>
void RestingSteps(benchmark::State& state)
{
    int awake = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto stacks = std::make_unique<Stacks>();
        for (int step = 0; step < kStepsToRest; ++step)
            stacks->Step();
        awake = stacks->AwakeBodies();
        state.ResumeTiming();
        for (int step = 0; step < kRestingSteps; ++step)
            stacks->Step();
        state.PauseTiming();
        stacks.reset();
        state.ResumeTiming();
    }
    state.counters["awake"] = awake;
}

void EngineRestingSteps(benchmark::State& state)
{
    RestingSteps<EngineStacks>(state);
}

void BulletRestingSteps(benchmark::State& state)
{
    RestingSteps<BulletStacks>(state);
}

// The engine's scene with a collision listener on every box.
class ListeningStacks : public EngineStacks
{
public:
    ListeningStacks() : EngineStacks(true) {}
};

// Messages one run of the 300 steps delivers (the same every run).
long g_MessagesPerRun = 0;

void EngineMessages(benchmark::State& state)
{
    CollisionCounter::received = 0;
    TimeFirstSteps<ListeningStacks>(state, kSteps);
    g_MessagesPerRun = CollisionCounter::received / static_cast<long>(state.iterations());
    state.counters["messages"] = static_cast<double>(g_MessagesPerRun);
}

void BulletFirstSteps(benchmark::State& state)
{
    TimeFirstSteps<BulletStacks>(state, kSteps);
}

// One iteration casts the 1 000 rays into the unstepped stacks.
void EngineRays(benchmark::State& state)
{
    EngineStacks stacks;
    int hits = 0;
    for (auto _ : state)
    {
        for (int ray = 0; ray < kRays; ++ray)
        {
            const btVector3 origin = RayOrigin(ray);
            RaycastHit hit;
            hits += stacks.Manager().Raycast(Ray{Vector3f{origin.x(), origin.y(), origin.z()}, Vector3f{0, -1, 0}},
                                             INFINITY, hit, 0xFFFFFFFFu);
        }
    }
    benchmark::DoNotOptimize(hits);
}

void BulletRays(benchmark::State& state)
{
    BulletStacks stacks;
    int hits = 0;
    for (auto _ : state)
    {
        for (int ray = 0; ray < kRays; ++ray)
        {
            const btVector3 from = RayOrigin(ray);
            const btVector3 to(from.x(), -kRayHeight, from.z());
            btCollisionWorld::ClosestRayResultCallback closest(from, to);
            stacks.World().rayTest(from, to, closest);
            hits += closest.hasHit();
        }
    }
    benchmark::DoNotOptimize(hits);
}

// Processor time, since the machine is shared; the best repetition counts.
BENCHMARK(BulletFirstSteps)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(7);
BENCHMARK(EngineFirstSteps)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BulletRestingSteps)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(5);
BENCHMARK(EngineRestingSteps)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(5);
BENCHMARK(EngineMessages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BulletRays)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(EngineRays)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figures(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/PhysicsStepBenchmark.csv");
    // Repetitions interleaved, so that the machine's load falls on both sides of each ratio.
    InitializeInterleavedBenchmarks(argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double bulletSteps = reporter.ProcessorMilliseconds("BulletFirstSteps");
    const double engineSteps = reporter.ProcessorMilliseconds("EngineFirstSteps");
    const double bulletRays = reporter.ProcessorMilliseconds("BulletRays");
    const double engineRays = reporter.ProcessorMilliseconds("EngineRays");
    const double engineMessages = reporter.ProcessorMilliseconds("EngineMessages");
    const double bulletResting = reporter.ProcessorMilliseconds("BulletRestingSteps");
    const double engineResting = reporter.ProcessorMilliseconds("EngineRestingSteps");
    if (bulletSteps <= 0.0 || engineSteps <= 0.0 || bulletRays <= 0.0 || engineRays <= 0.0 || engineMessages <= 0.0 ||
        bulletResting <= 0.0 || engineResting <= 0.0)
        return 0;
    std::printf("resting stacks, %d steps after %d: fixed step %.3f ms, raw Bullet step %.3f ms per step (%.3f)\n",
                kRestingSteps, kStepsToRest, engineResting / kRestingSteps, bulletResting / kRestingSteps,
                engineResting / bulletResting);
    const double messagesPerSecond = static_cast<double>(g_MessagesPerRun) / (engineMessages / 1000.0);
    std::printf("with a collision listener on every box: %ld messages in %d steps, %.0f messages per processor "
                "second, steps %.3f times as long as without listeners\n",
                g_MessagesPerRun, kSteps, messagesPerSecond, engineMessages / engineSteps);
    // Rays compare as speeds: rays per second of the manager over those of rayTest.
    std::printf("fixed step / raw Bullet step, first %d steps: %.3f (goal: at most 1.1); ray speed / rayTest speed: "
                "%.3f (goal: at least 0.9)\n",
                kSteps, engineSteps / bulletSteps, bulletRays / engineRays);
    std::fprintf(figures.File(), "benchmark,processor_milliseconds,ratio_to_bullet\n");
    std::fprintf(figures.File(), "BulletFirstSteps,%.3f,1.000\n", bulletSteps);
    std::fprintf(figures.File(), "EngineFirstSteps,%.3f,%.3f\n", engineSteps, engineSteps / bulletSteps);
    std::fprintf(figures.File(), "BulletRays,%.3f,1.000\n", bulletRays);
    std::fprintf(figures.File(), "EngineRays,%.3f,%.3f\n", engineRays, engineRays / bulletRays);
    std::fprintf(figures.File(), "BulletRestingSteps,%.3f,1.000\n", bulletResting);
    std::fprintf(figures.File(), "EngineRestingSteps,%.3f,%.3f\n", engineResting, engineResting / bulletResting);
    std::fprintf(figures.File(), "EngineMessages,%.3f,%.3f\n", engineMessages, engineMessages / bulletSteps);
    std::fprintf(figures.File(), "messages_per_run,%ld,\n", g_MessagesPerRun);
    std::fprintf(figures.File(), "messages_per_processor_second,%.0f,\n", messagesPerSecond);
    return figures.Finish() ? 0 : 1;
}
