// The configurable joint on the Bullet kit: its settings reaching the kit converted, and
// bodies moving as its motions, limits and drives say.

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

#include <cmath>

namespace
{

// Divides degrees into radians and multiplies radians into degrees: 60 / 57.2958 is 1.0472.
constexpr float kRadianInDegrees = 180.0f / 3.14159265f;

class ConfigurableJointTest : public PhysicsSceneTest
{
protected:
    // No connected body is set, so the joint ties the body to the world.
    ConfigurableJoint* MakeJoint(Rigidbody* body) { return Add<ConfigurableJoint>(body->GetGameObject()); }
    Vector3f PositionOf(Rigidbody* body) { return TransformOf(body->GetGameObject()).GetPosition(); }
    // The value is in degrees for an angular limit and in distance units for the linear one; the
    // other fields keep their defaults.
    static SoftJointLimit Limit(float value)
    {
        SoftJointLimit limit;
        limit.limit = value;
        return limit;
    }
    static JointDrive Drive(int mode, float spring, float damper, float force)
    {
        JointDrive drive;
        drive.mode = mode;
        drive.positionSpring = spring;
        drive.positionDamper = damper;
        drive.maximumForce = force;
        return drive;
    }
};

TEST_F(ConfigurableJointTest, SettingsReachTheKitConverted)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f::zero);
    ConfigurableJoint* joint = MakeJoint(body);
    PhysicsJointDesc desc = DescOf(*joint);
    // A new joint leaves all its axes free. Its projection angle of 5 degrees reaches the kit as
    // 0.0872665 radians, while the projection distance is passed unchanged.
    for (int motion : desc.motions)
        EXPECT_EQ(motion, kPhysicsMotionFree);
    EXPECT_NEAR(desc.projectionAngle, 0.0872665f, 1e-6f);
    EXPECT_EQ(desc.projectionDistance, 0.1f);
    EXPECT_EQ(desc.sixDofFlags, 0u);

    // Low and high are given the wrong way round; the kit must still receive them ordered, from
    // -60 to 60 degrees.
    joint->SetLowAngularXLimit(Limit(60));
    joint->SetHighAngularXLimit(Limit(-60));
    joint->SetLinearLimit(Limit(2));
    joint->SetAngularYLimit(Limit(90));
    joint->SetRotationDriveMode(2);
    joint->SetDrive(ConfigurableJoint::kYDrive, Drive(3, 10, 2, 7));
    joint->SetMotion(kPhysicsAxisSwing1, kPhysicsMotionLimited);
    desc = DescOf(*joint);
    EXPECT_NEAR(desc.twistLimit.low.value, -60.0f / kRadianInDegrees, 1e-6f);
    EXPECT_NEAR(desc.twistLimit.high.value, 60.0f / kRadianInDegrees, 1e-6f);
    // The linear limit is a distance and goes through as 2, while the angular y limit is
    // converted, 90 degrees becoming 1.5708.
    EXPECT_EQ(desc.linearLimit.value, 2.0f);
    EXPECT_NEAR(desc.swing1Limit.value, 90.0f / kRadianInDegrees, 1e-6f);
    EXPECT_EQ(desc.sixDofFlags, kPhysicsSixDofSlerpDrive);
    EXPECT_EQ(desc.yDrive.driveType, 3);
    EXPECT_EQ(desc.yDrive.spring, 10.0f);
    EXPECT_EQ(desc.yDrive.damping, 2.0f);
    EXPECT_EQ(desc.yDrive.forceLimit, 7.0f);
    EXPECT_EQ(desc.motions[kPhysicsAxisSwing1], kPhysicsMotionLimited);

    // A zero target rotation is handed over as it is and kept in the field.
    joint->SetTargetRotation(Quaternionf{0, 0, 0, 0});
    EXPECT_EQ(joint->GetTargetRotation(), (Quaternionf{0, 0, 0, 0}));
    EXPECT_EQ(DescOf(*joint).driveOrientation, (Quaternionf{0, 0, 0, 0}));
    joint->SetTargetPosition(Vector3f{1, 2, 3});
    EXPECT_EQ(DescOf(*joint).drivePosition, (Vector3f{1, 2, 3}));

    // A motion outside the kit's values makes no kit joint, silently.
    ClearErrors();
    joint->SetMotion(kPhysicsAxisX, 3);
    // Releasing and creating again forces a fresh kit joint from the stored settings, so one made
    // earlier cannot hide the refusal.
    joint->ReleaseJoint();
    joint->Create();
    EXPECT_EQ(joint->GetKitJoint(), nullptr);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ConfigurableJointTest, InWorldSpaceTheAxisStaysTheWorldAxisWhateverTheBodysTurn)
{
    Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 5, 0});
    // A quarter turn about y takes the body's z axis to world x and its x axis to world -z, so an
    // axis expressed in the wrong frame shows up as a different vector.
    TransformOf(body->GetGameObject()).SetRotation(AxisAngleToQuaternion(Vector3f{0, 1, 0}, 0.5f * 3.14159265f));
    ConfigurableJoint* joint = MakeJoint(body);
    joint->SetAxis(Vector3f{0, 0, 1});
    joint->SetSecondaryAxis(Vector3f{0, 1, 0});
    joint->SetConfiguredInWorldSpace(true);
    PhysicsJointDesc desc = DescOf(*joint);
    // In world space the bodies swap places: the world, as null, comes first and the joint's own
    // body second.
    EXPECT_EQ(desc.bodies[0], nullptr);
    EXPECT_EQ(desc.bodies[1], body->GetActor());
    EXPECT_NEAR(Magnitude(desc.localAxis[0] - Vector3f{0, 0, 1}), 0.0f, 1e-5f);
    // The same world axis seen from the turned body: undoing the quarter turn takes world z to the
    // body's -x.
    EXPECT_NEAR(Magnitude(desc.localAxis[1] - Vector3f{-1, 0, 0}), 0.0f, 1e-5f);
    // A later axis change keeps each frame with its body.
    joint->SetAxis(Vector3f{1, 0, 0});
    desc = DescOf(*joint);
    EXPECT_NEAR(Magnitude(desc.localAxis[0] - Vector3f{1, 0, 0}), 0.0f, 1e-5f);
    // Undoing the same turn takes world x to the body's z.
    EXPECT_NEAR(Magnitude(desc.localAxis[1] - Vector3f{0, 0, 1}), 0.0f, 1e-5f);

    // Back in local space the own body is first again and the axis is taken in its frame, with no
    // conversion.
    joint->SetConfiguredInWorldSpace(false);
    desc = DescOf(*joint);
    EXPECT_EQ(desc.bodies[0], body->GetActor());
    EXPECT_NEAR(Magnitude(desc.localAxis[0] - Vector3f{1, 0, 0}), 0.0f, 1e-5f);
}

