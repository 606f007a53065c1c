#pragma once
// The kit's wheel: a shape on a body that casts along its suspension (the shape's local
// -y) instead of colliding, pushes the body up with a spring-damper suspension, turns an
// axle of its own with motor and brake torque, and drives the body along the ground with
// tire forces from two friction curves (forward and sideways).

#include "Runtime/Math/Vector3.h"

class PhysicsShape;

// Tire force against slip: rises to (extremumSlip, extremumValue), falls to
// (asymptoteSlip, asymptoteValue) and stays there, scaled by the stiffness factor.
struct PhysicsTireFunction
{
    float extremumSlip = 1.0f;
    float extremumValue = 0.02f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 0.01f;
    float stiffnessFactor = 1.0f;
};

// Suspension: spring and damper constants, and the rest target as a fraction of the
// travel (0 rests at full extension).
struct PhysicsWheelSuspension
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetValue = 0.0f;
};

struct PhysicsWheelContact
{
    Vector3f point = Vector3f::zero;
    Vector3f normal = Vector3f::zero;
    Vector3f longitudinalDirection = Vector3f::zero;
    Vector3f lateralDirection = Vector3f::zero;
    float contactForce = 0.0f;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    // The shape touched; null in the air.
    PhysicsShape* otherShape = nullptr;
};

class PhysicsWheel
{
public:
    virtual ~PhysicsWheel() = default;
    virtual void SetRadius(float radius) = 0;
    virtual void SetSuspensionTravel(float travel) = 0;
    virtual void SetSuspension(const PhysicsWheelSuspension& suspension) = 0;
    virtual void SetInverseWheelMass(float inverseMass) = 0;
    virtual float GetInverseWheelMass() const = 0;
    virtual void SetLongitudinalTireForceFunction(const PhysicsTireFunction& function) = 0;
    virtual void SetLateralTireForceFunction(const PhysicsTireFunction& function) = 0;
    virtual void SetMotorTorque(float torque) = 0;
    virtual float GetMotorTorque() const = 0;
    virtual void SetBrakeTorque(float torque) = 0;
    virtual float GetBrakeTorque() const = 0;
    // Radians about the suspension axis.
    virtual void SetSteerAngle(float angle) = 0;
    virtual float GetSteerAngle() const = 0;
    // Radians per second.
    virtual float GetAxleSpeed() const = 0;
    // The contact of the last step; its shape is null in the air.
    virtual PhysicsWheelContact GetContact() const = 0;
};
