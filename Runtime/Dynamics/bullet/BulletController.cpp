/*
 * Moves an upright capsule through the world by sweeping it, with a kinematic body to represent it
 * there. Move does the level part first, sliding along walls and climbing steps, then the vertical
 * part. Both go through Travel and Cast, which walks the broadphase with SweepWalk and keeps the
 * closest hit in SweepCallback. Report hands hits to the user's callback and pushes dynamic
 * bodies. m_Position is where each move starts, and SetPosition writes the result to the body; the
 * group mask and the list of reported shapes are renewed by each Move that goes ahead.
 */
#include "Runtime/Dynamics/bullet/BulletController.h"

#include "Runtime/Dynamics/bullet/BulletKit.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

namespace
{

const btVector3 kUp(0, 1, 0);
// Slides and step tries of one move.
constexpr int kMaxSlides = 4;
// Compared with lengths in moves, but with squared lengths of flattened normals, where it stands
// for a length of 0.001.
constexpr float kSmallMove = 1e-6f;
// As a cosine this is about 0.6 degrees off parallel; anything flatter counts as running along the
// surface.
constexpr float kTangentDot = 0.01f;

// The closest hit of a sweep, skipping the controller's own body, triggers, shapes
// outside the group mask, and surfaces the sweep leaves rather than meets.
class SweepCallback final : public btCollisionWorld::ClosestConvexResultCallback
{
public:
    // from and to must differ, since the direction is normalized; Cast sees to that by refusing
    // empty lengths.
    SweepCallback(const btCollisionObject* own, const btVector3& from, const btVector3& to, std::uint32_t mask)
        : ClosestConvexResultCallback(from, to), m_Own(own), m_Direction((to - from).normalized()), m_Mask(mask)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object == nullptr || object == m_Own || object->getUserIndex() == kBulletTriggerObject ||
            (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0)
            return false;
        if (object->getUserIndex() == kBulletStaticObject)
        {
            const auto* shape = static_cast<const BulletShape*>(object->getUserPointer());
            // The group is a bit number: group 3 is tested against mask value 8.
            return shape != nullptr && (m_Mask & (1u << shape->GetGroup())) != 0;
        }
        return object->getUserIndex() == kBulletBodyObject;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const btVector3 normal = normalInWorldSpace
                                     ? result.m_hitNormalLocal
                                     : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                           result.m_hitNormalLocal;
        // Surfaces the move leaves or runs along (a slide's own contact) do not stop it.
        if (normal.dot(m_Direction) > -kTangentDot)
            return 1.0f;
        const btScalar fraction = ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
        // The base call has just set m_hitPointWorld, which the lookup needs to tell the children
        // of a compound apart.
        shape = ShapeOfQueryHit(result.m_hitCollisionObject, result.m_localShapeInfo, m_hitPointWorld);
        return fraction;
    }

    BulletShape* shape = nullptr;

private:
    const btCollisionObject* m_Own;
    btVector3 m_Direction;
    std::uint32_t m_Mask;
};

// Walks the broadphase along a sweep of the capsule and measures every object whose bounds
// it crosses, as Bullet's convexSweepTest does. The capsule only moves, never turns, so a
// convex object is measured by a GJK cast along the line (Bullet's sweep measures each
// with conservative advancement, which also follows a turn, repeating a whole GJK run per
// advance); other objects (compounds, meshes) are measured by Bullet's own query.
class SweepWalk final : public btBroadphaseRayCallback
{
public:
    // Holds references only, so the capsule, both transforms and the callback must outlive the
    // walk.
    SweepWalk(const btConvexShape& capsule, const btTransform& from, const btTransform& to, SweepCallback& result)
        : m_Capsule(capsule), m_From(from), m_To(to), m_Result(result)
    {
        const btVector3 direction = (to.getOrigin() - from.getOrigin()).normalized();
        // A large number stands in for the infinite inverse of an axis the sweep does not move
        // along, which keeps the bounds test free of NaN.
        m_rayDirectionInverse.setValue(
            direction.x() == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction.x(),
            direction.y() == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction.y(),
            direction.z() == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction.z());
        for (int axis = 0; axis < 3; ++axis)
            m_signs[axis] = m_rayDirectionInverse[axis] < 0.0f ? 1u : 0u;
        // The direction has unit length, so this is the length of the sweep.
        m_lambda_max = direction.dot(to.getOrigin() - from.getOrigin());
    }

