// Joints, character controllers, wheels and mesh colliders driven from C# in the physics
// scripts' domain: records that cross by value land in the engine's fields, references of
// the wrong class never cross, and the components behave as scripts see them.

#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/FixedAndSpringJoints.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/PhysicsScriptTypes.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Tests/Runtime/Mono/PhysicsScriptsFixture.h"

#include <cstddef>
#include <cstdio>

namespace
{
// A joint's stored body reference set to any instance ID, as damaged data may hold.
struct BodyReference : HingeJoint
{
    static void Set(Joint& joint, std::int32_t instanceID)
    {
        PPtr<Rigidbody> Joint::*member = &BodyReference::m_ConnectedBody;
        (joint.*member).SetInstanceID(instanceID);
    }
};

template <class T>
T& ComponentOf(MonoArray* gameObjects, std::size_t index)
{
    MonoObject* wrapper = ScriptArrayElements<MonoObject*>(gameObjects)[index];
    auto* gameObject = static_cast<GameObject*>(ScriptWrapperToObject(wrapper));
    EXPECT_NE(gameObject, nullptr);
    T* component = gameObject->QueryComponent<T>();
    EXPECT_NE(component, nullptr);
    return *component;
}

void ExpectSoftLimit(const SoftJointLimit& limit, float value, float bouncyness)
{
    EXPECT_FLOAT_EQ(limit.limit, value);
    EXPECT_FLOAT_EQ(limit.bouncyness, bouncyness);
    EXPECT_FLOAT_EQ(limit.spring, 3.0f);
    EXPECT_FLOAT_EQ(limit.damper, 4.0f);
}

void ExpectDrive(const JointDrive& drive, int mode, float spring)
{
    EXPECT_EQ(drive.mode, mode);
    EXPECT_FLOAT_EQ(drive.positionSpring, spring);
    EXPECT_FLOAT_EQ(drive.positionDamper, spring / 2);
    EXPECT_FLOAT_EQ(drive.maximumForce, spring * 2);
}

TEST_F(PhysicsScriptsTest, JointRecordsFromScriptsLandInTheEngineFieldsAndReadBack)
{
    auto* joints = reinterpret_cast<MonoArray*>(CallPhysical("MakeJoints"));
    ASSERT_EQ(ScriptArrayLength(joints), 4u);
    TrackScriptGameObjects();

    const HingeJoint& hinge = ComponentOf<HingeJoint>(joints, 0);
    // A NaN break force is refused: the 500 before it stays.
    EXPECT_FLOAT_EQ(hinge.GetBreakForce(), 500.0f);
    EXPECT_FLOAT_EQ(hinge.GetMotor().targetVelocity, 90.0f);
    EXPECT_FLOAT_EQ(hinge.GetMotor().force, 10.0f);
    EXPECT_EQ(hinge.GetMotor().freeSpin, 1);
    const JointLimits& limits = hinge.GetLimits();
    EXPECT_EQ((std::array{limits.min, limits.minBounce, limits.max, limits.maxBounce}),
              (std::array{-30.0f, 0.1f, 45.0f, 0.2f}));
    EXPECT_EQ((std::array{hinge.GetSpring().spring, hinge.GetSpring().damper, hinge.GetSpring().targetPosition}),
              (std::array{7.0f, 8.0f, 9.0f}));
    ASSERT_NE(hinge.GetKitJoint(), nullptr);

    const SpringJoint& spring = ComponentOf<SpringJoint>(joints, 1);
    EXPECT_EQ((std::array{spring.GetSpring(), spring.GetDamper(), spring.GetMinDistance(), spring.GetMaxDistance()}),
              (std::array{40.0f, 3.0f, 0.5f, 1.5f}));

    const CharacterJoint& character = ComponentOf<CharacterJoint>(joints, 2);
    ExpectSoftLimit(character.GetLowTwistLimit(), -15, 0.1f);
    ExpectSoftLimit(character.GetSwing2Limit(), 45, 0.4f);
    ExpectDrive(character.GetRotationDrive(), 1, 50);
    // With a kit joint the target rotation is kept normalised.
    EXPECT_FLOAT_EQ(character.GetTargetRotation().z, 1.0f);

    const ConfigurableJoint& configurable = ComponentOf<ConfigurableJoint>(joints, 3);
    const int motions[] = {1, 2, 0, 1, 2, 1};
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(configurable.GetMotion(axis), motions[axis]) << "axis " << axis;
    ExpectSoftLimit(configurable.GetLinearLimit(), 2, 0.5f);
    ExpectSoftLimit(configurable.GetAngularZLimit(), 40, 0);
    ExpectDrive(configurable.GetDrive(ConfigurableJoint::kZDrive), 3, 30);
    ExpectDrive(configurable.GetDrive(ConfigurableJoint::kAngularYZDrive), 2, 50);
    ExpectDrive(configurable.GetDrive(ConfigurableJoint::kSlerpDrive), 1, 60);
    EXPECT_EQ(configurable.GetRotationDriveMode(), 1);
    EXPECT_EQ(configurable.GetProjectionMode(), 2);
    EXPECT_TRUE(configurable.GetConfiguredInWorldSpace());

    EXPECT_EQ(CallForText("ReadJoints", {joints}),
              "Anchor (0,0,1) (-1,0,0) 500 600 90 10 True -30 0.1 45 0.2 9 True True False | 40 3 0.5 1.5 | "
              "(0,0,1) [-15 0.1 3 4] [25 0.2 3 4] [35 0.3 3 4] [45 0.4 3 4] (0,0,1,0) (1,2,3) [Position 50 25 100] | "
              "Limited Free Locked Limited Free Limited [2 0.5 3 4] [-10 0 3 4] [20 0 3 4] [30 0 3 4] [40 0 3 4] "
              "(1,0,0) (0,1,0) [Position 10 5 20] [Velocity 20 10 40] [PositionAndVelocity 30 15 60] 0 (0,0,4) Slerp "
              "[Velocity 40 20 80] [Velocity 50 25 100] [Position 60 30 120] PositionAndRotation 0.25 5 True | True");
}

TEST_F(PhysicsScriptsTest, ReferencesOfAnotherClassNeitherReadNorStore)
{
    auto* joints = reinterpret_cast<MonoArray*>(CallPhysical("MakeJoints"));
    ASSERT_EQ(ScriptArrayLength(joints), 4u);
    TrackScriptGameObjects();
    SpringJoint& joint = ComponentOf<SpringJoint>(joints, 1);
    MonoObject* jointWrapper = GetScriptWrapper(&joint);
    GameObject& ownGameObject = *joint.GetGameObject();
    Rigidbody* anchor = joint.GetConnectedBody();
    EXPECT_EQ(CallForText("ConnectedBodyOf", {jointWrapper}), "Anchor");

    // The stored reference names the joint's own game object.
    BodyReference::Set(joint, ownGameObject.GetInstanceID());
    EXPECT_EQ(CallForText("ConnectedBodyOf", {jointWrapper}), "null");

    // A twin of another class handed to the setters is stored as none.
    joint.SetConnectedBody(anchor);
    script_bindings::Joint_set_connectedBody(jointWrapper, GetScriptWrapper(&ownGameObject));
    EXPECT_EQ(joint.GetConnectedBody(), nullptr);

    auto& collider = *static_cast<MeshCollider*>(AddComponent(ownGameObject, MeshCollider::kClassID, nullptr, nullptr));
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(mesh->GetInstanceID());
    collider.SetSharedMesh(mesh);
    EXPECT_EQ(CallForText("SharedMeshOf", {GetScriptWrapper(&collider)}), "mesh");
    script_bindings::MeshCollider_set_sharedMesh(GetScriptWrapper(&collider), GetScriptWrapper(&ownGameObject));
    EXPECT_EQ(collider.GetSharedMesh(), nullptr);
    EXPECT_EQ(CallForText("SharedMeshOf", {GetScriptWrapper(&collider)}), "null");
}

TEST_F(PhysicsScriptsTest, AHingeMotorSetFromAScriptTurnsAtItsTargetSpeed)
{
    CallPhysical("Spin");
    TrackScriptGameObjects();
    Step(50);
    float velocity = 0, angle = 0;
    const std::string text = CallForText("Spun");
    ASSERT_EQ(std::sscanf(text.c_str(), "%f %f", &velocity, &angle), 2) << text;
    EXPECT_NEAR(velocity, 180.0f, 1.0f);
    // The angle reads within (-180, 180]; it moved at all.
    EXPECT_NE(angle, 0.0f);
}

TEST_F(PhysicsScriptsTest, ControllersMoveAndTakeTheirSettingsFromScripts)
{
    // Landing reports Below; the wall's face at x = 2.5 stops a capsule of radius 0.5 and
    // skin 0.08 at 1.92 with Sides; a NaN move is refused and moves nothing; an infinite
    // step offset is refused.
    EXPECT_EQ(CallForText("Walk"), "False Below True Below Sides 1.92 None 1.92 0.4 1.5 (0,0.1,0) 30 0.2 False");
}

TEST_F(PhysicsScriptsTest, WheelsFromScriptsCarryTheCartAndReportTheirGround)
{
    auto* wheels = reinterpret_cast<MonoArray*>(CallPhysical("Cart"));
    ASSERT_EQ(ScriptArrayLength(wheels), 5u);
    TrackScriptGameObjects();
    Step(150);
    const std::string text = CallForText("Wheels", {wheels});
    const std::size_t bar = text.find(" | ");
    ASSERT_NE(bar, std::string::npos) << text;
    float force = 0, rpm = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "True True Floor (0.0,1.0,0.0) %f (0.0,0.0,1.0) %f", &force, &rpm), 2) << text;
    // The cart's weight over four wheels; at rest the wheels hardly turn.
    EXPECT_NEAR(force, 100.0f * 9.81f / 4.0f, 0.03f * 100.0f * 9.81f / 4.0f) << text;
    EXPECT_NEAR(rpm, 0.0f, 0.5f) << text;
    const std::string tail = text.substr(bar + 3);
    // Settings read back; the hanging wheel has no ground and leaves its record alone, a
    // NaN motor torque is refused.
    EXPECT_EQ(tail, "0.4 0.3 5000 1000 20000 0.9 (0,0,0) | False -1 False 2 30 5 6");
}

