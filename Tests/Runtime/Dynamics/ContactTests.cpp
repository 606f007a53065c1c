/*
 * Runs small scenes of rigid bodies and colliders and checks what contact does to them: bounce,
 * friction, rest and sleep, filtering, and the collision, trigger and joint-break messages. A test
 * builds its objects through the fixture's makers, advances the simulation with Step, then reads
 * poses and velocities or the log of PhysicsMessageRecorder. That log is shared by the recorders
 * and grows until it is cleared, so several tests empty it just before the steps they judge. Tests
 * that loop over several cases call TearDown and SetUp after each one, so no pointer from a
 * finished case may be used in the next.
 */
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

class ContactTest : public PhysicsSceneTest
{
protected:
    // Static and dynamic friction get the same value here; a test that needs them apart sets them
    // again on the returned material, as SlidingBoxSlowsByTheDynamicFriction does.
    PhysicMaterial* MakeMaterial(float bounciness, int bounceCombine, float friction = 0.6f)
    {
        auto* material = static_cast<PhysicMaterial*>(
            CreateObjectOfClass(PhysicMaterial::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        // The id joins the fixture's object list, so the material is tracked like the scene's
        // other objects and the caller keeps no ownership.
        m_Objects.push_back(material->GetInstanceID());
        // Reset runs before the setters, so nothing it writes can replace the values asked for.
        material->Reset();
        material->SetBouncyness(bounciness);
        material->SetBounceCombine(bounceCombine);
        material->SetDynamicFriction(friction);
        material->SetStaticFriction(friction);
        return material;
    }

    // The highest point of a ball's first rebound, from its drop height.
    float ReboundHeight(float dropHeight, float ballBounce, float groundBounce, int combine)
    {
        // The box is 1 thick and centred at -0.5, which puts its top face at y = 0; heights in
        // these tests are measured from there.
        BoxCollider* ground = MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{20, 1, 20});
        ground->SetMaterial(MakeMaterial(groundBounce, combine));
        // The centre starts one radius above dropHeight, so the ball's lowest point falls exactly
        // dropHeight before it touches.
        Rigidbody* ball = MakeSphereBody("Ball", Vector3f{0, dropHeight + 0.5f, 0}, 0.5f);
        ball->GetGameObject()->QueryComponent<SphereCollider>()->SetMaterial(MakeMaterial(ballBounce, combine));
        bool falling = true;
        float highest = 0.0f;
        // 400 steps of 0.02 s cap the run at 8 s. A ball that never moves upwards leaves the
        // result at 0.
        for (int i = 0; i < 400; ++i)
        {
            Step();
            const float vy = ball->GetVelocity().y;
            // The first upward velocity marks the bounce. Heights are sampled from the following
            // step on, so the drop height itself can never be taken for the rebound.
            if (falling && vy > 0.0f)
                falling = false;
            else if (!falling)
            {
                // Taking off the radius gives the height of the ball's lowest point, the same
                // measure as dropHeight.
                highest = std::max(highest, ball->GetPosition().y - 0.5f);
                // The check follows the sample, so the step in which the ball turns downwards
                // still counts towards the peak.
                if (vy < 0.0f)
                    break;
            }
        }
        return highest;
    }
};

TEST_F(ContactTest, BouncesToRestitutionSquaredTimesTheHeight)
{
    // The maximum of 0.8 and 0 is 0.8. Speed after the bounce scales by 0.8 and height by its
    // square, so 5 m comes back as 3.2 m, with 5% allowed.
    EXPECT_NEAR(ReboundHeight(5.0f, 0.8f, 0.0f, kPhysicsCombineMaximum), 0.64f * 5.0f, 0.05f * 0.64f * 5.0f);
}

TEST_F(ContactTest, AverageCombineHalvesTheBounceOnADeadGround)
{
    // The average of 0.8 and 0 is 0.4, and 0.4 squared is 0.16, so the ball should return to 0.8
    // m.
    EXPECT_NEAR(ReboundHeight(5.0f, 0.8f, 0.0f, kPhysicsCombineAverage), 0.16f * 5.0f, 0.05f * 0.16f * 5.0f);
}

// Both materials have bounciness 1, so without the threshold the ball would climb back to about
// 0.1. The limit of 0.002 tells the two outcomes apart clearly.
TEST_F(ContactTest, NoBounceBelowTheBounceThreshold)
{
    // From 0.1 the ball lands at 1.4 m/s, under the threshold of 2.
    EXPECT_LT(ReboundHeight(0.1f, 1.0f, 1.0f, kPhysicsCombineMaximum), 0.002f);
}

TEST_F(ContactTest, RestingBoxSitsOnTheGroundAndFallsAsleep)
{
    MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{20, 1, 20});
    Rigidbody* box = MakeBoxBody("Box", Vector3f{0, 0.5f, 0});
    box->SetMass(2.0f);
    Add<PhysicsMessageRecorder>(box->GetGameObject());
    int restStep = -1;
    int sleepStep = -1;
    for (int i = 0; i < 200 && sleepStep < 0; ++i)
    {
        // Clearing before every step means that whatever is in the log at step 10 was sent by that
        // step alone.
        PhysicsMessageRecorder::Log().clear();
        Step();
        // One step of free fall adds about 0.2 m/s, so a speed below 0.15 means the ground is
        // already carrying the box.
        if (restStep < 0 && std::fabs(box->GetVelocity().y) < 0.15f)
            restStep = i;
        if (box->IsSleeping())
            sleepStep = i;
        // Sleep is expected about 20 steps after rest, so at step 10 the box is still awake and
        // still reports its contact.
        if (i == 10)
        {
            ASSERT_FALSE(PhysicsMessageRecorder::Log().empty());
            const RecordedMessage& stay = PhysicsMessageRecorder::Log().back();
            EXPECT_EQ(stay.message, "OnCollisionStay");
            // The normal force has to carry the weight: 2 kg times gravity, within 2%. The sign is
            // dropped because only the size is checked.
            EXPECT_NEAR(std::fabs(stay.normalForce.y), 2.0f * kGravity, 0.02f * 2.0f * kGravity);
        }
    }
    EXPECT_NEAR(box->GetPosition().y, 0.5f, m_Manager->GetMinPenetrationForPenalty() + 0.005f);
    // Without this guard a box that never slept would leave sleepStep at -1 and make the
    // difference below meaningless.
    ASSERT_GE(sleepStep, 0);
    // 20 steps of 0.02 s are 0.4 s of rest before sleep; two steps either way are accepted.
    EXPECT_NEAR(sleepStep - restStep, 20, 2);
}

