// The world collider over a Bullet floor: bounces against the reflection formula, energy
// loss and kill speed, the layer mask, local-space systems, and "OnParticleCollision" to
// both game objects, with handlers that clear or destroy systems while the update runs.

#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/WorldParticleCollider.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Tests/Runtime/Filters/Particles/ParticleSystemFixture.h"

#include <functional>
#include <limits>

namespace
{
// Records each "OnParticleCollision" as "receiver<-other", then runs the test's action.
class ParticleCollisionRecorder : public Component
{
    DECLARE_OBJECT_CLASS(ParticleCollisionRecorder, Component, 290)

public:
    ParticleCollisionRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    static void InitializeClass()
    {
        REGISTER_MESSAGE(ParticleCollisionRecorder, kParticleCollision, OnParticleCollision, GameObject*);
    }
    // One log serves all recorders, so entries from different game objects keep the order in which
    // they were sent. It outlives a single test, which is why SetUp clears it.
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    // Shared like the log. A test may store a lambda that captures its locals by reference, so the
    // action has to be emptied before those go out of scope.
    static std::function<void()>& Action()
    {
        static std::function<void()> action;
        return action;
    }

    void OnParticleCollision(GameObject* other)
    {
        // The entry is made before the action runs, because the action may destroy this component
        // along with its game object. Nothing after the action touches a member.
        Log().push_back(std::string(GetGameObject()->GetName()) + "<-" + (other != nullptr ? other->GetName() : "null"));
        if (Action())
            Action()();
    }
};
} // namespace

IMPLEMENT_OBJECT_CLASS(ParticleCollisionRecorder)

ENGINE_LIBRARY_CLASSES(ParticleTestRecorder)
{
    RegisterClassCallbacks(ParticleCollisionRecorder::kClassID, &ParticleCollisionRecorder::RegisterClass,
                           &ParticleCollisionRecorder::InitializeClass, nullptr);
}

namespace
{
class WorldParticleColliderTest : public ParticleSystemTest
{
protected:
    static constexpr float kStep = 0.016f;

    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        ParticleCollisionRecorder::Log().clear();
        ParticleCollisionRecorder::Action() = nullptr;
        m_Physics = static_cast<PhysicsManager*>(
            CreateObjectOfClass(PhysicsManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kPhysicsManager, m_Physics);
        m_Physics->AwakeAfterLoad(AwakeMode::None);
        // A floor whose top is the plane y = 0.
        m_Floor = &MakeObject("Floor", {0.0f, -0.5f, 0.0f}, {BoxCollider::kClassID, ParticleCollisionRecorder::kClassID});
        // The box reaches 20 units to each side in x and z, so the finite places where the tests
        // drop particles on it lie well inside its edges.
        Get<BoxCollider>(*m_Floor).SetSize({40.0f, 1.0f, 40.0f});
    }

    void TearDown() override
    {
        ParticleCollisionRecorder::Action() = nullptr;
        // The base tears down while the physics manager is still in place. The manager then leaves
        // the context before it is destroyed, so the context keeps no dangling pointer.
        ParticleSystemTest::TearDown();
        SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
        DestroySingleObject(m_Physics);
    }

    // Emission is switched off so that a system holds just the particles a test adds, and counts
    // and indexes can be exact.
    GameObject& MakeSystem(const char* name, const Vector3f& position = Vector3f::zero)
    {
        GameObject& system = MakeObject(name, position,
                                        {EllipsoidParticleEmitter::kClassID, WorldParticleCollider::kClassID,
                                         ParticleCollisionRecorder::kClassID});
        Get<EllipsoidParticleEmitter>(system).SetEmit(false);
        return system;
    }

    // A particle that this frame's move (velocity × kStep) carried from above the floor to
    // just below it.
    static void AddFalling(ParticleEmitter& emitter, float x, const Vector3f& velocity, float seconds = 10.0f,
                           float size = 1.0f)
    {
        // The place is a quarter of the step below the floor. At -10 the step is 0.16, so the
        // particle ends at y = -0.04 and came from 0.12. This needs a negative velocity.y.
        const Vector3f position{x, velocity.y * kStep * 0.25f, 0.0f};
        emitter.EmitParticle(position, velocity, size, seconds, ColorRGBA32{});
    }

