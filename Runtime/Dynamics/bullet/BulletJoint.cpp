#include "Runtime/Dynamics/bullet/BulletJoint.h"

#include "Runtime/Dynamics/bullet/BulletKit.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kFrameTolerance = 1e-3f;

bool IsUnitAndOrthogonal(const Vector3f& axis, const Vector3f& normal)
{
    return IsFinite(axis) && IsFinite(normal) && std::fabs(Magnitude(axis) - 1.0f) < kFrameTolerance &&
           std::fabs(Magnitude(normal) - 1.0f) < kFrameTolerance && std::fabs(Dot(axis, normal)) < kFrameTolerance;
}

bool IsRatio(float value)
{
    return value >= 0.0f && value <= 1.0f;
}

bool IsNonNegative(float value)
{
    return value >= 0.0f && std::isfinite(value);
}

BulletBody* BodyIn(const PhysicsJointDesc& desc, int slot)
{
    return static_cast<BulletBody*>(desc.bodies[slot]);
}

// The frame of slot i: columns axis, normal and their cross product, at the anchor; in
// the body's centre-of-mass frame, or in the world without a body.
btTransform FrameOf(const PhysicsJointDesc& desc, int slot)
{
    const btVector3 axis = ToBullet(desc.localAxis[slot]);
    const btVector3 normal = ToBullet(desc.localNormal[slot]);
    const btVector3 binormal = axis.cross(normal);
    btTransform frame(btMatrix3x3(axis.x(), normal.x(), binormal.x(), axis.y(), normal.y(), binormal.y(), axis.z(),
                                  normal.z(), binormal.z()),
                      ToBullet(desc.localAnchor[slot]));
    if (BulletBody* body = BodyIn(desc, slot))
        return ToBullet(body->GetMassFrame()).inverse() * frame;
    return frame;
}

btVector3 WorldAnchor(const PhysicsJointDesc& desc, int slot)
{
    const btVector3 anchor = ToBullet(desc.localAnchor[slot]);
    if (BulletBody* body = BodyIn(desc, slot))
        return ToBullet(body->GetGlobalPose()) * anchor;
    return anchor;
}

// Bullet's axis index of a six-degree-of-freedom motion (0..2 linear, 3..5 angular): a
// locked motion holds at 0, a free one has no limit, a limited one stays within
// [low, high].
void SetMotion(btGeneric6DofSpring2Constraint& constraint, int index, int motion, float low, float high,
               float bounce)
{
    if (motion == kPhysicsMotionFree)
        constraint.setLimit(index, 1.0f, -1.0f);
    else if (motion == kPhysicsMotionLocked)
        constraint.setLimit(index, 0.0f, 0.0f);
    else
    {
        constraint.setLimit(index, low, high);
        constraint.setBounce(index, bounce);
    }
}

// A drive on one of Bullet's axes: the position drive a spring towards the target, the
// velocity drive a motor towards the target speed with at most the force limit.
void SetDrive(btGeneric6DofSpring2Constraint& constraint, int index, const PhysicsJointDrive& drive, float target,
              float velocity)
{
    const bool position = (drive.driveType & kPhysicsDrivePosition) != 0;
    constraint.enableSpring(index, position);
    if (position)
    {
        constraint.setStiffness(index, drive.spring);
        constraint.setDamping(index, drive.damping);
        constraint.setEquilibriumPoint(index, target);
    }
    const bool speed = (drive.driveType & kPhysicsDriveVelocity) != 0;
    constraint.enableMotor(index, speed);
    if (speed)
    {
        constraint.setTargetVelocity(index, velocity);
        constraint.setMaxMotorForce(index, drive.forceLimit);
    }
}

bool IsValidSoftLimit(const PhysicsSoftLimit& limit)
{
    return std::isfinite(limit.value) && IsRatio(limit.restitution) && IsNonNegative(limit.spring) &&
           IsNonNegative(limit.damping);
}