TEST_F(ContactTest, SleepingBoxHearsOfAStaticColliderMadeOrMovedAgainstIt)
{
    // Touching the sleeping box's side by 0.01: the contact is reported, and a static
    // collider wakes nothing.
    const Vector3f touching{0.99f, 0.5f, 0};
    // Two half widths of 0.5 against a distance of 0.99 give the overlap of 0.01.
    const Vector3f apart{5, 0.5f, 0};
    for (const bool moved : {false, true})
    {
        SCOPED_TRACE(moved ? "moved" : "made");
        MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{20, 1, 20});
        Rigidbody* box = MakeBoxBody("Box", Vector3f{0, 0.5f, 0});
        Add<PhysicsMessageRecorder>(box->GetGameObject());
        GameObject* wall = nullptr;
        // In the moved case the wall has to exist, out of reach, before the box falls asleep; in
        // the made case it must not exist until later.
        if (moved)
        {
            wall = MakeObject("Wall", apart);
            Add<BoxCollider>(wall);
        }
        for (int i = 0; i < 200 && !box->IsSleeping(); ++i)
            Step();
        ASSERT_TRUE(box->IsSleeping());
        // These steps let any messages around falling asleep go by, so that the log cleared next
        // holds just what the wall causes.
        Step(5);
        PhysicsMessageRecorder::Log().clear();
        if (moved)
            TransformOf(wall).SetPosition(touching);
        else
        {
            wall = MakeObject("Wall", touching);
            Add<BoxCollider>(wall);
        }
        Step(2);
        const auto& log = PhysicsMessageRecorder::Log();
        // The entry is searched for by message and partner, since its place in the log is not part
        // of what is tested.
        const auto enter = std::find_if(log.begin(), log.end(), [](const RecordedMessage& entry) {
            return entry.message == "OnCollisionEnter" && entry.other == "Wall";
        });
        EXPECT_NE(enter, log.end());
        EXPECT_TRUE(box->IsSleeping());
        TearDown();
        SetUp();
    }
}

