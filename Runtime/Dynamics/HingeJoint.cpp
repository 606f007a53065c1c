/*
 * Turns the hinge's motor, limit and spring records into one revolute descriptor and keeps a live
 * joint in step with them. Records and switches are independent: a record changed while its switch
 * is off is still stored and written to the joint. The setters store their member before they
 * touch the live joint, so without one the value waits for Create. Angles and angular speeds
 * become radians on the way in and degrees on the way out.
 */
#include "Runtime/Dynamics/HingeJoint.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsChecks.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(HingeJoint)
IMPLEMENT_OBJECT_SERIALIZE(HingeJoint)

namespace
{
bool IsFinite(float a, float b, float c)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}
} // namespace

HingeJoint::HingeJoint(BaseAllocator* allocator, ObjectCreationMode mode) : Joint(allocator, mode)
{
}

HingeJoint::~HingeJoint() = default;

void HingeJoint::Create()
{
    // This has to come first, since reading back a live joint would overwrite the settings written
    // below.
    PhysicsJointDesc desc = StartDesc();
    desc.motor = ToKitMotor(m_Motor);
    desc.limits = ToKitLimits(m_Limits);
    desc.spring = ToKitAngularSpring(m_Spring);
    // Always rebuilt from the three switches, never taken from the live joint.
    desc.revoluteFlags = (m_UseMotor ? kPhysicsRevoluteMotorEnabled : 0u) |
                         (m_UseLimits ? kPhysicsRevoluteLimitEnabled : 0u) |
                         (m_UseSpring ? kPhysicsRevoluteSpringEnabled : 0u);
    CreateOrUpdate(desc);
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    // The motor has two floats to test, so the third argument is a finite filler; freeSpin is an
    // integer.
    if (!CheckFinite(IsFinite(motor.targetVelocity, motor.force, 0.0f)))
        return;
    m_Motor = motor;
    SetDirty();
    UpdateLive([&](PhysicsJointDesc& desc) { desc.motor = ToKitMotor(m_Motor); });
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    if (!CheckFinite(IsFinite(spring.spring, spring.damper, spring.targetPosition)))
        return;
    m_Spring = spring;
    SetDirty();
    UpdateLive([&](PhysicsJointDesc& desc) { desc.spring = ToKitAngularSpring(m_Spring); });
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    if (!CheckFinite(IsFinite(limits.min, limits.minBounce, limits.minHardness) &&
                     IsFinite(limits.max, limits.maxBounce, limits.maxHardness)))
        return;
    // Stored as given: ToKitLimits orders a reversed pair for the kit only, so GetLimits returns
    // the caller's order.
    m_Limits = limits;
    SetDirty();
    UpdateLive([&](PhysicsJointDesc& desc) { desc.limits = ToKitLimits(m_Limits); });
}

void HingeJoint::SetFlag(unsigned flag, bool on)
{
    UpdateLive([&](PhysicsJointDesc& desc) {
        // One bit changes in the flags read back: with motor and limit on, clearing the motor bit
        // leaves the limit on.
        desc.revoluteFlags = on ? (desc.revoluteFlags | flag) : (desc.revoluteFlags & ~flag);
    });
}

void HingeJoint::SetUseMotor(bool use)
{
    m_UseMotor = use;
    SetDirty();
    SetFlag(kPhysicsRevoluteMotorEnabled, use);
}

void HingeJoint::SetUseSpring(bool use)
{
    m_UseSpring = use;
    SetDirty();
    SetFlag(kPhysicsRevoluteSpringEnabled, use);
}

void HingeJoint::SetUseLimits(bool use)
{
    m_UseLimits = use;
    SetDirty();
    SetFlag(kPhysicsRevoluteLimitEnabled, use);
}

float HingeJoint::GetAngle() const
{
    // A kit angle of about 1.5708 comes back as 90.
    return m_Joint != nullptr ? JointRadiansToDegrees(m_Joint->GetAngle()) : 0.0f;
}

float HingeJoint::GetVelocity() const
{
    return m_Joint != nullptr ? JointRadiansToDegrees(m_Joint->GetVelocity()) : 0.0f;
}
