/*
 * Checks rigid bodies against values worked out by hand. A test builds bodies in the fixture's
 * scene, sets them up through their setters, advances the scene by fixed steps of kDt and reads
 * back pose, velocity, sleep state or logged errors. Several tests read both the body's own pose
 * and its game object's Transform, because a step must carry the first over to the second. Tests
 * that repeat a scenario call TearDown and SetUp themselves to get a fresh scene, while those that
 * keep several bodies in one scene space them 10 apart along x so that they do not touch.
 */
#include "Runtime/Audio/AudioBodyVelocity.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Input/TimeManager.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

#include <cmath>
#include <limits>

namespace
{

class RigidbodyTest : public PhysicsSceneTest
{
};

// Other tests here lean on these defaults: with mass 1 an impulse equals the change of speed, and
// with zero drag the free-fall formula holds without a damping term.
TEST_F(RigidbodyTest, NewBodyReportsItsDefaults)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 10, 0});
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
    EXPECT_FLOAT_EQ(body->GetDrag(), 0.0f);
    EXPECT_FLOAT_EQ(body->GetAngularDrag(), 0.05f);
    EXPECT_TRUE(body->GetUseGravity());
    EXPECT_FALSE(body->IsKinematic());
    EXPECT_FALSE(body->GetFreezeRotation());
    EXPECT_EQ(body->GetInterpolation(), 0);
}

// Semi-implicit Euler: after n steps y = y0 - g dt^2 n(n+1)/2.
TEST_F(RigidbodyTest, FallsUnderGravityAsSemiImplicitEuler)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 100, 0});
    for (int n : {1, 10, 50})
    {
        // Steps add up across the loop, so each pass runs only the difference: 1, then 9 more to
        // reach 10, then 40 more to reach 50. At n = 10 the body has dropped 55 g dt^2.
        Step(n == 1 ? 1 : (n == 10 ? 9 : 40));
        const float expected = 100.0f - kGravity * kDt * kDt * static_cast<float>(n * (n + 1)) / 2.0f;
        EXPECT_NEAR(body->GetPosition().y, expected, 1e-4f) << n << " steps";
        EXPECT_NEAR(TransformOf(body->GetGameObject()).GetPosition().y, expected, 1e-4f);
    }
}

// Runs the same contact scene twice from a fresh start and compares the results exactly, with no
// tolerance. Anything that depends on leftover state or on an unstable order of bodies or contacts
// would show up as a difference.
TEST_F(RigidbodyTest, TwoRunsGiveIdenticalPoses)
{
    std::vector<float> runs[2];
    for (auto& run : runs)
    {
        MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{20, 1, 20});
        Rigidbody* a = MakeBoxBody("A", Vector3f{0, 2, 0});
        // Placed off centre and given a spin, so that B lands unevenly on A and the contacts
        // produce rotation as well as translation.
        Rigidbody* b = MakeBoxBody("B", Vector3f{0.3f, 3.2f, 0.1f});
        b->SetAngularVelocity(Vector3f{1, 2, 3});
        Step(60);
        for (Rigidbody* body : {a, b})
        {
            const Vector3f p = body->GetPosition();
            const Quaternionf q = body->GetRotation();
            run.insert(run.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        // Rebuilds the scene by hand after each run, so the second starts from nothing. The bodies
        // must not be used past this point; their poses have already been copied into run. The
        // last SetUp leaves a scene for the framework's own TearDown.
        TearDown();
        SetUp();
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(RigidbodyTest, InterpolationShowsThePreviousStepHalfwayAtHalfAStep)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 100, 0});
    body->SetInterpolation(1);
    // Frames of 0.01 s: every other frame runs a fixed step of 0.02 s, and the frames
    // between show the body halfway between its last two physics poses.
    TimeManager* time = GetTimeManager();
    time->SetCaptureFramerate(100);
    float previous = body->GetPosition().y;
    float current = previous;
    int checked = 0;
    for (int frame = 0; frame < 20; ++frame)
    {
        time->Update();
        bool stepped = false;
        // Plays one frame by hand: first the fixed steps that are due, then Update, which puts the
        // interpolated pose into the Transform. The shown position is therefore read only after
        // Update.
        while (time->AdvanceFixedStep())
        {
            m_Manager->SyncAwakeBodyTransforms();
            // Taken just before the step, while current is taken just after it, so the pair holds
            // the last two physics poses even on later frames that run no step.
            previous = body->GetPosition().y;
            m_Manager->FixedUpdate();
            current = body->GetPosition().y;
            stepped = true;
        }
        m_Manager->Update();
        const float shown = TransformOf(body->GetGameObject()).GetPosition().y;
        // The fraction of a fixed step that has passed since the last one: 0.01 s past it gives
        // 0.01 / 0.02 = 0.5.
        const double t = (time->GetCurTime() - time->GetFixedTime()) / kDt;
        // Leaves out the first three frames and those that ran a step, and accepts only frames
        // that really lie half a step on, since the plain average below is right for t = 0.5
        // alone.
        if (!stepped && frame > 2 && std::fabs(t - 0.5) < 1e-3)
        {
            EXPECT_NEAR(shown, 0.5f * (previous + current), 1e-4f) << "frame " << frame;
            ++checked;
        }
    }
    // Keeps the test from passing without having compared anything, should the frame timing never
    // meet the condition above.
    EXPECT_GE(checked, 5);
}