TEST_F(ContactTest, MoreRestingContactsThanTheScenePoolsAllHold)
{
    // 300 boxes on the ground make more manifolds than a scene keeps pooled (256), so the
    // last ones come from the heap; each box still rests on the ground, none sinks through.
    MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{100, 1, 100});
    std::vector<Rigidbody*> boxes;
    // The boxes stand 3 apart in 10 rows of 30, so they touch the ground but not one another. Box
    // 31, for example, stands at x = -42, z = -12, and the whole grid fits on the 100 by 100
    // ground.
    for (int i = 0; i < 300; ++i)
        boxes.push_back(MakeBoxBody("Box", Vector3f{-45.0f + 3.0f * (i % 30), 0.55f, -15.0f + 3.0f * (i / 30)}));
    // The boxes start 0.05 above rest and land in about 0.1 s, so 0.6 s leaves time for a box
    // without a working contact to sink visibly.
    for (int i = 0; i < 30; ++i)
        Step();
    for (Rigidbody* box : boxes)
        EXPECT_NEAR(box->GetPosition().y, 0.5f, m_Manager->GetMinPenetrationForPenalty() + 0.005f);
}

// With the friction of 0.6 used below, the angle at which sliding starts is atan(0.6), about 31
// degrees. The cases of 25 and 45 lie clearly on either side of it.
TEST_F(ContactTest, InclineHoldsBelowTheFrictionAngleAndSlidesAboveIt)
{
    struct Case
    {
        float degrees;
        bool slides;
    };
    for (const Case test : {Case{25.0f, false}, Case{45.0f, true}})
    {
        const float angle = test.degrees * 3.14159265f / 180.0f;
        GameObject* slope = MakeObject("Slope", Vector3f::zero);
        TransformOf(slope).SetRotation(AxisAngleToQuaternion(Vector3f{0, 0, 1}, angle));
        Add<BoxCollider>(slope)->SetSize(Vector3f{40, 1, 10});
        // A box resting on the slope's top face, turned with it.
        const Vector3f up = RotateVectorByQuat(TransformOf(slope).GetRotation(), Vector3f{0, 1, 0});
        // Half the slope's thickness plus half the box is 0.5 + 0.5, so the centre lies 1 along
        // the face normal.
        Rigidbody* box = MakeBoxBody("Box", up * 1.0f);
        box->SetRotation(TransformOf(slope).GetRotation());
        // Settling comes first, so the small movement of the first contact does not count as
        // sliding.
        Step(10);
        const Vector3f start = box->GetPosition();
        const Vector3f v0 = box->GetVelocity();
        Step(25);
        const float travelled = Magnitude(box->GetPosition() - start);
        if (!test.slides)
            EXPECT_LT(travelled, 0.01f) << test.degrees;
        else
        {
            // Along the slope: a = g (sin - 0.6 cos), from the speed after the settling steps.
            const float a = kGravity * (std::sin(angle) - 0.6f * std::cos(angle));
            const float t = 25 * kDt;
            // On the 45 degree slope a is about 2.8, which adds about 0.35 m over the half second
            // to what the starting speed covers. Leaving out v0 would fall well short, because the
            // box already slides during the settling steps.
            const float expected = Magnitude(v0) * t + 0.5f * a * t * t;
            EXPECT_NEAR(travelled, expected, 0.05f * expected) << test.degrees;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ContactTest, CollisionMessagesFollowTheActorGroups)
{
    struct Case
    {
        int supported;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, {}},
        {2, {"OnCollisionEnter"}},
        {1, {"OnCollisionEnter", "OnCollisionStay"}},
    };
    for (const Case& test : cases)
    {
        MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{20, 1, 20});
        // Starting 0.02 above the ground makes the contact begin during the steps, so there is an
        // enter to report; the fall takes about 0.06 s of the 0.1 s simulated.
        Rigidbody* box = MakeBoxBody("Box", Vector3f{0, 0.52f, 0});
        auto* recorder = Add<PhysicsMessageRecorder>(box->GetGameObject());
        recorder->supportedMessages = test.supported;
        // The mask was changed after the component was added, so the game object has to gather its
        // supported messages again before the first step.
        box->GetGameObject()->UpdateSupportedMessages();
        PhysicsMessageRecorder::Log().clear();
        Step(5);
        std::vector<std::string> first;
        // Entries beyond the expected count are dropped, because the number of stays is not under
        // test. When nothing is expected every entry is kept, so a single stray message fails the
        // comparison.
        for (const RecordedMessage& entry : PhysicsMessageRecorder::Log())
            if (first.size() < test.expected.size() || test.expected.empty())
                first.push_back(entry.message);
        EXPECT_EQ(first, test.expected) << "supported " << test.supported;
        TearDown();
        SetUp();
    }
}

