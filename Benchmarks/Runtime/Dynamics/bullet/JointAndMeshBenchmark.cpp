// Joints and mesh colliders through the engine against raw Bullet doing the same work:
// - a chain of 100 hinged links (1 x 0.2 x 0.2 boxes of 1 kg, the first hinged to the
//   world) swinging for 300 steps of 0.02 s: the physics manager's fixed step against a
//   Bullet world of the same bodies and six-degree-of-freedom constraints (linear and two
//   angular axes locked, linked bodies not colliding), the same solver settings;
// - 50 ragdoll-like chains of 10 links on character joints (twist ±30, swings 40 degrees),
//   12 m apart, for 300 steps, against the same bodies on Bullet's cone-twist constraints
//   of those limits;
// - cooking a 50 000-triangle grid and a 1 000-point hull through the kit's mesh interface
//   (cook into the stream, create from it) against building the same Bullet shapes from
//   the raw arrays (a triangle tree over copies of the arrays; the hull computed with the
//   same margin); the stream's throughput against memcpy of the same bytes;
// - 1 000 downward rays into a static mesh collider of that grid, through
//   PhysicsManager::Raycast and through rayTest on a world holding the same tree.
// Processor times; the figures are printed, and kept in JointAndMeshBenchmark.csv beside
// this file with --record.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/BulletBenchmarkEngine.h"
#include "Benchmarks/BenchmarkSupport/DroppedLog.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/BenchmarkSupport/RatioPairs.h"
#include "Benchmarks/Runtime/Dynamics/bullet/BoxStacks.h"
#include "Benchmarks/Runtime/Dynamics/bullet/RawBulletWorld.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <LinearMath/btConvexHullComputer.h>
#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kLinks = 100;
// Laid out ten to a row by RagdollLinkCentre, so 50 make five full rows; with ten links each that
// is 500 bodies and 500 joints.
constexpr int kRagdolls = 50;
constexpr int kRagdollLinks = 10;
// A chain starts stretched along x, 10 long from its anchor, so the next one in its row begins 2
// beyond its far end.
constexpr float kRagdollSpacing = 12.0f;
constexpr float kTwistDegrees = 30.0f;
constexpr float kSwingDegrees = 40.0f;
// 300 steps of 0.02 s are 6 s of simulated swinging.
constexpr int kSteps = 300;
// Both sides must step by the same length: the engine gets it through the time manager, raw Bullet
// as the argument of each Step.
constexpr float kDt = 0.02f;
constexpr float kGravity = -9.81f;
// Given to the engine's physics manager and to the raw worlds alike; a change on one side only
// would make the ratios meaningless.
constexpr int kSolverIterations = 6;
constexpr float kLinkLength = 1.0f;
constexpr float kLinkHeight = 50.0f;
// 125 x 200 quads of a 1 m grid: 50 000 triangles.
constexpr int kGridX = 125;
// The quads need one more point than their number each way, so the grid has 126 x 201 = 25 326
// points.
constexpr int kGridZ = 200;
constexpr int kHullPoints = 1000;
constexpr int kRays = 1000;
// The kit's hull margin and the most it pulls the points in.
constexpr float kHullMargin = 0.04f;
// A fraction of the hull's inner radius, not a length: for the sphere of radius 2 the limit is
// about 0.5, so the margin of 0.04 is applied in full.
constexpr float kHullShrinkClamp = 0.25f;

void StartEngine()
{
    // The initialiser of a local static runs once, so every later EngineScene finds the engine
    // already started and this call costs nothing.
    static const bool started = [] {
        StartBulletBenchmarkEngine();
        MakeFixedStepTimeManager(kDt);
        DropBenchmarkLog();
        return true;
    }();
    (void)started;
}

// A gently rolling grid: the height keeps every triangle's area and differs per point.
float GridHeight(int x, int z)
{
    // The product stays within -0.5 and 0.5, which the ray benchmarks rely on: their rays start at
    // 20, and Bullet's end at -20.
    return 0.5f * std::sin(0.3f * static_cast<float>(x)) * std::cos(0.2f * static_cast<float>(z));
}

