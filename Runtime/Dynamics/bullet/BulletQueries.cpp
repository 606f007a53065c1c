#include "Runtime/Dynamics/bullet/BulletKit.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// The part of a ray inside a box: [start, end] along the ray, false when it misses.
// Bullet measures hits as fractions of a segment, and a segment reaching 3.4e38 away
// overflows; clipped to the scene's bounds it stays as short as the scene.
bool ClipRayToBox(const btVector3& origin, const btVector3& direction, float distance, const btVector3& low,
                  const btVector3& high, float& start, float& end)
{
    start = 0.0f;
    end = distance;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float o = origin[axis];
        const float d = direction[axis];
        if (std::fabs(d) < 1e-12f)
        {
            if (o < low[axis] || o > high[axis])
                return false;
            continue;
        }
        float t0 = (low[axis] - o) / d;
        float t1 = (high[axis] - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        start = std::max(start, t0);
        end = std::min(end, t1);
        if (start > end)
            return false;
    }
    return std::isfinite(start) && std::isfinite(end);
}

BulletShape* ShapeOfHit(const btCollisionObject* object, int childIndex)
{
    switch (object->getUserIndex())
    {
    case kBulletBodyObject:
        return static_cast<BulletBody*>(object->getUserPointer())->GetSolidChild(childIndex);
    case kBulletStaticObject:
    case kBulletTriggerObject:
        return static_cast<BulletShape*>(object->getUserPointer());
    default:
        return nullptr;
    }
}

bool Admits(const BulletShape& shape, std::uint32_t groupMask)
{
    return (groupMask & (1u << shape.GetGroup())) != 0;
}

// An object may hold a hit for the mask: a body any of its children, a single shape its own.
bool ObjectAdmitted(const btCollisionObject* object, std::uint32_t groupMask, bool rays)
{
    if (object == nullptr)
        return false;
    if (object->getUserIndex() == kBulletBodyObject)
        return true;
    const BulletShape* shape = ShapeOfHit(object, -1);
    return shape != nullptr && Admits(*shape, groupMask) && (!rays || shape->IsRaycastable());
}

enum class RayMode
{
    kAny,
    kClosest,
    kAll,
};

class RayCollector final : public btCollisionWorld::RayResultCallback
{
public:
    RayCollector(RayMode mode, std::uint32_t groupMask) : m_Mode(mode), m_Mask(groupMask)
    {
        // GJK's cast meets convex hulls with margins to within 1e-3; Bullet's default
        // sub-simplex cast stops up to 5e-3 short of them.
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        return ObjectAdmitted(static_cast<const btCollisionObject*>(proxy->m_clientObject), m_Mask, true);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const int child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        BulletShape* shape = ShapeOfHit(result.m_collisionObject, child);
        if (shape == nullptr || !Admits(*shape, m_Mask) || !shape->IsRaycastable())
            return m_closestHitFraction;
        Hit hit;
        hit.fraction = result.m_hitFraction;
        hit.shape = shape;
        hit.normal = normalInWorldSpace ? result.m_hitNormalLocal
                                        : result.m_collisionObject->getWorldTransform().getBasis() *
                                              result.m_hitNormalLocal;
        m_collisionObject = result.m_collisionObject;
        switch (m_Mode)
        {
        case RayMode::kAny:
            m_Hits.assign(1, hit);
            m_closestHitFraction = 0.0f;
            break;
        case RayMode::kClosest:
            m_Hits.assign(1, hit);
            m_closestHitFraction = hit.fraction;
            break;
        case RayMode::kAll:
            m_Hits.push_back(hit);
            break;
        }
        return m_closestHitFraction;
    }

    struct Hit
    {
        float fraction = 1.0f;
        btVector3 normal{0, 0, 0};
        BulletShape* shape = nullptr;
    };
    const std::vector<Hit>& Hits() const { return m_Hits; }

private:
    RayMode m_Mode;
    std::uint32_t m_Mask;
    std::vector<Hit> m_Hits;
};