bool IsValidDrive(const PhysicsJointDrive& drive)
{
    return drive.driveType >= 0 && drive.driveType <= (kPhysicsDrivePosition | kPhysicsDriveVelocity) &&
           IsNonNegative(drive.spring) && IsNonNegative(drive.damping) && drive.forceLimit >= 0.0f;
}

bool IsValidSixDof(const PhysicsJointDesc& d)
{
    const PhysicsJointDrive* drives[] = {&d.xDrive, &d.yDrive, &d.zDrive, &d.swingDrive, &d.twistDrive, &d.slerpDrive};
    return std::all_of(std::begin(d.motions), std::end(d.motions),
                       [](int motion) { return motion >= kPhysicsMotionLocked && motion <= kPhysicsMotionFree; }) &&
           IsValidSoftLimit(d.linearLimit) && d.linearLimit.value >= 0.0f && IsValidSoftLimit(d.swing1Limit) &&
           IsValidSoftLimit(d.swing2Limit) && IsValidSoftLimit(d.twistLimit.low) &&
           IsValidSoftLimit(d.twistLimit.high) &&
           std::all_of(std::begin(drives), std::end(drives), [](const PhysicsJointDrive* drive) { return IsValidDrive(*drive); }) &&
           IsFinite(d.drivePosition) && IsFinite(d.driveOrientation) && IsFinite(d.driveLinearVelocity) &&
           IsFinite(d.driveAngularVelocity) && d.projectionMode >= kPhysicsProjectionNone &&
           d.projectionMode <= kPhysicsProjectionLinearMinDistance && IsNonNegative(d.projectionDistance) &&
           IsNonNegative(d.projectionAngle) && d.sixDofFlags <= kPhysicsSixDofSlerpDrive;
}

// A ball and socket with limited twist and swings and no drive: Bullet's cone twist.
bool IsConeTwistJoint(const PhysicsJointDesc& d)
{
    const PhysicsJointDrive* drives[] = {&d.xDrive, &d.yDrive, &d.zDrive, &d.swingDrive, &d.twistDrive, &d.slerpDrive};
    return d.type == kPhysicsJointSixDof && d.motions[kPhysicsAxisX] == kPhysicsMotionLocked &&
           d.motions[kPhysicsAxisY] == kPhysicsMotionLocked && d.motions[kPhysicsAxisZ] == kPhysicsMotionLocked &&
           d.motions[kPhysicsAxisTwist] == kPhysicsMotionLimited &&
           d.motions[kPhysicsAxisSwing1] == kPhysicsMotionLimited &&
           d.motions[kPhysicsAxisSwing2] == kPhysicsMotionLimited &&
           std::none_of(std::begin(drives), std::end(drives),
                        [](const PhysicsJointDrive* drive) { return drive->driveType != 0; });
}

// Bullet's cone twist divides by its spans and, with one swing span near zero, lets the
// limb wander out of the plane the other span allows. Spans are kept at least Bullet's
// own threshold for a fixed swing (0.05 rad, 2.9 degrees): a zero limit holds within it.
constexpr float kSmallestConeSpan = 0.05f;

} // namespace

BulletJoint::BulletJoint(BulletScene& scene, const PhysicsJointDesc& desc) : m_Desc(desc), m_Scene(scene)
{
    Build();
}

int BulletJoint::OwnSlot() const
{
    // A lone body in slot 1 is the one that moves.
    return m_Desc.bodies[0] != nullptr ? 0 : 1;
}

BulletJoint::~BulletJoint()
{
    Remove();
}

