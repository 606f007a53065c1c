// Joints on the Bullet kit: what reaches the kit's descriptor, and the motions that follow
// from it against analytic values (pendulum period, motor speed, limits, a spring's rest
// length, breaking under a load).

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/FixedAndSpringJoints.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

#include <cmath>
#include <limits>

namespace
{

// Drives hinge, spring and fixed joint components through a test scene and checks them at two
// levels. The earlier tests mostly set properties and read the resulting kit descriptor back with
// DescOf, covering unit conversion, swapped limits and refused input. The later ones call Step and
// compare positions, angles or messages with values worked out by hand. A joint sits on its body's
// own game object, and a null second body ties it to the world. Breaking destroys the component
// during a step, so tests that expect it hold an instance ID and look the object up again.
constexpr float kPi = 3.14159265f;
// How an unbreakable joint looks in the descriptor: the component holds INFINITY, the kit gets the
// largest finite float.
constexpr float kLargest = std::numeric_limits<float>::max();

class JointTest : public PhysicsSceneTest
{
protected:
    // The joint goes on the body's own game object, so that body becomes bodies[0] of the
    // descriptor and the anchor is given in its space.
    template <class T>
    T* MakeJoint(Rigidbody* body)
    {
        return Add<T>(body->GetGameObject());
    }
    Vector3f PositionOf(Rigidbody* body) { return TransformOf(body->GetGameObject()).GetPosition(); }
};

TEST_F(JointTest, ANewJointIsUnbreakableAndABreakForceReachesTheKit)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f::zero);
    HingeJoint* hinge = MakeJoint<HingeJoint>(body);
    EXPECT_EQ(hinge->GetBreakForce(), INFINITY);
    EXPECT_EQ(DescOf(*hinge).maxForce, kLargest);
    EXPECT_EQ(DescOf(*hinge).maxTorque, kLargest);
    // Force and torque limits are separate: lowering the force to 100 must leave the torque limit
    // at the largest float.
    hinge->SetBreakForce(100.0f);
    EXPECT_EQ(DescOf(*hinge).maxForce, 100.0f);
    EXPECT_EQ(DescOf(*hinge).maxTorque, kLargest);
    // userData points back at the component, so a kit joint can be traced to its owner. The null
    // second body stands for the world.
    EXPECT_EQ(DescOf(*hinge).userData, hinge);
    EXPECT_EQ(DescOf(*hinge).bodies[0], body->GetActor());
    EXPECT_EQ(DescOf(*hinge).bodies[1], nullptr);
}

TEST_F(JointTest, HingeSettingsReachTheKitConverted)
{
    HingeJoint* hinge = MakeJoint<HingeJoint>(MakeBoxBody("Box", Vector3f::zero));
    // Minimum and maximum are given the wrong way round. They are sorted on the way to the kit and
    // a bounce travels with its angle: the low end becomes -30 degrees, or -0.5235988 radians,
    // with the 0.75 that was set beside the maximum.
    JointLimits limits;
    limits.min = 30;
    limits.minBounce = 0.25f;
    limits.max = -30;
    limits.maxBounce = 0.75f;
    hinge->SetLimits(limits);
    JointMotor motor;
    motor.targetVelocity = 180;
    motor.force = 5;
    hinge->SetMotor(motor);
    hinge->SetUseLimits(true);
    PhysicsJointDesc desc = DescOf(*hinge);
    EXPECT_NEAR(desc.limits.low.value, -0.5235988f, 1e-6f);
    EXPECT_EQ(desc.limits.low.restitution, 0.75f);
    EXPECT_NEAR(desc.limits.high.value, 0.5235988f, 1e-6f);
    EXPECT_EQ(desc.limits.high.restitution, 0.25f);
    // Degrees per second become radians per second, so 180 arrives as pi; the motor force passes
    // through unchanged.
    EXPECT_NEAR(desc.motor.velocityTarget, kPi, 1e-6f);
    EXPECT_EQ(desc.motor.maxForce, 5.0f);
    // The motor is filled in but not switched on, so the limit flag stands alone. The flags follow
    // the two switches, not the presence of settings.
    EXPECT_EQ(desc.revoluteFlags, kPhysicsRevoluteLimitEnabled);
    hinge->SetUseMotor(true);
    EXPECT_EQ(DescOf(*hinge).revoluteFlags, kPhysicsRevoluteLimitEnabled | kPhysicsRevoluteMotorEnabled);
    hinge->SetUseLimits(false);
    EXPECT_EQ(DescOf(*hinge).revoluteFlags, kPhysicsRevoluteMotorEnabled);
}