TEST_F(RigidbodyTest, ForceModesChangeVelocityByTheirRule)
{
    struct Case
    {
        int mode;
        float mass;
        // The velocity after one step of a push of 10 along x.
        float expected;
    };
    // A mass of 2 tells the modes that divide by mass from those that do not, and the factor kDt
    // marks the ones that act over time. With kDt = 0.02 a force gives 10 / 2 * 0.02 = 0.1, an
    // impulse 5, a velocity change 10 and an acceleration 0.2.
    const Case cases[] = {
        {kPhysicsForce, 2.0f, 10.0f / 2.0f * kDt},
        {kPhysicsImpulse, 2.0f, 10.0f / 2.0f},
        {kPhysicsVelocityChange, 2.0f, 10.0f},
        {kPhysicsSmoothImpulse, 2.0f, 10.0f / 2.0f},
        {kPhysicsSmoothVelocityChange, 2.0f, 10.0f},
        {kPhysicsAcceleration, 2.0f, 10.0f * kDt},
    };
    float x = 0.0f;
    for (const Case& test : cases)
    {
        // Bodies of earlier cases stay in the scene and keep moving along x, so each new one
        // starts 10 further on.
        Rigidbody* body = MakeBoxBody("Box", Vector3f{x += 10.0f, 100, 0});
        body->SetUseGravity(false);
        body->SetMass(test.mass);
        body->AddForce(Vector3f{10, 0, 0}, test.mode);
        Step();
        EXPECT_NEAR(body->GetVelocity().x, test.expected, 1e-4f) << "mode " << test.mode;
        // The push lasts one step only.
        Step();
        EXPECT_NEAR(body->GetVelocity().x, test.expected, 1e-4f) << "mode " << test.mode;
    }
}

TEST_F(RigidbodyTest, KinematicBodyIgnoresForcesAndStaysAsleep)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 5, 0});
    body->SetIsKinematic(true);
    // On a dynamic body of mass 1 this impulse would give a speed of 1000, so even a small leak of
    // it into the kinematic body would be seen.
    body->AddForce(Vector3f{0, 1000, 0}, kPhysicsImpulse);
    Step(5);
    EXPECT_FLOAT_EQ(body->GetPosition().y, 5.0f);
    EXPECT_EQ(body->GetVelocity(), Vector3f::zero);
}