bool BulletJoint::IsValid(const PhysicsJointDesc& d)
{
    if (d.bodies[0] == d.bodies[1])
        return false;
    if (!(d.maxForce > 0.0f) || !(d.maxTorque > 0.0f))
        return false;
    for (int slot = 0; slot < 2; ++slot)
        if (!IsFinite(d.localAnchor[slot]) || !IsUnitAndOrthogonal(d.localAxis[slot], d.localNormal[slot]))
            return false;
    switch (d.type)
    {
    case kPhysicsJointRevolute:
        return std::isfinite(d.limits.low.value) && std::isfinite(d.limits.high.value) &&
               IsRatio(d.limits.low.restitution) && IsRatio(d.limits.high.restitution) &&
               IsRatio(d.limits.low.hardness) && IsRatio(d.limits.high.hardness) && IsNonNegative(d.motor.maxForce) &&
               std::isfinite(d.motor.velocityTarget) && IsNonNegative(d.spring.spring) &&
               IsNonNegative(d.spring.damper) && std::isfinite(d.spring.targetValue) && d.revoluteFlags <= 7;
    case kPhysicsJointSixDof:
        return IsValidSixDof(d);
    case kPhysicsJointDistance:
        return IsNonNegative(d.minDistance) && IsNonNegative(d.maxDistance) && IsNonNegative(d.spring.spring) &&
               IsNonNegative(d.spring.damper) && d.distanceFlags <= 7;
    }
    return false;
}

void BulletJoint::Build()
{
    Remove();
    const int ownSlot = OwnSlot();
    BulletBody* own = BodyIn(m_Desc, ownSlot);
    BulletBody* other = BodyIn(m_Desc, 1 - ownSlot);
    btRigidBody& a = other != nullptr ? other->GetRigidBody() : btTypedConstraint::getFixedBody();
    if (IsConeTwistJoint(m_Desc))
        BuildConeTwist(a, own->GetRigidBody());
    else
        BuildSixDof(a, own->GetRigidBody());
    UpdateFeedback();
    m_Scene.GetWorld().addConstraint(m_Constraint.get(), true);
    own->GetRigidBody().activate(true);
    if (other != nullptr)
        other->GetRigidBody().activate(true);
    m_State = kPhysicsJointSimulating;
}

void BulletJoint::BuildSixDof(btRigidBody& a, btRigidBody& b)
{
    const int ownSlot = OwnSlot();
    auto constraint = std::make_unique<btGeneric6DofSpring2Constraint>(a, b, FrameOf(m_Desc, 1 - ownSlot),
                                                                       FrameOf(m_Desc, ownSlot));
    m_SixDof = constraint.get();
    m_Constraint = std::move(constraint);
    switch (m_Desc.type)
    {
    case kPhysicsJointRevolute:
        ApplyRevolute();
        break;
    case kPhysicsJointSixDof:
        ApplySixDofMotions();
        ApplySixDofDrives();
        break;
    case kPhysicsJointDistance:
        // No rows: the constraint only keeps the two bodies from colliding.
        for (int i = 0; i < 6; ++i)
            m_SixDof->setLimit(i, 1.0f, -1.0f);
        break;
    }
}

void BulletJoint::BuildConeTwist(btRigidBody& a, btRigidBody& b)
{
    const int ownSlot = OwnSlot();
    // Bullet limits the twist of its B (the own body) against its A to ±span; the joint's
    // twist is the other body's against the own one, as for every other joint here, so
    // turning A's frame to minus the middle of the joint's range gives the low and high
    // twist limits.
    const float low = m_Desc.twistLimit.low.value;
    const float high = m_Desc.twistLimit.high.value;
    btTransform otherFrame = FrameOf(m_Desc, 1 - ownSlot);
    otherFrame.setBasis(otherFrame.getBasis() * btMatrix3x3(btQuaternion(btVector3(1, 0, 0), -0.5f * (low + high))));
    auto constraint = std::make_unique<btConeTwistConstraint>(a, b, otherFrame, FrameOf(m_Desc, ownSlot));
    // Bullet's first swing span turns about the frame's third axis, its second about the
    // normal: the joint's swing 2 and swing 1.
    constraint->setLimit(std::max(m_Desc.swing2Limit.value, kSmallestConeSpan),
                         std::max(m_Desc.swing1Limit.value, kSmallestConeSpan),
                         std::max(0.5f * (high - low), kSmallestConeSpan));
    m_ConeTwist = constraint.get();
    m_Constraint = std::move(constraint);
}

