// QuarnEngine.Joint and the hinge, spring, character and configurable joints: each call
// resolves the joint (a null or destroyed one raises NullReferenceException) and forwards
// to it; the joint records cross by value. The connected body crosses as a twin of
// Rigidbody only.

#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/FixedAndSpringJoints.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/PhysicsBindingHelpers.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"

namespace script_bindings
{
// A stored reference naming an object of another class resolves to null.
MonoObject* Joint_get_connectedBody(MonoObject* self)
{
    // The joint must be live, but its body need not exist: the pointer from GetConnectedBody is
    // wrapped without a test here.
    return GetScriptWrapper(ScriptWrapperToNativeOrRaise<Joint>(self).GetConnectedBody());
}

// Scripts assign a body, or null, to choose what the joint is attached to; the native joint does
// the actual reconnecting in SetConnectedBody.
void Joint_set_connectedBody(MonoObject* self, MonoObject* value)
{
    // Resolved first, so a dead joint raises before the new body is looked at and nothing is
    // changed.
    Joint& joint = ScriptWrapperToNativeOrRaise<Joint>(self);
    // Unlike the joint, the body is not required: its conversion has no raising form here, and the
    // result goes to the setter as it is.
    joint.SetConnectedBody(ScriptWrapperToObjectOfClass<Rigidbody>(value));
}

// A motion or drive of the configurable joint, addressed by its index.
#define CONFIGURABLE_MOTION(Name, Axis)                                                                               \
    std::int32_t ConfigurableJoint_get_##Name(MonoObject* self)                                                       \
    {                                                                                                                 \
        return ScriptWrapperToNativeOrRaise<ConfigurableJoint>(self).GetMotion(Axis);                                 \
    }                                                                                                                 \
    void ConfigurableJoint_set_##Name(MonoObject* self, std::int32_t value)                                           \
    {                                                                                                                 \
        ScriptWrapperToNativeOrRaise<ConfigurableJoint>(self).SetMotion(Axis, value);                                 \
    }

// The drive counterpart of CONFIGURABLE_MOTION. The slot is written without its class, since the
// macro adds the ConfigurableJoint:: qualifier: (xDrive, kXDrive) gives a getter calling
// GetDrive(ConfigurableJoint::kXDrive) and a setter passing the same slot to SetDrive. Getter and
// setter share one argument, so they cannot end up on different drives. A whole JointDrive is read
// or written at a time, so a script changing one field must read the record, edit its copy and
// assign it back.
#define CONFIGURABLE_DRIVE(Name, Slot)                                                                                \
    JointDrive ConfigurableJoint_get_##Name(MonoObject* self)                                                         \
    {                                                                                                                 \
        return ScriptWrapperToNativeOrRaise<ConfigurableJoint>(self).GetDrive(ConfigurableJoint::Slot);               \
    }                                                                                                                 \
    void ConfigurableJoint_set_##Name(MonoObject* self, JointDrive value)                                             \
    {                                                                                                                 \
        ScriptWrapperToNativeOrRaise<ConfigurableJoint>(self).SetDrive(ConfigurableJoint::Slot, value);               \
    }

// Each row gives the joint class, the script property, the type that crosses, and the native
// getter and setter. The type has to suit both accessors, and the property name becomes part of
// the function names. The BOOL rows leave the type out, as it is fixed. Rows under Joint cover
// what the joint kinds share, so the sections for hinge, spring, character and configurable joints
// list only their own additions.
INSTANCE_PROPERTY(Joint, axis, Vector3f, GetAxis, SetAxis)
INSTANCE_PROPERTY(Joint, anchor, Vector3f, GetAnchor, SetAnchor)
INSTANCE_PROPERTY(Joint, breakForce, float, GetBreakForce, SetBreakForce)
INSTANCE_PROPERTY(Joint, breakTorque, float, GetBreakTorque, SetBreakTorque)

INSTANCE_PROPERTY(HingeJoint, motor, JointMotor, GetMotor, SetMotor)
INSTANCE_PROPERTY(HingeJoint, limits, JointLimits, GetLimits, SetLimits)
INSTANCE_PROPERTY(HingeJoint, spring, JointSpring, GetSpring, SetSpring)
INSTANCE_BOOL_PROPERTY(HingeJoint, useMotor, GetUseMotor, SetUseMotor)
INSTANCE_BOOL_PROPERTY(HingeJoint, useLimits, GetUseLimits, SetUseLimits)
INSTANCE_BOOL_PROPERTY(HingeJoint, useSpring, GetUseSpring, SetUseSpring)

float HingeJoint_get_velocity(MonoObject* self)
{
    // Read-only, like the angle below: there is no setter, so it is written out by hand instead of
    // coming from a property row.
    return ScriptWrapperToNativeOrRaise<HingeJoint>(self).GetVelocity();
}

float HingeJoint_get_angle(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<HingeJoint>(self).GetAngle();
}

// This spring is a single float, while HingeJoint's property of the same name is a JointSpring
// record; the two are not interchangeable. Further down, the motions are numbered by hand from 0
// to 5, the three linear axes first and then the three angular ones. For example, (angularXMotion,
// 3) reads with GetMotion(3) and writes with SetMotion(3, value), so renumbering a row would
// silently point its property at another axis. The drives use named slots instead, and both helper
// macros are undefined again at the end.
INSTANCE_PROPERTY(SpringJoint, spring, float, GetSpring, SetSpring)
INSTANCE_PROPERTY(SpringJoint, damper, float, GetDamper, SetDamper)
INSTANCE_PROPERTY(SpringJoint, minDistance, float, GetMinDistance, SetMinDistance)
INSTANCE_PROPERTY(SpringJoint, maxDistance, float, GetMaxDistance, SetMaxDistance)

INSTANCE_PROPERTY(CharacterJoint, swingAxis, Vector3f, GetSwingAxis, SetSwingAxis)
INSTANCE_PROPERTY(CharacterJoint, lowTwistLimit, SoftJointLimit, GetLowTwistLimit, SetLowTwistLimit)
INSTANCE_PROPERTY(CharacterJoint, highTwistLimit, SoftJointLimit, GetHighTwistLimit, SetHighTwistLimit)
INSTANCE_PROPERTY(CharacterJoint, swing1Limit, SoftJointLimit, GetSwing1Limit, SetSwing1Limit)
INSTANCE_PROPERTY(CharacterJoint, swing2Limit, SoftJointLimit, GetSwing2Limit, SetSwing2Limit)
INSTANCE_PROPERTY(CharacterJoint, targetRotation, Quaternionf, GetTargetRotation, SetTargetRotation)
INSTANCE_PROPERTY(CharacterJoint, targetAngularVelocity, Vector3f, GetTargetAngularVelocity, SetTargetAngularVelocity)
INSTANCE_PROPERTY(CharacterJoint, rotationDrive, JointDrive, GetRotationDrive, SetRotationDrive)

CONFIGURABLE_MOTION(xMotion, 0)
CONFIGURABLE_MOTION(yMotion, 1)
CONFIGURABLE_MOTION(zMotion, 2)
CONFIGURABLE_MOTION(angularXMotion, 3)
CONFIGURABLE_MOTION(angularYMotion, 4)
CONFIGURABLE_MOTION(angularZMotion, 5)
INSTANCE_PROPERTY(ConfigurableJoint, linearLimit, SoftJointLimit, GetLinearLimit, SetLinearLimit)
INSTANCE_PROPERTY(ConfigurableJoint, lowAngularXLimit, SoftJointLimit, GetLowAngularXLimit, SetLowAngularXLimit)
INSTANCE_PROPERTY(ConfigurableJoint, highAngularXLimit, SoftJointLimit, GetHighAngularXLimit, SetHighAngularXLimit)
INSTANCE_PROPERTY(ConfigurableJoint, angularYLimit, SoftJointLimit, GetAngularYLimit, SetAngularYLimit)
INSTANCE_PROPERTY(ConfigurableJoint, angularZLimit, SoftJointLimit, GetAngularZLimit, SetAngularZLimit)
INSTANCE_PROPERTY(ConfigurableJoint, targetPosition, Vector3f, GetTargetPosition, SetTargetPosition)
INSTANCE_PROPERTY(ConfigurableJoint, targetVelocity, Vector3f, GetTargetVelocity, SetTargetVelocity)
CONFIGURABLE_DRIVE(xDrive, kXDrive)
CONFIGURABLE_DRIVE(yDrive, kYDrive)
CONFIGURABLE_DRIVE(zDrive, kZDrive)
INSTANCE_PROPERTY(ConfigurableJoint, targetRotation, Quaternionf, GetTargetRotation, SetTargetRotation)
INSTANCE_PROPERTY(ConfigurableJoint, targetAngularVelocity, Vector3f, GetTargetAngularVelocity, SetTargetAngularVelocity)
INSTANCE_PROPERTY(ConfigurableJoint, rotationDriveMode, std::int32_t, GetRotationDriveMode, SetRotationDriveMode)
CONFIGURABLE_DRIVE(angularXDrive, kAngularXDrive)
CONFIGURABLE_DRIVE(angularYZDrive, kAngularYZDrive)
CONFIGURABLE_DRIVE(slerpDrive, kSlerpDrive)
INSTANCE_PROPERTY(ConfigurableJoint, projectionMode, std::int32_t, GetProjectionMode, SetProjectionMode)
INSTANCE_PROPERTY(ConfigurableJoint, projectionDistance, float, GetProjectionDistance, SetProjectionDistance)
INSTANCE_PROPERTY(ConfigurableJoint, projectionAngle, float, GetProjectionAngle, SetProjectionAngle)
INSTANCE_BOOL_PROPERTY(ConfigurableJoint, configuredInWorldSpace, GetConfiguredInWorldSpace, SetConfiguredInWorldSpace)
#undef CONFIGURABLE_DRIVE
#undef CONFIGURABLE_MOTION
} // namespace script_bindings