TEST_F(ConfigurableJointTest, AJointAtItsDefaultsChangesNoMotion)
{
    Rigidbody* free = MakeBoxBody("Free", Vector3f{0, 5, 0});
    Rigidbody* jointed = MakeBoxBody("Jointed", Vector3f{3, 5, 0});
    MakeJoint(jointed);
    // Both bodies start with the same velocities. Comparing them with each other, rather than with
    // a formula, cancels whatever gravity and the stepping do to both, and their offset must stay
    // 3 along x.
    for (Rigidbody* body : {free, jointed})
    {
        body->SetVelocity(Vector3f{1, 2, 0});
        body->SetAngularVelocity(Vector3f{0.5f, 0, 1});
    }
    Step(50);
    EXPECT_NEAR(Magnitude(PositionOf(jointed) - PositionOf(free) - Vector3f{3, 0, 0}), 0.0f, 1e-3f);
    EXPECT_NEAR(Magnitude(jointed->GetAngularVelocity() - free->GetAngularVelocity()), 0.0f, 1e-3f);
}

// A body jointed to the world at its own centre, axis x and secondary axis y, under
// gravity: what its y motion, linear limit or y drive make of its fall.
TEST_F(ConfigurableJointTest, LinearMotionsLimitsAndDrivesHoldTheBodyWhereTheySay)
{
    // Spring strength of the position drive. It comes to rest where the spring balances gravity,
    // at kGravity / k. No mass appears in that, so it stands for a body of mass 1, for which the
    // damper of 20 is also critical, 2 * sqrt(100), and the body settles without swinging.
    const float k = 100.0f;
    struct Case
    {
        const char* name;
        int yMotion;
        float linearLimit;
        JointDrive yDrive;
        float expectedDrop;
    };
    const Case cases[] = {
        {"locked", kPhysicsMotionLocked, 0, {}, 0.0f},
        {"limited", kPhysicsMotionLimited, 0.5f, {}, 0.5f},
        {"position drive", kPhysicsMotionFree, 0, Drive(1, k, 20, 1e6f), kGravity / k},
    };
    for (const Case& c : cases)
    {
        Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 5, 0});
        ConfigurableJoint* joint = MakeJoint(body);
        // Only y is changed. The x and z motions stay free, as gravity does not act along them.
        joint->SetMotion(kPhysicsAxisY, c.yMotion);
        joint->SetLinearLimit(Limit(c.linearLimit));
        joint->SetDrive(ConfigurableJoint::kYDrive, c.yDrive);
        ASSERT_NE(joint->GetKitJoint(), nullptr);
        Step(250);
        const float drop = 5.0f - PositionOf(body).y;
        // The constant 0.01 is needed for the locked case, where a purely relative tolerance would
        // be zero. The limited case is allowed 0.02 either way.
        EXPECT_NEAR(drop, c.expectedDrop, 0.02f * c.expectedDrop + 0.01f) << c.name;
        TearDown();
        SetUp();
    }
}