class OverlapCollector final : public btCollisionWorld::ContactResultCallback
{
public:
    OverlapCollector(const btCollisionObject& query, std::uint32_t groupMask, std::vector<PhysicsShape*>* shapes)
        : m_Query(query), m_Mask(groupMask), m_Shapes(shapes)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        return !m_Found || m_Shapes != nullptr
                   ? ObjectAdmitted(static_cast<const btCollisionObject*>(proxy->m_clientObject), m_Mask, false)
                   : false;
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int,
                             const btCollisionObjectWrapper* wrap1, int, int) override
    {
        if (point.getDistance() > 0.0f)
            return 0;
        const btCollisionObjectWrapper* other = wrap0->getCollisionObject() == &m_Query ? wrap1 : wrap0;
        auto* shape = static_cast<BulletShape*>(other->getCollisionShape()->getUserPointer());
        if (shape == nullptr || !Admits(*shape, m_Mask))
            return 0;
        m_Found = true;
        if (m_Shapes != nullptr && std::find(m_Shapes->begin(), m_Shapes->end(), shape) == m_Shapes->end())
            m_Shapes->push_back(shape);
        return 0;
    }

    bool Found() const { return m_Found; }

private:
    const btCollisionObject& m_Query;
    std::uint32_t m_Mask;
    std::vector<PhysicsShape*>* m_Shapes;
    bool m_Found = false;
};

bool Overlap(btCollisionWorld& world, btCollisionShape& shape, const btTransform& pose, std::uint32_t groupMask,
             std::vector<PhysicsShape*>* shapes)
{
    btCollisionObject query;
    query.setCollisionShape(&shape);
    query.setWorldTransform(pose);
    OverlapCollector collector(query, groupMask, shapes);
    world.contactTest(&query, collector);
    return collector.Found();
}

} // namespace

namespace
{

struct ClippedRay
{
    btVector3 from;
    btVector3 to;
    float start = 0.0f;
    float length = 0.0f;
};

bool ClipToScene(const btDbvtBroadphase& broadphase, const Vector3f& origin, const Vector3f& direction,
                 float distance, ClippedRay& ray)
{
    btVector3 low, high;
    broadphase.getBroadphaseAabb(low, high);
    if (low.x() > high.x() || low.y() > high.y() || low.z() > high.z())
        return false;
    const btVector3 margin(1, 1, 1);
    const btVector3 o = ToBullet(origin);
    const btVector3 d = ToBullet(direction);
    float end = 0.0f;
    if (!(distance >= 0.0f) || !ClipRayToBox(o, d, distance, low - margin, high + margin, ray.start, end))
        return false;
    ray.from = o + d * ray.start;
    ray.to = o + d * end;
    ray.length = end - ray.start;
    return true;
}

PhysicsRaycastHit ToHit(const RayCollector::Hit& hit, const ClippedRay& ray, const Vector3f& origin,
                        const Vector3f& direction)
{
    PhysicsRaycastHit out;
    out.distance = ray.start + hit.fraction * ray.length;
    out.point = origin + direction * out.distance;
    out.normal = FromBullet(hit.normal.fuzzyZero() ? hit.normal : hit.normal.normalized());
    out.shape = hit.shape;
    return out;
}

} // namespace

bool BulletScene::RaycastAny(const Vector3f& origin, const Vector3f& direction, float distance,
                             std::uint32_t groupMask) const
{
    ClippedRay ray;
    if (groupMask == 0 || !ClipToScene(m_Broadphase, origin, direction, distance, ray))
        return false;
    RayCollector collector(RayMode::kAny, groupMask);
    m_World->rayTest(ray.from, ray.to, collector);
    return !collector.Hits().empty();
}

bool BulletScene::RaycastClosest(const Vector3f& origin, const Vector3f& direction, float distance,
                                 std::uint32_t groupMask, PhysicsRaycastHit& hit) const
{
    ClippedRay ray;
    if (groupMask == 0 || !ClipToScene(m_Broadphase, origin, direction, distance, ray))
        return false;
    RayCollector collector(RayMode::kClosest, groupMask);
    m_World->rayTest(ray.from, ray.to, collector);
    if (collector.Hits().empty())
        return false;
    PhysicsRaycastHit found = ToHit(collector.Hits().front(), ray, origin, direction);
    // On a long segment the hit fraction is coarse: measure again on a short one around it.
    // Only the object the first ray found closest is measured again, so the second ray
    // skips the walk through the broadphase.
    if (ray.length > 4.0f && collector.m_collisionObject != nullptr)
    {
        ClippedRay near;
        near.start = std::max(ray.start, found.distance - 1.0f);
        const float end = std::min(ray.start + ray.length, found.distance + 1.0f);
        near.length = end - near.start;
        near.from = ToBullet(origin + direction * near.start);
        near.to = ToBullet(origin + direction * end);
        RayCollector refined(RayMode::kClosest, groupMask);
        auto* object = const_cast<btCollisionObject*>(collector.m_collisionObject);
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), near.from),
                                        btTransform(btQuaternion::getIdentity(), near.to), object,
                                        object->getCollisionShape(), object->getWorldTransform(), refined);
        if (!refined.Hits().empty())
            found = ToHit(refined.Hits().front(), near, origin, direction);
    }
    hit = found;
    return true;
}

