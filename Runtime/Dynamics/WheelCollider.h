#pragma once
// A vehicle wheel: a kit wheel shape on the car's body that casts down its suspension,
// pushes the body up with a spring and damper, turns with motor and brake torque and
// drives the body with tire forces from a forward and a sideways friction curve. Motor
// torque, brake torque and steer angle live only in the kit shape.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/JointRecords.h"

// Tire force against slip, scaled by the stiffness factor.
struct WheelFrictionCurve
{
    DECLARE_SERIALIZE(WheelFrictionCurve)
    float extremumSlip = 1.0f;
    float extremumValue = 20000.0f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 10000.0f;
    float stiffnessFactor = 1.0f;
};

// The wheel's contact, as GetGroundHit fills it.
struct WheelHit
{
    Vector3f point = Vector3f::zero;
    Vector3f normal = Vector3f::zero;
    Vector3f forwardDir = Vector3f::zero;
    Vector3f sidewaysDir = Vector3f::zero;
    float force = 0.0f;
    float forwardSlip = 0.0f;
    float sidewaysSlip = 0.0f;
    Collider* collider = nullptr;
};

class WheelCollider : public Collider
{
    DECLARE_OBJECT_CLASS(WheelCollider, Collider, 146)
    DECLARE_OBJECT_SERIALIZE()

public:
    WheelCollider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~WheelCollider() override;
    static void InitializeClass();

    void Reset() override;
    void Create() override;
    void ScaleChanged() override;
    Vector3f GetShapeCentre() const override { return m_Center; }
    // The pose update, then the body woken.
    void WheelTransformChanged(int mask);

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float distance);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& spring);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    const WheelFrictionCurve& GetForwardFriction() const { return m_ForwardFriction; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_SidewaysFriction; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);

    // 0 without a kit shape.
    float GetMotorTorque() const;
    void SetMotorTorque(float torque);
    float GetBrakeTorque() const;
    void SetBrakeTorque(float torque);
    // Degrees.
    float GetSteerAngle() const;
    void SetSteerAngle(float angle);
    float GetRpm() const;
    bool IsGrounded() const;
    // False, with the hit untouched, without a shape or a contact.
    bool GetGroundHit(WheelHit& hit) const;

    // Radius and suspension travel by the Transform's lossy y scale, at least 0.00001.
    float GetScaledRadius() const;
    float GetScaledSuspensionDistance() const;

private:
    PhysicsWheel* Wheel() const { return m_Shape != nullptr ? m_Shape->GetWheel() : nullptr; }
    void WakeBody() const;

    Vector3f m_Center = Vector3f::zero;
    JointSpring m_SuspensionSpring{1.0f, 0.0f, 0.0f};
    WheelFrictionCurve m_ForwardFriction;
    WheelFrictionCurve m_SidewaysFriction;
    float m_Radius = 1.0f;
    float m_SuspensionDistance = 0.1f;
    float m_Mass = 1.0f;
};

template <class TransferFunction>
void WheelFrictionCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(extremumSlip, "extremumSlip", 2048);
    transfer.Transfer(extremumValue, "extremumValue", 2048);
    transfer.Transfer(asymptoteSlip, "asymptoteSlip", 2048);
    transfer.Transfer(asymptoteValue, "asymptoteValue", 2048);
    transfer.Transfer(stiffnessFactor, "stiffnessFactor", 2048);
}

// The Collider's material and trigger switch are not stored for a wheel.
template <class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Center, "m_Center", 0);
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance", 2048);
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring", 2048);
    transfer.Transfer(m_Mass, "m_Mass", 2048);
    transfer.Transfer(m_ForwardFriction, "m_ForwardFriction", 0);
    transfer.Transfer(m_SidewaysFriction, "m_SidewaysFriction", 0);
}