void BulletJoint::ApplyRevolute()
{
    btGeneric6DofSpring2Constraint& c = *m_SixDof;
    for (int i = 0; i < 3; ++i)
        c.setLimit(i, 0.0f, 0.0f);
    c.setLimit(4, 0.0f, 0.0f);
    c.setLimit(5, 0.0f, 0.0f);
    if ((m_Desc.revoluteFlags & kPhysicsRevoluteLimitEnabled) != 0)
    {
        c.setLimit(3, m_Desc.limits.low.value, m_Desc.limits.high.value);
        c.setBounce(3, std::max(m_Desc.limits.low.restitution, m_Desc.limits.high.restitution));
    }
    else
        c.setLimit(3, 1.0f, -1.0f);
    const bool motor = (m_Desc.revoluteFlags & kPhysicsRevoluteMotorEnabled) != 0;
    c.enableMotor(3, motor);
    if (motor)
    {
        c.setTargetVelocity(3, m_Desc.motor.velocityTarget);
        c.setMaxMotorForce(3, m_Desc.motor.maxForce);
    }
    const bool spring = (m_Desc.revoluteFlags & kPhysicsRevoluteSpringEnabled) != 0;
    c.enableSpring(3, spring);
    if (spring)
    {
        c.setStiffness(3, m_Desc.spring.spring);
        c.setDamping(3, m_Desc.spring.damper);
        c.setEquilibriumPoint(3, m_Desc.spring.targetValue);
    }
}

void BulletJoint::ApplySixDofMotions()
{
    btGeneric6DofSpring2Constraint& c = *m_SixDof;
    const PhysicsSoftLimit& linear = m_Desc.linearLimit;
    for (int i = kPhysicsAxisX; i <= kPhysicsAxisZ; ++i)
        SetMotion(c, i, m_Desc.motions[i], -linear.value, linear.value, linear.restitution);
    const PhysicsSoftLimitPair& twist = m_Desc.twistLimit;
    SetMotion(c, kPhysicsAxisTwist, m_Desc.motions[kPhysicsAxisTwist], twist.low.value, twist.high.value,
              std::max(twist.low.restitution, twist.high.restitution));
    const PhysicsSoftLimit& swing1 = m_Desc.swing1Limit;
    SetMotion(c, kPhysicsAxisSwing1, m_Desc.motions[kPhysicsAxisSwing1], -swing1.value, swing1.value,
              swing1.restitution);
    const PhysicsSoftLimit& swing2 = m_Desc.swing2Limit;
    SetMotion(c, kPhysicsAxisSwing2, m_Desc.motions[kPhysicsAxisSwing2], -swing2.value, swing2.value,
              swing2.restitution);
}

void BulletJoint::ApplySixDofDrives()
{
    btGeneric6DofSpring2Constraint& c = *m_SixDof;
    const PhysicsJointDrive* linear[] = {&m_Desc.xDrive, &m_Desc.yDrive, &m_Desc.zDrive};
    const btVector3 position = ToBullet(m_Desc.drivePosition);
    const btVector3 speed = ToBullet(m_Desc.driveLinearVelocity);
    for (int i = 0; i < 3; ++i)
        SetDrive(c, i, *linear[i], position[i], speed[i]);
    // The orientation target as Bullet's angles about the frame's axes (its x-y-z order).
    btVector3 angles(0, 0, 0);
    btGeneric6DofSpring2Constraint::matrixToEulerXYZ(
        btMatrix3x3(ToBullet(NormalizeQuaternionSafe(m_Desc.driveOrientation))), angles);
    const bool slerp = (m_Desc.sixDofFlags & kPhysicsSixDofSlerpDrive) != 0;
    const PhysicsJointDrive* angular[] = {slerp ? &m_Desc.slerpDrive : &m_Desc.twistDrive,
                                          slerp ? &m_Desc.slerpDrive : &m_Desc.swingDrive,
                                          slerp ? &m_Desc.slerpDrive : &m_Desc.swingDrive};
    const btVector3 spin = ToBullet(m_Desc.driveAngularVelocity);
    for (int i = 0; i < 3; ++i)
        SetDrive(c, 3 + i, *angular[i], angles[i], spin[i]);
}

