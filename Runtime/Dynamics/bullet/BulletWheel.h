#pragma once
// The wheel of a wheel shape, on a model of ours. Private to this folder.
//
// Before each step every wheel casts a ray from its centre down its suspension (the
// shape's local -y) over the travel plus the radius. On the ground:
// - compression c = travel + radius - hit distance; the suspension pushes the body up at
//   the contact with spring × (c - target × travel) + damper × compression speed, never
//   pulling (the damper at most stops the compression within the step);
// - the axle (inertia ½ m r² of the wheel's mass and radius) gains motor torque and loses
//   brake torque (a brake never turns it backwards);
// - slips are speeds: the forward slip is the axle's rim speed minus the body's speed
//   along the ground-projected wheel forward, the sideways slip the body's speed across;
// - each tire's impulse over the step is at most its friction curve at the slip the step
//   began with (scaled by the stiffness factor) times the step, and only what cancels
//   the slip: the wheels of a body share that out in a few passes over all of them (as a
//   constraint solver does), so that no wheel undoes another's push; the forward impulse
//   turns the axle back by impulse × radius.
// In the air the axle turns with motor and brake torque alone.

#include "Runtime/Dynamics/PhysicsWheelKit.h"

#include <btBulletDynamicsCommon.h>

#include <vector>

class BulletBody;
class BulletShape;

class BulletWheel final : public PhysicsWheel
{
public:
    BulletWheel(BulletShape& shape, float suspensionTravel, const PhysicsWheelSuspension& suspension,
                float inverseWheelMass, const PhysicsTireFunction& longitudinal, const PhysicsTireFunction& lateral);

    void SetRadius(float radius) override;
    void SetSuspensionTravel(float travel) override { m_Travel = travel; }
    void SetSuspension(const PhysicsWheelSuspension& suspension) override { m_Suspension = suspension; }
    void SetInverseWheelMass(float inverseMass) override { m_InverseMass = inverseMass; }
    float GetInverseWheelMass() const override { return m_InverseMass; }
    void SetLongitudinalTireForceFunction(const PhysicsTireFunction& function) override { m_Longitudinal = function; }
    void SetLateralTireForceFunction(const PhysicsTireFunction& function) override { m_Lateral = function; }
    void SetMotorTorque(float torque) override { m_MotorTorque = torque; }
    float GetMotorTorque() const override { return m_MotorTorque; }
    void SetBrakeTorque(float torque) override { m_BrakeTorque = torque; }
    float GetBrakeTorque() const override { return m_BrakeTorque; }
    void SetSteerAngle(float angle) override { m_SteerAngle = angle; }
    float GetSteerAngle() const override { return m_SteerAngle; }
    float GetAxleSpeed() const override { return m_AxleSpeed; }
    PhysicsWheelContact GetContact() const override { return m_Contact; }

    // One step of the model for all the scene's wheels on bodies.
    static void StepWheels(const std::vector<BulletShape*>& wheels, float dt);
    // The shape touched went away.
    void ForgetShape(const BulletShape& shape);

    // The tire force of a friction curve at a slip's size.
    static float TireForce(const PhysicsTireFunction& function, float slip);

private:
    void TurnAxle(float dt);
    // The cast, the suspension and the axle's torques; true on the ground, with the tire
    // frame set up for the friction passes.
    bool BeginStep(float dt);
    // One pass of the tire impulses.
    void SolveTires();

    // The step's tire frame and impulse bounds.
    struct TireState
    {
        btRigidBody* body = nullptr;
        // Bullet's vectors start uninitialised: these start at zero, so a reset copies values.
        btVector3 arm{0, 0, 0};
        btVector3 forward{0, 0, 0};
        btVector3 sideways{0, 0, 0};
        btVector3 groundVelocity{0, 0, 0};
        btVector3 suspensionImpulse{0, 0, 0};
        float forwardMass = 0.0f;
        float sidewaysMass = 0.0f;
        float forwardBound = 0.0f;
        float sidewaysBound = 0.0f;
        float forwardImpulse = 0.0f;
        float sidewaysImpulse = 0.0f;
    };

    BulletShape& m_Shape;
    float m_Travel;
    PhysicsWheelSuspension m_Suspension;
    float m_InverseMass;
    PhysicsTireFunction m_Longitudinal;
    PhysicsTireFunction m_Lateral;
    float m_MotorTorque = 0.0f;
    float m_BrakeTorque = 0.0f;
    float m_SteerAngle = 0.0f;
    float m_AxleSpeed = 0.0f;
    // Angular impulse the brake can still spend holding a locked axle this step.
    float m_BrakeLeft = 0.0f;
    PhysicsWheelContact m_Contact;
    TireState m_Tire;
};