TEST_F(PhysicsScriptsTest, MeshColliderHitsCarryTheirTextureCoordinates)
{
    // Coordinates run as (x, z) / 2 over the square; the second set falls back to the
    // first; a mesh without coordinates and a box give (0, 0).
    EXPECT_EQ(CallForText("MeshHits"), "True False False True Square 0.2,0.6 0.2,0.6 True Square 0.8,0.1 0.8,0.1 "
                                       "Bare 0.0,0.0 Box 0.0,0.0 True True True");
}

TEST_F(PhysicsScriptsTest, WheelAndJointRecordsMatchTheManagedStructs)
{
    struct Case
    {
        const char* className;
        std::vector<ManagedFieldExpectation> fields;
        std::size_t size;
    };
    const Case cases[] = {
        {"WheelHit", {kScriptWheelHitFields.begin(), kScriptWheelHitFields.end()}, sizeof(ScriptWheelHit)},
        {"WheelFrictionCurve",
         {{"extremumSlip", offsetof(WheelFrictionCurve, extremumSlip)},
          {"asymptoteValue", offsetof(WheelFrictionCurve, asymptoteValue)},
          {"stiffness", offsetof(WheelFrictionCurve, stiffnessFactor)}},
         sizeof(WheelFrictionCurve)},
        {"JointLimits",
         {{"min", offsetof(JointLimits, min)},
          {"minHardness", offsetof(JointLimits, minHardness)},
          {"max", offsetof(JointLimits, max)},
          {"maxHardness", offsetof(JointLimits, maxHardness)}},
         sizeof(JointLimits)},
        {"JointMotor", {{"force", offsetof(JointMotor, force)}, {"m_FreeSpin", offsetof(JointMotor, freeSpin)}},
         sizeof(JointMotor)},
        {"JointDrive",
         {{"mode", offsetof(JointDrive, mode)}, {"maximumForce", offsetof(JointDrive, maximumForce)}},
         sizeof(JointDrive)},
        {"SoftJointLimit", {{"damper", offsetof(SoftJointLimit, damper)}}, sizeof(SoftJointLimit)},
        {"JointSpring", {{"targetPosition", offsetof(JointSpring, targetPosition)}}, sizeof(JointSpring)},
    };
    for (const Case& c : cases)
    {
        MonoClass* klass = mono_class_from_name(EngineImage(), "QuarnEngine", c.className);
        ASSERT_NE(klass, nullptr) << c.className;
        std::string difference;
        EXPECT_TRUE(CheckManagedStructLayout(klass, c.fields, c.size, difference)) << c.className << ": " << difference;
    }
}
} // namespace
