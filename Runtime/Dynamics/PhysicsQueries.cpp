/*
 * Answers ray, sphere and capsule queries against the physics scene in engine types. Each method
 * fetches the scene, rejects non-finite input, hands the query over and converts what comes back:
 * kit hits become RaycastHit values, and shapes become the colliders kept in their user data. With
 * no scene or with rejected input a query reports false or an empty list. RaycastAll and
 * OverlapSphere return references to buffers held by the manager, so the next call of the same
 * method overwrites the earlier result.
 */
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Geometry/Ray.h"

#include <cmath>
#include <limits>

namespace
{

// The largest finite float stands for an endless ray.
float KitDistance(float distance)
{
    // Callers run QueryIsValid first, so NaN does not get here; finite distances and negative
    // infinity pass through unchanged.
    return std::isinf(distance) && distance > 0.0f ? std::numeric_limits<float>::max() : distance;
}

bool QueryIsValid(const Ray& ray, float distance)
{
    // The distance is tested for NaN alone, since infinity is a legal length that KitDistance
    // converts.
    return IsFiniteVector(ray.m_Origin) && IsFiniteVector(ray.m_Direction) && !std::isnan(distance);
}

RaycastHit ToRaycastHit(const PhysicsRaycastHit& hit)
{
    RaycastHit out;
    out.point = hit.point;
    out.normal = hit.normal;
    out.faceIndex = hit.faceID;
    out.distance = hit.distance;
    out.u = hit.u;
    out.v = hit.v;
    // A hit without a shape, or a shape without user data, gives a null collider.
    out.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->GetUserData()) : nullptr;
    return out;
}

} // namespace

bool PhysicsManager::RaycastTest(const Ray& ray, float distance, std::uint32_t layerMask) const
{
    PhysicsScene* scene = GetPhysicsScene();
    if (scene == nullptr || !CheckFiniteParameter(QueryIsValid(ray, distance)))
        return false;
    return scene->RaycastAny(ray.m_Origin, ray.m_Direction, KitDistance(distance), layerMask);
}

bool PhysicsManager::Raycast(const Ray& ray, float distance, RaycastHit& hit, std::uint32_t layerMask) const
{
    PhysicsScene* scene = GetPhysicsScene();
    if (scene == nullptr || !CheckFiniteParameter(QueryIsValid(ray, distance)))
        return false;
    PhysicsRaycastHit found;
    if (!scene->RaycastClosest(ray.m_Origin, ray.m_Direction, KitDistance(distance), layerMask, found))
        return false;
    // Written on a hit only, so after a false result the caller's hit keeps its old contents.
    hit = ToRaycastHit(found);
    return true;
}

const std::vector<RaycastHit>& PhysicsManager::RaycastAll(const Ray& ray, float distance, std::uint32_t layerMask)
{
    // Cleared ahead of the checks, so a rejected query yields an empty list and not the hits of
    // the previous call.
    m_RaycastAllResult.clear();
    PhysicsScene* scene = GetPhysicsScene();
    if (scene == nullptr || !CheckFiniteParameter(QueryIsValid(ray, distance)))
        return m_RaycastAllResult;
    std::vector<PhysicsRaycastHit> hits;
    scene->RaycastAll(ray.m_Origin, ray.m_Direction, KitDistance(distance), layerMask, hits);
    for (const PhysicsRaycastHit& hit : hits)
        m_RaycastAllResult.push_back(ToRaycastHit(hit));
    return m_RaycastAllResult;
}

const std::vector<Collider*>& PhysicsManager::OverlapSphere(const Vector3f& centre, float radius,
                                                             std::uint32_t layerMask)
{
    m_OverlapResult.clear();
    PhysicsScene* scene = GetPhysicsScene();
    if (scene == nullptr || !CheckFiniteParameter(IsFiniteVector(centre) && std::isfinite(radius)))
        return m_OverlapResult;
    std::vector<PhysicsShape*> shapes;
    scene->OverlapSphere(centre, radius, layerMask, shapes);
    for (PhysicsShape* shape : shapes)
        m_OverlapResult.push_back(static_cast<Collider*>(shape->GetUserData()));
    return m_OverlapResult;
}

bool PhysicsManager::CheckSphere(const Vector3f& centre, float radius, std::uint32_t layerMask) const
{
    PhysicsScene* scene = GetPhysicsScene();
    if (scene == nullptr || !CheckFiniteParameter(IsFiniteVector(centre) && std::isfinite(radius)))
        return false;
    return scene->CheckOverlapSphere(centre, radius, layerMask);
}

bool PhysicsManager::CheckCapsule(const Vector3f& start, const Vector3f& end, float radius,
                                  std::uint32_t layerMask) const
{
    PhysicsScene* scene = GetPhysicsScene();
    if (scene == nullptr ||
        !CheckFiniteParameter(IsFiniteVector(start) && IsFiniteVector(end) && std::isfinite(radius)))
        return false;
    return scene->CheckOverlapCapsule(start, end, radius, layerMask);
}