// A mesh as plain arrays: the points row by row along x, and three point indices for each
// triangle.
struct Grid
{
    std::vector<Vector3f> points;
    std::vector<std::uint32_t> triangles;
};

// Builds the grid on the first call and hands out the same one afterwards, so both sides work on
// identical data and pointers into it stay valid until the program ends.
const Grid& TheGrid()
{
    static const Grid grid = [] {
        Grid g;
        // Both loops include their upper bound, since 125 quads in a row have 126 points.
        for (int z = 0; z <= kGridZ; ++z)
            for (int x = 0; x <= kGridX; ++x)
                g.points.push_back(Vector3f{static_cast<float>(x), GridHeight(x, z), static_cast<float>(z)});
        // The index of a point in the order they were pushed above, x running fastest: x = 3, z =
        // 2 gives 2 * 126 + 3 = 255. Changing the push order means changing this too.
        const auto at = [](int x, int z) { return static_cast<std::uint32_t>(z * (kGridX + 1) + x); };
        // Two triangles for each quad, sharing the diagonal from (x + 1, z) to (x, z + 1). The
        // first quad gives 0, 126, 1 and 1, 126, 127. In this order the cross product of a
        // triangle's first two edges points up, towards the rays.
        for (int z = 0; z < kGridZ; ++z)
            for (int x = 0; x < kGridX; ++x)
                g.triangles.insert(g.triangles.end(), {at(x, z), at(x, z + 1), at(x + 1, z), at(x + 1, z), at(x, z + 1),
                                                       at(x + 1, z + 1)});
        return g;
    }();
    return grid;
}

// Points on a sphere of radius 2, spread by a golden-angle spiral.
const std::vector<Vector3f>& HullPoints()
{
    static const std::vector<Vector3f> points = [] {
        std::vector<Vector3f> p;
        for (int i = 0; i < kHullPoints; ++i)
        {
            // Equal steps in y cut a sphere into bands of equal area, which keeps the points
            // evenly dense. The half offset keeps them off the poles: y runs from 0.999 down to
            // -0.999.
            const float y = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / kHullPoints;
            // The radius of the unit sphere's circle at height y, so that after the scaling by 2
            // every point lies on the sphere and none inside it.
            const float r = std::sqrt(1.0f - y * y);
            const float a = 2.39996323f * static_cast<float>(i);
            p.push_back(Vector3f{2.0f * r * std::cos(a), 2.0f * y, 2.0f * r * std::sin(a)});
        }
        return p;
    }();
    return points;
}

btVector3 RayOrigin(int ray)
{
    return btVector3(static_cast<float>(kGridX) * static_cast<float>((ray * 37) % kRays) / kRays, 20.0f,
                     static_cast<float>(kGridZ) * static_cast<float>((ray * 61) % kRays) / kRays);
}