TEST_F(RigidbodyTest, KinematicTargetIsReachedAtTheEndOfTheNextStepAndPushes)
{
    Rigidbody* mover = MakeBoxBody("Mover", Vector3f{0, 50, 0});
    mover->SetIsKinematic(true);
    // The unit boxes start 0.05 apart. The mover travels 0.2 in one step, so it has to run into
    // this body and push it.
    Rigidbody* pushed = MakeBoxBody("Pushed", Vector3f{1.05f, 50, 0});
    pushed->SetUseGravity(false);
    mover->MovePosition(Vector3f{0.2f, 50, 0});
    // The target is only stored: the pose stays as it was until the step carries it out.
    EXPECT_FLOAT_EQ(mover->GetPosition().x, 0.0f);
    Step();
    EXPECT_NEAR(mover->GetPosition().x, 0.2f, 1e-5f);
    // The kinematic body gets the velocity that covers the distance in one step, 0.2 / 0.02 = 10,
    // and this is what the contact passes on to the pushed body.
    EXPECT_NEAR(mover->GetVelocity().x, 0.2f / kDt, 1e-3f);
    EXPECT_NEAR(TransformOf(mover->GetGameObject()).GetPosition().x, 0.2f, 1e-5f);
    EXPECT_GT(pushed->GetVelocity().x, 1.0f);
    // Moved through its Transform, it follows without being written back.
    TransformOf(mover->GetGameObject()).SetPosition(Vector3f{-5, 50, 0});
    Step();
    EXPECT_TRUE(mover->IsTransformDriven());
    EXPECT_NEAR(mover->GetPosition().x, -5.0f, 1e-5f);
}

TEST_F(RigidbodyTest, PointVelocityAddsTheSpin)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 5, 0});
    body->SetUseGravity(false);
    body->SetVelocity(Vector3f{1, 0, 0});
    body->SetAngularVelocity(Vector3f{0, 0, 2});
    // v + w x r with r = (0, 1, 0): (1, 0, 0) + (-2, 0, 0).
    const Vector3f v = body->GetPointVelocity(Vector3f{0, 6, 0});
    EXPECT_NEAR(v.x, -1.0f, 1e-5f);
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    // Here the point is given in the body's own space. The body is unrotated, so r = (1, 0, 0) and
    // w x r = (0, 2, 0), which added to v gives (1, 2, 0).
    const Vector3f relative = body->GetRelativePointVelocity(Vector3f{1, 0, 0});
    EXPECT_NEAR(relative.x, 1.0f, 1e-5f);
    EXPECT_NEAR(relative.y, 2.0f, 1e-5f);
}

// Sound sources are heard moving with the body on their game object, whatever their
// transform did in the frame; a game object without a body has no such velocity.
TEST_F(RigidbodyTest, SoundOnABodyIsHeardWithTheBodysVelocity)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 10, 0});
    body->SetVelocity(Vector3f{3, -4, 5});
    Vector3f heard = Vector3f::zero;
    ASSERT_TRUE(GetAudioBodyVelocity(*body->GetGameObject(), heard));
    EXPECT_EQ(heard, body->GetVelocity());
    EXPECT_NEAR(heard.x, 3.0f, 1e-5f);
    EXPECT_NEAR(heard.z, 5.0f, 1e-5f);

    Collider* ground = MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{20, 1, 20});
    // The ground has a collider but no Rigidbody, so the call reports failure.
    EXPECT_FALSE(GetAudioBodyVelocity(*ground->GetGameObject(), heard));
}

// A solid box has m/12 times the sum of the squares of the other two sides about each axis. With m
// = 6 and sides 1, 2, 3 this gives 0.5 * (4 + 9) = 6.5, 0.5 * (1 + 9) = 5 and 0.5 * (1 + 4) = 2.5.
// Three different sides make swapped axes visible.
TEST_F(RigidbodyTest, InertiaOfABoxComesFromItsShape)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 5, 0}, Vector3f{1, 2, 3});
    body->SetMass(6.0f);
    const Vector3f inertia = body->GetInertiaTensor();
    EXPECT_NEAR(inertia.x, 6.5f, 1e-4f);
    EXPECT_NEAR(inertia.y, 5.0f, 1e-4f);
    EXPECT_NEAR(inertia.z, 2.5f, 1e-4f);
    EXPECT_NEAR(body->GetMass(), 6.0f, 1e-5f);
}

