/*
 * Holds the settings of a six-degree-of-freedom joint and carries them into a kit joint. Create
 * starts from the base's descriptor, lets FillDesc write the settings over it, then reloads the
 * present kit joint or makes a new one. Limits, motions, drives and projection reach a simulating
 * joint through ApplyToJoint, drive targets go straight to the kit joint, and the secondary axis
 * goes through ApplyFrame. Switching to or from world space releases the kit joint and builds it
 * again.
 */
#include "Runtime/Dynamics/ConfigurableJoint.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsChecks.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Math/Vector3Rotation.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(ConfigurableJoint)
IMPLEMENT_OBJECT_SERIALIZE(ConfigurableJoint)

ConfigurableJoint::ConfigurableJoint(BaseAllocator* allocator, ObjectCreationMode mode) : Joint(allocator, mode)
{
}

ConfigurableJoint::~ConfigurableJoint() = default;

// These values repeat the member initialisers in the header, so a changed default has to be
// changed in both places.
void ConfigurableJoint::Reset()
{
    Super::Reset();
    m_SecondaryAxis = Vector3f{0.0f, 1.0f, 0.0f};
    std::fill(std::begin(m_Motions), std::end(m_Motions), int{kPhysicsMotionFree});
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit{};
    std::fill(std::begin(m_Drives), std::end(m_Drives), JointDrive{});
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 5.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_TargetPosition = Vector3f::zero;
    m_TargetRotation = Quaternionf::identity;
    m_TargetVelocity = Vector3f::zero;
    m_TargetAngularVelocity = Vector3f::zero;
}

void ConfigurableJoint::ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    // An axis too short to give a direction falls back to x, so the orthonormalising below has
    // something to work with.
    const Vector3f localAxis = SquaredLength(m_Axis) < kSmallestJointAxis ? Vector3f{1.0f, 0.0f, 0.0f} : m_Axis;
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : m_Anchor;
    // World space applies to the two axes only; the anchor above still goes through the Transform.
    // On an object turned 90 degrees about z, the axis (1, 0, 0) becomes (0, 1, 0) here, but stays
    // (1, 0, 0) when configured in world space.
    if (m_ConfiguredInWorldSpace || transform == nullptr)
    {
        axis = localAxis;
        normal = m_SecondaryAxis;
    }
    else
    {
        axis = transform->TransformDirection(localAxis);
        normal = transform->TransformDirection(m_SecondaryAxis);
    }
    // The two axes are set independently, so they need not be perpendicular or of unit length
    // until this call.
    OrthoNormalize(axis, normal);
}

void ConfigurableJoint::FillDesc(PhysicsJointDesc& desc) const
{
    // A plain copy works because m_Motions is indexed in the kit's own order.
    std::copy(std::begin(m_Motions), std::end(m_Motions), std::begin(desc.motions));
    desc.linearLimit = ToKitLinearLimit(m_LinearLimit);
    // The kit names the angular axes by swing and twist: y is swing 1, z is swing 2, and the low
    // and high x limits together make the twist limit.
    desc.swing1Limit = ToKitAngularLimit(m_AngularYLimit);
    desc.swing2Limit = ToKitAngularLimit(m_AngularZLimit);
    desc.twistLimit = ToKitTwistLimits(m_LowAngularXLimit, m_HighAngularXLimit);
    desc.xDrive = ToKitDrive(m_Drives[kXDrive]);
    desc.yDrive = ToKitDrive(m_Drives[kYDrive]);
    desc.zDrive = ToKitDrive(m_Drives[kZDrive]);
    desc.twistDrive = ToKitDrive(m_Drives[kAngularXDrive]);
    // One drive serves both swing axes, while the twist has its own.
    desc.swingDrive = ToKitDrive(m_Drives[kAngularYZDrive]);
    desc.slerpDrive = ToKitDrive(m_Drives[kSlerpDrive]);
    desc.projectionMode = m_ProjectionMode;
    desc.projectionDistance = m_ProjectionDistance;
    // The default of 5 degrees becomes about 0.087 radians.
    desc.projectionAngle = JointDegreesToRadians(m_ProjectionAngle);
    // Any mode other than 0 selects the slerp drive. The assignment replaces the whole flag word,
    // so going back to mode 0 clears the flag.
    desc.sixDofFlags = m_RotationDriveMode != 0 ? kPhysicsSixDofSlerpDrive : 0u;
    desc.drivePosition = m_TargetPosition;
    desc.driveOrientation = m_TargetRotation;
    desc.driveLinearVelocity = m_TargetVelocity;
    desc.driveAngularVelocity = m_TargetAngularVelocity;
}

void ConfigurableJoint::Create()
{
    PhysicsJointDesc desc = StartDesc();
    FillDesc(desc);
    // In world space the own body takes slot 1 and the connected body (or the world)
    // slot 0, each keeping its own frame.
    if (!FinalizeDesc(desc, m_ConfiguredInWorldSpace))
        return;
    if (m_Joint != nullptr)
    {
        // The existing kit joint is reused when it accepts the new descriptor. If it is broken
        // after the load, it is released and a new one is made below.
        m_Joint->LoadFromDesc(desc);
        if (m_Joint->GetState() != kPhysicsJointBroken)
            return;
        ReleaseJoint();
    }
    if (PhysicsScene* scene = GetPhysicsScene())
        m_Joint = scene->CreateJoint(desc);
}

