#pragma once
// Pushes the Rigidbody of its game object with four fixed vectors every fixed step,
// with the behaviours' "FixedUpdate", before the physics step.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"

class ConstantForce : public Behaviour
{
    DECLARE_OBJECT_CLASS(ConstantForce, Behaviour, 75)
    DECLARE_OBJECT_SERIALIZE()

public:
    ConstantForce(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ConstantForce() override;

    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    Vector3f m_Force = Vector3f::zero;
    Vector3f m_RelativeForce = Vector3f::zero;
    Vector3f m_Torque = Vector3f::zero;
    Vector3f m_RelativeTorque = Vector3f::zero;
};

template <class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}