    PhysicsManager* m_Physics = nullptr;
    GameObject* m_Floor = nullptr;
};
} // namespace

TEST_F(WorldParticleColliderTest, ABounceReflectsDampsAndLiftsOffTheSurface)
{
    GameObject& system = MakeSystem("System");
    auto& emitter = Get<EllipsoidParticleEmitter>(system);
    AddFalling(emitter, 1.0f, {0.0f, -10.0f, 0.0f}, 10.0f, 2.0f);
    AddFalling(emitter, 2.0f, {3.0f, -4.0f, 0.0f});
    // Above the floor, and too slow to be tested.
    emitter.EmitParticle({3.0f, 1.0f, 0.0f}, {0.0f, -10.0f, 0.0f}, 1.0f, 10.0f, ColorRGBA32{});
    // This one moves 1.6e-6 down, from 1.5e-6 above the floor to 1e-7 below it. Its path does
    // cross the surface, so the small movement is what keeps it from bouncing.
    emitter.EmitParticle({4.0f, -1e-7f, 0.0f}, {0.0f, -1e-4f, 0.0f}, 1.0f, 10.0f, ColorRGBA32{});
    const std::vector<Vector3f> before = emitter.GetPositions();
    emitter.UpdateParticles(kStep);
    ASSERT_EQ(emitter.GetParticleCount(), 4);
    // Bullet's hit normals carry single-precision error.
    EXPECT_VECTOR_NEAR(emitter.GetParticleArray()[0].velocity, (Vector3f{0.0f, 5.0f, 0.0f}), 5e-4f);
    // The lift off the surface is 0.01 times the size: 0.02 for this particle of size 2, and 0.01
    // for the next one of size 1.
    EXPECT_VECTOR_NEAR(emitter.GetPositions()[0], (Vector3f{1.0f, 0.02f, 0.0f}), 1e-4f);
    // Reflection turns (3, -4) into (3, 4), and the factor 0.5 halves both parts, so movement
    // along the floor is damped too.
    EXPECT_VECTOR_NEAR(emitter.GetParticleArray()[1].velocity, (Vector3f{1.5f, 2.0f, 0.0f}), 5e-4f);
    EXPECT_NEAR(emitter.GetPositions()[1].y, 0.01f, 1e-4f);
    // Exact equality holds because these systems have no ParticleAnimator: a particle that does
    // not bounce keeps the place it was given.
    for (int i = 2; i < 4; ++i)
        EXPECT_EQ(emitter.GetPositions()[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]);
    // A bounce grows the bounds by the new place.
    EXPECT_GE(emitter.GetFrameInfo().bounds.max.y, 0.02f - 1e-4f);
}

// Particles whose place or movement is not finite cast no ray: they stay as they are and
// log nothing (a refused query per particle and frame would flood the log), while a finite
// one beside them still bounces.
TEST_F(WorldParticleColliderTest, ParticlesWithoutAFinitePlaceOrMovementCastNoRay)
{
    GameObject& system = MakeSystem("System");
    auto& emitter = Get<EllipsoidParticleEmitter>(system);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    emitter.EmitParticle({0.0f, 0.1f, 0.0f}, {0.0f, -inf, 0.0f}, 1.0f, 10.0f, ColorRGBA32{});
    emitter.EmitParticle({nan, 0.1f, 0.0f}, {0.0f, -10.0f, 0.0f}, 1.0f, 10.0f, ColorRGBA32{});
    // At this speed AddFalling would also choose y = -0.04, so the infinite x is what keeps this
    // particle from bouncing.
    emitter.EmitParticle({inf, -0.04f, 0.0f}, {0.0f, -10.0f, 0.0f}, 1.0f, 10.0f, ColorRGBA32{});
    // Each component is finite, but 1e38 squared is 1e76, far above the largest float of about
    // 3.4e38, so a squared length overflows to infinity.
    emitter.EmitParticle({0.0f, 1e38f, 0.0f}, {0.0f, 1e38f, 0.0f}, 1.0f, 10.0f, ColorRGBA32{});
    AddFalling(emitter, 1.0f, {0.0f, -10.0f, 0.0f});
    emitter.UpdateParticles(kStep);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    ASSERT_EQ(emitter.GetParticleCount(), 5);
    // The particle with the NaN place is not compared, because NaN is not equal even to itself.
    EXPECT_EQ(emitter.GetParticleArray()[0].velocity.y, -inf);
    EXPECT_EQ(emitter.GetPositions()[2].x, inf);
    EXPECT_VECTOR_NEAR(emitter.GetParticleArray()[4].velocity, (Vector3f{0.0f, 5.0f, 0.0f}), 5e-4f);
}