// A physics manager of its own settings, with the objects made in it destroyed with it.
class EngineScene
{
public:
    // Starts the engine if need be, then makes a physics manager and puts it in the manager
    // context before waking it. As this is the base constructor, the manager is in place before a
    // derived scene's constructor makes its first object.
    EngineScene()
    {
        StartEngine();
        m_Manager = static_cast<PhysicsManager*>(
            CreateObjectOfClass(PhysicsManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kPhysicsManager, m_Manager);
        m_Manager->AwakeAfterLoad(AwakeMode::None);
        m_Manager->SetSolverIterationCount(kSolverIterations);
    }

    // Undoes the constructor in reverse: first the objects, while their manager still exists, then
    // the manager and its place in the context. The class is then cleaned up and initialised
    // again, which leaves it ready for the next scene in this process.
    ~EngineScene()
    {
        // Newest first, so that an object goes before the ones it was built on: a link before the
        // link it is joined to, a mesh collider before its mesh. Looking each up by its ID skips
        // one that is already gone.
        for (auto id = m_Objects.rbegin(); id != m_Objects.rend(); ++id)
            if (Object* object = FindLoadedObjectByInstanceID(*id))
                DestroySingleObject(object);
        DestroySingleObject(m_Manager);
        SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
        PhysicsManager::CleanupClass();
        PhysicsManager::InitializeClass();
    }

    // Makes an active object at the position and records it for the destructor. Components are
    // added by the caller afterwards, so they join an object that is already placed and active.
    GameObject& MakeObject(const Vector3f& position)
    {
        GameObject& gameObject = CreateGameObject("Part", "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        gameObject.Activate(0);
        return gameObject;
    }

    // The cast holds because the component is created from T's own class ID. The component itself
    // is not recorded, only the game object that carries it.
    template <class T>
    T* Add(GameObject& gameObject)
    {
        return static_cast<T*>(AddComponent(gameObject, T::kClassID, nullptr, nullptr));
    }

    // For objects not made by MakeObject, such as a mesh. Call it before making whatever uses the
    // object, as destruction runs in the reverse order.
    void Track(Object& object) { m_Objects.push_back(object.GetInstanceID()); }
    PhysicsManager& Manager() { return *m_Manager; }

private:
    PhysicsManager* m_Manager = nullptr;
    // IDs rather than pointers, in the order of making, so that the destructor never follows a
    // pointer to an object destroyed earlier.
    std::vector<std::int32_t> m_Objects;
};

// Link 0 is centred at x = 0.5 and spans 0 to 1, link 99 is centred at 99.5: neighbours' ends meet
// at whole numbers, where the joints sit.
Vector3f LinkCentre(int link)
{
    return Vector3f{kLinkLength * (static_cast<float>(link) + 0.5f), kLinkHeight, 0.0f};
}

// The chain through the engine: each link hinged at its near end about z to the link
// before it, the first to the world.
class EngineChain : public EngineScene
{
public:
    // Builds the chain from the world outwards, each hinge naming the body made in the turn
    // before. No mass is set, so the comparison needs the rigidbody's default to equal the 1 kg
    // given to BulletChain's links.
    EngineChain()
    {
        Rigidbody* previous = nullptr;
        for (int link = 0; link < kLinks; ++link)
        {
            GameObject& part = MakeObject(LinkCentre(link));
            Add<BoxCollider>(part)->SetSize(Vector3f{kLinkLength, 0.2f, 0.2f});
            Rigidbody* body = Add<Rigidbody>(part);
            HingeJoint* hinge = Add<HingeJoint>(part);
            hinge->SetAxis(Vector3f{0, 0, 1});
            // In the link's own space: for link 3, centred at 3.5, this is the point x = 3, where
            // link 2 ends.
            hinge->SetAnchor(Vector3f{-0.5f * kLinkLength, 0, 0});
            // Null for the first link, which hinges it to the world.
            hinge->SetConnectedBody(previous);
            previous = body;
        }
    }

    // Takes no step length: kDt was given to the time manager in StartEngine.
    void Step() { Manager().FixedUpdate(); }
};

// A hinge of the six-degree-of-freedom constraint: linear axes and angular x, y locked,
// angular z free.
void LockAllButZ(btGeneric6DofSpring2Constraint& constraint)
{
    // Equal lower and upper limits lock an axis in this constraint, so all three linear axes are
    // held at 0.
    constraint.setLinearLowerLimit(btVector3(0, 0, 0));
    constraint.setLinearUpperLimit(btVector3(0, 0, 0));
    // A lower limit above the upper one means no limit. The z pair of 1 and -1 therefore frees
    // that axis, while x and y at 0 and 0 stay locked.
    constraint.setAngularLowerLimit(btVector3(0, 0, 1));
    constraint.setAngularUpperLimit(btVector3(0, 0, -1));
}

// The same chain as a Bullet world of its own.
class BulletChain
{
public:
    BulletChain() : m_Box(btVector3(0.5f * kLinkLength, 0.1f, 0.1f)), m_World(kGravity, kSolverIterations)
    {
        btVector3 inertia;
        // One shape and one mass serve all the links, so the inertia is worked out once: for 1 kg
        // about 0.0067 around the length and 0.087 around the other two axes.
        m_Box.calculateLocalInertia(1.0f, inertia);
        // The joint frames, each in its own body's space. The far end of one link and the near end
        // of the next are the same world point at the start, so the constraints begin without an
        // error to correct.
        btTransform nearEnd(btQuaternion::getIdentity(), btVector3(-0.5f * kLinkLength, 0, 0));
        btTransform farEnd(btQuaternion::getIdentity(), btVector3(0.5f * kLinkLength, 0, 0));
        btRigidBody* previous = nullptr;
        for (int link = 0; link < kLinks; ++link)
        {
            const Vector3f c = LinkCentre(link);
            // Without a motion state the body takes its pose from m_startWorldTransform, which
            // therefore has to be set before the body is made.
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &m_Box, inertia);
            info.m_startWorldTransform.setOrigin(btVector3(c.x, c.y, c.z));
            // About 0.0488, which over a step of 0.02 s scales the angular velocity by e^(-0.001),
            // or 0.999.
            info.m_angularDamping = box_stacks::BulletAngularDamping();
            btRigidBody& body = m_World.AddBody(info);
            // The one-body form fixes the near end to the world at the place the body has now, so
            // the body must already stand at its start. In the two-body form the frames follow the
            // order of the bodies: the near end of this link, the far end of the previous one.
            auto constraint = previous == nullptr
                                  ? std::make_unique<btGeneric6DofSpring2Constraint>(body, nearEnd)
                                  : std::make_unique<btGeneric6DofSpring2Constraint>(body, *previous, nearEnd, farEnd);
            LockAllButZ(*constraint);
            m_World.AddConstraint(std::move(constraint));
            previous = &body;
        }
    }

    void Step() { m_World.Step(kDt); }

private:
    // The shape outlives the world's bodies.
    btBoxShape m_Box;
    // Members are destroyed in reverse order of declaration, so this must stay below m_Box for the
    // world to go first.
    RawBulletWorld m_World;
};

// Link l of ragdoll r, the ragdolls on a 10 x 5 grid far enough apart never to touch.
Vector3f RagdollLinkCentre(int ragdoll, int link)
{
    // The remainder picks the column and the quotient the row: link 4 of ragdoll 23 is at x = 3 *
    // 12 + 4.5 = 40.5 and z = 2 * 12 = 24.
    const float x = kRagdollSpacing * static_cast<float>(ragdoll % 10);
    return Vector3f{x + kLinkLength * (static_cast<float>(link) + 0.5f), kLinkHeight,
                    kRagdollSpacing * static_cast<float>(ragdoll / 10)};
}

// Each link twists about its length (x) and swings about y and z at its near end.
class EngineRagdolls : public EngineScene
{
public:
    EngineRagdolls()
    {
        for (int ragdoll = 0; ragdoll < kRagdolls; ++ragdoll)
        {
            // Reset for each ragdoll, so that its first link is joined to the world and not to the
            // last link of the ragdoll before.
            Rigidbody* previous = nullptr;
            for (int link = 0; link < kRagdollLinks; ++link)
            {
                GameObject& part = MakeObject(RagdollLinkCentre(ragdoll, link));
                Add<BoxCollider>(part)->SetSize(Vector3f{kLinkLength, 0.2f, 0.2f});
                Rigidbody* body = Add<Rigidbody>(part);
                CharacterJoint* joint = Add<CharacterJoint>(part);
                joint->SetAxis(Vector3f{1, 0, 0});
                joint->SetSwingAxis(Vector3f{0, 1, 0});
                joint->SetAnchor(Vector3f{-0.5f * kLinkLength, 0, 0});
                // The twist range takes two signed limits, -30 and 30 degrees, while each swing
                // takes one value. BulletRagdolls has to set the same angles.
                joint->SetLowTwistLimit(SoftJointLimit{-kTwistDegrees, 0, 0, 0});
                joint->SetHighTwistLimit(SoftJointLimit{kTwistDegrees, 0, 0, 0});
                joint->SetSwing1Limit(SoftJointLimit{kSwingDegrees, 0, 0, 0});
                joint->SetSwing2Limit(SoftJointLimit{kSwingDegrees, 0, 0, 0});
                joint->SetConnectedBody(previous);
                previous = body;
            }
        }
    }