// A body held at its centre and turned by a velocity drive about its axis: free it turns
// at the target speed, with a limited twist it stops at the limit the drive turns the
// joint towards. The joint's angle is the other body's (here the world's) turn against
// the own body.
TEST_F(ConfigurableJointTest, AnAngularVelocityDriveTurnsTheBodyUntilItsTwistLimit)
{
    struct Case
    {
        int twistMotion;
        float targetSpeed; // radians per second about the axis
        float expectedSpeed, expectedAngle;
    };
    // The free case has no angle to reach, and its NAN is never read. In the others the sign of
    // the target speed picks the limit: positive ends at the high one, 45, and negative at the low
    // one, -10.
    const Case cases[] = {
        {kPhysicsMotionFree, 3.0f, 3.0f, NAN},
        {kPhysicsMotionLimited, 3.0f, 0.0f, 45.0f},
        {kPhysicsMotionLimited, -3.0f, 0.0f, -10.0f},
    };
    for (const Case& c : cases)
    {
        Rigidbody* body = MakeBoxBody("Box", Vector3f{0, 5, 0});
        ConfigurableJoint* joint = MakeJoint(body);
        // With the three linear axes locked the body's centre stays put, so gravity cannot drop it
        // and only the turning is left to observe.
        for (int axis : {kPhysicsAxisX, kPhysicsAxisY, kPhysicsAxisZ})
            joint->SetMotion(axis, kPhysicsMotionLocked);
        joint->SetMotion(kPhysicsAxisTwist, c.twistMotion);
        joint->SetLowAngularXLimit(Limit(-10));
        joint->SetHighAngularXLimit(Limit(45));
        // Spring and damper are both zero: this drive works towards the target speed alone, with
        // up to 100 of force.
        joint->SetDrive(ConfigurableJoint::kAngularXDrive, Drive(2, 0, 0, 100));
        joint->SetTargetAngularVelocity(Vector3f{c.targetSpeed, 0, 0});
        // Reaching 45 degrees, 0.785 radians, at 3 radians per second takes about 0.26 seconds, so
        // the limited cases get more steps to arrive and come to rest.
        Step(c.twistMotion == kPhysicsMotionFree ? 10 : 100);
        const Vector3f spin = body->GetAngularVelocity();
        // Only the size of the speed is compared, since the body turns opposite to the joint's
        // angle.
        if (c.twistMotion == kPhysicsMotionFree)
            EXPECT_NEAR(std::fabs(spin.x), c.expectedSpeed, 0.01f * c.expectedSpeed);
        else
        {
            // Turning about x by t takes the body's y axis to (0, cos t, sin t), so atan2 of its z
            // and y gives t back. It is negated because the joint measures the world against the
            // body: a body turned by -45 degrees is a twist of 45.
            const Vector3f y = RotateVectorByQuat(TransformOf(body->GetGameObject()).GetRotation(), Vector3f{0, 1, 0});
            const float bodyTurn = std::atan2(y.z, y.y) * kRadianInDegrees;
            EXPECT_NEAR(-bodyTurn, c.expectedAngle, 1.5f) << c.targetSpeed;
            // At the limit the drive is still pushing, yet the body must be at rest.
            EXPECT_NEAR(spin.x, 0.0f, 0.05f);
        }
        EXPECT_NEAR(spin.y, 0.0f, 1e-3f);
        EXPECT_NEAR(spin.z, 0.0f, 1e-3f);
        TearDown();
        SetUp();
    }
}

TEST_F(ConfigurableJointTest, NonFiniteSettingsAreRefused)
{
    ConfigurableJoint* joint = MakeJoint(MakeBoxBody("Box", Vector3f::zero));
    ClearErrors();
    joint->SetSecondaryAxis(Vector3f{0, NAN, 0});
    joint->SetProjectionDistance(INFINITY);
    // One bad number refuses the whole drive, so the mode read below is still 0 and not the 1
    // given here.
    joint->SetDrive(ConfigurableJoint::kXDrive, Drive(1, NAN, 0, 0));
    joint->SetTargetVelocity(Vector3f{INFINITY, 0, 0});
    EXPECT_EQ(joint->GetSecondaryAxis(), (Vector3f{0, 1, 0}));
    EXPECT_EQ(joint->GetProjectionDistance(), 0.1f);
    EXPECT_EQ(joint->GetDrive(ConfigurableJoint::kXDrive).mode, 0);
    EXPECT_EQ(joint->GetTargetVelocity(), Vector3f::zero);
    // One error for each of the four refused setters; the clearing above keeps errors from the
    // set-up out of the count.
    ASSERT_EQ(Errors().size(), 4u);
    for (const std::string& error : Errors())
        EXPECT_EQ(error, "Invalid parameter because it was infinity or nan.");
}

} // namespace
