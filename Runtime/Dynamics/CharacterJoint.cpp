/*
 * Translates limits, a drive and targets into descriptions for the kit's six-degree joint. Create
 * fills a whole description, while the setters reject values that are not finite and otherwise
 * pass a live joint only the part they change. ComputeWorldFrame builds the joint's axes from the
 * Transform and, as a side effect, stores m_FrameRotation. SetTargetRotation relies on that value,
 * so the frame has to be computed before a target is converted.
 */
#include "Runtime/Dynamics/CharacterJoint.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsChecks.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector3Rotation.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(CharacterJoint)
IMPLEMENT_OBJECT_SERIALIZE(CharacterJoint)

namespace
{
// Swing and twist limited, the anchors held together.
void SetCharacterMotions(PhysicsJointDesc& desc)
{
    desc.motions[kPhysicsAxisTwist] = kPhysicsMotionLimited;
    desc.motions[kPhysicsAxisSwing1] = kPhysicsMotionLimited;
    desc.motions[kPhysicsAxisSwing2] = kPhysicsMotionLimited;
}

} // namespace

CharacterJoint::CharacterJoint(BaseAllocator* allocator, ObjectCreationMode mode) : Joint(allocator, mode)
{
}

CharacterJoint::~CharacterJoint() = default;

void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowTwistLimit.limit = std::clamp(m_LowTwistLimit.limit, -180.0f, 180.0f);
    m_HighTwistLimit.limit = std::clamp(m_HighTwistLimit.limit, -180.0f, 180.0f);
    // A swing limit is a single angle, so a negative one is raised to 0: -30 becomes 0. The twist
    // has two signed ends and may lie anywhere from -180 to 180.
    m_Swing1Limit.limit = std::clamp(m_Swing1Limit.limit, 0.0f, 180.0f);
    m_Swing2Limit.limit = std::clamp(m_Swing2Limit.limit, 0.0f, 180.0f);
}

void CharacterJoint::Reset()
{
    Super::Reset();
    m_LowTwistLimit = SoftJointLimit{};
    m_LowTwistLimit.limit = -20.0f;
    m_HighTwistLimit = SoftJointLimit{};
    m_HighTwistLimit.limit = 70.0f;
    m_Swing1Limit = SoftJointLimit{};
    m_Swing1Limit.limit = 40.0f;
    m_Swing2Limit = SoftJointLimit{};
    m_RotationDrive.positionSpring = 50.0f;
    m_RotationDrive.positionDamper = 5.0f;
    m_RotationDrive.maximumForce = 20.0f;
}

void CharacterJoint::ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    Transform* transform = QueryTransform(*this);
    // An axis of almost no length has no direction to normalise, so x takes its place.
    const Vector3f localAxis = SquaredLength(m_Axis) < kSmallestJointAxis ? Vector3f{1.0f, 0.0f, 0.0f} : m_Axis;
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : m_Anchor;
    axis = transform != nullptr ? transform->TransformDirection(localAxis) : localAxis;
    normal = transform != nullptr ? transform->TransformDirection(m_SwingAxis) : m_SwingAxis;
    // The two configured axes need not be at right angles, but a rotation matrix needs three
    // perpendicular unit axes. The cross product below supplies the third.
    OrthoNormalize(axis, normal);
    Matrix3x3f frame;
    frame.SetAxes(axis, normal, CrossProduct(axis, normal));
    const Quaternionf bodyRotation = transform != nullptr ? transform->GetRotation() : Quaternionf::identity;
    // This is the rotation that, multiplied by the body's rotation, gives the joint frame. For an
    // unrotated body with axis x and swing axis y it is the identity. It is stored from a const
    // method, hence the mutable member.
    m_FrameRotation = QuaternionMultiply(Matrix3x3ToQuaternion(frame), Conjugate(bodyRotation));
}

void CharacterJoint::WriteLimits(PhysicsJointDesc& desc) const
{
    desc.twistLimit = ToKitTwistLimits(m_LowTwistLimit, m_HighTwistLimit);
    desc.swing1Limit = ToKitAngularLimit(m_Swing1Limit);
    desc.swing2Limit = ToKitAngularLimit(m_Swing2Limit);
}

void CharacterJoint::WriteDrives(PhysicsJointDesc& desc) const
{
    // The drive's mode is not handed over: the drives stay off.
    const PhysicsJointDrive drive{0, m_RotationDrive.positionSpring, m_RotationDrive.positionDamper,
                                  m_RotationDrive.maximumForce};
    // The three slots get equal values, so swing, twist and slerp drives agree.
    desc.swingDrive = drive;
    desc.twistDrive = drive;
    desc.slerpDrive = drive;
}