TEST_F(JointTest, SpringJointDistancesReachTheKitOrdered)
{
    SpringJoint* spring = MakeJoint<SpringJoint>(MakeBoxBody("Box", Vector3f::zero));
    PhysicsJointDesc desc = DescOf(*spring);
    EXPECT_EQ(desc.minDistance, 0.0f);
    EXPECT_EQ(desc.maxDistance, 0.5f);
    EXPECT_EQ(desc.spring.spring, 2.0f);
    EXPECT_EQ(desc.spring.damper, 0.2f);
    EXPECT_EQ(desc.distanceFlags, 7u);
    spring->SetMinDistance(3);
    spring->SetMaxDistance(1);
    EXPECT_EQ(DescOf(*spring).minDistance, 1.0f);
    EXPECT_EQ(DescOf(*spring).maxDistance, 3.0f);
    // A joint built from scratch must sort the pair 3 and 1 just as the update of the live joint
    // did.
    spring->ReleaseJoint();
    spring->Create();
    EXPECT_EQ(DescOf(*spring).minDistance, 1.0f);
    EXPECT_EQ(DescOf(*spring).maxDistance, 3.0f);
}

TEST_F(JointTest, FramesOfAZeroAxisAndAConnectedBody)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 2, 0});
    Rigidbody* other = MakeBoxBody("Other", Vector3f{3, 2, 0});
    HingeJoint* hinge = MakeJoint<HingeJoint>(body);
    // A zero axis has no direction, so the frame falls back to (1, 0, 0), and its normal must
    // still be perpendicular to that.
    hinge->SetAxis(Vector3f::zero);
    hinge->SetAnchor(Vector3f{1, 0, 0});
    hinge->SetConnectedBody(other);
    PhysicsJointDesc desc = DescOf(*hinge);
    EXPECT_EQ(desc.bodies[1], other->GetActor());
    EXPECT_NEAR(Magnitude(desc.localAxis[0] - Vector3f{1, 0, 0}), 0.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(desc.localAnchor[0] - Vector3f{1, 0, 0}), 0.0f, 1e-6f);
    // The same world point seen from the other body: the anchor lies at (0, 2, 0) + (1, 0, 0) =
    // (1, 2, 0), and taking away the other body's (3, 2, 0) leaves (-2, 0, 0).
    EXPECT_NEAR(Magnitude(desc.localAnchor[1] - Vector3f{-2, 0, 0}), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(desc.localAxis[0], desc.localNormal[0]), 0.0f, 1e-6f);
}

TEST_F(JointTest, DescriptorsTheKitRefusesMakeNoJointSilently)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f::zero);
    HingeJoint* hinge = MakeJoint<HingeJoint>(body);
    ClearErrors();
    hinge->SetBreakForce(0.0f);
    // Without the release, the joint made when the component was added could still be there and
    // hide the refusal.
    hinge->ReleaseJoint();
    hinge->Create();
    EXPECT_EQ(hinge->GetKitJoint(), nullptr);
    // With no kit joint to ask, the angle reads as 0.
    EXPECT_EQ(hinge->GetAngle(), 0.0f);

    // The break force is made valid again first, leaving the negative motor force as the cause of
    // the second refusal.
    hinge->SetBreakForce(INFINITY);
    JointMotor motor;
    motor.force = -1;
    hinge->SetMotor(motor);
    hinge->Create();
    EXPECT_EQ(hinge->GetKitJoint(), nullptr);
    EXPECT_TRUE(Errors().empty());

    // The connected body is the joint's own: consistency undoes it.
    motor.force = 0;
    hinge->SetMotor(motor);
    hinge->SetConnectedBody(body);
    hinge->CheckConsistency();
    EXPECT_EQ(hinge->GetConnectedBody(), nullptr);
}

TEST_F(JointTest, NonFiniteSettingsAreRefusedAndChangeNothing)
{
    HingeJoint* hinge = MakeJoint<HingeJoint>(MakeBoxBody("Box", Vector3f::zero));
    ClearErrors();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    hinge->SetAxis(Vector3f{nan, 0, 0});
    hinge->SetAnchor(Vector3f{0, INFINITY, 0});
    // NaN is refused, whereas INFINITY is a valid break force because it means unbreakable.
    hinge->SetBreakForce(nan);
    JointSpring spring;
    spring.spring = INFINITY;
    hinge->SetSpring(spring);
    EXPECT_EQ(hinge->GetAxis(), (Vector3f{1, 0, 0}));
    EXPECT_EQ(hinge->GetAnchor(), Vector3f::zero);
    EXPECT_EQ(hinge->GetBreakForce(), INFINITY);
    EXPECT_EQ(hinge->GetSpring().spring, 0.0f);
    // Four setters received a bad value, so there is one message per call.
    ASSERT_EQ(Errors().size(), 4u);
    for (const std::string& error : Errors())
        EXPECT_EQ(error, "Invalid parameter because it was infinity or nan.");
}