    void Step() { Manager().FixedUpdate(); }
};

// The other body (or the world) is Bullet's A, the own link its B, as in the kit.
class BulletRagdolls
{
public:
    BulletRagdolls() : m_Box(btVector3(0.5f * kLinkLength, 0.1f, 0.1f)), m_World(kGravity, kSolverIterations)
    {
        btVector3 inertia;
        m_Box.calculateLocalInertia(1.0f, inertia);
        const btTransform nearEnd(btQuaternion::getIdentity(), btVector3(-0.5f * kLinkLength, 0, 0));
        const btTransform farEnd(btQuaternion::getIdentity(), btVector3(0.5f * kLinkLength, 0, 0));
        // Turns degrees into radians, which Bullet's limits are in: 40 degrees become about 0.698
        // and 30 about 0.524.
        const float degrees = 3.14159265f / 180.0f;
        for (int ragdoll = 0; ragdoll < kRagdolls; ++ragdoll)
        {
            btRigidBody* previous = nullptr;
            for (int link = 0; link < kRagdollLinks; ++link)
            {
                const Vector3f c = RagdollLinkCentre(ragdoll, link);
                btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &m_Box, inertia);
                info.m_startWorldTransform.setOrigin(btVector3(c.x, c.y, c.z));
                info.m_angularDamping = box_stacks::BulletAngularDamping();
                btRigidBody& body = m_World.AddBody(info);
                std::unique_ptr<btConeTwistConstraint> constraint;
                if (previous == nullptr)
                {
                    // Bullet's fixed body sits at the origin without rotation, so a frame in its
                    // space is a world position. For ragdoll 23 the anchor is at (36, 50, 24).
                    const btVector3 nearEndInWorld(c.x - 0.5f * kLinkLength, c.y, c.z);
                    const btTransform anchor(btQuaternion::getIdentity(), nearEndInWorld);
                    // The two-body form with the fixed body as A, since the one-body form would
                    // make the link A and reverse the roles.
                    constraint = std::make_unique<btConeTwistConstraint>(btTypedConstraint::getFixedBody(), body,
                                                                         anchor, nearEnd);
                }
                else
                    constraint = std::make_unique<btConeTwistConstraint>(*previous, body, farEnd, nearEnd);
                // The order is swing, swing, twist, and each value is the reach to either side: a
                // twist of 30 degrees allows -30 to 30, the same as the engine's low and high
                // limits.
                constraint->setLimit(kSwingDegrees * degrees, kSwingDegrees * degrees, kTwistDegrees * degrees);
                m_World.AddConstraint(std::move(constraint));
                previous = &body;
            }
        }
    }

