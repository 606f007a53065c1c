/*
 * Simulates a vehicle wheel through the kit's wheel shape, with suspension, tire friction, motor,
 * brake and steering. Create builds the shape from the stored settings. A setting's setter refuses
 * non-finite input, stores the value, marks the object dirty and, if the shape exists, passes the
 * change on and wakes the body. Torques and steering angle have no field here: they are written to
 * and read from the kit wheel directly, so they need an existing shape.
 */
#include "Runtime/Dynamics/WheelCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(WheelCollider)
IMPLEMENT_OBJECT_SERIALIZE(WheelCollider)

namespace
{

constexpr float kSmallestSize = 0.00001f;
constexpr float kSmallestMass = 0.00001f;
constexpr float kPi = 3.1415927f;
// The kit's wheel flags the wheel is made with, and the friction-free material every
// main scene makes second.
constexpr unsigned kWheelFlags = 6;
constexpr std::uint16_t kFrictionlessMaterial = 2;

PhysicsTireFunction ToKitTire(const WheelFrictionCurve& curve)
{
    // The values are passed by position, so their order must match the kit's: extremum slip and
    // value, asymptote slip and value, then stiffness.
    return PhysicsTireFunction{curve.extremumSlip, curve.extremumValue, curve.asymptoteSlip, curve.asymptoteValue,
                               curve.stiffnessFactor};
}

PhysicsWheelSuspension ToKitSuspension(const JointSpring& spring)
{
    return PhysicsWheelSuspension{spring.spring, spring.damper, spring.targetPosition};
}

bool IsFiniteCurve(const WheelFrictionCurve& c)
{
    return std::isfinite(c.extremumSlip) && std::isfinite(c.extremumValue) && std::isfinite(c.asymptoteSlip) &&
           std::isfinite(c.asymptoteValue) && std::isfinite(c.stiffnessFactor);
}

} // namespace

WheelCollider::WheelCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode)
{
}

WheelCollider::~WheelCollider() = default;

void WheelCollider::InitializeClass()
{
    // The wheel registers its own handler, which wakes the body besides doing the collider's usual
    // transform work.
    RegisterMessageCallback(
        kClassID, kTransformChanged,
        &MessageMethodAdapterWithParameter<WheelCollider, int, &WheelCollider::WheelTransformChanged>, "int");
}

void WheelCollider::Reset()
{
    Super::Reset();
    // Without renderer bounds to size it by, the wheel is a unit wheel at the origin.
    SetCenter(Vector3f::zero);
    // Going through the setters, not the fields, lets an already built wheel take the defaults at
    // once.
    SetRadius(1.0f);
    SetSuspensionDistance(0.1f);
    SetForwardFriction(WheelFrictionCurve{});
    SetSidewaysFriction(WheelFrictionCurve{});
}

float WheelCollider::GetScaledRadius() const
{
    Transform* transform = GetTransform();
    const float sy = transform != nullptr ? transform->GetWorldScaleLossy().y : 1.0f;
    // Only the vertical scale counts: radius 0.5 under a y scale of -2 gives 1. The computed size
    // must stay the first argument of std::max, which returns its first argument when the
    // comparison fails; a NaN thus survives to be caught in Create instead of turning into the
    // smallest size.
    return std::max(std::fabs(m_Radius * sy), kSmallestSize);
}

float WheelCollider::GetScaledSuspensionDistance() const
{
    Transform* transform = GetTransform();
    const float sy = transform != nullptr ? transform->GetWorldScaleLossy().y : 1.0f;
    // A distance or y scale of zero still leaves a tiny positive travel of 0.00001.
    return std::max(std::fabs(m_SuspensionDistance * sy), kSmallestSize);
}

