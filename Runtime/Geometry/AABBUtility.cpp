/*
 * Box helpers in two representations: centre with half-size extent, and minimum with maximum
 * corner. Queries and transforms mostly work on the centre form, while growing or merging goes
 * through the corner form, where each side moves independently. Transforms either bound the eight
 * moved corners or move the centre and derive the new extent from absolute matrix entries. The
 * functions share no state.
 */
#include "Runtime/Geometry/AABBUtility.h"

#include "Runtime/Geometry/ScaleClass.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <cmath>

void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    // Offset from the centre, clamped per axis to the extent while the squared overshoots add up.
    // With centre 0, extent 1 and point (3, 0, -2), d ends as (1, 0, -1) and sum as 4 + 1 = 5.
    float d[3] = {point.x - box.m_Center.x, point.y - box.m_Center.y, point.z - box.m_Center.z};
    const float e[3] = {box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (d[axis] < -e[axis])
        {
            float excess = d[axis] + e[axis];
            sum += excess * excess;
            d[axis] = -e[axis];
        }
        else if (d[axis] > e[axis])
        {
            float excess = d[axis] - e[axis];
            sum += excess * excess;
            d[axis] = e[axis];
        }
    }
    // Inside or on the surface: the point itself, without the rounding of centre + d.
    if (sum == 0.0f)
    {
        outPoint = point;
        outSqrDistance = 0.0f;
        return;
    }
    outPoint = box.m_Center + Vector3f{d[0], d[1], d[2]};
    outSqrDistance = sum;
}

// Faces count as inside; a NaN coordinate fails its comparison and gives false.
bool AABBContains(const AABB& box, const Vector3f& point)
{
    Vector3f min = box.m_Center - box.m_Extent;
    Vector3f max = box.m_Center + box.m_Extent;
    return min.x <= point.x && point.x <= max.x && min.y <= point.y && point.y <= max.y && min.z <= point.z &&
           point.z <= max.z;
}

void AABBEncapsulate(AABB& box, const Vector3f& point)
{
    MinMaxAABB minMax;
    minMax.FromAABB(box);
    minMax.Encapsulate(point);
    box.FromMinMaxAABB(minMax);
}

void AABBGetCorners(const AABB& box, Vector3f outCorners[8])
{
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of the index pick the positive side of x, y and z, so corner 5 is (+x,
        // -y, +z).
        Vector3f offset{(i & 1) ? box.m_Extent.x : -box.m_Extent.x, (i & 2) ? box.m_Extent.y : -box.m_Extent.y,
                        (i & 4) ? box.m_Extent.z : -box.m_Extent.z};
        outCorners[i] = box.m_Center + offset;
    }
}

void MinMaxAABBGetCorners(const MinMaxAABB& box, Vector3f outCorners[8])
{
    const Vector3f& lo = box.min;
    const Vector3f& hi = box.max;
    // Walks around the low z face, then the high one, so corners 2 and 3 are swapped compared with
    // AABBGetCorners; indices aren't interchangeable.
    outCorners[0] = {lo.x, lo.y, lo.z};
    outCorners[1] = {hi.x, lo.y, lo.z};
    outCorners[2] = {hi.x, hi.y, lo.z};
    outCorners[3] = {lo.x, hi.y, lo.z};
    outCorners[4] = {lo.x, lo.y, hi.z};
    outCorners[5] = {hi.x, lo.y, hi.z};
    outCorners[6] = {hi.x, hi.y, hi.z};
    outCorners[7] = {lo.x, hi.y, hi.z};
}

MinMaxAABB CombineMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    MinMaxAABB result;
    if (a.IsValid())
        result = a;
    // Skipped when invalid, since its corners would otherwise be taken as real points and stretch
    // the result.
    if (b.IsValid())
    {
        result.Encapsulate(b.max);
        result.Encapsulate(b.min);
    }
    return result;
}

namespace
{
template <class Matrix>
Vector3f AbsoluteExtent(const Vector3f& e, const Matrix& m)
{
    // Farthest reach of any corner along axis r, translation excluded. A quarter turn about z
    // takes extent (1, 2, 3) to (2, 1, 3).
    auto row = [&](int r)
    { return std::fabs(m.Get(r, 0) * e.x) + std::fabs(m.Get(r, 1) * e.y) + std::fabs(m.Get(r, 2) * e.z); };
    return {row(0), row(1), row(2)};
}
} // namespace

Vector3f TransformExtentByMatrix3x3(const Vector3f& extent, const Matrix3x3f& m)
{
    return AbsoluteExtent(extent, m);
}

Vector3f TransformExtentByMatrix4x4(const Vector3f& extent, const Matrix4x4f& m)
{
    return AbsoluteExtent(extent, m);
}

AABB TransformAABB(const AABB& box, const Matrix4x4f& m, int scaleClass)
{
    AABB result;
    // Scaled transforms bound the eight moved corners; the others need only the
    // centre and the absolute rotation.
    if (scaleClass & (ScaleClassUniform | ScaleClassNonUniform))
    {
        Vector3f corners[8];
        AABBGetCorners(box, corners);
        MinMaxAABB bounds;
        for (const Vector3f& corner : corners)
            bounds.Encapsulate(m.MultiplyPoint3(corner));
        result.FromMinMaxAABB(bounds);
        return result;
    }
    result.m_Center = m.MultiplyPoint3(box.m_Center);
    result.m_Extent = TransformExtentByMatrix4x4(box.m_Extent, m);
    return result;
}

AABB TransformAABBByQuaternion(const AABB& box, const Quaternionf& rotation, const Vector3f& position)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    return {r.MultiplyVector3(box.m_Center) + position, TransformExtentByMatrix3x3(box.m_Extent, r)};
}

AABB InverseTransformAABBByQuaternion(const AABB& box, const Quaternionf& rotation, const Vector3f& position)
{
    Matrix3x3f r;
    // The conjugate inverts only a unit quaternion. Position is subtracted before rotating,
    // reversing the forward order; the extent can still grow over a round trip.
    QuaternionToMatrix3x3(Conjugate(rotation), r);
    return {r.MultiplyVector3(box.m_Center - position), TransformExtentByMatrix3x3(box.m_Extent, r)};
}