TEST_F(ContactTest, BodyOnAStaticBoxSeesTheGroundAndMinusItsVelocity)
{
    MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{20, 1, 20});
    Rigidbody* box = MakeBoxBody("Box", Vector3f{0, 2, 0});
    Add<PhysicsMessageRecorder>(box->GetGameObject());
    // The box's underside is 1.5 above the ground, a fall of about 28 steps, so 100 steps are
    // ample.
    for (int i = 0; i < 100; ++i)
    {
        PhysicsMessageRecorder::Log().clear();
        Step();
        if (PhysicsMessageRecorder::Log().empty())
            continue;
        // The log was emptied before this step, so its front is the first message of the first
        // contact.
        const RecordedMessage& enter = PhysicsMessageRecorder::Log().front();
        EXPECT_EQ(enter.message, "OnCollisionEnter");
        EXPECT_EQ(enter.receiver, "Box");
        EXPECT_EQ(enter.own, "Box");
        EXPECT_EQ(enter.other, "Ground");
        EXPECT_GT(enter.contactCount, 0);
        // The body's own velocity after the contact, the ground counting as still.
        EXPECT_NEAR(enter.relativeVelocity.y, box->GetVelocity().y, 1e-5f);
        // One collision is enough; reaching the end of the loop means none was reported, which is
        // a failure.
        return;
    }
    FAIL() << "no collision";
}

TEST_F(ContactTest, TriggersReportEnterStayAndExit)
{
    GameObject* zone = MakeObject("Zone", Vector3f{0, 0, 0});
    auto* zoneBox = Add<BoxCollider>(zone);
    zoneBox->SetSize(Vector3f{2, 2, 2});
    zoneBox->SetIsTrigger(true);
    Add<PhysicsMessageRecorder>(zone);
    Rigidbody* ball = MakeSphereBody("Ball", Vector3f{-3, 0, 0}, 0.25f);
    Add<PhysicsMessageRecorder>(ball->GetGameObject());
    // Without gravity the ball keeps its height and crosses the zone in a straight line at
    // constant speed.
    ball->SetUseGravity(false);
    ball->SetVelocity(Vector3f{10, 0, 0});
    std::vector<std::string> zoneLog;
    std::vector<std::string> ballLog;
    // 40 steps of 0.2 carry the ball from x = -3 to 5. It leaves the zone at x = 1.25, so the exit
    // falls within the run.
    for (int i = 0; i < 40; ++i)
    {
        Step();
        // Both recorders write to the same log, so the entries are sorted by receiver, with the
        // other party's name appended.
        for (const RecordedMessage& entry : PhysicsMessageRecorder::Log())
            (entry.receiver == "Zone" ? zoneLog : ballLog).push_back(entry.message + ":" + entry.other);
        PhysicsMessageRecorder::Log().clear();
    }
    ASSERT_GE(zoneLog.size(), 3u);
    EXPECT_EQ(zoneLog.front(), "OnTriggerEnter:Ball");
    EXPECT_EQ(zoneLog.back(), "OnTriggerExit:Ball");
    // The first and last entries are checked above; everything between them must be a stay.
    for (std::size_t i = 1; i + 1 < zoneLog.size(); ++i)
        EXPECT_EQ(zoneLog[i], "OnTriggerStay:Ball");
    // The ball travels 0.2 per step through 2.5 of overlap: about 12 steps inside.
    EXPECT_NEAR(static_cast<int>(zoneLog.size()), 13, 2);
    // Each side hears about the overlap as often as the other.
    EXPECT_EQ(ballLog.size(), zoneLog.size());
    EXPECT_EQ(ballLog.front(), "OnTriggerEnter:Zone");
}