    bool process(const btBroadphaseProxy* proxy) override
    {
        // Nothing can be closer than a hit at the very start.
        if (m_Result.m_closestHitFraction == 0.0f)
            return false;
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!m_Result.needsCollision(object->getBroadphaseHandle()))
            return true;
        const btCollisionShape* shape = object->getCollisionShape();
        if (!shape->isConvex())
        {
            btCollisionWorld::objectQuerySingle(&m_Capsule, m_From, m_To, object, shape, object->getWorldTransform(),
                                                m_Result, 0.0f);
            return true;
        }
        const btTransform& pose = object->getWorldTransform();
        btConvexCast::CastResult cast;
        cast.m_allowedPenetration = 0.0f;
        cast.m_fraction = m_Result.m_closestHitFraction;
        btVoronoiSimplexSolver simplex;
        btGjkConvexCast caster(&m_Capsule, static_cast<const btConvexShape*>(shape), &simplex);
        // The normal is normalized below, so a vanishing one is refused. The fraction test lets
        // only closer hits through, so the callback's shape belongs to the closest.
        if (caster.calcTimeOfImpact(m_From, m_To, pose, pose, cast) && cast.m_normal.length2() > 0.0001f &&
            cast.m_fraction < m_Result.m_closestHitFraction)
        {
            btCollisionWorld::LocalConvexResult hit(object, nullptr, cast.m_normal.normalized(), cast.m_hitPoint,
                                                    cast.m_fraction);
            m_Result.addSingleResult(hit, true);
        }
        return true;
    }

private:
    const btConvexShape& m_Capsule;
    const btTransform& m_From;
    const btTransform& m_To;
    SweepCallback& m_Result;
};

} // namespace

// The description's position is the capsule's centre. The body is kinematic and free of gravity,
// so only this class moves it. It has to exist before RebuildShape, and the destructor gives it
// back to the scene.
BulletController::BulletController(BulletScene& scene, const PhysicsControllerDesc& desc)
    : m_Scene(scene), m_Desc(desc), m_Position(ToBullet(desc.position))
{
    PhysicsBodyDesc bodyDesc;
    bodyDesc.flags = kPhysicsBodyDefaultFlags | kPhysicsBodyKinematic | kPhysicsBodyDisableGravity;
    bodyDesc.pose.position = desc.position;
    m_Body = static_cast<BulletBody*>(scene.CreateBody(bodyDesc));
    RebuildShape();
}

BulletController::~BulletController()
{
    m_Scene.ReleaseBody(m_Body);
}

// Replaces the capsule, so pointers got earlier from GetShape no longer hold after a change of
// radius or height. The new shape does not take over the old one's group; the setters carry it
// across.
void BulletController::RebuildShape()
{
    if (m_Shape != nullptr)
        m_Body->ReleaseShape(m_Shape);
    PhysicsShapeDesc shape;
    shape.type = kPhysicsShapeCapsule;
    shape.radius = m_Desc.radius;
    shape.height = m_Desc.height;
    shape.userData = m_Desc.userData;
    m_Shape = m_Body->CreateShape(shape);
}

PhysicsShape* BulletController::GetShape() const
{
    return m_Shape;
}

Vector3f BulletController::GetPosition() const
{
    return FromBullet(m_Position);
}

// Places the body without any sweep, so it can end up inside other objects. Move calls it only
// with a position its sweeps have found.
void BulletController::SetPosition(const Vector3f& position)
{
    m_Position = ToBullet(position);
    PhysicsPose pose;
    pose.position = position;
    m_Body->SetGlobalPose(pose);
}

void BulletController::SetRadius(float radius)
{
    m_Desc.radius = radius;
    // Read from the old shape, which the rebuild destroys.
    const unsigned group = static_cast<unsigned>(m_Shape->GetGroup());
    RebuildShape();
    m_Shape->SetGroup(static_cast<int>(group));
}

void BulletController::SetHeight(float height)
{
    m_Desc.height = height;
    const unsigned group = static_cast<unsigned>(m_Shape->GetGroup());
    RebuildShape();
    m_Shape->SetGroup(static_cast<int>(group));
}

// Works both ways: Cast finds nothing while this is off, so the controller passes through
// everything, and the actor flag stops others from colliding with it.
void BulletController::SetCollision(bool collide)
{
    m_Collide = collide;
    m_Body->SetActorFlags(collide ? 0u : unsigned{kPhysicsActorDisableCollision});
}

float BulletController::FootHeight(const btVector3& centre) const
{
    return centre.y() - 0.5f * m_Desc.height - m_Desc.radius;
}