void WheelCollider::Create()
{
    // The old shape goes first, so when the size check below fails the collider is left without a
    // shape, not with an outdated one.
    ReleaseShape();
    PhysicsShapeDesc desc;
    desc.type = kPhysicsShapeWheel;
    desc.radius = GetScaledRadius();
    desc.suspensionTravel = GetScaledSuspensionDistance();
    if (!CheckSize(std::isfinite(desc.radius) && std::isfinite(desc.suspensionTravel) && IsFiniteVector(m_Center)))
        return;
    desc.suspension = ToKitSuspension(m_SuspensionSpring);
    // The kit takes the reciprocal of the mass. Flooring the divisor here too keeps it from being
    // zero or negative even if m_Mass was not written by SetMass; the result is at most about
    // 100000.
    desc.inverseWheelMass = 1.0f / std::max(m_Mass, kSmallestMass);
    desc.longitudinalTireForceFunction = ToKitTire(m_ForwardFriction);
    desc.lateralTireForceFunction = ToKitTire(m_SidewaysFriction);
    desc.wheelFlags = kWheelFlags;
    desc.materialIndex = kFrictionlessMaterial;
    // A wheel is never a trigger.
    m_IsTrigger = false;
    CreateShape(desc, true);
}

// A sleeping body isn't simulated, so a changed wheel would show no effect until something else
// woke it. Does nothing while there is no shape or the shape has no body.
void WheelCollider::WakeBody() const
{
    if (m_Shape != nullptr && m_Shape->GetBody() != nullptr)
        m_Shape->GetBody()->WakeUp();
}

void WheelCollider::ScaleChanged()
{
    if (PhysicsWheel* wheel = Wheel())
    {
        // Both sizes depend on the y scale, so both are derived again from the unscaled fields.
        wheel->SetRadius(GetScaledRadius());
        wheel->SetSuspensionTravel(GetScaledSuspensionDistance());
        WakeBody();
    }
}

void WheelCollider::WheelTransformChanged(int mask)
{
    TransformChanged(mask);
    WakeBody();
}

void WheelCollider::SetCenter(const Vector3f& center)
{
    if (!CheckSize(IsFiniteVector(center)))
        return;
    m_Center = center;
    SetDirty();
    // Without a shape there is nothing to move; the stored centre is used once Create runs.
    if (m_Shape != nullptr)
    {
        TransformChanged(3);
        WakeBody();
    }
}

void WheelCollider::SetRadius(float radius)
{
    if (!CheckSize(std::isfinite(radius)))
        return;
    m_Radius = radius;
    SetDirty();
    if (PhysicsWheel* wheel = Wheel())
    {
        // The kit gets the scaled radius, while m_Radius keeps the unscaled one.
        wheel->SetRadius(GetScaledRadius());
        WakeBody();
    }
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    if (!CheckSize(std::isfinite(distance)))
        return;
    m_SuspensionDistance = distance;
    SetDirty();
    if (PhysicsWheel* wheel = Wheel())
    {
        wheel->SetSuspensionTravel(GetScaledSuspensionDistance());
        WakeBody();
    }
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    if (!CheckSize(std::isfinite(spring.spring) && std::isfinite(spring.damper) &&
                   std::isfinite(spring.targetPosition)))
        return;
    m_SuspensionSpring = spring;
    SetDirty();
    if (PhysicsWheel* wheel = Wheel())
    {
        wheel->SetSuspension(ToKitSuspension(m_SuspensionSpring));
        WakeBody();
    }
}

void WheelCollider::SetMass(float mass)
{
    if (!CheckSize(std::isfinite(mass)))
        return;
    // Zero and negative masses are stored as 0.00001, which makes the division below valid.
    m_Mass = std::max(mass, kSmallestMass);
    SetDirty();
    if (PhysicsWheel* wheel = Wheel())
    {
        wheel->SetInverseWheelMass(1.0f / m_Mass);
        WakeBody();
    }
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    if (!CheckSize(IsFiniteCurve(curve)))
        return;
    m_ForwardFriction = curve;
    SetDirty();
    if (PhysicsWheel* wheel = Wheel())
    {
        wheel->SetLongitudinalTireForceFunction(ToKitTire(m_ForwardFriction));
        WakeBody();
    }
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    if (!CheckSize(IsFiniteCurve(curve)))
        return;
    m_SidewaysFriction = curve;
    SetDirty();
    if (PhysicsWheel* wheel = Wheel())
    {
        wheel->SetLateralTireForceFunction(ToKitTire(m_SidewaysFriction));
        WakeBody();
    }
}

