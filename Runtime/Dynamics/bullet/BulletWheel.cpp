/*
 * Steps wheels that are cast as rays instead of colliding. StepWheels first has each wheel read
 * the world through BeginStep, which spins the axle, casts the suspension ray and fills m_Tire
 * with impulses and limits. It then applies the suspension impulses together and runs several
 * passes of SolveTires, in which body and axle trade momentum at the contact. Slip is measured
 * last, from the speeds the passes leave behind. m_Tire holds for one step only, while the axle
 * speed carries over to the next.
 */
#include "Runtime/Dynamics/bullet/BulletWheel.h"

#include "Runtime/Dynamics/bullet/BulletKit.h"

#include <algorithm>
#include <cmath>

namespace
{

// The nearest solid hit that is not the wheel's own body.
struct SuspensionRay : btCollisionWorld::ClosestRayResultCallback
{
    SuspensionRay(const btVector3& from, const btVector3& to, const btCollisionObject* own)
        : ClosestRayResultCallback(from, to), m_Own(own)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // The ray starts inside the car, so its own body has to be left out. Objects without
        // contact response cannot carry a wheel.
        if (object == m_Own || object->getUserIndex() == kBulletTriggerObject ||
            (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0)
            return false;
        return ClosestRayResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // The base call comes first because it fills in m_hitPointWorld, which the shape lookup
        // uses. Bullet reports only hits nearer than the last one, so m_Shape ends up as the
        // nearest.
        const btScalar fraction = ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
        m_Shape = ShapeOfQueryHit(result.m_collisionObject, result.m_localShapeInfo, m_hitPointWorld);
        return fraction;
    }

    const btCollisionObject* m_Own;
    BulletShape* m_Shape = nullptr;
};

// The mass a push along the direction at the arm meets.
float EffectiveMass(const btRigidBody& body, const btVector3& arm, const btVector3& direction)
{
    const btVector3 turn = arm.cross(direction);
    // A push through the centre of mass meets the plain mass; an arm to the side adds rotation and
    // lowers the result. A body that cannot be moved gives 0, and SolveTires then skips that
    // direction.
    const float inverse = body.getInvMass() + turn.dot(body.getInvInertiaTensorWorld() * turn);
    return inverse > 0.0f ? 1.0f / inverse : 0.0f;
}

} // namespace

BulletWheel::BulletWheel(BulletShape& shape, float suspensionTravel, const PhysicsWheelSuspension& suspension,
                         float inverseWheelMass, const PhysicsTireFunction& longitudinal,
                         const PhysicsTireFunction& lateral)
    : m_Shape(shape), m_Travel(suspensionTravel), m_Suspension(suspension), m_InverseMass(inverseWheelMass),
      m_Longitudinal(longitudinal), m_Lateral(lateral)
{
}

void BulletWheel::SetRadius(float radius)
{
    // The radius is kept in the shape alone, and the wheel reads it afresh in each step.
    m_Shape.SetSphereRadius(radius);
}

// Gives the size of the force, whatever the sign of the slip. With an extremum of 20 at slip 1 and
// an asymptote of 10 at slip 2, slip 0.5 gives 10, 1.5 gives 15 and 3 gives 10, each times the
// stiffness. An extremum slip of 0 skips the rising part and its division.
float BulletWheel::TireForce(const PhysicsTireFunction& f, float slip)
{
    slip = std::fabs(slip);
    float value;
    if (slip <= f.extremumSlip)
        value = f.extremumSlip > 0.0f ? f.extremumValue * slip / f.extremumSlip : f.extremumValue;
    else if (slip < f.asymptoteSlip)
    {
        const float t = (slip - f.extremumSlip) / (f.asymptoteSlip - f.extremumSlip);
        value = f.extremumValue + (f.asymptoteValue - f.extremumValue) * t;
    }
    else
        value = f.asymptoteValue;
    return std::max(0.0f, value * f.stiffnessFactor);
}

void BulletWheel::ForgetShape(const BulletShape& shape)
{
    // Clears the whole contact, so no pointer to a shape being destroyed stays behind.
    if (m_Contact.otherShape == &shape)
        m_Contact = PhysicsWheelContact{};
}

