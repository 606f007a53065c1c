#include "Runtime/Dynamics/bullet/BulletKit.h"
#include "Runtime/Dynamics/bullet/BulletMeshes.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// A ray's direction prepared for clipping against boxes: per axis its reciprocal, or,
// for an axis it runs parallel to, a flag (the origin is then tested against the slab).
// Computed once per ray, so that each box costs multiplications only.
struct RaySlabs
{
    explicit RaySlabs(const btVector3& direction)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            const float d = direction[axis];
            parallel[axis] = std::fabs(d) < 1e-12f;
            inverse[axis] = parallel[axis] ? std::copysign(static_cast<btScalar>(BT_LARGE_FLOAT), d) : 1.0f / d;
        }
    }

    btVector3 inverse;
    bool parallel[3];
};

// The part of a ray inside a box: [start, end] along the ray, false when it misses.
// Bullet measures hits as fractions of a segment, and a segment reaching 3.4e38 away
// overflows; clipped to the scene's bounds it stays as short as the scene.
bool ClipRayToBox(const btVector3& origin, const RaySlabs& slabs, float distance, const btVector3& low,
                  const btVector3& high, float& start, float& end)
{
    start = 0.0f;
    end = distance;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float o = origin[axis];
        if (slabs.parallel[axis])
        {
            if (o < low[axis] || o > high[axis])
                return false;
            continue;
        }
        float t0 = (low[axis] - o) * slabs.inverse[axis];
        float t1 = (high[axis] - o) * slabs.inverse[axis];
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

// The triangle Bullet names for a hit on a triangle mesh; -1 for other shapes.
int HitTriangle(const btCollisionWorld::LocalRayResult& result)
{
    const btCollisionWorld::LocalShapeInfo* info = result.m_localShapeInfo;
    return info != nullptr && info->m_shapePart >= 0 ? info->m_triangleIndex : -1;
}

// For a hit on a triangle of a kit mesh: the mesh's own index of that triangle and the
// hit's barycentric coordinate in the mesh's corner order (u weighs the second corner, v
// the third), from the hit point in the shape's space.
void FillTriangleHit(const BulletShape& shape, int triangle, PhysicsRaycastHit& hit)
{
    const PhysicsTriangleMesh* mesh = shape.GetTriangleMesh();
    if (mesh == nullptr || triangle < 0 || triangle >= mesh->GetTriangleCount())
        return;
    btVector3 corners[3];
    for (int i = 0; i < 3; ++i)
    {
        const int corner = mesh->indices[static_cast<std::size_t>(triangle) * 3 + i];
        const std::size_t first = static_cast<std::size_t>(corner) * 3;
        corners[i] = btVector3(mesh->points[first], mesh->points[first + 1], mesh->points[first + 2]);
    }
    // A static shape's object already holds its world transform; one on a body is composed.
    const btCollisionObject* object = shape.GetBulletBody() == nullptr ? shape.GetObject() : nullptr;
    const btVector3 local = object != nullptr ? object->getWorldTransform().invXform(ToBullet(hit.point))
                                              : shape.GetWorldTransform().invXform(ToBullet(hit.point));
    const btVector3 e1 = corners[1] - corners[0];
    const btVector3 e2 = corners[2] - corners[0];
    const btVector3 d = local - corners[0];
    const btScalar d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2);
    const btScalar denominator = d11 * d22 - d12 * d12;
    if (!(denominator > 0))
        return;
    float u = (d22 * d.dot(e1) - d12 * d.dot(e2)) / denominator;
    float v = (d11 * d.dot(e2) - d12 * d.dot(e1)) / denominator;
    // A flipped mesh keeps the source triangle's second and third corners exchanged.
    if (mesh->flipped)
        std::swap(u, v);
    hit.faceID = mesh->sourceTriangles[static_cast<std::size_t>(triangle)];
    hit.u = u;
    hit.v = v;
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

// Gathers the admitted hits of one ray as distances along it. Each object is measured on
// a segment of its own (SetSegment), the part of the ray around the object's bounds.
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

    // The next object is measured on [start, start + length] of the ray; a closest-hit
    // search passes over hits beyond the best one so far.
    void SetSegment(float start, float length)
    {
        m_SegmentStart = start;
        m_SegmentLength = length;
        m_closestHitFraction = 1.0f;
        if (m_Mode == RayMode::kClosest && m_HasBest)
            m_closestHitFraction = std::clamp((m_Best.distance - start) / length, 0.0f, 1.0f);
    }

    bool Done() const { return m_Mode == RayMode::kAny && m_HasBest; }
    // A closest-hit search needs no object whose segment starts beyond the best hit.
    bool Beyond(float start) const { return m_Mode == RayMode::kClosest && m_HasBest && start > m_Best.distance; }

    // The compound child measured next (-1: the object's whole shape). Children are
    // measured one by one because Bullet's compound ray test passes a mesh child's triangle
    // on in place of the child's index.
    void SetChild(int child) { m_Child = child; }
    // A shape of the mask that rays may hit.
    bool Wants(const BulletShape* shape) const
    {
        return shape != nullptr && Admits(*shape, m_Mask) && shape->IsRaycastable();
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // A compound measured whole (a ray of no length) names a convex child in place of a
        // triangle; a mesh child's triangle cannot be told from a child there and is dropped.
        const btCollisionWorld::LocalShapeInfo* info = result.m_localShapeInfo;
        const int child = m_Child >= 0 || info == nullptr || info->m_shapePart >= 0 ? m_Child : info->m_triangleIndex;
        BulletShape* shape = ShapeOfHit(result.m_collisionObject, child);
        if (!Wants(shape))
            return m_closestHitFraction;
        Hit hit;
        hit.distance = m_SegmentStart + result.m_hitFraction * m_SegmentLength;
        hit.shape = shape;
        hit.triangle = HitTriangle(result);
        hit.normal = normalInWorldSpace ? result.m_hitNormalLocal
                                        : result.m_collisionObject->getWorldTransform().getBasis() *
                                              result.m_hitNormalLocal;
        m_collisionObject = result.m_collisionObject;
        switch (m_Mode)
        {
        case RayMode::kAny:
            m_Best = hit;
            m_HasBest = true;
            m_closestHitFraction = 0.0f;
            break;
        case RayMode::kClosest:
            if (!m_HasBest || hit.distance < m_Best.distance)
                m_Best = hit;
            m_HasBest = true;
            m_closestHitFraction = result.m_hitFraction;
            break;
        case RayMode::kAll:
            m_All.push_back(hit);
            break;
        }
        return m_closestHitFraction;
    }

    struct Hit
    {
        // Along the ray from its unclipped origin.
        float distance = 0.0f;
        btVector3 normal{0, 0, 0};
        BulletShape* shape = nullptr;
        // The triangle of a triangle mesh that was hit; -1 for other shapes.
        int triangle = -1;
    };
    // The hit a search for any or the closest hit found, if it found one.
    bool HasBest() const { return m_HasBest; }
    const Hit& Best() const { return m_Best; }
    // Every hit, for a search of all hits.
    const std::vector<Hit>& All() const { return m_All; }

private:
    RayMode m_Mode;
    std::uint32_t m_Mask;
    float m_SegmentStart = 0.0f;
    float m_SegmentLength = 0.0f;
    int m_Child = -1;
    // Searches for one hit keep it here, with no allocation per ray.
    Hit m_Best;
    bool m_HasBest = false;
    std::vector<Hit> m_All;
};