// The object is marked dirty before the joint is looked at, so a setting changed without a
// simulating joint is still kept and reaches the kit at the next Create.
void ConfigurableJoint::ApplyToJoint()
{
    SetDirty();
    if (m_Joint == nullptr || m_Joint->GetState() != kPhysicsJointSimulating)
        return;
    PhysicsJointDesc desc;
    desc.type = kPhysicsJointSixDof;
    // The live joint's state is read first because FillDesc writes no bodies or frames; loading a
    // descriptor without this step would lose them.
    m_Joint->SaveToDesc(desc);
    FillDesc(desc);
    m_Joint->LoadFromDesc(desc);
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    if (!CheckFinite(IsFiniteVector(axis)))
        return;
    m_SecondaryAxis = axis;
    SetDirty();
    // The axis is part of the joint's frame, which FillDesc does not write, so ApplyToJoint would
    // not carry this change.
    ApplyFrame(1);
}

void ConfigurableJoint::SetMotion(int axis, int motion)
{
    if (axis < 0 || axis >= 6)
        return;
    m_Motions[axis] = motion;
    ApplyToJoint();
}

// As in the other limit setters, a non-finite value leaves the old limit and the kit joint
// untouched.
void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& limit)
{
    if (!CheckFinite(IsFiniteLimit(limit)))
        return;
    m_LinearLimit = limit;
    ApplyToJoint();
}

void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& limit)
{
    if (!CheckFinite(IsFiniteLimit(limit)))
        return;
    m_LowAngularXLimit = limit;
    ApplyToJoint();
}

void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& limit)
{
    if (!CheckFinite(IsFiniteLimit(limit)))
        return;
    m_HighAngularXLimit = limit;
    ApplyToJoint();
}

void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& limit)
{
    if (!CheckFinite(IsFiniteLimit(limit)))
        return;
    m_AngularYLimit = limit;
    ApplyToJoint();
}

void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& limit)
{
    if (!CheckFinite(IsFiniteLimit(limit)))
        return;
    m_AngularZLimit = limit;
    ApplyToJoint();
}

void ConfigurableJoint::SetDrive(DriveSlot slot, const JointDrive& drive)
{
    // The slot is tested first, so a bad index never reaches the finite check or the array.
    if (slot < 0 || slot >= kDriveCount || !CheckFinite(IsFiniteDrive(drive)))
        return;
    m_Drives[slot] = drive;
    ApplyToJoint();
}

// All six drives stay stored and are written in either mode, so switching modes loses no drive
// settings.
void ConfigurableJoint::SetRotationDriveMode(int mode)
{
    m_RotationDriveMode = mode;
    ApplyToJoint();
}

void ConfigurableJoint::SetProjectionMode(int mode)
{
    m_ProjectionMode = mode;
    ApplyToJoint();
}

void ConfigurableJoint::SetProjectionDistance(float distance)
{
    if (!CheckFinite(std::isfinite(distance)))
        return;
    m_ProjectionDistance = distance;
    ApplyToJoint();
}

void ConfigurableJoint::SetProjectionAngle(float angle)
{
    if (!CheckFinite(std::isfinite(angle)))
        return;
    m_ProjectionAngle = angle;
    ApplyToJoint();
}

// The target setters make a single kit call instead of saving, filling and reloading a descriptor.
// FillDesc writes the targets too, so a kit joint made later starts with the same values.
void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    if (!CheckFinite(IsFiniteVector(position)))
        return;
    m_TargetPosition = position;
    if (m_Joint != nullptr)
        m_Joint->SetDrivePosition(m_TargetPosition);
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    if (!CheckFinite(IsFiniteQuaternion(rotation)))
        return;
    m_TargetRotation = rotation;
    if (m_Joint != nullptr)
        m_Joint->SetDriveOrientation(m_TargetRotation);
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    if (!CheckFinite(IsFiniteVector(velocity)))
        return;
    m_TargetVelocity = velocity;
    if (m_Joint != nullptr)
        m_Joint->SetDriveLinearVelocity(m_TargetVelocity);
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    if (!CheckFinite(IsFiniteVector(velocity)))
        return;
    m_TargetAngularVelocity = velocity;
    if (m_Joint != nullptr)
        m_Joint->SetDriveAngularVelocity(m_TargetAngularVelocity);
}

void ConfigurableJoint::SetConfiguredInWorldSpace(bool worldSpace)
{
    m_ConfiguredInWorldSpace = worldSpace;
    SetDirty();
    // Releasing first keeps Create off its reload path. The flag also decides which body takes
    // which slot, through SwapsBodies, so it must be set before Create runs.
    ReleaseJoint();
    // A joint of an inactive game object stays without a kit joint until activation, as
    // every other joint does: its body is not in the scene.
    if (IsGameObjectActive())
        Create();
}
