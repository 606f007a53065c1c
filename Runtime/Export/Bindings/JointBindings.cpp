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
    return GetScriptWrapper(ScriptWrapperToNativeOrRaise<Joint>(self).GetConnectedBody());
}

void Joint_set_connectedBody(MonoObject* self, MonoObject* value)
{
    Joint& joint = ScriptWrapperToNativeOrRaise<Joint>(self);
    joint.SetConnectedBody(ScriptWrapperToObjectOfClass<Rigidbody>(value));
}

// A property read and written through the joint's getter and setter.
#define JOINT_PROPERTY(Class, Name, NativeType, Getter, Setter)                                                       \
    NativeType Class##_get_##Name(MonoObject* self)                                                                   \
    {                                                                                                                 \
        return ScriptWrapperToNativeOrRaise<Class>(self).Getter();                                                    \
    }                                                                                                                 \
    void Class##_set_##Name(MonoObject* self, NativeType value)                                                       \
    {                                                                                                                 \
        ScriptWrapperToNativeOrRaise<Class>(self).Setter(value);                                                      \
    }

#define JOINT_BOOL_PROPERTY(Class, Name, Getter, Setter)                                                              \
    ScriptBool Class##_get_##Name(MonoObject* self)                                                                   \
    {                                                                                                                 \
        return ToScriptBool(ScriptWrapperToNativeOrRaise<Class>(self).Getter());                                      \
    }                                                                                                                 \
    void Class##_set_##Name(MonoObject* self, ScriptBool value)                                                       \
    {                                                                                                                 \
        ScriptWrapperToNativeOrRaise<Class>(self).Setter(value != 0);                                                 \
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

#define CONFIGURABLE_DRIVE(Name, Slot)                                                                                \
    JointDrive ConfigurableJoint_get_##Name(MonoObject* self)                                                         \
    {                                                                                                                 \
        return ScriptWrapperToNativeOrRaise<ConfigurableJoint>(self).GetDrive(ConfigurableJoint::Slot);               \
    }                                                                                                                 \
    void ConfigurableJoint_set_##Name(MonoObject* self, JointDrive value)                                             \
    {                                                                                                                 \
        ScriptWrapperToNativeOrRaise<ConfigurableJoint>(self).SetDrive(ConfigurableJoint::Slot, value);               \
    }

JOINT_PROPERTY(Joint, axis, Vector3f, GetAxis, SetAxis)
JOINT_PROPERTY(Joint, anchor, Vector3f, GetAnchor, SetAnchor)
JOINT_PROPERTY(Joint, breakForce, float, GetBreakForce, SetBreakForce)
JOINT_PROPERTY(Joint, breakTorque, float, GetBreakTorque, SetBreakTorque)

JOINT_PROPERTY(HingeJoint, motor, JointMotor, GetMotor, SetMotor)
JOINT_PROPERTY(HingeJoint, limits, JointLimits, GetLimits, SetLimits)
JOINT_PROPERTY(HingeJoint, spring, JointSpring, GetSpring, SetSpring)
JOINT_BOOL_PROPERTY(HingeJoint, useMotor, GetUseMotor, SetUseMotor)
JOINT_BOOL_PROPERTY(HingeJoint, useLimits, GetUseLimits, SetUseLimits)
JOINT_BOOL_PROPERTY(HingeJoint, useSpring, GetUseSpring, SetUseSpring)

float HingeJoint_get_velocity(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<HingeJoint>(self).GetVelocity();
}

float HingeJoint_get_angle(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<HingeJoint>(self).GetAngle();
}

JOINT_PROPERTY(SpringJoint, spring, float, GetSpring, SetSpring)
JOINT_PROPERTY(SpringJoint, damper, float, GetDamper, SetDamper)
JOINT_PROPERTY(SpringJoint, minDistance, float, GetMinDistance, SetMinDistance)
JOINT_PROPERTY(SpringJoint, maxDistance, float, GetMaxDistance, SetMaxDistance)

JOINT_PROPERTY(CharacterJoint, swingAxis, Vector3f, GetSwingAxis, SetSwingAxis)
JOINT_PROPERTY(CharacterJoint, lowTwistLimit, SoftJointLimit, GetLowTwistLimit, SetLowTwistLimit)
JOINT_PROPERTY(CharacterJoint, highTwistLimit, SoftJointLimit, GetHighTwistLimit, SetHighTwistLimit)
JOINT_PROPERTY(CharacterJoint, swing1Limit, SoftJointLimit, GetSwing1Limit, SetSwing1Limit)
JOINT_PROPERTY(CharacterJoint, swing2Limit, SoftJointLimit, GetSwing2Limit, SetSwing2Limit)
JOINT_PROPERTY(CharacterJoint, targetRotation, Quaternionf, GetTargetRotation, SetTargetRotation)
JOINT_PROPERTY(CharacterJoint, targetAngularVelocity, Vector3f, GetTargetAngularVelocity, SetTargetAngularVelocity)
JOINT_PROPERTY(CharacterJoint, rotationDrive, JointDrive, GetRotationDrive, SetRotationDrive)

CONFIGURABLE_MOTION(xMotion, 0)
CONFIGURABLE_MOTION(yMotion, 1)
CONFIGURABLE_MOTION(zMotion, 2)
CONFIGURABLE_MOTION(angularXMotion, 3)
CONFIGURABLE_MOTION(angularYMotion, 4)
CONFIGURABLE_MOTION(angularZMotion, 5)
JOINT_PROPERTY(ConfigurableJoint, linearLimit, SoftJointLimit, GetLinearLimit, SetLinearLimit)
JOINT_PROPERTY(ConfigurableJoint, lowAngularXLimit, SoftJointLimit, GetLowAngularXLimit, SetLowAngularXLimit)
JOINT_PROPERTY(ConfigurableJoint, highAngularXLimit, SoftJointLimit, GetHighAngularXLimit, SetHighAngularXLimit)
JOINT_PROPERTY(ConfigurableJoint, angularYLimit, SoftJointLimit, GetAngularYLimit, SetAngularYLimit)
JOINT_PROPERTY(ConfigurableJoint, angularZLimit, SoftJointLimit, GetAngularZLimit, SetAngularZLimit)
JOINT_PROPERTY(ConfigurableJoint, targetPosition, Vector3f, GetTargetPosition, SetTargetPosition)
JOINT_PROPERTY(ConfigurableJoint, targetVelocity, Vector3f, GetTargetVelocity, SetTargetVelocity)
CONFIGURABLE_DRIVE(xDrive, kXDrive)
CONFIGURABLE_DRIVE(yDrive, kYDrive)
CONFIGURABLE_DRIVE(zDrive, kZDrive)
JOINT_PROPERTY(ConfigurableJoint, targetRotation, Quaternionf, GetTargetRotation, SetTargetRotation)
JOINT_PROPERTY(ConfigurableJoint, targetAngularVelocity, Vector3f, GetTargetAngularVelocity, SetTargetAngularVelocity)
JOINT_PROPERTY(ConfigurableJoint, rotationDriveMode, std::int32_t, GetRotationDriveMode, SetRotationDriveMode)
CONFIGURABLE_DRIVE(angularXDrive, kAngularXDrive)
CONFIGURABLE_DRIVE(angularYZDrive, kAngularYZDrive)
CONFIGURABLE_DRIVE(slerpDrive, kSlerpDrive)
JOINT_PROPERTY(ConfigurableJoint, projectionMode, std::int32_t, GetProjectionMode, SetProjectionMode)
JOINT_PROPERTY(ConfigurableJoint, projectionDistance, float, GetProjectionDistance, SetProjectionDistance)
JOINT_PROPERTY(ConfigurableJoint, projectionAngle, float, GetProjectionAngle, SetProjectionAngle)
JOINT_BOOL_PROPERTY(ConfigurableJoint, configuredInWorldSpace, GetConfiguredInWorldSpace, SetConfiguredInWorldSpace)
#undef CONFIGURABLE_DRIVE
#undef CONFIGURABLE_MOTION
#undef JOINT_BOOL_PROPERTY
#undef JOINT_PROPERTY
} // namespace script_bindings