void BulletWheel::TurnAxle(float dt)
{
    const float radius = m_Shape.GetRadius();
    // The wheel counts as a solid disc with inertia m r² / 2. A mass of 20 and a radius of 0.5
    // give 2.5, so the inverse is 0.4. The radius must not be 0.
    const float inverseInertia = 2.0f * m_InverseMass / (radius * radius);
    m_AxleSpeed += m_MotorTorque * dt * inverseInertia;
    const float braking = std::fabs(m_BrakeTorque) * dt * inverseInertia;
    m_BrakeLeft = 0.0f;
    if (std::fabs(m_AxleSpeed) <= braking)
    {
        // Locked: what the brake has left holds the axle against the tire this step.
        m_BrakeLeft = (braking - std::fabs(m_AxleSpeed)) / inverseInertia;
        m_AxleSpeed = 0.0f;
    }
    else
        m_AxleSpeed -= std::copysign(braking, m_AxleSpeed);
}

// Each shape passed in must have a wheel and a body, as neither is checked.
void BulletWheel::StepWheels(const std::vector<BulletShape*>& wheels, float dt)
{
    constexpr int kTirePasses = 8;
    std::vector<BulletWheel*> grounded;
    for (BulletShape* shape : wheels)
        if (shape->GetBulletWheel()->BeginStep(dt))
            grounded.push_back(shape->GetBulletWheel());
    for (BulletWheel* wheel : grounded)
    {
        wheel->m_Tire.body->activate(true);
        wheel->m_Tire.body->applyImpulse(wheel->m_Tire.suspensionImpulse, wheel->m_Tire.arm);
    }
    // Wheels on one body disturb each other's contact speeds, so one pass would favour the last
    // wheel; repeating lets the impulses settle.
    for (int pass = 0; pass < kTirePasses; ++pass)
        for (BulletWheel* wheel : grounded)
            wheel->SolveTires();
    for (BulletWheel* wheel : grounded)
    {
        const TireState& tire = wheel->m_Tire;
        const btVector3 velocity = tire.body->getVelocityInLocalPoint(tire.arm) - tire.groundVelocity;
        wheel->m_Contact.longitudinalSlip =
            wheel->m_AxleSpeed * wheel->m_Shape.GetRadius() - velocity.dot(tire.forward);
        wheel->m_Contact.lateralSlip = velocity.dot(tire.sideways);
    }
}

bool BulletWheel::BeginStep(float dt)
{
    BulletBody* body = m_Shape.GetBulletBody();
    btRigidBody& rigid = body->GetRigidBody();
    const float radius = m_Shape.GetRadius();
    const btTransform pose = m_Shape.GetWorldTransform();
    const btVector3 up = pose.getBasis().getColumn(1).normalized();
    const btVector3 centre = pose.getOrigin();
    const float reach = m_Travel + radius;
    SuspensionRay ray(centre, centre - up * reach, &rigid);
    m_Shape.GetScene().GetWorld().rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
    // Runs before the hit test, so a wheel in the air still answers to motor and brake.
    TurnAxle(dt);
    if (!ray.hasHit())
    {
        m_Contact = PhysicsWheelContact{};
        return false;
    }

    const btVector3 point = ray.m_hitPointWorld;
    const btVector3 normal = ray.m_hitNormalWorld.normalized();
    TireState& tire = m_Tire;
    // Clears the impulses gathered in the last step, which SolveTires would otherwise count
    // against the new limits.
    tire = TireState{};
    tire.body = &rigid;
    tire.arm = point - rigid.getCenterOfMassPosition();
    tire.groundVelocity.setZero();
    // Ground that is a rigid body brings its own velocity at the contact point, so slip is
    // relative to it. Other objects count as standing still.
    if (const btRigidBody* other = btRigidBody::upcast(ray.m_collisionObject))
        tire.groundVelocity = other->getVelocityInLocalPoint(point - other->getCenterOfMassPosition());
    const btVector3 velocity = rigid.getVelocityInLocalPoint(tire.arm) - tire.groundVelocity;

    // Suspension.
    const float compression = reach - ray.m_closestHitFraction * reach;
    const float compressionSpeed = -velocity.dot(up);
    // The damper at most stops the compression within the step: a stronger one, applied
    // once per step, would throw the body back and shake.
    const float damping = std::min(m_Suspension.damper, EffectiveMass(rigid, tire.arm, up) / dt);
    // The spring rests at targetValue times the travel. With 0.5 and 0.3 that is 0.15, so a
    // compression of 0.2 and a spring of 1000 push with 50 before damping. The lower limit keeps
    // the wheel from pulling the body to the ground.
    const float suspensionForce = std::max(
        0.0f, m_Suspension.spring * (compression - m_Suspension.targetValue * m_Travel) + damping * compressionSpeed);
    // Applied once every wheel has read the body's motion (ApplySuspension), so that no
    // wheel sees another's push.
    tire.suspensionImpulse = up * suspensionForce * dt;

    // Tire directions on the ground: the steered wheel forward (its local z) laid flat.
    const btVector3 steeredForward =
        pose.getBasis() * btVector3(std::sin(m_SteerAngle), 0.0f, std::cos(m_SteerAngle));
    btVector3 forward = steeredForward - normal * steeredForward.dot(normal);
    // A wheel pointing along the ground's normal has no flat forward direction, and normalizing a
    // near-zero vector would give garbage, so the wheel's x axis supplies one.
    if (forward.length2() < 1e-8f)
        forward = normal.cross(pose.getBasis().getColumn(0));
    tire.forward = forward.normalized();
    tire.sideways = normal.cross(tire.forward);
    tire.forwardMass = EffectiveMass(rigid, tire.arm, tire.forward);
    tire.sidewaysMass = EffectiveMass(rigid, tire.arm, tire.sideways);
    // The grip limits are impulses for the whole step, taken from the slip at its start and kept
    // through all passes.
    tire.forwardBound = TireForce(m_Longitudinal, m_AxleSpeed * radius - velocity.dot(tire.forward)) * dt;
    tire.sidewaysBound = TireForce(m_Lateral, velocity.dot(tire.sideways)) * dt;

    m_Contact.point = FromBullet(point);
    m_Contact.normal = FromBullet(normal);
    m_Contact.longitudinalDirection = FromBullet(tire.forward);
    m_Contact.lateralDirection = FromBullet(tire.sideways);
    m_Contact.contactForce = suspensionForce;
    m_Contact.otherShape = ray.m_Shape;
    return true;
}