    void Step() { m_World.Step(kDt); }

private:
    // The shape outlives the world's bodies.
    btBoxShape m_Box;
    RawBulletWorld m_World;
};

void EngineChainSteps(benchmark::State& state)
{
    TimeFirstSteps<EngineChain>(state, kSteps);
}

void BulletChainSteps(benchmark::State& state)
{
    TimeFirstSteps<BulletChain>(state, kSteps);
}

void EngineRagdollSteps(benchmark::State& state)
{
    TimeFirstSteps<EngineRagdolls>(state, kSteps);
}

void BulletRagdollSteps(benchmark::State& state)
{
    TimeFirstSteps<BulletRagdolls>(state, kSteps);
}

// Describes the shared grid without copying it. The pointers stay valid because TheGrid's object
// is static; its 150 000 indices make 50 000 triangles.
PhysicsTriangleMeshDescription GridDescription()
{
    const Grid& grid = TheGrid();
    PhysicsTriangleMeshDescription description;
    description.pointCount = static_cast<std::uint32_t>(grid.points.size());
    description.triangleCount = static_cast<std::uint32_t>(grid.triangles.size() / 3);
    description.points = grid.points.data();
    description.triangles = grid.triangles.data();
    return description;
}

void EngineCookGrid(benchmark::State& state)
{
    // Not used by name below, but making it starts the engine and the physics manager before the
    // kit is asked for.
    EngineScene scene;
    PhysicsMeshKit* kit = GetPhysicsMeshKit();
    const PhysicsTriangleMeshDescription description = GridDescription();
    for (auto _ : state)
    {
        // A new stream each turn, so that every cook writes from the start and the stream's memory
        // is part of the measured work.
        PhysicsMemoryStream stream;
        if (kit == nullptr || !kit->CookTriangleMesh(description, stream))
        {
            // SkipWithError only marks the run as failed and does not leave the loop, hence the
            // break.
            state.SkipWithError("cooking failed");
            break;
        }
        PhysicsTriangleMesh* mesh = kit->CreateTriangleMesh(stream);
        benchmark::DoNotOptimize(mesh);
        // Released inside the timed loop, as BulletBuildGrid's shape is also destroyed within its
        // turn.
        kit->ReleaseTriangleMesh(mesh);
    }
}