// The slope limit is compared with the normal's y, so it acts as the cosine of the steepest
// walkable angle, 0.707 for 45 degrees. The fixed 0.01 keeps walls and overhangs out even with a
// limit of 0.
bool BulletController::IsWalkable(const btVector3& normal) const
{
    return normal.y() > 0.01f && normal.y() >= m_Desc.slopeLimit;
}

BulletController::Sweep BulletController::Cast(const btVector3& from, const btVector3& direction, float length) const
{
    Sweep sweep;
    if (!m_Collide || length <= 0.0f)
        return sweep;
    // The sweep reaches a skin width beyond the move.
    const float reach = length + m_Desc.skinWidth;
    const btVector3 to = from + direction * reach;
    btCapsuleShape capsule(m_Desc.radius, m_Desc.height);
    SweepCallback callback(&m_Body->GetRigidBody(), from, to, m_GroupMask);
    const btTransform start(btQuaternion::getIdentity(), from);
    const btTransform end(btQuaternion::getIdentity(), to);
    btVector3 low, high;
    // The bounds are taken around the origin because the broadphase adds them to the ray, turning
    // its line test into a sweep of the capsule's box.
    capsule.getAabb(btTransform::getIdentity(), low, high);
    SweepWalk walk(capsule, start, end, callback);
    m_Scene.GetWorld().getBroadphase()->rayTest(from, to, walk, low, high);
    if (!callback.hasHit())
        return sweep;
    sweep.hit = true;
    // Measured from the start over the whole reach: length 1 and skin 0.1 with a hit at fraction
    // 0.5 give 0.55. Travel takes the skin off again.
    sweep.distance = callback.m_closestHitFraction * reach;
    sweep.point = callback.m_hitPointWorld;
    sweep.normal = callback.m_hitNormalWorld.normalized();
    sweep.shape = callback.shape;
    return sweep;
}

// Moves as far as the sweep allows and returns the distance, which is negative when it backs off.
// With length 1 and skin 0.1, a hit at 0.6 moves it 0.5 and a hit at 0.05 moves it -0.05.
float BulletController::Travel(btVector3& position, const btVector3& direction, float length, Sweep& sweep) const
{
    sweep = Cast(position, direction, length);
    float moved = length;
    // Closer than the skin width, it backs off to it.
    if (sweep.hit)
        moved = std::clamp(sweep.distance - m_Desc.skinWidth, -m_Desc.skinWidth, length);
    position += direction * moved;
    return moved;
}

void BulletController::Report(const Sweep& sweep, const btVector3& direction, float length)
{
    BulletShape* shape = sweep.shape;
    // A shape is reported once per Move, however many slides touch it; findLinearSearch returns
    // the size when the shape is not in the list.
    if (shape == nullptr || m_Desc.callback == nullptr || m_Reported.findLinearSearch(shape) != m_Reported.size())
        return;
    // Other controllers stop the move but are not reported.
    if (m_Scene.IsControllerBody(shape->GetBulletBody()))
        return;
    m_Reported.push_back(shape);
    PhysicsControllerHit hit;
    hit.shape = shape;
    hit.point = FromBullet(sweep.point);
    hit.normal = FromBullet(sweep.normal);
    hit.direction = FromBullet(direction);
    hit.length = length;
    // A false answer from the callback keeps the body from being pushed.
    if (!m_Desc.callback->OnShapeHit(hit))
        return;
    // Our push: the body hit takes the controller's move over one step as a velocity
    // change along the move, at the point of contact.
    BulletBody* body = shape->GetBulletBody();
    if (body == nullptr || body->IsKinematic())
        return;
    const float dt = m_Scene.GetLastStep();
    // A move of 0.1 in a step of 0.02 is a speed of 5, so a body of mass 2 gets an impulse of 10.
    // Before the first step there is no time to divide by and no push.
    if (dt > 0.0f)
        body->AddForceAtPosition(hit.direction * (length / dt * body->GetMass()), hit.point, kPhysicsImpulse);
}

