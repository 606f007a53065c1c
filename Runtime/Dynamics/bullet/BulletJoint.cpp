#include "Runtime/Dynamics/bullet/BulletJoint.h"

#include "Runtime/Dynamics/bullet/BulletKit.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kFrameTolerance = 1e-3f;

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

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

// Bullet's axis index of a six-degree-of-freedom motion (0..2 linear, 3..5 angular) as
// locked or free; a limited motion without limit values holds like a locked one.
void SetMotion(btGeneric6DofSpring2Constraint& constraint, int index, int motion)
{
    if (motion == kPhysicsMotionFree)
        constraint.setLimit(index, 1.0f, -1.0f);
    else
        constraint.setLimit(index, 0.0f, 0.0f);
}

} // namespace

BulletJoint::BulletJoint(BulletScene& scene, const PhysicsJointDesc& desc) : m_Scene(scene), m_Desc(desc)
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
        return std::all_of(std::begin(d.motions), std::end(d.motions),
                           [](int motion) { return motion >= kPhysicsMotionLocked && motion <= kPhysicsMotionFree; });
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
    m_Constraint = std::make_unique<btGeneric6DofSpring2Constraint>(a, own->GetRigidBody(), FrameOf(m_Desc, 1 - ownSlot),
                                                                     FrameOf(m_Desc, ownSlot));
    btGeneric6DofSpring2Constraint& c = *m_Constraint;
    switch (m_Desc.type)
    {
    case kPhysicsJointRevolute:
    {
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
        break;
    }
    case kPhysicsJointSixDof:
        for (int i = 0; i < 6; ++i)
            SetMotion(c, i, m_Desc.motions[i]);
        break;
    case kPhysicsJointDistance:
        // No rows: the constraint only keeps the two bodies from colliding.
        for (int i = 0; i < 6; ++i)
            c.setLimit(i, 1.0f, -1.0f);
        break;
    }
    c.setJointFeedback(&m_Feedback);
    c.enableFeedback(true);
    m_Scene.GetWorld().addConstraint(&c, true);
    own->GetRigidBody().activate(true);
    if (other != nullptr)
        other->GetRigidBody().activate(true);
    m_State = kPhysicsJointSimulating;
}

void BulletJoint::Remove()
{
    if (m_Constraint)
        m_Scene.GetWorld().removeConstraint(m_Constraint.get());
    m_Constraint.reset();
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
}

float BulletJoint::GetAngle() const
{
    if (m_Desc.type != kPhysicsJointRevolute || !m_Constraint)
        return 0.0f;
    m_Constraint->calculateTransforms();
    return m_Constraint->getAngle(0);
}

float BulletJoint::GetVelocity() const
{
    if (m_Desc.type != kPhysicsJointRevolute || !m_Constraint)
        return 0.0f;
    m_Constraint->calculateTransforms();
    // Bullet's angle about the axis grows as A turns against B; its speed likewise, so that
    // the velocity is the angle's rate and a positive motor target raises the angle.
    const btVector3 axis = m_Constraint->getCalculatedTransformB().getBasis().getColumn(0);
    const btVector3 relative =
        m_Constraint->getRigidBodyA().getAngularVelocity() - m_Constraint->getRigidBodyB().getAngularVelocity();
    return relative.dot(axis);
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
    m_DistanceForce.setZero();
    if (m_Desc.type == kPhysicsJointDistance && m_State == kPhysicsJointSimulating)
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
    if (m_State != kPhysicsJointSimulating)
        return false;
    const float linear =
        m_Desc.type == kPhysicsJointDistance ? m_DistanceForce.length() : m_Feedback.m_appliedForceBodyB.length();
    const float angular = m_Desc.type == kPhysicsJointDistance ? 0.0f : m_Feedback.m_appliedTorqueBodyB.length();
    if (linear > m_Desc.maxForce)
    {
        force = linear;
        return true;
    }
    if (angular > m_Desc.maxTorque)
    {
        force = angular;
        return true;
    }
    return false;
}
