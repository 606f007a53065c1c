#pragma once
// The small serialized records that joints share, and the conversions onto the kit's
// records: degrees on the engine side, radians in the kit.

#include "Runtime/Dynamics/PhysicsJointKit.h"
#include "Runtime/Serialize/SerializeTraits.h"

constexpr float kJointPi = 3.1415927f;

inline float JointDegreesToRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * kJointPi;
}

inline float JointRadiansToDegrees(float radians)
{
    return radians * 0.5f / kJointPi * 360.0f;
}

// A break limit of infinity reaches the kit as the largest finite float.
float KitBreakLimit(float value);

struct JointSpring
{
    DECLARE_SERIALIZE(JointSpring)
    float spring = 0.0f;
    float damper = 0.0f;
    // Degrees for the hinge.
    float targetPosition = 0.0f;
};

struct JointMotor
{
    DECLARE_SERIALIZE(JointMotor)
    // Degrees per second.
    float targetVelocity = 0.0f;
    float force = 0.0f;
    int freeSpin = 0;
};

// Serialized as min, max, minBounce, maxBounce; the hardness values live only while the
// game runs.
struct JointLimits
{
    DECLARE_SERIALIZE(JointLimits)
    float min = 0.0f;
    float minBounce = 0.0f;
    float minHardness = 0.0f;
    float max = 0.0f;
    float maxBounce = 0.0f;
    float maxHardness = 0.0f;
};

// A limit that may give: degrees for angular limits, a distance for the linear one.
struct SoftJointLimit
{
    DECLARE_SERIALIZE(SoftJointLimit)
    float limit = 0.0f;
    float bouncyness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
};

// mode: bit 0 position drive, bit 1 velocity drive, 0 none.
struct JointDrive
{
    DECLARE_SERIALIZE(JointDrive)
    int mode = 0;
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = 0.0f;
};

// Low and high limit in radians, exchanged whole when the high one is below the low one.
PhysicsJointLimitPair ToKitLimits(const JointLimits& limits);
PhysicsJointMotor ToKitMotor(const JointMotor& motor);
// The target is converted from degrees.
PhysicsSpring ToKitAngularSpring(const JointSpring& spring);
// The limit value converted from degrees.
PhysicsSoftLimit ToKitAngularLimit(const SoftJointLimit& limit);
PhysicsSoftLimit ToKitLinearLimit(const SoftJointLimit& limit);
// Low and high twist limits converted, exchanged whole when the high one is below.
PhysicsSoftLimitPair ToKitTwistLimits(const SoftJointLimit& low, const SoftJointLimit& high);
PhysicsJointDrive ToKitDrive(const JointDrive& drive);
bool IsFiniteLimit(const SoftJointLimit& limit);
bool IsFiniteDrive(const JointDrive& drive);

template <class TransferFunction>
void SoftJointLimit::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(limit, "limit", 0x800);
    transfer.Transfer(bouncyness, "bouncyness", 0x800);
    transfer.Transfer(spring, "spring", 0x800);
    transfer.Transfer(damper, "damper", 0x800);
}

template <class TransferFunction>
void JointDrive::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(mode, "mode", 0x800);
    transfer.Transfer(positionSpring, "positionSpring", 0x800);
    transfer.Transfer(positionDamper, "positionDamper", 0x800);
    transfer.Transfer(maximumForce, "maximumForce", 0x800);
}

template <class TransferFunction>
void JointSpring::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(spring, "spring", 0x800);
    transfer.Transfer(damper, "damper", 0x800);
    transfer.Transfer(targetPosition, "targetPosition", 0x800);
}

template <class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetVelocity, "targetVelocity", 0x800);
    transfer.Transfer(force, "force", 0);
    transfer.Transfer(freeSpin, "freeSpin", 0x100);
}

template <class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min", 0x800);
    transfer.Transfer(max, "max", 0x800);
    transfer.Transfer(minBounce, "minBounce", 0x800);
    transfer.Transfer(maxBounce, "maxBounce", 0x800);
}