// Bullet's closest hit with the triangle it hit.
struct ClosestTriangleRay final : btCollisionWorld::ClosestRayResultCallback
{
    using ClosestRayResultCallback::ClosestRayResultCallback;

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        triangle = HitTriangle(result);
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }

    int triangle = -1;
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
        BulletShape* shape = ShapeOfWrapper(other);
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
                 const RaySlabs& slabs, float distance, ClippedRay& ray)
{
    btVector3 low, high;
    broadphase.getBroadphaseAabb(low, high);
    if (low.x() > high.x() || low.y() > high.y() || low.z() > high.z())
        return false;
    const btVector3 margin(1, 1, 1);
    const btVector3 o = ToBullet(origin);
    const btVector3 d = ToBullet(direction);
    float end = 0.0f;
    if (!(distance >= 0.0f) || !ClipRayToBox(o, slabs, distance, low - margin, high + margin, ray.start, end))
        return false;
    ray.from = o + d * ray.start;
    ray.to = o + d * end;
    ray.length = end - ray.start;
    return true;
}

PhysicsRaycastHit ToHit(const RayCollector::Hit& hit, const Vector3f& origin, const Vector3f& direction)
{
    PhysicsRaycastHit out;
    out.distance = hit.distance;
    out.point = origin + direction * out.distance;
    out.normal = FromBullet(hit.normal.fuzzyZero() ? hit.normal : hit.normal.normalized());
    out.shape = hit.shape;
    FillTriangleHit(*hit.shape, hit.triangle, out);
    return out;
}

