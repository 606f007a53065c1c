// Character controllers on Bullet sweeps: steps within the step offset, slopes within the
// limit, falling off a ledge with SimpleMove, and what a wall reports.

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

#include <cmath>
#include <vector>

namespace
{

// Keeps the hits its game object's controller reports.
class ControllerHitRecorder : public Component
{
    DECLARE_OBJECT_CLASS(ControllerHitRecorder, Component, 261)

public:
    ControllerHitRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    // Registering the adapter here is what lets a kControllerColliderHit message reach OnHit;
    // without it the recorder would stay empty whatever the controller touched.
    static void InitializeClass()
    {
        RegisterMessageCallback(
            kClassID, kControllerColliderHit,
            &MessageMethodAdapterWithParameter<ControllerHitRecorder, ControllerColliderHit*, &ControllerHitRecorder::OnHit>,
            nullptr);
    }
    // The hit is copied before push is written, so the stored copy keeps the flag as it arrived.
    // Writing through the pointer hands the answer back to the sender, which decides whether the
    // touched body is pushed.
    void OnHit(ControllerColliderHit* hit)
    {
        hits.push_back(*hit);
        hit->push = pushBodies;
    }
    std::vector<ControllerColliderHit> hits;
    bool pushBodies = false;
};

IMPLEMENT_OBJECT_CLASS(ControllerHitRecorder)

const bool gRecorderRegistered = [] {
    // The lambda runs during static initialisation, so the class has its callbacks before a test
    // body adds a recorder.
    RegisterClassCallbacks(ControllerHitRecorder::kClassID, &ControllerHitRecorder::RegisterClass,
                           &ControllerHitRecorder::InitializeClass, nullptr);
    return true;
}();

// Gap the controller keeps between its capsule and what it touches. Expected positions include it:
// against a face at x = 1 the centre stops at 1 - 0.3 - 0.08 = 0.62.
constexpr float kSkin = 0.08f;

class CharacterControllerTest : public PhysicsSceneTest
{
protected:
    void SetUp() override
    {
        // The base scene must exist before the ground goes in. The time manager is updated before
        // its delta is read, and a zero delta ends the set-up, since SimpleMove would then cover
        // no distance. The ground is one unit thick and centred at y = -0.5, which puts its top at
        // y = 0.
        PhysicsSceneTest::SetUp();
        GetTimeManager()->Update();
        m_FrameTime = GetTimeManager()->GetDeltaTime();
        ASSERT_GT(m_FrameTime, 0.0f);
        MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{40, 1, 40});
    }
    // Height 2, radius 0.3, its capsule's foot a skin width above y = 0.
    CharacterController* MakeController(float x, float slopeLimit = 45.0f)
    {
        GameObject* walker = MakeObject("Walker", Vector3f{x, 1.0f + kSkin, 0});
        auto* controller = Add<CharacterController>(walker);
        controller->SetRadius(0.3f);
        controller->SetHeight(2.0f);
        controller->SetSlopeLimit(slopeLimit);
        controller->SetStepOffset(0.3f);
        return controller;
    }
    float FootOf(CharacterController* controller)
    {
        // Undoes the placing in MakeController: a centre at 1.08 gives 0, and one at 1.33 gives
        // 0.25. It holds only for controllers of height 2.
        return TransformOf(controller->GetGameObject()).GetPosition().y - 1.0f - kSkin;
    }
    float m_FrameTime = 0.0f;
};