void BulletJoint::Remove()
{
    if (m_Constraint)
        m_Scene.GetWorld().removeConstraint(m_Constraint.get());
    m_Constraint.reset();
    m_SixDof = nullptr;
    m_ConeTwist = nullptr;
}

bool BulletJoint::LoadFromDesc(const PhysicsJointDesc& desc)
{
    if (desc.type != m_Desc.type || m_State != kPhysicsJointSimulating || !IsValid(desc))
        return false;
    m_Desc = desc;
    Build();
    return true;
}

void BulletJoint::SetBreakable(float maxForce, float maxTorque)
{
    m_Desc.maxForce = maxForce;
    m_Desc.maxTorque = maxTorque;
    UpdateFeedback();
}

void BulletJoint::UpdateFeedback()
{
    // The force and torque Bullet writes back after each step serve only the break test,
    // so a joint that cannot break (both limits at the unbreakable value) spares the solver that work.
    const bool breakable = m_Desc.maxForce < kPhysicsUnbreakable || m_Desc.maxTorque < kPhysicsUnbreakable;
    m_Breakable = breakable;
    if (m_Constraint == nullptr)
        return;
    m_Feedback.m_appliedForceBodyA.setZero();
    m_Feedback.m_appliedTorqueBodyA.setZero();
    m_Feedback.m_appliedForceBodyB.setZero();
    m_Feedback.m_appliedTorqueBodyB.setZero();
    m_Constraint->setJointFeedback(breakable ? &m_Feedback : nullptr);
    m_Constraint->enableFeedback(breakable);
}

float BulletJoint::GetAngle() const
{
    if (m_Desc.type != kPhysicsJointRevolute || m_SixDof == nullptr)
        return 0.0f;
    m_SixDof->calculateTransforms();
    return m_SixDof->getAngle(0);
}

float BulletJoint::GetVelocity() const
{
    if (m_Desc.type != kPhysicsJointRevolute || m_SixDof == nullptr)
        return 0.0f;
    m_SixDof->calculateTransforms();
    // Bullet's angle about the axis grows as A turns against B; its speed likewise, so that
    // the velocity is the angle's rate and a positive motor target raises the angle.
    const btVector3 axis = m_SixDof->getCalculatedTransformB().getBasis().getColumn(0);
    const btVector3 relative =
        m_SixDof->getRigidBodyA().getAngularVelocity() - m_SixDof->getRigidBodyB().getAngularVelocity();
    return relative.dot(axis);
}

// A drive target of a live six-degree-of-freedom joint: kept, and handed to Bullet's drives
// at once.
void BulletJoint::SetDrivePosition(const Vector3f& position)
{
    if (m_Desc.type != kPhysicsJointSixDof || !IsFinite(position))
        return;
    m_Desc.drivePosition = position;
    if (m_SixDof != nullptr)
        ApplySixDofDrives();
}

void BulletJoint::SetDriveOrientation(const Quaternionf& orientation)
{
    if (m_Desc.type != kPhysicsJointSixDof || !IsFinite(orientation))
        return;
    m_Desc.driveOrientation = orientation;
    if (m_SixDof != nullptr)
        ApplySixDofDrives();
}

void BulletJoint::SetDriveLinearVelocity(const Vector3f& velocity)
{
    if (m_Desc.type != kPhysicsJointSixDof || !IsFinite(velocity))
        return;
    m_Desc.driveLinearVelocity = velocity;
    if (m_SixDof != nullptr)
        ApplySixDofDrives();
}

void BulletJoint::SetDriveAngularVelocity(const Vector3f& velocity)
{
    if (m_Desc.type != kPhysicsJointSixDof || !IsFinite(velocity))
        return;
    m_Desc.driveAngularVelocity = velocity;
    if (m_SixDof != nullptr)
        ApplySixDofDrives();
}