TEST_F(ContactTest, TriggerOnAChildReportsToTheBodysGameObject)
{
    GameObject* zone = MakeObject("Zone", Vector3f{0, 0, 0});
    auto* zoneBox = Add<BoxCollider>(zone);
    zoneBox->SetSize(Vector3f{2, 2, 2});
    zoneBox->SetIsTrigger(true);
    Add<PhysicsMessageRecorder>(zone);
    GameObject* root = MakeObject("Root", Vector3f{0, 5, 0});
    Rigidbody* body = Add<Rigidbody>(root);
    body->SetUseGravity(false);
    Add<PhysicsMessageRecorder>(root);
    GameObject* child = MakeObject("Child", Vector3f{0, 4, 0});
    TransformOf(child).SetParent(&TransformOf(root));
    Add<SphereCollider>(child)->SetRadius(0.5f);
    // The child hangs 1 below the root, so its sphere is now centred at y = 0.2, inside the zone,
    // whose top is at y = 1. The root itself stays above that.
    body->SetPosition(Vector3f{0, 1.2f, 0});
    Step();
    ASSERT_EQ(PhysicsMessageRecorder::Log().size(), 2u);
    EXPECT_EQ(PhysicsMessageRecorder::Log()[0].receiver, "Zone");
    // The zone is told of the object that carries the collider, while the other half of the pair
    // goes to Root, which carries the body.
    EXPECT_EQ(PhysicsMessageRecorder::Log()[0].other, "Child");
    EXPECT_EQ(PhysicsMessageRecorder::Log()[1].receiver, "Root");
    EXPECT_EQ(PhysicsMessageRecorder::Log()[1].other, "Zone");
}

// A trigger on a moving body travels with it beside the body's solid shape.
TEST_F(ContactTest, TriggerOnAMovingBodyFollowsIt)
{
    // The post spans z from 0.7 to 0.9. The sphere reaches just 0.25 and misses it, while the
    // sensor reaches 1 and sweeps across it.
    GameObject* post = MakeObject("Post", Vector3f{3, 0, 0.8f});
    Add<BoxCollider>(post)->SetSize(Vector3f{0.2f, 0.2f, 0.2f});
    Add<PhysicsMessageRecorder>(post);
    Rigidbody* mover = MakeSphereBody("Mover", Vector3f{-3, 0, 0}, 0.25f);
    mover->SetUseGravity(false);
    GameObject* sensor = MakeObject("Sensor", Vector3f{-3, 0, 0});
    TransformOf(sensor).SetParent(&TransformOf(mover->GetGameObject()));
    auto* sensorBox = Add<BoxCollider>(sensor);
    sensorBox->SetSize(Vector3f{2, 2, 2});
    sensorBox->SetIsTrigger(true);
    mover->SetVelocity(Vector3f{10, 0, 0});
    std::vector<std::string> postLog;
    // The sensor meets the post when the mover is near x = 1.9 and leaves it near 4.1, and the run
    // ends at 5, so both enter and exit are seen.
    for (int i = 0; i < 40; ++i)
    {
        Step();
        for (const RecordedMessage& entry : PhysicsMessageRecorder::Log())
            if (entry.receiver == "Post")
                postLog.push_back(entry.message + ":" + entry.other);
        PhysicsMessageRecorder::Log().clear();
    }
    ASSERT_GE(postLog.size(), 2u);
    EXPECT_EQ(postLog.front(), "OnTriggerEnter:Sensor");
    EXPECT_EQ(postLog.back(), "OnTriggerExit:Sensor");
    // The solid sphere passes beside the post unslowed: 40 steps of 0.2.
    EXPECT_NEAR(mover->GetPosition().x, 5.0f, 1e-3f);
}

