#pragma once
// The joint of the kit's six degrees of freedom, field for field: each linear and angular
// motion locked, limited or free, soft limits, position and velocity drives per axis, a
// slerp drive, drive targets, projection, and axes taken in world space on request.
// Angles are degrees here and radians in the kit; distances are not converted.

#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/JointRecords.h"
#include "Runtime/Math/Quaternion.h"

class ConfigurableJoint : public Joint
{
    DECLARE_OBJECT_CLASS(ConfigurableJoint, Joint, 153)
    DECLARE_OBJECT_SERIALIZE()

public:
    ConfigurableJoint(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ConfigurableJoint() override;

    void Reset() override;
    void ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;

    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    void SetSecondaryAxis(const Vector3f& axis);

    // Motions: 0 locked, 1 limited, 2 free. Index as the kit's axes: x, y, z, then the
    // angular x (twist), y (swing 1) and z (swing 2) motions.
    int GetMotion(int axis) const { return m_Motions[axis]; }
    void SetMotion(int axis, int motion);

    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    void SetLinearLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    void SetLowAngularXLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    void SetHighAngularXLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    void SetAngularYLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    void SetAngularZLimit(const SoftJointLimit& limit);

    enum DriveSlot
    {
        kXDrive,
        kYDrive,
        kZDrive,
        kAngularXDrive,
        kAngularYZDrive,
        kSlerpDrive,
        kDriveCount
    };
    const JointDrive& GetDrive(DriveSlot slot) const { return m_Drives[slot]; }
    void SetDrive(DriveSlot slot, const JointDrive& drive);

    int GetRotationDriveMode() const { return m_RotationDriveMode; }
    void SetRotationDriveMode(int mode);
    int GetProjectionMode() const { return m_ProjectionMode; }
    void SetProjectionMode(int mode);
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    void SetProjectionDistance(float distance);
    // Degrees.
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetProjectionAngle(float angle);

    // Drive targets: kept and handed to a live kit joint at once.
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    void SetTargetPosition(const Vector3f& position);
    // Handed over as it is; the kit treats a zero rotation as the identity.
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    void SetTargetRotation(const Quaternionf& rotation);
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    void SetTargetVelocity(const Vector3f& velocity);
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    void SetTargetAngularVelocity(const Vector3f& velocity);

    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    // Rebuilds the kit joint from scratch with fresh frames.
    void SetConfiguredInWorldSpace(bool worldSpace);

    // The settings written into a six-degree-of-freedom descriptor (no bodies or frames).
    void FillDesc(PhysicsJointDesc& desc) const;

protected:
    PhysicsJointType GetKitType() const override { return kPhysicsJointSixDof; }
    bool SwapsBodies() const override { return m_ConfiguredInWorldSpace; }

private:
    // Marks dirty and updates a simulating kit joint's settings in place.
    void ApplyToJoint();

    Vector3f m_SecondaryAxis{0.0f, 1.0f, 0.0f};
    int m_Motions[6] = {kPhysicsMotionFree, kPhysicsMotionFree, kPhysicsMotionFree,
                        kPhysicsMotionFree, kPhysicsMotionFree, kPhysicsMotionFree};
    SoftJointLimit m_LinearLimit;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    JointDrive m_Drives[kDriveCount];
    int m_ProjectionMode = 0;
    float m_ProjectionDistance = 0.1f;
    float m_ProjectionAngle = 5.0f;
    int m_RotationDriveMode = 0;
    bool m_ConfiguredInWorldSpace = false;
    Vector3f m_TargetPosition = Vector3f::zero;
    Quaternionf m_TargetRotation = Quaternionf::identity;
    Vector3f m_TargetVelocity = Vector3f::zero;
    Vector3f m_TargetAngularVelocity = Vector3f::zero;
};

template <class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferBase(transfer, true, true);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
    transfer.Transfer(m_Motions[0], "m_XMotion");
    transfer.Transfer(m_Motions[1], "m_YMotion");
    transfer.Transfer(m_Motions[2], "m_ZMotion");
    transfer.Transfer(m_Motions[3], "m_AngularXMotion");
    transfer.Transfer(m_Motions[4], "m_AngularYMotion");
    transfer.Transfer(m_Motions[5], "m_AngularZMotion");
    transfer.Transfer(m_LinearLimit, "m_LinearLimit");
    transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
    transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
    transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
    transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    transfer.Transfer(m_TargetPosition, "m_TargetPosition");
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
    transfer.Transfer(m_Drives[kXDrive], "m_XDrive");
    transfer.Transfer(m_Drives[kYDrive], "m_YDrive");
    transfer.Transfer(m_Drives[kZDrive], "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation");
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(m_Drives[kAngularXDrive], "m_AngularXDrive");
    transfer.Transfer(m_Drives[kAngularYZDrive], "m_AngularYZDrive");
    transfer.Transfer(m_Drives[kSlerpDrive], "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Align();
    TransferBreakLimits(transfer);
}