// How far a measuring segment reaches beyond an object's bounds on either side.
constexpr float kSegmentMargin = 1.0f;

// Walks the broadphase along the clipped ray and measures every object whose bounds the
// ray crosses on the part of the ray inside those bounds (widened by kSegmentMargin).
// Bullet measures a hit as a fraction of the segment it casts along, so a segment as
// long as the scene gives coarse distances; a short one per object gives fine distances
// for all of them, so the closest hit is the closest of exactly measured ones.
class RayWalk final : public btBroadphaseRayCallback
{
public:
    RayWalk(const ClippedRay& ray, const btVector3& direction, const RaySlabs& slabs, RayCollector& collector)
        : m_Ray(ray), m_Direction(direction), m_Slabs(slabs), m_Collector(collector)
    {
        m_rayDirectionInverse = slabs.inverse;
        for (int axis = 0; axis < 3; ++axis)
            m_signs[axis] = m_rayDirectionInverse[axis] < 0.0f ? 1u : 0u;
        m_lambda_max = ray.length;
    }

    bool process(const btBroadphaseProxy* proxy) override
    {
        if (m_Collector.Done())
            return false;
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!m_Collector.needsCollision(object->getBroadphaseHandle()))
            return true;
        const btVector3 margin(kSegmentMargin, kSegmentMargin, kSegmentMargin);
        float enter = 0.0f;
        float leave = 0.0f;
        if (!ClipRayToBox(m_Ray.from, m_Slabs, m_Ray.length, proxy->m_aabbMin - margin,
                          proxy->m_aabbMax + margin, enter, leave) ||
            m_Collector.Beyond(m_Ray.start + enter) || !(leave > enter))
            return true;
        m_Collector.SetSegment(m_Ray.start + enter, leave - enter);
        const btTransform from(btMatrix3x3::getIdentity(), m_Ray.from + m_Direction * enter);
        const btTransform to(btMatrix3x3::getIdentity(), m_Ray.from + m_Direction * leave);
        const btCollisionShape* shape = object->getCollisionShape();
        if (object->getUserIndex() == kBulletBodyObject && shape->isCompound())
            MeasureChildren(*object, static_cast<const btCompoundShape&>(*shape), from, to, leave - enter);
        else
            btCollisionWorld::rayTestSingle(from, to, object, object->getCollisionShape(),
                                            object->getWorldTransform(), m_Collector);
        return true;
    }

private:
    // Measures each admitted child of a body's compound whose bounds the segment crosses,
    // telling the collector which child it measures.
    void MeasureChildren(btCollisionObject& object, const btCompoundShape& compound, const btTransform& from,
                         const btTransform& to, float length)
    {
        const auto& body = *static_cast<const BulletBody*>(object.getUserPointer());
        const btTransform& pose = object.getWorldTransform();
        for (int i = 0; i < compound.getNumChildShapes() && !m_Collector.Done(); ++i)
        {
            if (!m_Collector.Wants(body.GetSolidChild(i)))
                continue;
            const btCollisionShape* child = compound.getChildShape(i);
            const btTransform childPose = pose * compound.getChildTransform(i);
            btVector3 low, high;
            child->getAabb(childPose, low, high);
            float enter = 0.0f;
            float leave = 0.0f;
            if (!ClipRayToBox(from.getOrigin(), m_Slabs, length, low, high, enter, leave))
                continue;
            m_Collector.SetChild(i);
            btCollisionWorld::rayTestSingle(from, to, &object, const_cast<btCollisionShape*>(child), childPose,
                                            m_Collector);
        }
        m_Collector.SetChild(-1);
    }

    const ClippedRay& m_Ray;
    btVector3 m_Direction;
    const RaySlabs& m_Slabs;
    RayCollector& m_Collector;
};