TEST_F(ContactTest, LayerThreeDoesNotCollideWithItself)
{
    // Layer 0 is the control case: it shows that the box does land when the layers allow it.
    for (int groundLayer : {3, 0})
    {
        BoxCollider* ground = MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{20, 1, 20});
        ground->GetGameObject()->SetLayer(groundLayer);
        Rigidbody* box = MakeBoxBody("Box", Vector3f{0, 1, 0});
        box->GetGameObject()->SetLayer(3);
        // In one second a box that passes through falls about 4.9, from 1 to about -3.9, while one
        // that is held rests at 0.5. The limits of -1 and 0.4 separate the two.
        Step(50);
        if (groundLayer == 3)
            EXPECT_LT(box->GetPosition().y, -1.0f);
        else
            EXPECT_GT(box->GetPosition().y, 0.4f);
        TearDown();
        SetUp();
    }
}

TEST_F(ContactTest, IgnoreCollisionLetsAPairPass)
{
    BoxCollider* ground = MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{20, 1, 20});
    Rigidbody* box = MakeBoxBody("Box", Vector3f{0, 1, 0});
    m_Manager->IgnoreCollision(*ground, *box->GetGameObject()->QueryComponent<BoxCollider>(), true);
    Step(50);
    EXPECT_LT(box->GetPosition().y, -1.0f);

    GameObject* inactive = MakeObject("Inactive", Vector3f::zero);
    auto* collider = Add<BoxCollider>(inactive);
    inactive->Deactivate(0);
    // Earlier errors are cleared so that the count below belongs to the refused call alone.
    ClearErrors();
    m_Manager->IgnoreCollision(*ground, *collider, true);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Ignore collision failed. Both colliders need to be activated when calling this IgnoreCollision");
}

// A box sliding on the ground slows by the dynamic friction, not the static one.
TEST_F(ContactTest, SlidingBoxSlowsByTheDynamicFriction)
{
    BoxCollider* ground = MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{100, 1, 100});
    PhysicMaterial* material = MakeMaterial(0.0f, 0);
    material->SetStaticFriction(1.0f);
    material->SetDynamicFriction(0.2f);
    // Both colliders share one material, so averaging or taking the minimum or maximum gives the
    // same friction of 0.2.
    ground->SetMaterial(material);
    Rigidbody* box = MakeBoxBody("Box", Vector3f{0, 0.5f, 0});
    box->GetGameObject()->QueryComponent<BoxCollider>()->SetMaterial(material);
    Step(5);
    box->SetVelocity(Vector3f{5, 0, 0});
    // Dynamic friction takes off about 1 m/s in this half second and leaves about 4; the static
    // value of 1 would nearly stop the box.
    Step(25);
    // v = 5 - 0.2 g t after half a second.
    EXPECT_NEAR(box->GetVelocity().x, 5.0f - 0.2f * kGravity * 0.5f, 0.1f);
}