// One pass for one wheel: finds the impulse that would end the slip, limits the running total and
// applies the difference.
void BulletWheel::SolveTires()
{
    TireState& tire = m_Tire;
    btRigidBody& rigid = *tire.body;
    const float radius = m_Shape.GetRadius();
    const float inverseInertia = 2.0f * m_InverseMass / (radius * radius);
    if (tire.forwardMass > 0.0f)
    {
        const btVector3 velocity = rigid.getVelocityInLocalPoint(tire.arm) - tire.groundVelocity;
        const float slip = m_AxleSpeed * radius - velocity.dot(tire.forward);
        // A locked axle that the brake still holds does not turn: the body alone moves.
        const bool held = m_AxleSpeed == 0.0f && m_BrakeLeft > 0.0f;
        const float axleTerm = held ? 0.0f : radius * radius * inverseInertia;
        // The impulse changes body and axle together. Slip 1, an axle term of 0.1 and a forward
        // mass of 100 give 1 / 0.11 = 9.09, of which the axle takes up 0.909 of the slip and the
        // body 0.091.
        const float wanted = slip / (axleTerm + 1.0f / tire.forwardMass);
        // Limiting the total and not the single step lets a later pass take back what an earlier
        // one gave. With 8 applied, 4 wanted and a bound of 10, only 2 are added.
        const float total = std::clamp(tire.forwardImpulse + wanted, -tire.forwardBound, tire.forwardBound);
        const float impulse = total - tire.forwardImpulse;
        tire.forwardImpulse = total;
        rigid.applyImpulse(tire.forward * impulse, tire.arm);
        float turn = impulse * radius;
        if (held)
        {
            // The brake soaks up the tire's turning impulse until its remainder is spent, and only
            // the excess turns the axle: 0.4 against 0.25 left passes on 0.15.
            const float absorbed = std::min(std::fabs(turn), m_BrakeLeft);
            m_BrakeLeft -= absorbed;
            turn -= std::copysign(absorbed, turn);
        }
        m_AxleSpeed -= turn * inverseInertia;
    }
    if (tire.sidewaysMass > 0.0f)
    {
        // Read again because the forward impulse above may have changed the body's motion.
        // Sideways there is no axle to share with, so the tire tries to stop the whole speed.
        const btVector3 velocity = rigid.getVelocityInLocalPoint(tire.arm) - tire.groundVelocity;
        const float wanted = -velocity.dot(tire.sideways) * tire.sidewaysMass;
        const float total = std::clamp(tire.sidewaysImpulse + wanted, -tire.sidewaysBound, tire.sidewaysBound);
        const float impulse = total - tire.sidewaysImpulse;
        tire.sidewaysImpulse = total;
        rigid.applyImpulse(tire.sideways * impulse, tire.arm);
    }
}