void BulletBuildGrid(benchmark::State& state)
{
    const Grid& grid = TheGrid();
    for (auto _ : state)
    {
        // The copies belong to the measured work: Bullet's array object only refers to its
        // buffers, so a mesh that stands on its own needs them.
        std::vector<btScalar> points;
        points.reserve(grid.points.size() * 3);
        for (const Vector3f& p : grid.points)
            points.insert(points.end(), {p.x, p.y, p.z});
        std::vector<int> indices(grid.triangles.begin(), grid.triangles.end());
        // The strides are in bytes: three ints from one triangle to the next, three scalars from
        // one point to the next.
        btTriangleIndexVertexArray arrays(static_cast<int>(indices.size() / 3), indices.data(),
                                          static_cast<int>(3 * sizeof(int)), static_cast<int>(grid.points.size()),
                                          points.data(), static_cast<int>(3 * sizeof(btScalar)));
        // The two flags ask for quantised bounds and for the tree to be built right here in the
        // constructor. The tree reads through the arrays, so it is declared after them and
        // destroyed first.
        btBvhTriangleMeshShape tree(&arrays, true, true);
        benchmark::DoNotOptimize(&tree);
    }
}

void EngineCookHull(benchmark::State& state)
{
    EngineScene scene;
    PhysicsMeshKit* kit = GetPhysicsMeshKit();
    PhysicsConvexMeshDescription description;
    description.pointCount = kHullPoints;
    description.points = HullPoints().data();
    // Only points are described, no faces, so the kit has to work out the hull itself.
    description.flags = kPhysicsComputeConvex;
    for (auto _ : state)
    {
        PhysicsMemoryStream stream;
        if (kit == nullptr || !kit->CookConvexMesh(description, stream))
        {
            state.SkipWithError("cooking failed");
            break;
        }
        PhysicsConvexMesh* mesh = kit->CreateConvexMesh(stream);
        benchmark::DoNotOptimize(mesh);
        kit->ReleaseConvexMesh(mesh);
    }
}

void BulletBuildHull(benchmark::State& state)
{
    const std::vector<Vector3f>& points = HullPoints();
    for (auto _ : state)
    {
        btConvexHullComputer hull;
        // Reads the points in place as x, y, z floats, one Vector3f apart, with the same margin
        // and clamp as the kit.
        hull.compute(&points[0].x, sizeof(Vector3f), kHullPoints, kHullMargin, kHullShrinkClamp);
        // The stride is that of btVector3, which is wider than three scalars. The shape keeps its
        // own copy of the points.
        btConvexHullShape shape(&hull.vertices[0].x(), hull.vertices.size(), sizeof(btVector3));
        benchmark::DoNotOptimize(&shape);
    }
}

// The grid's cooked size, written and read back through the stream.
std::size_t g_StreamBytes = 0;

