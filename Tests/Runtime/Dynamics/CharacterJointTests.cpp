// The character joint on the Bullet kit: its limits and drive reaching the kit converted,
// and a limb resting against its swing limits and stopping at either end of its twist
// range.

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

#include <cmath>

namespace
{

constexpr float kDegreesPerRadian = 180.0f / 3.14159265f;

class CharacterJointTest : public PhysicsSceneTest
{
protected:
    static SoftJointLimit Limit(float degrees)
    {
        SoftJointLimit limit;
        limit.limit = degrees;
        return limit;
    }
};

TEST_F(CharacterJointTest, ANewJointReachesTheKitWithItsDefaultLimitsAndDrivesOff)
{
    CharacterJoint* joint = Add<CharacterJoint>(MakeBoxBody("Limb", Vector3f::zero)->GetGameObject());
    const PhysicsJointDesc desc = DescOf(*joint);
    EXPECT_EQ(desc.type, kPhysicsJointSixDof);
    EXPECT_NEAR(desc.twistLimit.low.value, -0.3490658f, 1e-6f);
    EXPECT_NEAR(desc.twistLimit.high.value, 1.2217305f, 1e-6f);
    EXPECT_NEAR(desc.swing1Limit.value, 0.6981317f, 1e-6f);
    EXPECT_EQ(desc.swing2Limit.value, 0.0f);
    const int expectedMotions[6] = {0, 0, 0, 1, 1, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(desc.motions[i], expectedMotions[i]) << i;
    EXPECT_EQ(desc.sixDofFlags, kPhysicsSixDofSlerpDrive);
    for (const PhysicsJointDrive& drive : {desc.swingDrive, desc.twistDrive, desc.slerpDrive})
    {
        EXPECT_EQ(drive.driveType, 0);
        EXPECT_EQ(drive.spring, 50.0f);
        EXPECT_EQ(drive.damping, 5.0f);
        EXPECT_EQ(drive.forceLimit, 20.0f);
    }

    // Twist limits given the wrong way round reach the kit ordered.
    joint->SetLowTwistLimit(Limit(50));
    joint->SetHighTwistLimit(Limit(10));
    EXPECT_NEAR(DescOf(*joint).twistLimit.low.value, 10.0f / kDegreesPerRadian, 1e-6f);
    EXPECT_NEAR(DescOf(*joint).twistLimit.high.value, 50.0f / kDegreesPerRadian, 1e-6f);
    joint->SetSwing2Limit(Limit(30));
    EXPECT_NEAR(DescOf(*joint).swing2Limit.value, 30.0f / kDegreesPerRadian, 1e-6f);
}

TEST_F(CharacterJointTest, ConsistencyClampsTheLimits)
{
    struct Case
    {
        float low, high, swing1, swing2;
        float lowAfter, highAfter, swing1After, swing2After;
    };
    const Case cases[] = {
        {-250, 250, 200, -5, -180, 180, 180, 0},
        {-20, 70, 40, 0, -20, 70, 40, 0},
    };
    CharacterJoint* joint = Add<CharacterJoint>(MakeBoxBody("Limb", Vector3f::zero)->GetGameObject());
    for (const Case& c : cases)
    {
        joint->SetLowTwistLimit(Limit(c.low));
        joint->SetHighTwistLimit(Limit(c.high));
        joint->SetSwing1Limit(Limit(c.swing1));
        joint->SetSwing2Limit(Limit(c.swing2));
        joint->CheckConsistency();
        EXPECT_EQ(joint->GetLowTwistLimit().limit, c.lowAfter);
        EXPECT_EQ(joint->GetHighTwistLimit().limit, c.highAfter);
        EXPECT_EQ(joint->GetSwing1Limit().limit, c.swing1After);
        EXPECT_EQ(joint->GetSwing2Limit().limit, c.swing2After);
    }
}

TEST_F(CharacterJointTest, TheTargetRotationIsKeptNormalisedOnlyWithAKitJoint)
{
    CharacterJoint* joint = Add<CharacterJoint>(MakeBoxBody("Limb", Vector3f::zero)->GetGameObject());
    const Quaternionf twice{0.0f, 0.0f, 0.0f, 2.0f};
    const Quaternionf halfTurn{0.0f, 2.0f, 0.0f, 0.0f};
    joint->SetBreakForce(0.0f);
    joint->ReleaseJoint();
    joint->Create();
    ASSERT_EQ(joint->GetKitJoint(), nullptr);
    joint->SetTargetRotation(halfTurn);
    EXPECT_EQ(joint->GetTargetRotation(), Quaternionf::identity);

    joint->SetBreakForce(INFINITY);
    joint->Create();
    ASSERT_NE(joint->GetKitJoint(), nullptr);
    joint->SetTargetRotation(halfTurn);
    EXPECT_EQ(joint->GetTargetRotation(), (Quaternionf{0.0f, 1.0f, 0.0f, 0.0f}));
    // The frame is the body's own (axis x, swing axis y): the kit gets the conjugate.
    EXPECT_NEAR(DescOf(*joint).driveOrientation.y, -1.0f, 1e-6f);
    joint->SetTargetRotation(twice);
    EXPECT_EQ(joint->GetTargetRotation(), Quaternionf::identity);
    EXPECT_NEAR(DescOf(*joint).driveOrientation.w, 1.0f, 1e-6f);
}

// A limb (a long box) jointed at its inner end, level along x, sags under gravity (a turn
// about z) until a swing limit holds it: swing 2 with the swing axis y, swing 1 with the
// swing axis z. A zero swing limit holds it level, within Bullet's smallest cone span
// (0.05 rad, 2.9 degrees) and the give of its limits.
TEST_F(CharacterJointTest, ALimbSagsToItsSwingLimit)
{
    struct Case
    {
        Vector3f swingAxis;
        float swing1, swing2;
        float expectedSag, tolerance;
    };
    const Case cases[] = {
        {{0, 1, 0}, 40, 25, 25, 1.0f},
        {{0, 0, 1}, 40, 25, 40, 1.0f},
        {{0, 1, 0}, 40, 0, 0, 3.5f},
    };
    for (const Case& c : cases)
    {
        Rigidbody* limb = MakeBoxBody("Limb", Vector3f{1, 0, 0}, Vector3f{2, 0.2f, 0.2f});
        CharacterJoint* joint = Add<CharacterJoint>(limb->GetGameObject());
        joint->SetAnchor(Vector3f{-1, 0, 0});
        joint->SetSwingAxis(c.swingAxis);
        joint->SetSwing1Limit(Limit(c.swing1));
        joint->SetSwing2Limit(Limit(c.swing2));
        ASSERT_NE(joint->GetKitJoint(), nullptr);
        Step(100);
        const Vector3f position = TransformOf(limb->GetGameObject()).GetPosition();
        EXPECT_NEAR(std::atan2(-position.y, position.x) * kDegreesPerRadian, c.expectedSag, c.tolerance)
            << c.swing1 << " " << c.swing2;
        EXPECT_NEAR(position.z, 0.0f, 0.01f);
        EXPECT_NEAR(Magnitude(position), 1.0f, 0.01f);
        TearDown();
        SetUp();
    }
}

// A limb hanging along its axis is twisted by a steady torque about that axis until a
// twist limit holds it. The joint's twist is the other body's (here the world's) turn
// against the limb, so a limb turned the positive way reaches the low limit; the range
// is not centred on zero.
TEST_F(CharacterJointTest, ATwistedLimbStopsAtEitherEndOfItsTwistRange)
{
    struct Case
    {
        float low, high;
        float torque; // about the joint axis
        float expectedTwist;
    };
    const Case cases[] = {
        {-20, 70, 1, -20},
        {-20, 70, -1, 70},
        {50, 10, 1, 10},
        {50, 10, -1, 50},
    };
    const Vector3f axis{0, -1, 0};
    for (const Case& c : cases)
    {
        Rigidbody* limb = MakeBoxBody("Limb", Vector3f{0, -1, 0}, Vector3f{0.6f, 2, 0.6f});
        CharacterJoint* joint = Add<CharacterJoint>(limb->GetGameObject());
        joint->SetAnchor(Vector3f{0, 1, 0});
        joint->SetAxis(axis);
        joint->SetSwingAxis(Vector3f{1, 0, 0});
        joint->SetLowTwistLimit(Limit(c.low));
        joint->SetHighTwistLimit(Limit(c.high));
        ASSERT_NE(joint->GetKitJoint(), nullptr);
        for (int step = 0; step < 50; ++step)
        {
            limb->AddTorque(axis * c.torque, 0);
            Step();
        }
        // The limb's turn about the axis, read from where its x axis went.
        const Vector3f x = RotateVectorByQuat(TransformOf(limb->GetGameObject()).GetRotation(), Vector3f{1, 0, 0});
        const float limbTurn = std::atan2(x.z, x.x) * kDegreesPerRadian;
        EXPECT_NEAR(-limbTurn, c.expectedTwist, 0.5f) << c.low << " " << c.high << " " << c.torque;
        TearDown();
        SetUp();
    }
}

TEST_F(CharacterJointTest, ABreakForceBelowTheLimbsWeightBreaksTheJoint)
{
    Rigidbody* limb = MakeBoxBody("Limb", Vector3f{0, -1, 0}, Vector3f{0.6f, 2, 0.6f});
    CharacterJoint* joint = Add<CharacterJoint>(limb->GetGameObject());
    joint->SetAnchor(Vector3f{0, 1, 0});
    joint->SetAxis(Vector3f{0, -1, 0});
    joint->SetSwingAxis(Vector3f{1, 0, 0});
    joint->SetBreakForce(0.5f * limb->GetMass() * kGravity);
    ASSERT_NE(joint->GetKitJoint(), nullptr);
    Step();
    EXPECT_EQ(limb->GetGameObject()->QueryComponent<Joint>(), nullptr);
    EXPECT_EQ(GetPhysicsScene()->GetJointCount(), 0);
}

TEST_F(CharacterJointTest, NonFiniteSettingsAreRefused)
{
    CharacterJoint* joint = Add<CharacterJoint>(MakeBoxBody("Limb", Vector3f::zero)->GetGameObject());
    ClearErrors();
    joint->SetSwingAxis(Vector3f{NAN, 0, 0});
    joint->SetSwing1Limit(Limit(INFINITY));
    joint->SetTargetRotation(Quaternionf{NAN, 0, 0, 1});
    EXPECT_EQ(joint->GetSwingAxis(), (Vector3f{0, 1, 0}));
    EXPECT_EQ(joint->GetSwing1Limit().limit, 40.0f);
    EXPECT_EQ(joint->GetTargetRotation(), Quaternionf::identity);
    ASSERT_EQ(Errors().size(), 3u);
    for (const std::string& error : Errors())
        EXPECT_EQ(error, "Invalid parameter because it was infinity or nan.");
}

} // namespace