bool BulletJoint::Uses(const BulletBody* body) const
{
    return body != nullptr && (m_Desc.bodies[0] == body || m_Desc.bodies[1] == body);
}

void BulletJoint::Detach()
{
    Remove();
    m_Desc.bodies[0] = nullptr;
    m_Desc.bodies[1] = nullptr;
    m_State = kPhysicsJointBroken;
}

void BulletJoint::Break()
{
    Remove();
    m_State = kPhysicsJointBroken;
}

void BulletJoint::BeforeStep()
{
    // Only the distance joint has a force of its own; the others' stays zero.
    if (m_Desc.type != kPhysicsJointDistance)
        return;
    m_DistanceForce.setZero();
    if (m_State == kPhysicsJointSimulating)
        ApplyDistanceForce();
}

void BulletJoint::ApplyDistanceForce()
{
    const int ownSlot = OwnSlot();
    const int otherSlot = 1 - ownSlot;
    BulletBody* own = BodyIn(m_Desc, ownSlot);
    BulletBody* other = BodyIn(m_Desc, otherSlot);
    if (own == nullptr || (m_Desc.distanceFlags & kPhysicsDistanceSpringEnabled) == 0)
        return;
    const btVector3 ownPoint = WorldAnchor(m_Desc, ownSlot);
    const btVector3 otherPoint = WorldAnchor(m_Desc, otherSlot);
    const btVector3 offset = ownPoint - otherPoint;
    const float length = offset.length();
    float stretch = 0.0f;
    if ((m_Desc.distanceFlags & kPhysicsDistanceMaxEnabled) != 0 && length > m_Desc.maxDistance)
        stretch = length - m_Desc.maxDistance;
    else if ((m_Desc.distanceFlags & kPhysicsDistanceMinEnabled) != 0 && length < m_Desc.minDistance)
        stretch = length - m_Desc.minDistance;
    if (stretch == 0.0f || length < 1e-6f)
        return;
    const btVector3 direction = offset / length;
    btRigidBody& ownRigid = own->GetRigidBody();
    const btVector3 ownArm = ownPoint - ownRigid.getCenterOfMassPosition();
    btVector3 speed = ownRigid.getVelocityInLocalPoint(ownArm);
    btVector3 otherArm(0, 0, 0);
    if (other != nullptr)
    {
        otherArm = otherPoint - other->GetRigidBody().getCenterOfMassPosition();
        speed -= other->GetRigidBody().getVelocityInLocalPoint(otherArm);
    }
    const float magnitude = m_Desc.spring.spring * stretch + m_Desc.spring.damper * speed.dot(direction);
    const btVector3 force = -direction * magnitude;
    ownRigid.activate(true);
    ownRigid.applyForce(force, ownArm);
    if (other != nullptr)
    {
        other->GetRigidBody().activate(true);
        other->GetRigidBody().applyForce(-force, otherArm);
    }
    m_DistanceForce = force;
}

bool BulletJoint::PassedBreakLimit(float& force) const
{
    // A limit at the unbreakable value is one no force passes: the force is not read.
    if (m_State != kPhysicsJointSimulating || !m_Breakable)
        return false;
    // Compared squared, every joint every step: the root is taken only for one that breaks
    // (a limit whose square overflows is one no force reaches).
    const btVector3& linear = m_Desc.type == kPhysicsJointDistance ? m_DistanceForce : m_Feedback.m_appliedForceBodyB;
    if (linear.length2() > m_Desc.maxForce * m_Desc.maxForce)
    {
        force = linear.length();
        return true;
    }
    const btVector3& angular = m_Feedback.m_appliedTorqueBodyB;
    if (m_Desc.type != kPhysicsJointDistance && angular.length2() > m_Desc.maxTorque * m_Desc.maxTorque)
    {
        force = angular.length();
        return true;
    }
    return false;
}
