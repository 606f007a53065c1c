// The type tree each physics class builds, compared node by node with the form its data
// has on disk: names, types, order, versions, flags and alignment.

#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/FixedAndSpringJoints.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"
#include "Tests/TestSupport/ObjectSerializedForm.h"

#include <string>

namespace
{
using SerializedFormTest = PhysicsSceneTest;

// The shared records, at the indent of a field of a component; their fields carry 0x800
// unless marked.
constexpr char kSoftJointLimit[] = "    float limit flags=0x800\n    float bouncyness flags=0x800\n"
                                   "    float spring flags=0x800\n    float damper flags=0x800\n";
// Follows each JointDrive row of the configurable joint. The four-space indent is what makes these
// rows children of the drive and not fields of the joint.
constexpr char kJointDrive[] = "    int mode flags=0x800\n    float positionSpring flags=0x800\n"
                               "    float positionDamper flags=0x800\n    float maximumForce flags=0x800\n";
// Shared by the hinge joint's m_Spring and the wheel's m_SuspensionSpring, so a change here alters
// the expected form of both classes.
constexpr char kJointSpring[] =
    "    float spring flags=0x800\n    float damper flags=0x800\n    float targetPosition flags=0x800\n";
// 2048 is 0x800 written in decimal; the tables use both spellings for the same flag value.
constexpr char kWheelFrictionCurve[] = "    float extremumSlip flags=2048\n    float extremumValue flags=2048\n"
                                       "    float asymptoteSlip flags=2048\n    float asymptoteValue flags=2048\n"
                                       "    float stiffnessFactor flags=2048\n";

// First row of the components that add nothing else in common. CharacterController spells this row
// out itself because its copy also carries align.
constexpr char kComponent[] = "  PPtr<GameObject> m_GameObject flags=0x10061\n";
// The rows all five collider tables begin with. m_IsTrigger comes next in each of them but is left
// out here, since MeshCollider's has no align while the others' do.
constexpr char kCollider[] = "  PPtr<GameObject> m_GameObject flags=0x10061\n"
                             "  PPtr<PhysicMaterial> m_Material flags=2048\n";
// Start of the hinge, character and configurable joints. FixedJoint has neither anchor nor axis
// and SpringJoint has no axis, so those two list their rows themselves.
constexpr char kJointBase[] = "  PPtr<GameObject> m_GameObject flags=0x10061\n"
                              "  PPtr<Rigidbody> m_ConnectedBody flags=0x800\n"
                              "  Vector3f m_Anchor flags=0x800\n"
                              "  Vector3f m_Axis flags=0x800\n";
// Closes the table of every joint class, after the fields of its own.
constexpr char kBreakLimits[] = "  float m_BreakForce\n  float m_BreakTorque\n";

// Expected rows of the hinge joint. The motor and limits records are written out here because no
// other class uses them, and the motor's fields do not share one flag: targetVelocity has 0x800,
// force none and freeSpin 0x100.
std::string HingeJointTable()
{
    // The leading std::string is needed: two character arrays cannot be joined with +, but once
    // the left side is a std::string each following + appends.
    return std::string("HingeJoint Base\n") + kJointBase + "  bool m_UseSpring align\n" +
           "  JointSpring m_Spring\n" + kJointSpring +
           "  bool m_UseMotor align\n"
           "  JointMotor m_Motor\n"
           "    float targetVelocity flags=0x800\n"
           "    float force\n"
           "    int freeSpin flags=0x100\n"
           "  bool m_UseLimits align\n"
           "  JointLimits m_Limits\n"
           "    float min flags=0x800\n"
           "    float max flags=0x800\n"
           "    float minBounce flags=0x800\n"
           "    float maxBounce flags=0x800\n" +
           kBreakLimits;
}

// Builds 28 rows: the root, four base rows, the swing axis, four limits of five rows each and the
// two break limits.
std::string CharacterJointTable()
{
    std::string table = std::string("CharacterJoint Base\n") + kJointBase + "  Vector3f m_SwingAxis\n";
    // The order of the names is the order of the fields in the data, so it must not be rearranged.
    // Each pass adds a header such as "SoftJointLimit m_LowTwistLimit" and its four child rows.
    for (const char* limit : {"m_LowTwistLimit", "m_HighTwistLimit", "m_Swing1Limit", "m_Swing2Limit"})
        table += std::string("  SoftJointLimit ") + limit + "\n" + kSoftJointLimit;
    return table + kBreakLimits;
}

// Builds the longest table, 78 rows, by appending groups in stored order. Fields of one type are
// looped over only where they stand next to each other, so the statements below cannot be
// regrouped by type without changing the expected order.
std::string ConfigurableJointTable()
{
    std::string table = std::string("ConfigurableJoint Base\n") + kJointBase + "  Vector3f m_SecondaryAxis\n";
    // The six motion settings are expected as plain ints without flags.
    for (const char* motion :
         {"m_XMotion", "m_YMotion", "m_ZMotion", "m_AngularXMotion", "m_AngularYMotion", "m_AngularZMotion"})
        table += std::string("  int ") + motion + "\n";
    // Five limits of five rows each, using the same record as the character joint.
    for (const char* limit :
         {"m_LinearLimit", "m_LowAngularXLimit", "m_HighAngularXLimit", "m_AngularYLimit", "m_AngularZLimit"})
        table += std::string("  SoftJointLimit ") + limit + "\n" + kSoftJointLimit;
    table += "  Vector3f m_TargetPosition\n  Vector3f m_TargetVelocity\n";
    for (const char* drive : {"m_XDrive", "m_YDrive", "m_ZDrive"})
        table += std::string("  JointDrive ") + drive + "\n" + kJointDrive;
    // These three fields split the six drives into two groups, which is why the drive loop appears
    // twice.
    table += "  Quaternionf m_TargetRotation\n  Vector3f m_TargetAngularVelocity\n  int m_RotationDriveMode\n";
    for (const char* drive : {"m_AngularXDrive", "m_AngularYZDrive", "m_SlerpDrive"})
        table += std::string("  JointDrive ") + drive + "\n" + kJointDrive;
    // The bool carries align and comes directly before the float break limits.
    table += "  int m_ProjectionMode\n"
             "  float m_ProjectionDistance\n"
             "  float m_ProjectionAngle\n"
             "  bool m_ConfiguredInWorldSpace align\n";
    return table + kBreakLimits;
}

// Compares a new object of each class with its table. A field that is added, renamed, moved or
// given other flags in a class fails here until its table is changed to match, which is a sign
// that the stored data changes too.
TEST_F(SerializedFormTest, EachClassBuildsItsStoredForm)
{
    // The raw strings begin with a line break, so a table such as Rigidbody's has a blank line
    // after m_GameObject, which the comparison has to pass over. The version on a root row matters
    // to reading: box data of version 1 holds the half size, while version 2 holds the full size.
    // In MeshCollider three bools stand in a row and only the last has align.
    const SerializedFormCase cases[] = {
        {PhysicsManager::kClassID, R"(
PhysicsManager Base
  Vector3f m_Gravity flags=2048
  PPtr<PhysicMaterial> m_DefaultMaterial flags=2048
  float m_BounceThreshold
  float m_SleepVelocity
  float m_SleepAngularVelocity
  float m_MaxAngularVelocity
  float m_MinPenetrationForPenalty
  int m_SolverIterationCount
  bool m_RaycastsHitTriggers
)"},
        {Rigidbody::kClassID, std::string("Rigidbody Base\n") + kComponent + R"(
  float m_Mass flags=2048
  float m_Drag flags=2048
  float m_AngularDrag flags=2048
  bool m_UseGravity flags=2048
  bool m_IsKinematic
  UInt8 m_Interpolate
  bool m_FreezeRotation
)"},
        {BoxCollider::kClassID, std::string("BoxCollider Base version=2\n") + kCollider + R"(
  bool m_IsTrigger flags=2048 align
  Vector3f m_Size flags=2048
  Vector3f m_Center
)"},
        {SphereCollider::kClassID, std::string("SphereCollider Base version=2\n") + kCollider + R"(
  bool m_IsTrigger flags=2048 align
  float m_Radius flags=2048
  Vector3f m_Center
)"},
        {CapsuleCollider::kClassID, std::string("CapsuleCollider Base\n") + kCollider + R"(
  bool m_IsTrigger flags=2048 align
  float m_Radius flags=2048
  float m_Height flags=2048
  int m_Direction
  Vector3f m_Center
)"},
        {RaycastCollider::kClassID, std::string("RaycastCollider Base\n") + kCollider + R"(
  bool m_IsTrigger flags=2048 align
  Vector3f m_Center flags=2048
  float m_Length flags=2048
)"},
        {MeshCollider::kClassID, std::string("MeshCollider Base version=2\n") + kCollider + R"(
  bool m_IsTrigger flags=2048
  bool m_SmoothSphereCollisions
  bool m_Convex align
  PPtr<Mesh> m_Mesh
)"},
        {PhysicMaterial::kClassID, R"(
PhysicMaterial Base
  string m_Name flags=1 align
  float dynamicFriction flags=2048
  float staticFriction flags=2048
  float bouncyness flags=2048
  int frictionCombine
  int bounceCombine
  Vector3f frictionDirection2
  float dynamicFriction2
  float staticFriction2
)"},
        {ConstantForce::kClassID, std::string("ConstantForce Base\n") + kComponent + R"(
  bool m_Enabled flags=1 align
  Vector3f m_Force
  Vector3f m_RelativeForce
  Vector3f m_Torque
  Vector3f m_RelativeTorque
)"},
        {CharacterController::kClassID, R"(
CharacterController Base
  PPtr<GameObject> m_GameObject flags=0x10061 align
  float m_Height flags=2048
  float m_Radius flags=2048
  float m_SlopeLimit flags=2048
  float m_StepOffset flags=2048
  float m_SkinWidth flags=2048
  float m_MinMoveDistance
  Vector3f m_Center
)"},
        {WheelCollider::kClassID, std::string("WheelCollider Base\n") + kComponent +
                                      "  Vector3f m_Center\n"
                                      "  float m_Radius flags=2048\n"
                                      "  float m_SuspensionDistance flags=2048\n"
                                      "  JointSpring m_SuspensionSpring flags=2048\n" +
                                      kJointSpring +
                                      "  float m_Mass flags=2048\n"
                                      "  WheelFrictionCurve m_ForwardFriction\n" +
                                      kWheelFrictionCurve + "  WheelFrictionCurve m_SidewaysFriction\n" +
                                      kWheelFrictionCurve},
        {HingeJoint::kClassID, HingeJointTable()},
        {FixedJoint::kClassID, std::string("FixedJoint Base\n") + kComponent +
                                   "  PPtr<Rigidbody> m_ConnectedBody flags=0x800\n" + kBreakLimits},
        {SpringJoint::kClassID, std::string("SpringJoint Base\n") + kComponent + R"(
  PPtr<Rigidbody> m_ConnectedBody flags=0x800
  Vector3f m_Anchor flags=0x800
  float m_Spring flags=0x800
  float m_Damper flags=0x800
  float m_MinDistance flags=0x800
  float m_MaxDistance flags=0x800
)" + kBreakLimits},
        {CharacterJoint::kClassID, CharacterJointTable()},
        {ConfigurableJoint::kClassID, ConfigurableJointTable()},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports all classes that differ,
    // each by name.
    for (const SerializedFormCase& form : cases)
        EXPECT_TRUE(NewObjectMatchesTable(form.classID, form.table)) << ClassIDToString(form.classID);
}
} // namespace