// Every hit of the ray the collector admits; false when the ray misses the scene's bounds.
bool CastRay(btCollisionWorld& world, const btDbvtBroadphase& broadphase, const Vector3f& origin,
             const Vector3f& direction, float distance, RayCollector& collector)
{
    // The clipped ray keeps the direction, so one set of slabs serves every box.
    const RaySlabs slabs(ToBullet(direction));
    ClippedRay ray;
    if (!ClipToScene(broadphase, origin, direction, slabs, distance, ray))
        return false;
    if (!(ray.length > 0.0f))
    {
        // A ray that ends where it starts meets what holds its one point.
        collector.SetSegment(ray.start, 0.0f);
        world.rayTest(ray.from, ray.to, collector);
        return true;
    }
    RayWalk walk(ray, ToBullet(direction), slabs, collector);
    world.getBroadphase()->rayTest(ray.from, ray.to, walk);
    return true;
}

} // namespace

bool BulletScene::RaycastAny(const Vector3f& origin, const Vector3f& direction, float distance,
                             std::uint32_t groupMask) const
{
    RayCollector collector(RayMode::kAny, groupMask);
    return groupMask != 0 && CastRay(*m_World, m_Broadphase, origin, direction, distance, collector) &&
           collector.HasBest();
}

bool BulletScene::RaycastClosest(const Vector3f& origin, const Vector3f& direction, float distance,
                                 std::uint32_t groupMask, PhysicsRaycastHit& hit) const
{
    RayCollector collector(RayMode::kClosest, groupMask);
    if (groupMask == 0 || !CastRay(*m_World, m_Broadphase, origin, direction, distance, collector) ||
        !collector.HasBest())
        return false;
    hit = ToHit(collector.Best(), origin, direction);
    return true;
}

void BulletScene::RaycastAll(const Vector3f& origin, const Vector3f& direction, float distance,
                             std::uint32_t groupMask, std::vector<PhysicsRaycastHit>& hits) const
{
    hits.clear();
    RayCollector collector(RayMode::kAll, groupMask);
    if (groupMask == 0 || !CastRay(*m_World, m_Broadphase, origin, direction, distance, collector))
        return;
    for (const RayCollector::Hit& hit : collector.All())
        hits.push_back(ToHit(hit, origin, direction));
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
        !ClipRayToBox(o, RaySlabs(d), distance, ToBullet(low) - margin, ToBullet(high) + margin, ray.start, end))
        return false;
    ray.from = o + d * ray.start;
    ray.to = o + d * end;
    ray.length = end - ray.start;
    const btCollisionObject* object = bulletShape.GetObject();
    if (object == nullptr)
        object = &bulletShape.GetBulletBody()->GetRigidBody();
    ClosestTriangleRay result(ray.from, ray.to);
    const btTransform from(btMatrix3x3::getIdentity(), ray.from);
    const btTransform to(btMatrix3x3::getIdentity(), ray.to);
    btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(object), bulletShape.GetCollisionShape(),
                                    bulletShape.GetWorldTransform(), result);
    if (!result.hasHit())
        return false;
    hit.distance = ray.start + result.m_closestHitFraction * ray.length;
    hit.point = origin + direction * hit.distance;
    hit.normal = FromBullet(result.m_hitNormalWorld.fuzzyZero() ? result.m_hitNormalWorld
                                                                : result.m_hitNormalWorld.normalized());
    hit.shape = const_cast<BulletShape*>(&bulletShape);
    FillTriangleHit(bulletShape, result.triangle, hit);
    return true;
}