// Cooks the grid once outside the timing, then times only storing those bytes into a stream and
// reading them back.
void StreamRoundTrip(benchmark::State& state)
{
    EngineScene scene;
    PhysicsMeshKit* kit = GetPhysicsMeshKit();
    PhysicsMemoryStream cooked;
    if (kit == nullptr || !kit->CookTriangleMesh(GridDescription(), cooked))
    {
        state.SkipWithError("cooking failed");
        return;
    }
    // Kept for main's throughput figures. It stays 0 when this benchmark does not run or its
    // cooking fails, and main then leaves those figures out.
    g_StreamBytes = cooked.GetWritePosition();
    std::vector<std::uint8_t> bytes(g_StreamBytes);
    for (auto _ : state)
    {
        PhysicsMemoryStream stream;
        stream.StoreBuffer(cooked.GetBuffer(), static_cast<std::uint32_t>(g_StreamBytes));
        stream.ReadBuffer(bytes.data(), static_cast<std::uint32_t>(g_StreamBytes));
        benchmark::DoNotOptimize(bytes.data());
    }
}

// The counterpart of StreamRoundTrip on the same cooked bytes: one copy in and one copy out.
void MemcpyRoundTrip(benchmark::State& state)
{
    EngineScene scene;
    PhysicsMeshKit* kit = GetPhysicsMeshKit();
    PhysicsMemoryStream cooked;
    if (kit == nullptr || !kit->CookTriangleMesh(GridDescription(), cooked))
    {
        state.SkipWithError("cooking failed");
        return;
    }
    const std::size_t size = cooked.GetWritePosition();
    std::vector<std::uint8_t> middle(size);
    std::vector<std::uint8_t> bytes(size);
    for (auto _ : state)
    {
        // New each turn, like the stream on the other side, so that both pay for getting their
        // memory.
        std::vector<std::uint8_t> grown;
        grown.resize(size);
        std::memcpy(grown.data(), cooked.GetBuffer(), size);
        std::memcpy(bytes.data(), grown.data(), size);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void EngineMeshRays(benchmark::State& state)
{
    EngineScene scene;
    const Grid& grid = TheGrid();
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    // Tracked before the collider's object is made, so that the scene destroys the mesh after the
    // collider that uses it.
    scene.Track(*mesh);
    mesh->SetVertices(grid.points.data(), static_cast<int>(grid.points.size()));
    mesh->SetTriangles(grid.triangles.data(), static_cast<int>(grid.triangles.size()), 0, false);
    // At the origin, so the grid's own coordinates are world coordinates and RayOrigin fits both
    // sides.
    scene.Add<MeshCollider>(scene.MakeObject(Vector3f::zero))->SetSharedMesh(mesh);
    int hits = 0;
    for (auto _ : state)
        for (int ray = 0; ray < kRays; ++ray)
        {
            const btVector3 o = RayOrigin(ray);
            RaycastHit hit;
            // No limit on the distance, and a mask with all 32 bits set so that no layer is left
            // out.
            hits += scene.Manager().Raycast(Ray{Vector3f{o.x(), o.y(), o.z()}, Vector3f{0, -1, 0}}, INFINITY, hit,
                                            0xFFFFFFFFu);
        }
    // The hits add up over all the iterations, so dividing gives those of one pass of 1 000 rays.
    // This count should agree with BulletMeshRays', or the two sides did not do the same work.
    state.counters["hits"] = hits / static_cast<double>(state.iterations());
}

void BulletMeshRays(benchmark::State& state)
{
    const Grid& grid = TheGrid();
    // Built before the timed loop, unlike in BulletBuildGrid, as only the rays are measured here.
    // The buffers must outlive the tree that reads them.
    std::vector<btScalar> points;
    for (const Vector3f& p : grid.points)
        points.insert(points.end(), {p.x, p.y, p.z});
    std::vector<int> indices(grid.triangles.begin(), grid.triangles.end());
    btTriangleIndexVertexArray arrays(static_cast<int>(indices.size() / 3), indices.data(),
                                      static_cast<int>(3 * sizeof(int)), static_cast<int>(grid.points.size()),
                                      points.data(), static_cast<int>(3 * sizeof(btScalar)));
    btBvhTriangleMeshShape tree(&arrays, true, true);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btCollisionObject object;
    object.setCollisionShape(&tree);
    world.addCollisionObject(&object);
    world.updateAabbs();
    int hits = 0;
    for (auto _ : state)
        for (int ray = 0; ray < kRays; ++ray)
        {
            const btVector3 from = RayOrigin(ray);
            // rayTest takes an end point instead of a direction; -20 lies well below the grid's
            // lowest possible height of -0.5.
            const btVector3 to(from.x(), -20.0f, from.z());
            btCollisionWorld::ClosestRayResultCallback closest(from, to);
            world.rayTest(from, to, closest);
            hits += closest.hasHit();
        }
    // The object is declared after the world and so is destroyed before it. Taken out here, it
    // leaves the world's destructor no pointer to a dead object.
    world.removeCollisionObject(&object);
    state.counters["hits"] = hits / static_cast<double>(state.iterations());
}

// Processor time, since the machine is shared; the best repetition counts.
BENCHMARK(BulletChainSteps)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(7);
BENCHMARK(EngineChainSteps)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BulletRagdollSteps)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(7);
BENCHMARK(EngineRagdollSteps)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(7);
// From here on no iteration count is fixed, so the library chooses how many turns a repetition
// needs. The function names must match the strings in main's pairs.
BENCHMARK(BulletBuildGrid)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(EngineCookGrid)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(BulletBuildHull)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(EngineCookHull)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(MemcpyRoundTrip)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(StreamRoundTrip)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(BulletMeshRays)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(EngineMeshRays)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
} // namespace