TEST_F(RigidbodyTest, CentreOfMassKeepsThroughAMassChangeAndMovesWithTheShapes)
{
    GameObject* root = MakeObject("Root", Vector3f{0, 5, 0});
    Add<Rigidbody>(root);
    Rigidbody* body = root->QueryComponent<Rigidbody>();
    GameObject* child = MakeObject("Child", Vector3f{2, 5, 0});
    TransformOf(child).SetParent(&TransformOf(root));
    Add<BoxCollider>(child);
    // The root has no shape of its own, so the centre lies at the child's box, 2 along x from the
    // root.
    EXPECT_NEAR(body->GetCenterOfMass().x, 2.0f, 1e-5f);
    body->SetCenterOfMass(Vector3f{0.5f, 0, 0});
    // Set after the centre on purpose: changing the mass must not work the centre out from the
    // shapes again, which would bring back 2.
    body->SetMass(3.0f);
    EXPECT_NEAR(body->GetCenterOfMass().x, 0.5f, 1e-5f);
    EXPECT_NEAR(body->GetWorldCenterOfMass().x, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
}

TEST_F(RigidbodyTest, ExplosionForceFallsOffWithDistance)
{
    struct Case
    {
        float radius;
        float distanceToSurface;
        float expectedFraction;
    };
    // A radius of 0 means no falloff. Otherwise the fraction is 1 - distance / radius, held at 0
    // beyond the radius: 1 - 3 / 10 = 0.7, and 3 lies outside a radius of 2. The distance runs to
    // the box's surface; measured to its centre it would be 3.5 and give 0.65.
    const Case cases[] = {
        {0.0f, 3.0f, 1.0f},
        {10.0f, 3.0f, 0.7f},
        {2.0f, 3.0f, 0.0f},
    };
    float x = 0.0f;
    for (const Case& test : cases)
    {
        Rigidbody* body = MakeBoxBody("Box", Vector3f{x += 10.0f, 50, 0});
        body->SetUseGravity(false);
        // The explosion below the box's bottom face (at y 49.5).
        body->AddExplosionForce(10.0f, Vector3f{x, 49.5f - test.distanceToSurface, 0}, test.radius, 0.0f,
                                kPhysicsImpulse);
        Step();
        EXPECT_NEAR(body->GetVelocity().y, 10.0f * test.expectedFraction, 1e-4f) << "radius " << test.radius;
    }
}

TEST_F(RigidbodyTest, AngularSpeedIsCappedAfterEachStep)
{
    const float caps[] = {7.0f, 2.0f};
    float x = 0.0f;
    for (float cap : caps)
    {
        Rigidbody* body = MakeBoxBody("Box", Vector3f{x += 10.0f, 50, 0});
        body->SetUseGravity(false);
        // The cap of 7 is the default, so that case leaves the setter out and checks the default
        // itself.
        if (cap != 7.0f)
            body->SetMaxAngularVelocity(cap);
        body->SetAngularVelocity(Vector3f{0, 50, 0});
        Step();
        EXPECT_NEAR(Magnitude(body->GetAngularVelocity()), cap, 1e-3f);
    }
}

TEST_F(RigidbodyTest, ConstantForceOfItsWeightHoldsABody)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 10, 0});
    body->SetMass(2.0f);
    auto* force = Add<ConstantForce>(body->GetGameObject());
    // Exactly cancels the weight of a body of mass 2, so it stays put for as long as the component
    // applies the force in each step.
    force->m_Force = Vector3f{0, kGravity * 2.0f, 0};
    Step(50);
    EXPECT_NEAR(body->GetPosition().y, 10.0f, 1e-3f);
    force->SetEnabled(false);
    Step(1);
    // One step of free fall drops the body by g dt^2, about 0.004, well beyond the margin.
    EXPECT_LT(body->GetPosition().y, 10.0f - 1e-4f);
}

TEST_F(RigidbodyTest, DeactivationParksTheBodyWithItsVelocity)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 50, 0});
    body->SetUseGravity(false);
    body->SetVelocity(Vector3f{3, 0, 0});
    body->GetGameObject()->Deactivate(0);
    EXPECT_FALSE(body->IsInMainScene());
    // These steps run while the body is out of the main scene; its velocity must come through them
    // unchanged.
    Step(5);
    body->GetGameObject()->Activate(0);
    EXPECT_TRUE(body->IsInMainScene());
    EXPECT_NEAR(body->GetVelocity().x, 3.0f, 1e-5f);
    ASSERT_NE(body->GetGameObject()->QueryComponent<BoxCollider>()->GetShape(), nullptr);
    EXPECT_EQ(body->GetGameObject()->QueryComponent<BoxCollider>()->GetAttachedRigidbody(), body);
}