TEST_F(JointTest, AJointWithoutABodyMakesNoKitJointAndSaysSoOnce)
{
    // Adding a joint brings a Rigidbody along; only damaged data has a joint without one.
    GameObject* lonely = MakeObject("Lonely", Vector3f::zero);
    ClearErrors();
    auto* hinge = static_cast<HingeJoint*>(
        CreateObjectOfClass(HingeJoint::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    lonely->AddComponentInternal(hinge);
    hinge->Create();
    // The second attempt must neither make a joint nor repeat the message.
    hinge->Create();
    EXPECT_EQ(hinge->GetKitJoint(), nullptr);
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(JointTest, AHingePendulumSwingsWithThePeriodOfItsInertia)
{
    const float d = 1.0f, r = 0.1f, m = 1.0f;
    const float start = 5.0f * kPi / 180.0f;
    // The bob starts 5 degrees off the vertical, at x of about 0.087. At this amplitude the
    // small-angle period is off by less than 0.1 percent, far inside the 2 percent tolerance.
    Rigidbody* bob = MakeSphereBody("Bob", Vector3f{d * std::sin(start), -d * std::cos(start), 0}, r);
    // Angular drag would damp the swing and disturb the measured period.
    bob->SetAngularDrag(0.0f);
    HingeJoint* hinge = MakeJoint<HingeJoint>(bob);
    hinge->SetAxis(Vector3f{0, 0, 1});
    // The anchor is the negated start position, which puts the pivot at the world origin because
    // the body is not rotated.
    hinge->SetAnchor(Vector3f{-d * std::sin(start), d * std::cos(start), 0});
    ASSERT_NE(hinge->GetKitJoint(), nullptr);

    // A solid sphere about its centre plus the parallel-axis term: 0.004 + 1 = 1.004. Mass is a
    // factor of both the inertia and the gravity torque, so it cancels out of the period.
    const float inertia = 0.4f * m * r * r + m * d * d;
    const float period = 2.0f * kPi * std::sqrt(inertia / (m * kGravity * d));
    // Times of the bob passing x = 0 going the same way, interpolated inside the step.
    std::vector<float> crossings;
    float previous = PositionOf(bob).x;
    for (int step = 1; step <= 400 && crossings.size() < 3; ++step)
    {
        Step();
        const float x = PositionOf(bob).x;
        // Going from positive to non-positive happens once per full swing, so neighbouring
        // crossings are one period apart. With previous at 0.02 and x at -0.03, the crossing lies
        // 0.4 of the way through the step.
        if (previous > 0.0f && x <= 0.0f)
            crossings.push_back((step - 1 + previous / (previous - x)) * kDt);
        previous = x;
    }
    ASSERT_EQ(crossings.size(), 3u);
    EXPECT_NEAR(crossings[1] - crossings[0], period, 0.02f * period);
    EXPECT_NEAR(crossings[2] - crossings[1], period, 0.02f * period);
}

TEST_F(JointTest, AHingeMotorTurnsAtItsSpeedUntilTheLimitsStopIt)
{
    struct Case
    {
        float min, max;
        bool useLimits;
    };
    // A free motor, then limits in order, then the same limits swapped, which must stop the wheel
    // at 30 degrees as well.
    const Case cases[] = {{-30, 30, false}, {-30, 30, true}, {30, -30, true}};
    for (const Case& c : cases)
    {
        Rigidbody* wheel = MakeBoxBody("Wheel", Vector3f{0, 5, 0});
        HingeJoint* hinge = MakeJoint<HingeJoint>(wheel);
        hinge->SetAxis(Vector3f{0, 1, 0});
        JointMotor motor;
        motor.targetVelocity = 180;
        motor.force = 100;
        hinge->SetMotor(motor);
        hinge->SetUseMotor(true);
        JointLimits limits;
        limits.min = c.min;
        limits.max = c.max;
        hinge->SetLimits(limits);
        hinge->SetUseLimits(c.useLimits);
        // At 180 degrees per second the stop is a sixth of a second away; the longer run lets the
        // wheel reach it and settle there.
        Step(c.useLimits ? 100 : 10);
        if (c.useLimits)
            EXPECT_NEAR(hinge->GetAngle(), 30.0f, 1.0f) << c.min;
        else
            EXPECT_NEAR(hinge->GetVelocity(), 180.0f, 1.0f);
        // Gives the next case a fresh scene. The last SetUp is matched by the TearDown that the
        // test framework calls itself.
        TearDown();
        SetUp();
    }
}

TEST_F(JointTest, ASpringJointHoldsItsMassBeyondTheMaximumDistanceByItsWeight)
{
    Rigidbody* weight = MakeBoxBody("Weight", Vector3f{0, 10, 0});
    SpringJoint* spring = MakeJoint<SpringJoint>(weight);
    spring->SetMaxDistance(1.0f);
    spring->SetSpring(50.0f);
    spring->SetDamper(10.0f);
    Step(500);
    const float drop = 10.0f - PositionOf(weight).y;
    // At rest the spring carries the weight, so it stretches past the maximum distance by m × g /
    // k. With a mass of 1 and a gravity of 9.81 that would be 1 + 9.81 / 50, about 1.196.
    const float expected = 1.0f + weight->GetMass() * kGravity / 50.0f;
    EXPECT_NEAR(drop, expected, 0.02f * expected);
}

TEST_F(JointTest, ASpringJointBreaksOnlyWhenItsPullPassesTheBreakForce)
{
    // Made unbreakable, then given a limit below the weight it must hold, or far above it.
    for (const float limitInWeights : {0.5f, 100.0f})
    {
        Rigidbody* weight = MakeBoxBody("Weight", Vector3f{0, 10, 0});
        SpringJoint* spring = MakeJoint<SpringJoint>(weight);
        spring->SetMaxDistance(1.0f);
        spring->SetSpring(50.0f);
        spring->SetDamper(10.0f);
        spring->SetBreakForce(limitInWeights * weight->GetMass() * kGravity);
        // The component may be destroyed while stepping, so its ID is taken while the pointer is
        // still valid.
        const std::int32_t id = spring->GetInstanceID();
        Step(100);
        EXPECT_EQ(FindLoadedObjectByInstanceID(id) == nullptr, limitInWeights < 1.0f) << limitInWeights;
        DestroySingleObject(weight->GetGameObject());
    }
}

TEST_F(JointTest, ABreakForceBelowTheWeightBreaksInTheFirstStep)
{
    Rigidbody* weight = MakeBoxBody("Weight", Vector3f{0, 5, 0});
    weight->SetMass(2.0f);
    Add<PhysicsMessageRecorder>(weight->GetGameObject());
    FixedJoint* joint = MakeJoint<FixedJoint>(weight);
    const std::int32_t id = joint->GetInstanceID();
    // Half the weight of the 2 unit mass, so merely holding the body still for one step already
    // exceeds it.
    joint->SetBreakForce(0.5f * 2.0f * kGravity);
    ASSERT_NE(joint->GetKitJoint(), nullptr);
    Step();
    const std::vector<RecordedMessage>& log = PhysicsMessageRecorder::Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "OnJointBreak");
    // The message carries an impulse, not a force: the weight times one time step, within 10
    // percent.
    EXPECT_NEAR(log[0].impulse, 2.0f * kGravity * kDt, 0.1f * 2.0f * kGravity * kDt);
    EXPECT_EQ(FindLoadedObjectByInstanceID(id), nullptr);
    EXPECT_EQ(weight->GetGameObject()->QueryComponent<Joint>(), nullptr);
    EXPECT_EQ(GetPhysicsScene()->GetJointCount(), 0);

    // A break queued for an inactive game object sends nothing; the joint still goes.
    FixedJoint* second = MakeJoint<FixedJoint>(weight);
    const std::int32_t secondID = second->GetInstanceID();
    weight->GetGameObject()->Deactivate(0);
    m_Manager->QueueJointBreak(1.0f, secondID);
    Step();
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(FindLoadedObjectByInstanceID(secondID), nullptr);
}

TEST_F(JointTest, AFixedJointHoldsItsBodyAndLinkedBodiesDoNotCollide)
{
    Rigidbody* held = MakeBoxBody("Held", Vector3f{0, 5, 0});
    Rigidbody* overlapping = MakeBoxBody("Overlapping", Vector3f{0.2f, 5, 0});
    overlapping->SetIsKinematic(true);
    // The centres are only 0.2 apart. A contact between the boxes would push the held one away,
    // and without the joint it would fall; staying within 0.01 rules out both.
    MakeJoint<FixedJoint>(held)->SetConnectedBody(overlapping);
    Step(50);
    EXPECT_NEAR(Magnitude(PositionOf(held) - Vector3f{0, 5, 0}), 0.0f, 0.01f);
}

} // namespace