void BulletScene::RaycastAll(const Vector3f& origin, const Vector3f& direction, float distance,
                             std::uint32_t groupMask, std::vector<PhysicsRaycastHit>& hits) const
{
    hits.clear();
    ClippedRay ray;
    if (groupMask == 0 || !ClipToScene(m_Broadphase, origin, direction, distance, ray))
        return;
    RayCollector collector(RayMode::kAll, groupMask);
    m_World->rayTest(ray.from, ray.to, collector);
    for (const RayCollector::Hit& hit : collector.Hits())
        hits.push_back(ToHit(hit, ray, origin, direction));
}

void BulletScene::OverlapSphere(const Vector3f& centre, float radius, std::uint32_t groupMask,
                                std::vector<PhysicsShape*>& shapes) const
{
    shapes.clear();
    if (groupMask == 0 || !(radius >= 0.0f))
        return;
    btSphereShape sphere(radius);
    Overlap(*m_World, sphere, btTransform(btQuaternion::getIdentity(), ToBullet(centre)), groupMask, &shapes);
}

bool BulletScene::CheckOverlapSphere(const Vector3f& centre, float radius, std::uint32_t groupMask) const
{
    if (groupMask == 0 || !(radius >= 0.0f))
        return false;
    btSphereShape sphere(radius);
    return Overlap(*m_World, sphere, btTransform(btQuaternion::getIdentity(), ToBullet(centre)), groupMask, nullptr);
}

bool BulletScene::CheckOverlapCapsule(const Vector3f& start, const Vector3f& end, float radius,
                                      std::uint32_t groupMask) const
{
    if (groupMask == 0 || !(radius >= 0.0f))
        return false;
    const btVector3 a = ToBullet(start);
    const btVector3 b = ToBullet(end);
    const btVector3 axis = b - a;
    const float length = axis.length();
    // Bullet's capsule lies along its local y axis.
    btQuaternion rotation = btQuaternion::getIdentity();
    if (length > 1e-6f)
    {
        btVector3 up(0, 1, 0);
        btVector3 along = axis / length;
        rotation = shortestArcQuatNormalize2(up, along);
    }
    btCapsuleShape capsule(radius, length);
    return Overlap(*m_World, capsule, btTransform(rotation, (a + b) * 0.5f), groupMask, nullptr);
}

bool BulletScene::RaycastShape(const PhysicsShape& shape, const Vector3f& origin, const Vector3f& direction,
                               float distance, PhysicsRaycastHit& hit) const
{
    const auto& bulletShape = static_cast<const BulletShape&>(shape);
    Vector3f low, high;
    bulletShape.GetWorldBounds(low, high);
    ClippedRay ray;
    float end = 0.0f;
    const btVector3 margin(1, 1, 1);
    const btVector3 o = ToBullet(origin);
    const btVector3 d = ToBullet(direction);
    if (!(distance >= 0.0f) ||
        !ClipRayToBox(o, d, distance, ToBullet(low) - margin, ToBullet(high) + margin, ray.start, end))
        return false;
    ray.from = o + d * ray.start;
    ray.to = o + d * end;
    ray.length = end - ray.start;
    const btCollisionObject* object = bulletShape.GetObject();
    if (object == nullptr)
        object = &bulletShape.GetBulletBody()->GetRigidBody();
    btCollisionWorld::ClosestRayResultCallback result(ray.from, ray.to);
    const btTransform from(btQuaternion::getIdentity(), ray.from);
    const btTransform to(btQuaternion::getIdentity(), ray.to);
    btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(object), bulletShape.GetCollisionShape(),
                                    bulletShape.GetWorldTransform(), result);
    if (!result.hasHit())
        return false;
    hit.distance = ray.start + result.m_closestHitFraction * ray.length;
    hit.point = origin + direction * hit.distance;
    hit.normal = FromBullet(result.m_hitNormalWorld.fuzzyZero() ? result.m_hitNormalWorld
                                                                : result.m_hitNormalWorld.normalized());
    hit.shape = const_cast<BulletShape*>(&bulletShape);
    return true;
}