// A body of one centred shape collides through that shape, one of several through a
// compound: the layer matrix and ignored pairs hold for every pairing of the forms.
TEST_F(ContactTest, ShapeFiltersHoldForSingleShapeAndCompoundBodies)
{
    enum class Lower
    {
        kStatic,
        kSingle,
        kCompound,
    };
    enum class Filter
    {
        kNone,
        kLayer,
        kIgnore,
    };
    // A second, far-off shape makes a body's collision a compound.
    const auto addFarShape = [&](GameObject* owner, float x) {
        // The spheres lie 6 to one side, beyond the lower box's half width of 2. The callers use
        // opposite signs, so the two far shapes cannot meet and hold the box up.
        GameObject* far = MakeObject("Far", TransformOf(owner).GetPosition() + Vector3f{x, 0, 0});
        TransformOf(far).SetParent(&TransformOf(owner));
        Add<SphereCollider>(far)->SetRadius(0.1f);
    };
    // 3 lower forms, 2 upper forms and 3 filters make 18 cases, each in a fresh scene.
    for (Lower lower : {Lower::kStatic, Lower::kSingle, Lower::kCompound})
        for (bool upperCompound : {false, true})
            for (Filter filter : {Filter::kNone, Filter::kLayer, Filter::kIgnore})
            {
                BoxCollider* below = nullptr;
                if (lower == Lower::kStatic)
                    below = MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{4, 1, 4});
                else
                {
                    Rigidbody* body = MakeBoxBody("Below", Vector3f{0, -0.5f, 0}, Vector3f{4, 1, 4});
                    // A kinematic body is not moved by gravity or contacts, so it serves as a
                    // floor with the same geometry as the static one.
                    body->SetIsKinematic(true);
                    below = body->GetGameObject()->QueryComponent<BoxCollider>();
                    if (lower == Lower::kCompound)
                        addFarShape(body->GetGameObject(), -6.0f);
                }
                Rigidbody* box = MakeBoxBody("Box", Vector3f{0, 1, 0});
                if (upperCompound)
                    addFarShape(box->GetGameObject(), 6.0f);
                auto* boxCollider = box->GetGameObject()->QueryComponent<BoxCollider>();
                if (filter == Filter::kLayer)
                {
                    // The layer is set on the two boxes' own objects, the ones whose contact
                    // decides the outcome.
                    below->GetGameObject()->SetLayer(3);
                    box->GetGameObject()->SetLayer(3);
                }
                else if (filter == Filter::kIgnore)
                    m_Manager->IgnoreCollision(*below, *boxCollider, true);
                Step(50);
                const float y = boxCollider->GetGameObject()->QueryComponent<Transform>()->GetPosition().y;
                // The name identifies the failing case, as the same two checks serve all 18.
                const std::string name = "lower " + std::to_string(static_cast<int>(lower)) + ", upper compound " +
                                         std::to_string(upperCompound) + ", filter " +
                                         std::to_string(static_cast<int>(filter));
                if (filter == Filter::kNone)
                    EXPECT_GT(y, 0.4f) << name;
                else
                    EXPECT_LT(y, -1.0f) << name;
                TearDown();
                SetUp();
            }
}

TEST_F(ContactTest, JointBreakGoesToAnActiveGameObjectAndDestroysTheComponent)
{
    GameObject* active = MakeObject("Active", Vector3f::zero);
    Add<PhysicsMessageRecorder>(active);
    auto* joint = Add<SphereCollider>(active);
    GameObject* inactive = MakeObject("Inactive", Vector3f::zero);
    Add<PhysicsMessageRecorder>(inactive);
    auto* other = Add<SphereCollider>(inactive);
    inactive->Deactivate(0);
    // The ids are read before the step, because the components are destroyed during it and their
    // pointers must not be used afterwards.
    const std::int32_t jointID = joint->GetInstanceID();
    const std::int32_t otherID = other->GetInstanceID();
    m_Manager->QueueJointBreak(12.5f, jointID);
    m_Manager->QueueJointBreak(3.0f, otherID);
    // An id expected to belong to no object: it must add no message and stop neither of the
    // others.
    m_Manager->QueueJointBreak(1.0f, 999999);
    Step();
    ASSERT_EQ(PhysicsMessageRecorder::Log().size(), 1u);
    EXPECT_EQ(PhysicsMessageRecorder::Log()[0].receiver, "Active");
    EXPECT_FLOAT_EQ(PhysicsMessageRecorder::Log()[0].impulse, 12.5f);
    EXPECT_EQ(FindLoadedObjectByInstanceID(jointID), nullptr);
    // The inactive object receives no message, yet its component is destroyed all the same.
    EXPECT_EQ(FindLoadedObjectByInstanceID(otherID), nullptr);
}

} // namespace