TEST_F(WorldParticleColliderTest, BouncesCostEnergyAndSlowParticlesDie)
{
    struct Case
    {
        const char* name;
        float energyLoss, killSpeed, bounce;
        float seconds, speed;
        bool lives;
    };
    // A second is 1024 units of energy. Half a second is 512, and losing 1024 kills the particle;
    // two seconds are 2048, which leaves 1024. The kill speed cases use a bounce factor of 1, so
    // the speed after the bounce is the speed before it: 1.9 falls under the limit of 2, and 2.1
    // does not.
    const Case cases[] = {
        {"a second lost from half a second left", 1.0f, 0.0f, 0.5f, 0.5f, 10.0f, false},
        {"a second lost from two", 1.0f, 0.0f, 0.5f, 2.0f, 10.0f, true},
        {"below the kill speed", 0.0f, 2.0f, 1.0f, 10.0f, 1.9f, false},
        {"above the kill speed", 0.0f, 2.0f, 1.0f, 10.0f, 2.1f, true},
        {"a negative loss from data", -1e30f, 0.0f, 0.5f, 10.0f, 10.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& system = MakeSystem("System");
        auto& emitter = Get<EllipsoidParticleEmitter>(system);
        auto& collider = Get<WorldParticleCollider>(system);
        collider.m_CollisionEnergyLoss = c.energyLoss;
        collider.m_MinKillVelocity = c.killSpeed;
        collider.m_BounceFactor = c.bounce;
        AddFalling(emitter, 0.0f, {0.0f, -c.speed, 0.0f}, c.seconds);
        const std::int32_t energy = emitter.GetParticleArray()[0].energy;
        emitter.UpdateParticles(kStep);
        ASSERT_EQ(emitter.GetParticleCount(), c.lives ? 1 : 0);
        if (c.lives && c.energyLoss > 0.0f)
        {
            EXPECT_EQ(emitter.GetParticleArray()[0].energy, energy - static_cast<std::int32_t>(c.energyLoss * 1024.0f));
        }
        if (c.lives && c.energyLoss < 0.0f)
        {
            // A loss of -1e30 adds far more energy than a 32-bit integer can hold. The result has
            // to stop at the largest value and not wrap to a negative one, which would kill the
            // particle.
            EXPECT_EQ(emitter.GetParticleArray()[0].energy, 0x7FFFFFFF);
        }
        system.Deactivate(0);
    }
}

TEST_F(WorldParticleColliderTest, TheLayerMaskChoosesWhatTheRaysHit)
{
    GameObject& system = MakeSystem("System");
    auto& emitter = Get<EllipsoidParticleEmitter>(system);
    auto& collider = Get<WorldParticleCollider>(system);
    m_Floor->SetLayer(4);
    // With no bits set and with each bit but the floor's the ray misses and the speed stays at
    // -10; with bit 4 alone it hits. The second mask shows that the layer number picks the bit.
    for (std::uint32_t mask : {0u, ~(1u << 4), 1u << 4})
    {
        emitter.ClearParticles();
        AddFalling(emitter, 0.0f, {0.0f, -10.0f, 0.0f});
        collider.m_CollidesWith.m_Bits = mask;
        emitter.UpdateParticles(kStep);
        EXPECT_EQ(emitter.GetParticleArray()[0].velocity.y > 0.0f, mask == (1u << 4)) << mask;
    }
}

TEST_F(WorldParticleColliderTest, ALocalSpaceSystemBouncesWhereAWorldSpaceOneDoes)
{
    // The parent turns and moves the local system; the particle sits at the same world place.
    GameObject& parent = MakeObject("Parent", {2.0f, 3.0f, 1.0f}, {});
    const Quaternionf turn = AxisAngleToQuaternion(NormalizeSafe(Vector3f{1.0f, 1.0f, 0.0f}), 1.1f);
    Get<Transform>(parent).SetRotation(turn);
    // The scale must not reach the particles: the conversions below use the matrix without scale,
    // so a collider that applied the factor 2 would end up elsewhere.
    Get<Transform>(parent).SetLocalScale({2.0f, 2.0f, 2.0f});
    GameObject& local = MakeSystem("Local");
    Get<Transform>(local).SetParent(&Get<Transform>(parent));
    Get<Transform>(local).SetLocalPosition({0.5f, -1.0f, 0.25f});
    auto& localEmitter = Get<EllipsoidParticleEmitter>(local);
    localEmitter.m_UseWorldSpace = false;
    GameObject& world = MakeSystem("World");
    auto& worldEmitter = Get<EllipsoidParticleEmitter>(world);

    const Vector3f velocity{1.0f, -6.0f, 2.0f};
    const Vector3f place{0.3f, velocity.y * kStep * 0.25f, -0.2f};
    worldEmitter.EmitParticle(place, velocity, 1.0f, 10.0f, ColorRGBA32{});
    const Matrix4x4f toWorld = Get<Transform>(local).GetLocalToWorldMatrixNoScale();
    // The rotation is a unit quaternion, so its conjugate undoes it. The velocity is a direction
    // and is just turned, while the place also needs the translation taken out.
    const Quaternionf rotation = Get<Transform>(local).GetRotation();
    localEmitter.EmitParticle(InverseTransformPointRigid(toWorld, place),
                              RotateVectorByQuat(Conjugate(rotation), velocity), 1.0f, 10.0f, ColorRGBA32{});
    worldEmitter.UpdateParticles(kStep);
    localEmitter.UpdateParticles(kStep);
    // If neither particle bounced, the two comparisons below would agree and prove nothing, so the
    // bounce itself is required first.
    ASSERT_GT(worldEmitter.GetParticleArray()[0].velocity.y, 0.0f);
    EXPECT_VECTOR_NEAR(toWorld.MultiplyPoint3(localEmitter.GetPositions()[0]), worldEmitter.GetPositions()[0], 1e-4f);
    EXPECT_VECTOR_NEAR(RotateVectorByQuat(rotation, localEmitter.GetParticleArray()[0].velocity),
                       worldEmitter.GetParticleArray()[0].velocity, 1e-4f);
}

TEST_F(WorldParticleColliderTest, BothGameObjectsHearOfEachBounce)
{
    GameObject& system = MakeSystem("System");
    auto& emitter = Get<EllipsoidParticleEmitter>(system);
    Get<WorldParticleCollider>(system).m_SendCollisionMessage = true;
    AddFalling(emitter, 0.0f, {0.0f, -10.0f, 0.0f});
    AddFalling(emitter, 1.0f, {0.0f, -10.0f, 0.0f});
    emitter.UpdateParticles(kStep);
    // For each bounce the system hears first and then the object it hit. Two particles on the same
    // floor give two pairs; they are not merged into one message.
    EXPECT_EQ(ParticleCollisionRecorder::Log(),
              (std::vector<std::string>{"System<-Floor", "Floor<-System", "System<-Floor", "Floor<-System"}));

    // Off: nothing is sent.
    ParticleCollisionRecorder::Log().clear();
    Get<WorldParticleCollider>(system).m_SendCollisionMessage = false;
    emitter.ClearParticles();
    AddFalling(emitter, 0.0f, {0.0f, -10.0f, 0.0f});
    emitter.UpdateParticles(kStep);
    EXPECT_TRUE(ParticleCollisionRecorder::Log().empty());

    // A system bouncing on its own collider: both messages to the same components.
    ParticleCollisionRecorder::Log().clear();
    GameObject& own = MakeSystem("Own", {10.0f, 5.0f, 0.0f});
    Get<BoxCollider>(own);
    std::string error;
    auto* box = static_cast<BoxCollider*>(AddComponent(own, BoxCollider::kClassID, nullptr, &error));
    ASSERT_NE(box, nullptr) << error;
    auto& ownEmitter = Get<EllipsoidParticleEmitter>(own);
    Get<WorldParticleCollider>(own).m_SendCollisionMessage = true;
    // The box's top is at y = 5.5.
    ownEmitter.EmitParticle({10.0f, 5.5f - 0.04f, 0.0f}, {0.0f, -10.0f, 0.0f}, 1.0f, 10.0f, ColorRGBA32{});
    // The particle ends 0.04 under the box's top after a step of 0.16, so it came from y = 5.62.
    // AddFalling places particles against y = 0 and cannot be used here.
    ownEmitter.UpdateParticles(kStep);
    EXPECT_EQ(ParticleCollisionRecorder::Log(), (std::vector<std::string>{"Own<-Own", "Own<-Own"}));
}

TEST_F(WorldParticleColliderTest, HandlersMayClearOrDestroySystemsWhileTheyUpdate)
{
    struct Case
    {
        const char* name;
        // What the first message's handler does to the systems A, B and C (updated in that order).
        std::function<void(GameObject&, GameObject&, GameObject&)> action;
    };
    const Case cases[] = {
        {"clear its own particles",
         [](GameObject& a, GameObject&, GameObject&) { a.QueryComponent<ParticleEmitter>()->ClearParticles(); }},
        {"emit into itself",
         [](GameObject& a, GameObject&, GameObject&) { a.QueryComponent<ParticleEmitter>()->Emit(100, 0.0f); }},
        {"destroy itself", [](GameObject& a, GameObject&, GameObject&) { DestroyGameObjectHierarchyImmediate(a); }},
        {"destroy the next system", [](GameObject&, GameObject& b, GameObject&) { DestroyGameObjectHierarchyImmediate(b); }},
        {"destroy the next two",
         [](GameObject&, GameObject& b, GameObject& c) {
             DestroyGameObjectHierarchyImmediate(b);
             DestroyGameObjectHierarchyImmediate(c);
         }},
        {"destroy the floor", [](GameObject&, GameObject&, GameObject&) {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& a = MakeSystem("A");
        GameObject& b = MakeSystem("B");
        GameObject& c3 = MakeSystem("C");
        // Kept because the action may destroy these objects, after which the references must not
        // be used. The cleanup looks the systems up by ID instead.
        const std::int32_t ids[3] = {a.GetInstanceID(), b.GetInstanceID(), c3.GetInstanceID()};
        for (GameObject* system : {&a, &b, &c3})
        {
            Get<WorldParticleCollider>(*system).m_SendCollisionMessage = true;
            // Several particles in each system mean that work is still left in A when its first
            // message arrives, so the action strikes in the middle of the loop over particles.
            for (int i = 0; i < 3; ++i)
                AddFalling(Get<EllipsoidParticleEmitter>(*system), static_cast<float>(i), {0.0f, -10.0f, 0.0f});
        }
        bool done = false;
        // The actions in the table receive just the three systems, so the floor case has an empty
        // action and is picked out by its name.
        const bool destroyFloor = std::string(c.name) == "destroy the floor";
        const std::int32_t floorID = m_Floor->GetInstanceID();
        ParticleCollisionRecorder::Action() = [&]() {
            if (done)
                return;
            // Set before the action runs, so a message sent from inside the action would not start
            // it a second time.
            done = true;
            if (destroyFloor)
                DestroyGameObjectHierarchyImmediate(*m_Floor);
            else
                c.action(a, b, c3);
        };
        // The first frame runs the action in the middle of the updates. The second updates what is
        // left and would meet an entry that the first left behind for a destroyed system.
        Frame();
        Frame();
        ParticleCollisionRecorder::Action() = nullptr;
        // Without this a case in which no message arrived would pass with nothing tested.
        EXPECT_TRUE(done);
        // A destroyed system is no longer found and the cast of null gives null, so it is skipped.
        // The survivors are switched off, or they would update and send messages in the next case.
        for (std::int32_t id : ids)
            if (auto* system = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(id)))
                system->Deactivate(0);
        if (destroyFloor)
        {
            EXPECT_FALSE(Alive(floorID));
            // m_Floor still points at the destroyed object, so it gets a new floor with the same
            // place and size as in SetUp.
            m_Floor = &MakeObject("Floor", {0.0f, -0.5f, 0.0f}, {BoxCollider::kClassID, ParticleCollisionRecorder::kClassID});
            Get<BoxCollider>(*m_Floor).SetSize({40.0f, 1.0f, 40.0f});
        }
    }
}