float WheelCollider::GetMotorTorque() const
{
    PhysicsWheel* wheel = Wheel();
    return wheel != nullptr ? wheel->GetMotorTorque() : 0.0f;
}

// The torque is kept only in the kit wheel. Without a wheel the call has no effect and the getter
// reads 0, and Create does not set a torque on a new shape. Brake torque and steering angle follow
// the same rule.
void WheelCollider::SetMotorTorque(float torque)
{
    PhysicsWheel* wheel = Wheel();
    if (!CheckSize(std::isfinite(torque)) || wheel == nullptr)
        return;
    wheel->SetMotorTorque(torque);
    WakeBody();
}

float WheelCollider::GetBrakeTorque() const
{
    PhysicsWheel* wheel = Wheel();
    return wheel != nullptr ? wheel->GetBrakeTorque() : 0.0f;
}

void WheelCollider::SetBrakeTorque(float torque)
{
    PhysicsWheel* wheel = Wheel();
    if (!CheckSize(std::isfinite(torque)) || wheel == nullptr)
        return;
    wheel->SetBrakeTorque(torque);
    WakeBody();
}

float WheelCollider::GetSteerAngle() const
{
    PhysicsWheel* wheel = Wheel();
    // The kit's angle is in radians: 1.5708 * 0.5 / pi is 0.25 of a turn, times 360 gives 90
    // degrees.
    return wheel != nullptr ? wheel->GetSteerAngle() * 0.5f / kPi * 360.0f : 0.0f;
}

void WheelCollider::SetSteerAngle(float angle)
{
    PhysicsWheel* wheel = Wheel();
    if (!CheckSize(std::isfinite(angle)) || wheel == nullptr)
        return;
    // Degrees to radians, the inverse of GetSteerAngle: 90 / 360 * 2 * pi gives 1.5708.
    wheel->SetSteerAngle(angle / 360.0f * 2.0f * kPi);
    WakeBody();
}

float WheelCollider::GetRpm() const
{
    PhysicsWheel* wheel = Wheel();
    // Radians per second to turns per minute: an axle speed of 6.2832 is one turn a second, hence
    // 60.
    return wheel != nullptr ? wheel->GetAxleSpeed() / (2.0f * kPi) * 60.0f : 0.0f;
}

bool WheelCollider::IsGrounded() const
{
    PhysicsWheel* wheel = Wheel();
    // A contact without another shape means that the wheel touches nothing.
    return wheel != nullptr && wheel->GetContact().otherShape != nullptr;
}

// Returns false and leaves hit untouched when there is no wheel or no ground contact, so callers
// must test the result before reading it.
bool WheelCollider::GetGroundHit(WheelHit& hit) const
{
    PhysicsWheel* wheel = Wheel();
    if (wheel == nullptr)
        return false;
    const PhysicsWheelContact contact = wheel->GetContact();
    if (contact.otherShape == nullptr)
        return false;
    hit.point = contact.point;
    hit.normal = contact.normal;
    // The kit's longitudinal axis is the wheel's forward direction and its lateral axis the
    // sideways one, for directions and slips alike.
    hit.forwardDir = contact.longitudinalDirection;
    hit.sidewaysDir = contact.lateralDirection;
    hit.force = contact.contactForce;
    hit.forwardSlip = contact.longitudinalSlip;
    hit.sidewaysSlip = contact.lateralSlip;
    // The cast is unchecked: it relies on the touched shape's user data pointing to its Collider.
    hit.collider = static_cast<Collider*>(contact.otherShape->GetUserData());
    return true;
}