TEST_F(CharacterControllerTest, ClimbsStepsUpToItsStepOffset)
{
    struct Case
    {
        float step;
        float foot;
    };
    // With a step offset of 0.3, the 0.25 step is climbed and the foot ends on its top; the 0.4
    // step is too high, so the foot stays at 0.
    const Case cases[] = {{0.25f, 0.25f}, {0.4f, 0.0f}};
    for (const Case& c : cases)
    {
        // The box spans x = 1 to 11 with its top at y = step, so the walker starting at x = 0
        // meets its side face first.
        MakeGround(Vector3f{6, c.step * 0.5f, 0}, Vector3f{10, c.step, 10});
        CharacterController* walker = MakeController(0.0f);
        for (int frame = 0; frame < 100; ++frame)
            walker->SimpleMove(Vector3f{1, 0, 0});
        EXPECT_NEAR(FootOf(walker), c.foot, 0.02f) << c.step;
        EXPECT_TRUE(walker->IsGrounded()) << c.step;
        // Each case needs an empty scene, or the earlier step and walker would stand in the way.
        // The closing SetUp also leaves a scene for the fixture's own final TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(CharacterControllerTest, WalksUpSlopesWithinItsLimitOnly)
{
    struct Case
    {
        float degrees;
        bool climbs;
    };
    const Case cases[] = {{30.0f, true}, {60.0f, false}};
    for (const Case& c : cases)
    {
        // The normal and the along vector are the slab's own y and x axes once it is turned. Going
        // half the thickness against the normal and half the length along the slope puts the lower
        // edge of the top face at (1, 0). For 30 degrees the centre is about (9.91, 4.57).
        const float angle = c.degrees * 3.14159265f / 180.0f;
        const Vector3f normal{-std::sin(angle), std::cos(angle), 0};
        const Vector3f along{std::cos(angle), std::sin(angle), 0};
        // A long slab whose top face rises from the ground at x = 1.
        BoxCollider* ramp = MakeGround(Vector3f{1, 0, 0} - normal * 0.5f + along * 10.0f, Vector3f{20, 1, 10});
        // The slab is made level and then turned about its centre, so the centre worked out above
        // stays valid.
        TransformOf(ramp->GetGameObject()).SetRotation(AxisAngleToQuaternion(Vector3f{0, 0, 1}, angle));
        CharacterController* walker = MakeController(0.0f);
        for (int frame = 0; frame < 100; ++frame)
            walker->SimpleMove(Vector3f{2, 0, 0});
        // The bounds are loose on purpose: a climb must clear 0.5, while a refused slope may still
        // lift the foot slightly, by less than 0.1.
        if (c.climbs)
            EXPECT_GT(FootOf(walker), 0.5f) << c.degrees;
        else
            EXPECT_LT(FootOf(walker), 0.1f) << c.degrees;
        TearDown();
        SetUp();
    }
}

TEST_F(CharacterControllerTest, OffALedgeSimpleMoveKeepsTheGroundSpeedAndFallsFreely)
{
    // Raise the walker onto a platform that ends at x = 1.
    MakeGround(Vector3f{-4, 1, 0}, Vector3f{10, 2, 4});
    // The platform's top is at y = 2, so a centre at 3 plus the skin stands the walker on it.
    GameObject* walker = MakeObject("Walker", Vector3f{0, 3.0f + kSkin, 0});
    auto* controller = Add<CharacterController>(walker);
    controller->SetRadius(0.3f);
    controller->SetHeight(2.0f);
    Transform& transform = TransformOf(walker);
    float groundY = 0.0f;
    int airborne = 0;
    // Ends after ten frames in the air; the cap of 200 keeps a walker that never leaves the ledge
    // from looping for ever.
    for (int frame = 0; frame < 200 && airborne < 10; ++frame)
    {
        // Read before the move, so that on the first airborne frame it is still the height the
        // fall starts from.
        const float y = transform.GetPosition().y;
        // The speed given in the air is ignored: the last ground speed carries on.
        const bool grounded = controller->SimpleMove(airborne == 0 ? Vector3f{2, 0, 0} : Vector3f::zero);
        if (grounded)
        {
            // Once the fall has begun, no later frame may count as grounded.
            ASSERT_EQ(airborne, 0);
            continue;
        }
        if (airborne == 0)
            groundY = y;
        ++airborne;
        const float n = static_cast<float>(airborne);
        // Each frame adds gravity to the speed before moving, so frame n falls n * g * dt * dt and
        // the total is the sum 1 + 2 + ... + n. After 2 frames that is 3 * g * dt * dt, after 10
        // it is 55.
        EXPECT_NEAR(groundY - transform.GetPosition().y, kGravity * m_FrameTime * m_FrameTime * n * (n + 1) / 2,
                    1e-4f)
            << airborne;
        EXPECT_NEAR(controller->GetVelocity().x, 2.0f, 1e-3f) << airborne;
    }
    // Catches the loop running out of frames before ten airborne ones were checked.
    EXPECT_EQ(airborne, 10);
}

TEST_F(CharacterControllerTest, AWallStopsTheMoveAndReportsItsPointAndNormal)
{
    BoxCollider* wall = MakeGround(Vector3f{1.5f, 1, 0}, Vector3f{1, 2, 4});
    CharacterController* walker = MakeController(0.0f);
    auto* recorder = Add<ControllerHitRecorder>(walker->GetGameObject());
    // The wall's near face is at x = 1, so a move of 2 is cut short at about 0.62. The flags are
    // compared whole: the ground under the foot must not add a bit of its own.
    const unsigned flags = walker->Move(Vector3f{2, 0, 0});
    EXPECT_EQ(flags, unsigned{kPhysicsControllerSides});
    EXPECT_NEAR(TransformOf(walker->GetGameObject()).GetPosition().x, 1.0f - 0.3f - kSkin, 2e-3f);
    ASSERT_EQ(recorder->hits.size(), 1u);
    const ControllerColliderHit& hit = recorder->hits[0];
    EXPECT_EQ(hit.collider, wall);
    EXPECT_EQ(hit.controller, walker);
    // The point lies on the wall's face, not on the capsule, and the normal points from the wall
    // back to the walker.
    EXPECT_NEAR(hit.point.x, 1.0f, 2e-3f);
    EXPECT_NEAR(Magnitude(hit.normal - Vector3f{-1, 0, 0}), 0.0f, 1e-3f);
    EXPECT_NEAR(Magnitude(hit.moveDirection - Vector3f{1, 0, 0}), 0.0f, 1e-6f);
    // The length is the one asked for, 2, not the 0.62 or so that was travelled.
    EXPECT_FLOAT_EQ(hit.moveLength, 2.0f);

    // A move straight down onto the ground reports below.
    EXPECT_EQ(walker->Move(Vector3f{0, -1, 0}), unsigned{kPhysicsControllerBelow});
    EXPECT_TRUE(walker->IsGrounded());
    // Rays find the capsule.
    RaycastHit rayHit;
    // The ray runs along +x at y = 1 and meets the capsule, now around x = 0.62, before the wall
    // at x = 1.
    ASSERT_TRUE(m_Manager->Raycast(Ray{Vector3f{-5, 1, 0}, Vector3f{1, 0, 0}}, 10.0f, rayHit, 0xFFFFFFFFu));
    EXPECT_EQ(rayHit.collider, walker);
}

TEST_F(CharacterControllerTest, AHitOnAMeshChildOfACompoundNamesTheMeshCollider)
{
    // A kinematic body of three children: two boxes far off, then a panel of two triangles
    // across the controller's way at x = 1, facing it.
    GameObject* fence = MakeObject("Fence", Vector3f::zero);
    Add<Rigidbody>(fence)->SetIsKinematic(true);
    // The child is parented before it is returned, so a collider added to it finds the fence's
    // body above it from the start.
    const auto addChild = [&](const char* name, const Vector3f& position) {
        GameObject* child = MakeObject(name, position);
        TransformOf(child).SetParent(&TransformOf(fence));
        return child;
    };
    // The boxes go in ahead of the panel so that a hit credited to the wrong child would name one
    // of them instead.
    Add<BoxCollider>(addChild("FarA", Vector3f{10, 5, 10}));
    Add<BoxCollider>(addChild("FarB", Vector3f{-10, 5, 10}));
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(mesh->GetInstanceID());
    const Vector3f corners[] = {{1, 0, -2}, {1, 0, 2}, {1, 3, -2}, {1, 3, 2}};
    // Both triangles are wound so that the cross product of their edges points along -x, towards
    // the walker. Reversing the order would turn the panel's face away.
    const std::uint32_t triangles[] = {0, 1, 2, 1, 3, 2};
    mesh->SetVertices(corners, 4);
    mesh->SetTriangles(triangles, 6, 0, false);
    auto* panel = Add<MeshCollider>(addChild("Panel", Vector3f::zero));
    panel->SetSharedMesh(mesh);
    Step();

    CharacterController* walker = MakeController(0.0f);
    auto* recorder = Add<ControllerHitRecorder>(walker->GetGameObject());
    EXPECT_EQ(walker->Move(Vector3f{2, 0, 0}), unsigned{kPhysicsControllerSides});
    EXPECT_NEAR(TransformOf(walker->GetGameObject()).GetPosition().x, 1.0f - 0.3f - kSkin, 2e-3f);
    ASSERT_EQ(recorder->hits.size(), 1u);
    EXPECT_EQ(recorder->hits[0].collider, panel);
    EXPECT_NEAR(recorder->hits[0].point.x, 1.0f, 2e-3f);
}

TEST_F(CharacterControllerTest, ABodyHitIsPushedOnlyWhenTheHitAsksForIt)
{
    for (bool push : {false, true})
    {
        Rigidbody* crate = MakeBoxBody("Crate", Vector3f{1.5f, 0.5f, 0});
        // Lets the crate settle first, so that a sideways speed read later comes from the walker.
        Step(5);
        CharacterController* walker = MakeController(0.0f);
        // Set before the move because the hit is reported, and answered, while Move is still
        // running.
        Add<ControllerHitRecorder>(walker->GetGameObject())->pushBodies = push;
        walker->Move(Vector3f{1, 0, 0});
        Step();
        // Read one step after the move. Without the request the crate must stay at rest even
        // though the walker ran into it.
        const float speed = crate->GetVelocity().x;
        if (push)
            EXPECT_GT(speed, 0.1f);
        else
            EXPECT_NEAR(speed, 0.0f, 1e-3f);
        TearDown();
        SetUp();
    }
}

TEST_F(CharacterControllerTest, NonFiniteMovesAreRefusedAndMoveNothing)
{
    CharacterController* walker = MakeController(0.0f);
    // Cleared after the walker is made, so that the two errors counted below are one from each
    // refused call.
    ClearErrors();
    const Vector3f before = TransformOf(walker->GetGameObject()).GetPosition();
    // A refused Move returns no flags and a refused SimpleMove returns false; the position is
    // compared exactly, as not even a partial move is allowed.
    EXPECT_EQ(walker->Move(Vector3f{NAN, 0, 0}), 0u);
    EXPECT_FALSE(walker->SimpleMove(Vector3f{0, 0, INFINITY}));
    EXPECT_EQ(TransformOf(walker->GetGameObject()).GetPosition(), before);
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "Invalid parameter because it was infinity or nan.");
}

} // namespace
