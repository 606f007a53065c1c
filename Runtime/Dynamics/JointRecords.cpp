/*
 * Converts the engine's joint records into the kit's, field by field. Angles and angular speeds
 * change from degrees to radians, while forces, bounce, spring and damper values pass through
 * unchanged. The finite tests let callers refuse a record before it is converted.
 */
#include "Runtime/Dynamics/JointRecords.h"

#include <cmath>
#include <utility>

float KitBreakLimit(float value)
{
    // Only positive infinity is replaced; other values pass unchanged.
    return value == INFINITY ? kPhysicsUnbreakable : value;
}

PhysicsJointLimitPair ToKitLimits(const JointLimits& limits)
{
    PhysicsJointLimitPair pair;
    pair.low = PhysicsJointLimit{JointDegreesToRadians(limits.min), limits.minBounce, limits.minHardness};
    pair.high = PhysicsJointLimit{JointDegreesToRadians(limits.max), limits.maxBounce, limits.maxHardness};
    // Whole limits are swapped, so bounce and hardness stay with their angle: min 90 and max -45
    // give low -0.785 and high 1.571.
    if (pair.high.value < pair.low.value)
        std::swap(pair.low, pair.high);
    return pair;
}

PhysicsJointMotor ToKitMotor(const JointMotor& motor)
{
    // 360 degrees per second becomes about 6.283, and any nonzero freeSpin counts as true.
    return PhysicsJointMotor{JointDegreesToRadians(motor.targetVelocity), motor.force, motor.freeSpin != 0};
}

PhysicsSpring ToKitAngularSpring(const JointSpring& spring)
{
    return PhysicsSpring{spring.spring, spring.damper, JointDegreesToRadians(spring.targetPosition)};
}

PhysicsSoftLimit ToKitAngularLimit(const SoftJointLimit& limit)
{
    return PhysicsSoftLimit{JointDegreesToRadians(limit.limit), limit.bouncyness, limit.spring, limit.damper};
}

PhysicsSoftLimit ToKitLinearLimit(const SoftJointLimit& limit)
{
    // This limit is a distance, so it is not converted.
    return PhysicsSoftLimit{limit.limit, limit.bouncyness, limit.spring, limit.damper};
}

PhysicsSoftLimitPair ToKitTwistLimits(const SoftJointLimit& low, const SoftJointLimit& high)
{
    PhysicsSoftLimitPair pair{ToKitAngularLimit(low), ToKitAngularLimit(high)};
    if (pair.high.value < pair.low.value)
        std::swap(pair.low, pair.high);
    return pair;
}

PhysicsJointDrive ToKitDrive(const JointDrive& drive)
{
    return PhysicsJointDrive{drive.mode, drive.positionSpring, drive.positionDamper, drive.maximumForce};
}

bool IsFiniteLimit(const SoftJointLimit& limit)
{
    return std::isfinite(limit.limit) && std::isfinite(limit.bouncyness) && std::isfinite(limit.spring) &&
           std::isfinite(limit.damper);
}

bool IsFiniteDrive(const JointDrive& drive)
{
    // The mode is an integer and needs no test.
    return std::isfinite(drive.positionSpring) && std::isfinite(drive.positionDamper) &&
           std::isfinite(drive.maximumForce);
}