bool BulletController::IsWalkableEdge(const Sweep& sweep, float& top) const
{
    // The rounded foot meets an edge with a slanted normal; the surface just inside the
    // edge, straight below, tells a step's top from a steep slope.
    btVector3 inward(-sweep.normal.x(), 0.0f, -sweep.normal.z());
    if (inward.length2() > kSmallMove)
        inward.normalize();
    // The ray starts 0.01 inside the edge and runs from 0.05 above the contact to 0.05 below it.
    // top is written only when the surface found is walkable.
    const btVector3 from = sweep.point + inward * 0.01f + kUp * 0.05f;
    const btVector3 to = from - kUp * 0.1f;
    btCollisionWorld::ClosestRayResultCallback ray(from, to);
    m_Scene.GetWorld().rayTest(from, to, ray);
    if (!ray.hasHit() || ray.m_collisionObject == &m_Body->GetRigidBody() ||
        !IsWalkable(ray.m_hitNormalWorld.normalized()))
        return false;
    top = ray.m_hitPointWorld.y();
    return true;
}

// Each round moves up to the next obstacle and turns what is left of the move along it. What
// remains after kMaxSlides rounds is dropped, which keeps a tight corner from looping.
btVector3 BulletController::MoveHorizontal(btVector3 position, btVector3 move, unsigned& flags)
{
    for (int slide = 0; slide < kMaxSlides; ++slide)
    {
        const float length = move.length();
        if (length < kSmallMove)
            break;
        const btVector3 direction = move / length;
        Sweep sweep;
        const float moved = Travel(position, direction, length, sweep);
        if (!sweep.hit || moved >= length)
            break;
        Report(sweep, direction, length);
        // After backing off, moved is negative and the rest is longer than the length, so the step
        // back is made up for.
        const btVector3 rest = direction * (length - moved);
        btVector3 normal = sweep.normal;
        if (IsWalkable(normal))
            flags |= kPhysicsControllerBelow;
        else if (float top = 0.0f; IsWalkableEdge(sweep, top) && top <= FootHeight(position) + m_Desc.stepOffset)
        {
            // The edge of a step within reach: the foot rises to a skin width above its
            // top and the move goes on level from there.
            Sweep above;
            // The rise is swept as well, so a low ceiling cuts it short. With the top at 0.3, skin
            // 0.05 and the foot at 0.1 it asks for 0.25.
            Travel(position, kUp, top + m_Desc.skinWidth - FootHeight(position), above);
            flags |= kPhysicsControllerBelow;
            move = rest;
            continue;
        }
        else
        {
            // Only a surface facing steeply down counts as above; other unwalkable ones are sides.
            flags |= normal.y() < -0.01f && std::fabs(normal.y()) > 0.7f ? kPhysicsControllerAbove
                                                                         : kPhysicsControllerSides;
            // Too steep to walk: a wall, slid along level.
            normal.setY(0.0f);
            // A flat ceiling has no level part to slide along, so the move ends here.
            if (normal.length2() < kSmallMove)
                break;
            normal.normalize();
        }
        // Takes out the part that runs into the surface: rest (1, 0, 0) against normal (-0.6, 0,
        // 0.8) leaves (0.64, 0, 0.48). A walkable normal keeps its y, so there the move turns up
        // the slope.
        move = rest - normal * rest.dot(normal);
    }
    return position;
}

// Stops at the first hit and does not slide, so a fall onto a slope ends there and counts as below
// whatever its steepness.
btVector3 BulletController::MoveVertical(btVector3 position, float move, unsigned& flags)
{
    const btVector3 direction = move < 0.0f ? -kUp : kUp;
    Sweep sweep;
    Travel(position, direction, std::fabs(move), sweep);
    if (sweep.hit)
    {
        flags |= move < 0.0f ? kPhysicsControllerBelow : kPhysicsControllerAbove;
        Report(sweep, direction, std::fabs(move));
    }
    return position;
}

unsigned BulletController::Move(const Vector3f& displacement, std::uint32_t groupMask, float minDistance)
{
    const btVector3 move = ToBullet(displacement);
    // The negated comparison also refuses NaN. A refused move returns 0 and leaves the position
    // and the last move's reports as they were.
    if (!(move.length() >= minDistance) || !std::isfinite(move.length()))
        return 0;
    m_GroupMask = groupMask;
    m_Reported.clear();
    unsigned flags = 0;
    btVector3 position = m_Position;
    const btVector3 level(move.x(), 0.0f, move.z());
    // The level part goes first so that the vertical part starts from the height a step or slope
    // has given, and a downward move settles the capsule onto it.
    if (level.length2() > kSmallMove * kSmallMove)
        position = MoveHorizontal(position, level, flags);
    if (move.y() != 0.0f)
        position = MoveVertical(position, move.y(), flags);
    // Written once, after both parts. The body jumps there instead of getting a move target, so
    // Bullet derives no velocity from it; pushing is left to Report.
    SetPosition(FromBullet(position));
    return flags;
}
