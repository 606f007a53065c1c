#include "Runtime/Dynamics/JointRecords.h"

#include <cmath>
#include <utility>

float KitBreakLimit(float value)
{
    return value == INFINITY ? kPhysicsUnbreakable : value;
}

PhysicsJointLimitPair ToKitLimits(const JointLimits& limits)
{
    PhysicsJointLimitPair pair;
    pair.low = PhysicsJointLimit{JointDegreesToRadians(limits.min), limits.minBounce, limits.minHardness};
    pair.high = PhysicsJointLimit{JointDegreesToRadians(limits.max), limits.maxBounce, limits.maxHardness};
    if (pair.high.value < pair.low.value)
        std::swap(pair.low, pair.high);
    return pair;
}

PhysicsJointMotor ToKitMotor(const JointMotor& motor)
{
    return PhysicsJointMotor{JointDegreesToRadians(motor.targetVelocity), motor.force, motor.freeSpin != 0};
}

PhysicsSpring ToKitAngularSpring(const JointSpring& spring)
{
    return PhysicsSpring{spring.spring, spring.damper, JointDegreesToRadians(spring.targetPosition)};
}
