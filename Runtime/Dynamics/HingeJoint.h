#pragma once
// A joint that lets its body turn about one axis through the anchor, with an optional
// spring towards a target angle, a motor towards a target speed and angle limits.
// Degrees here, radians in the kit.

#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/JointRecords.h"

class HingeJoint : public Joint
{
    DECLARE_OBJECT_CLASS(HingeJoint, Joint, 59)
    DECLARE_OBJECT_SERIALIZE()

public:
    HingeJoint(BaseAllocator* allocator, ObjectCreationMode mode);
    ~HingeJoint() override;

    void Create() override;

    const JointMotor& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor& motor);
    const JointSpring& GetSpring() const { return m_Spring; }
    void SetSpring(const JointSpring& spring);
    const JointLimits& GetLimits() const { return m_Limits; }
    void SetLimits(const JointLimits& limits);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    bool GetUseSpring() const { return m_UseSpring; }
    void SetUseSpring(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use);
    // Degrees and degrees per second; 0 without a kit joint.
    float GetAngle() const;
    float GetVelocity() const;

protected:
    PhysicsJointType GetKitType() const override { return kPhysicsJointRevolute; }

private:
    void SetFlag(unsigned flag, bool on);

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
};

template <class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferBase(transfer, true, true);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferBreakLimits(transfer);
}