void CharacterJoint::Create()
{
    PhysicsJointDesc desc = StartDesc();
    // Locking all three directions is what holds the anchors together; SetCharacterMotions writes
    // only the three turns.
    desc.motions[kPhysicsAxisX] = kPhysicsMotionLocked;
    desc.motions[kPhysicsAxisY] = kPhysicsMotionLocked;
    desc.motions[kPhysicsAxisZ] = kPhysicsMotionLocked;
    SetCharacterMotions(desc);
    desc.sixDofFlags = kPhysicsSixDofSlerpDrive;
    WriteLimits(desc);
    desc.driveAngularVelocity = m_TargetAngularVelocity;
    WriteDrives(desc);
    CreateOrUpdate(desc);
    // This has to follow CreateOrUpdate, because SetTargetRotation does nothing but mark the
    // object dirty while m_Joint is null. With a joint, the body's present rotation replaces any
    // target set earlier.
    if (Transform* transform = QueryTransform(*this))
        SetTargetRotation(transform->GetRotation());
}

void CharacterJoint::PrepareFrameUpdate(PhysicsJointDesc& desc) const
{
    // The limit and drive setters put the same three motions into their live updates, so these
    // descriptions agree with Create on which turns are limited.
    SetCharacterMotions(desc);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    if (!CheckFinite(IsFiniteVector(axis)))
        return;
    m_SwingAxis = axis;
    SetDirty();
    // The swing axis acts only through the joint frame, so the frame is applied again and no limit
    // is sent.
    ApplyFrame(1);
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    if (!CheckFinite(IsFiniteLimit(limit)))
        return;
    m_LowTwistLimit = limit;
    SetDirty();
    UpdateLive([&](PhysicsJointDesc& desc) {
        SetCharacterMotions(desc);
        // Low and high travel as one pair, so a change to either end sends both, the other from
        // its stored value.
        desc.twistLimit = ToKitTwistLimits(m_LowTwistLimit, m_HighTwistLimit);
    });
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    if (!CheckFinite(IsFiniteLimit(limit)))
        return;
    m_HighTwistLimit = limit;
    SetDirty();
    UpdateLive([&](PhysicsJointDesc& desc) {
        SetCharacterMotions(desc);
        desc.twistLimit = ToKitTwistLimits(m_LowTwistLimit, m_HighTwistLimit);
    });
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    if (!CheckFinite(IsFiniteLimit(limit)))
        return;
    m_Swing1Limit = limit;
    SetDirty();
    UpdateLive([&](PhysicsJointDesc& desc) {
        SetCharacterMotions(desc);
        desc.swing1Limit = ToKitAngularLimit(m_Swing1Limit);
    });
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    if (!CheckFinite(IsFiniteLimit(limit)))
        return;
    m_Swing2Limit = limit;
    SetDirty();
    UpdateLive([&](PhysicsJointDesc& desc) {
        SetCharacterMotions(desc);
        desc.swing2Limit = ToKitAngularLimit(m_Swing2Limit);
    });
}

void CharacterJoint::SetRotationDrive(const JointDrive& drive)
{
    if (!CheckFinite(IsFiniteDrive(drive)))
        return;
    m_RotationDrive = drive;
    SetDirty();
    UpdateLive([&](PhysicsJointDesc& desc) {
        SetCharacterMotions(desc);
        WriteDrives(desc);
    });
}

void CharacterJoint::SetTargetRotation(const Quaternionf& rotation)
{
    if (!CheckFinite(IsFiniteQuaternion(rotation)))
        return;
    SetDirty();
    if (m_Joint == nullptr)
        return;
    // The conjugate is the inverse only for a unit quaternion, and the product below uses it as
    // one.
    m_TargetRotation = NormalizeQuaternionSafe(rotation);
    // The target in the joint frame: F × conjugate(T) × conjugate(F).
    const Quaternionf& frame = m_FrameRotation;
    // Multiplying by the frame on one side and its conjugate on the other expresses the turn in
    // the joint's axes. With an identity frame, a target of 30 degrees about x goes out as -30
    // degrees about x.
    m_Joint->SetDriveOrientation(
        QuaternionMultiply(QuaternionMultiply(frame, Conjugate(m_TargetRotation)), Conjugate(frame)));
}

void CharacterJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    if (!CheckFinite(IsFiniteVector(velocity)))
        return;
    // Unlike the target rotation, the velocity is kept without a joint as well, and Create hands
    // it over later.
    m_TargetAngularVelocity = velocity;
    SetDirty();
    if (m_Joint != nullptr)
        m_Joint->SetDriveAngularVelocity(m_TargetAngularVelocity);
}
