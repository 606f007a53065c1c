/*
 * Decides overlaps by reducing shapes to intervals or signed distances: a ray is clipped against
 * three slabs, boxes are compared axis by axis, and a box meets a plane through its centre
 * distance plus its reach. The plain ray test and the plane-count test only forward to the
 * interval and masked versions, so a change there reaches both.
 */
#include "Runtime/Geometry/Intersection.h"

#include <cmath>
#include <limits>

bool IntersectRayAABBInterval(const Ray& ray, const AABB& box, float& outEnter, float& outExit)
{
    const float infinity = std::numeric_limits<float>::infinity();
    float tNear = -infinity;
    float tFar = infinity;
    const Vector3f p = box.m_Center - ray.m_Origin;
    const float offsets[3] = {p.x, p.y, p.z};
    const float extents[3] = {box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
    const float directions[3] = {ray.m_Direction.x, ray.m_Direction.y, ray.m_Direction.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        // A zero component gives an infinity of its sign; an origin exactly on a face
        // then gives NaN, which the ordered comparisons below ignore.
        float inverse = 1.0f / directions[axis];
        // For offset 5, extent 1 and direction 2 the slab spans t = 2 to 3. The parameters count
        // direction lengths, so they are distances only for a unit direction.
        float t1 = (offsets[axis] + extents[axis]) * inverse;
        float t2 = (offsets[axis] - extents[axis]) * inverse;
        float lo = t1 < t2 ? t1 : t2;
        float hi = t1 < t2 ? t2 : t1;
        if (lo > tNear)
            tNear = lo;
        if (hi < tFar)
            tFar = hi;
        // A negative tFar means the box lies behind the origin. Equal bounds still hit.
        if (tFar < tNear || tFar < 0.0f)
            return false;
    }
    outEnter = tNear;
    outExit = tFar;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outDistance)
{
    float exit;
    return IntersectRayAABBInterval(ray, box, outDistance, exit);
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    const Vector3f delta = b.m_Center - a.m_Center;
    const Vector3f reach = a.m_Extent + b.m_Extent;
    return std::fabs(delta.x) < reach.x && std::fabs(delta.y) < reach.y && std::fabs(delta.z) < reach.z;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // A sphere of radius 0 never intersects, even inside the box, because 0 < 0 is false.
    return SqrDistanceToAABB(sphere.m_Center, box) < sphere.m_Radius * sphere.m_Radius;
}

bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, PlaneMask mask)
{
    for (int i = 0; mask != 0; ++i, mask >>= 1)
    {
        if (!(mask & 1u))
            continue;
        const Plane& plane = planes[i];
        float distance = Dot(plane.m_Normal, box.m_Center) + plane.m_Distance;
        // Reach of the box along the normal: the corner farthest in front of the plane.
        float reach = std::fabs(plane.m_Normal.x) * box.m_Extent.x + std::fabs(plane.m_Normal.y) * box.m_Extent.y +
                      std::fabs(plane.m_Normal.z) * box.m_Extent.z;
        if (distance + reach < 0.0f)
            return false;
    }
    return true;
}

bool IntersectAABBPlanes(const Plane* planes, int planeCount, const AABB& box)
{
    PlaneMask mask;
    // Shifting a 32-bit value by 32 is undefined, so full masks get their own case; a count of 6
    // gives 0x3F.
    if (planeCount <= 0)
        mask = 0;
    else if (planeCount >= 32)
        mask = ~PlaneMask(0);
    else
        mask = (PlaneMask(1) << planeCount) - 1;
    return IntersectAABBPlanesMasked(box, planes, mask);
}

bool IntersectSegmentPlane(const Vector3f& start, const Vector3f& end, const Plane& plane, Vector3f& outPoint)
{
    const Vector3f direction = end - start;
    float denominator = Dot(plane.m_Normal, direction);
    // The dot product grows with the segment's length, so a very short segment is refused too,
    // whatever its angle.
    if (std::fabs(denominator) < 1e-6f)
        return false;
    float t = (-Dot(plane.m_Normal, start) - plane.m_Distance) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    outPoint = start + direction * t;
    return true;
}
