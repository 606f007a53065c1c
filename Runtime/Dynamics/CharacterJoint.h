#pragma once
// The ball-and-socket joint of limbs: the anchors stay together, the turn about the axis
// (twist) stays between a low and a high limit and the turns about the swing axis and the
// third axis (swing 1 and swing 2) within their limits. Its rotation drive, target
// rotation and target angular velocity reach the kit with drive type none, so they are
// kept but move nothing. Degrees here, radians in the kit.

#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/JointRecords.h"
#include "Runtime/Math/Quaternion.h"

class CharacterJoint : public Joint
{
    DECLARE_OBJECT_CLASS(CharacterJoint, Joint, 144)
    DECLARE_OBJECT_SERIALIZE()

public:
    CharacterJoint(BaseAllocator* allocator, ObjectCreationMode mode);
    ~CharacterJoint() override;

    void CheckConsistency() override;
    void Reset() override;
    void ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    void SetSwingAxis(const Vector3f& axis);
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    void SetLowTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    void SetHighTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    void SetSwing1Limit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    void SetSwing2Limit(const SoftJointLimit& limit);
    const JointDrive& GetRotationDrive() const { return m_RotationDrive; }
    void SetRotationDrive(const JointDrive& drive);
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    // Kept (normalised) only while a kit joint exists.
    void SetTargetRotation(const Quaternionf& rotation);
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    void SetTargetAngularVelocity(const Vector3f& velocity);

protected:
    PhysicsJointType GetKitType() const override { return kPhysicsJointSixDof; }
    void PrepareFrameUpdate(PhysicsJointDesc& desc) const override;

private:
    void WriteLimits(PhysicsJointDesc& desc) const;
    void WriteDrives(PhysicsJointDesc& desc) const;

    Vector3f m_SwingAxis{0.0f, 1.0f, 0.0f};
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    Quaternionf m_TargetRotation = Quaternionf::identity;
    Vector3f m_TargetAngularVelocity = Vector3f::zero;
    JointDrive m_RotationDrive;
    // The joint frame's rotation against the own body, from the last frame computation.
    mutable Quaternionf m_FrameRotation = Quaternionf::identity;
};

template <class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferBase(transfer, true, true);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
    transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
    transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
    transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    TransferBreakLimits(transfer);
}