TEST_F(RigidbodyTest, RefusesNonFiniteAndNonPositiveValues)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 5, 0});
    const float nan = std::nanf("");
    body->SetVelocity(Vector3f{nan, 0, 0});
    body->AddForce(Vector3f{0, INFINITY, 0}, kPhysicsForce);
    body->SetMass(-1.0f);
    body->SetMass(nan);
    // A mass whose inverse overflows would make the kit's velocities NaN.
    body->SetMass(std::numeric_limits<float>::denorm_min());
    body->SetPosition(Vector3f{nan, 0, 0});
    // One error for each of the six refused calls: velocity, force, three masses and position.
    EXPECT_EQ(Errors().size(), 6u);
    EXPECT_EQ(Errors()[0], "Invalid parameter because it was infinity or nan.");
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
    // A value that had slipped through would spread into the pose during a step, so the position
    // is checked only afterwards.
    Step();
    EXPECT_TRUE(std::isfinite(body->GetPosition().x));
    EXPECT_TRUE(std::isfinite(body->GetPosition().y));
}

// A child body made before its parent's body is still written back after it: written
// first, it would be carried along by the parent's write-back.
TEST_F(RigidbodyTest, ChildBodyMadeBeforeItsParentKeepsItsOwnPose)
{
    GameObject* parent = MakeObject("Parent", Vector3f{0, 10, 0});
    GameObject* child = MakeObject("Child", Vector3f{3, 10, 0});
    TransformOf(child).SetParent(&TransformOf(parent));
    Add<BoxCollider>(child);
    // The order of creation is the point of the test: the child's body must exist before the
    // parent gets its own.
    Rigidbody* childBody = Add<Rigidbody>(child);
    Add<BoxCollider>(parent);
    Rigidbody* parentBody = Add<Rigidbody>(parent);
    for (int n = 1; n <= 3; ++n)
    {
        Step();
        const float expected = 10.0f - kGravity * kDt * kDt * static_cast<float>(n * (n + 1)) / 2.0f;
        EXPECT_NEAR(parentBody->GetPosition().y, expected, 1e-4f) << n << " steps";
        EXPECT_NEAR(childBody->GetPosition().y, expected, 1e-4f) << n << " steps";
        EXPECT_NEAR(TransformOf(parent).GetPosition().y, expected, 1e-4f) << n << " steps";
        // Both bodies fall alike. If the child were written first, the parent's write-back would
        // move it a second time, and after one step it would show a drop of 2 g dt^2 instead of g
        // dt^2.
        EXPECT_NEAR(TransformOf(child).GetPosition().y, expected, 1e-4f) << n << " steps";
        EXPECT_NEAR(TransformOf(child).GetPosition().x, 3.0f, 1e-4f) << n << " steps";
    }
}

// Sleep thresholds raised after a body's first steps reach it, whether set on the body or
// as the manager's defaults: a falling body slower than them sleeps after 0.4 s.
TEST_F(RigidbodyTest, ThresholdsRaisedAfterTheFirstStepsPutAFallingBodyToSleep)
{
    for (const bool onBody : {true, false})
    {
        Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 100, 0});
        Step(5);
        ASSERT_FALSE(body->IsSleeping());
        if (onBody)
            body->SetSleepVelocity(100.0f);
        else
            m_Manager->SetSleepVelocity(100.0f);
        // 25 steps are 0.5 s, enough to pass the 0.4 s a body must stay slow. Its speed is then
        // still only about 6, far below the threshold of 100.
        Step(25);
        EXPECT_TRUE(body->IsSleeping()) << (onBody ? "body's threshold" : "manager's default");
        const float y = body->GetPosition().y;
        Step(5);
        // Compared exactly: a sleeping body is not moved at all, not even by gravity.
        EXPECT_EQ(body->GetPosition().y, y);
        EXPECT_EQ(TransformOf(body->GetGameObject()).GetPosition().y, y);
        TearDown();
        SetUp();
    }
}

TEST_F(RigidbodyTest, DepthOf63OrMoreIsFiledUnderTheLastBucketWithAnError)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 5, 0});
    ClearErrors();
    // Depth 62 is accepted silently, while 63 and 70 log one error each, which makes the two
    // errors expected below.
    for (int depth : {62, 63, 70})
        m_Manager->AddRigidbodyByDepth(depth, body->GetWriteBackNode());
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
}

} // namespace
