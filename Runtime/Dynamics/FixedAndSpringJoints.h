#pragma once
// The fixed joint welds its body to the connected body (or the world): every motion
// locked. The spring joint keeps the two anchors between a minimum and a maximum
// distance with a spring and damper beyond them.

#include "Runtime/Dynamics/Joint.h"

class FixedJoint : public Joint
{
    DECLARE_OBJECT_CLASS(FixedJoint, Joint, 138)
    DECLARE_OBJECT_SERIALIZE()

public:
    FixedJoint(BaseAllocator* allocator, ObjectCreationMode mode);
    ~FixedJoint() override;
    void Create() override;

protected:
    PhysicsJointType GetKitType() const override { return kPhysicsJointSixDof; }
};

class SpringJoint : public Joint
{
    DECLARE_OBJECT_CLASS(SpringJoint, Joint, 145)
    DECLARE_OBJECT_SERIALIZE()

public:
    SpringJoint(BaseAllocator* allocator, ObjectCreationMode mode);
    ~SpringJoint() override;
    void Reset() override;
    void Create() override;

    float GetSpring() const { return m_Spring; }
    void SetSpring(float spring);
    float GetDamper() const { return m_Damper; }
    void SetDamper(float damper);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);

protected:
    PhysicsJointType GetKitType() const override { return kPhysicsJointDistance; }

private:
    // The ordered pair of distances into the descriptor.
    void WriteDistances(PhysicsJointDesc& desc) const;

    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.5f;
    float m_Spring = 2.0f;
    float m_Damper = 0.2f;
};

template <class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferBase(transfer, false, false);
    TransferBreakLimits(transfer);
}

template <class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferBase(transfer, true, false);
    transfer.Transfer(m_Spring, "m_Spring", 0x800);
    transfer.Transfer(m_Damper, "m_Damper", 0x800);
    transfer.Transfer(m_MinDistance, "m_MinDistance", 0x800);
    transfer.Transfer(m_MaxDistance, "m_MaxDistance", 0x800);
    TransferBreakLimits(transfer);
}