// Runs the benchmarks, reports each engine time against its raw counterpart, then adds the
// stream's throughput.
int main(int argc, char** argv)
{
    FigureFile figures(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/JointAndMeshBenchmark.csv");
    // Repetitions interleaved, so that the machine's load falls on both sides of each ratio.
    InitializeInterleavedBenchmarks(argc, argv);
    // Gathers the times during the run and is asked for them afterwards, so it has to outlive both
    // reports below.
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Each entry names the raw side first and the engine's second, then the label and the target;
    // the ratio is the second's time over the first's.
    ReportRatioPairs(reporter, figures, {
        {"BulletChainSteps", "EngineChainSteps", "100-link hinge chain, 300 steps: fixed step / raw Bullet step",
         "at most 1.1"},
        {"BulletRagdollSteps", "EngineRagdollSteps",
         "50 ten-link chains on character joints, 300 steps: fixed step / raw Bullet step", "at most 1.1"},
        {"BulletBuildGrid", "EngineCookGrid", "50 000-triangle mesh: cook and create / build from arrays",
         "at most 1.1"},
        {"BulletBuildHull", "EngineCookHull", "1 000-point hull: cook and create / build from points", "at most 1.1"},
        {"MemcpyRoundTrip", "StreamRoundTrip", "stream write and read / two memcpy of the same bytes", "none"},
        {"BulletMeshRays", "EngineMeshRays", "1 000 rays into the mesh: PhysicsManager::Raycast time / rayTest time",
         "at most 1.11 (speed at least 0.9)"},
    });
    const double stream = reporter.ProcessorMilliseconds("StreamRoundTrip");
    const double copies = reporter.ProcessorMilliseconds("MemcpyRoundTrip");
    // A time or size of 0 means a benchmark gave no result, for example when a filter left it out;
    // the check also keeps the divisions below from dividing by zero.
    if (stream > 0.0 && copies > 0.0 && g_StreamBytes > 0)
    {
        const double megabytes = static_cast<double>(g_StreamBytes) / 1.0e6;
        // The factor 2 counts the bytes once written and once read, and the milliseconds become
        // seconds: 2 MB in 1 ms gives 2 * 2 / 0.001 = 4 000 MB/s.
        std::printf("stream: %.0f MB/s written and read, memcpy %.0f MB/s\n", 2.0 * megabytes / (stream / 1000.0),
                    2.0 * megabytes / (copies / 1000.0));
        std::fprintf(figures.File(), "stream_megabytes_per_second,%.0f,\n", 2.0 * megabytes / (stream / 1000.0));
        std::fprintf(figures.File(), "memcpy_megabytes_per_second,%.0f,\n", 2.0 * megabytes / (copies / 1000.0));
    }
    // A failed Finish becomes exit code 1, while a missed target in the pairs above does not
    // change the code here.
    return figures.Finish() ? 0 : 1;
}
