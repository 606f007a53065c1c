#pragma once
// Axis-aligned boxes: by centre and extent (half the size), or by their minimum and
// maximum corners.

#include "Runtime/Math/Vector3.h"

struct MinMaxAABB;

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    bool operator==(const AABB&) const = default;

    AABB& FromMinMaxAABB(const MinMaxAABB& box);
};

struct MinMaxAABB
{
    Vector3f min;
    Vector3f max;

    // The empty box: any point encapsulated becomes the whole box.
    MinMaxAABB() { Init(); }
    MinMaxAABB(const Vector3f& minimum, const Vector3f& maximum) : min(minimum), max(maximum) {}

    bool operator==(const MinMaxAABB&) const = default;

    void Init()
    {
        min = Vector3f::infinityVec;
        max = -Vector3f::infinityVec;
    }

    void Encapsulate(const Vector3f& p)
    {
        min = ComponentMin(min, p);
        max = ComponentMax(max, p);
    }

    // False for the empty box (nothing encapsulated yet).
    bool IsValid() const { return !(min == Vector3f::infinityVec || max == -Vector3f::infinityVec); }

    MinMaxAABB& FromAABB(const AABB& box)
    {
        min = box.m_Center - box.m_Extent;
        max = box.m_Center + box.m_Extent;
        return *this;
    }
};

inline AABB& AABB::FromMinMaxAABB(const MinMaxAABB& box)
{
    m_Center = (box.min + box.max) * 0.5f;
    m_Extent = (box.max - box.min) * 0.5f;
    return *this;
}

// Squared distance from point to the box; 0 inside and on its faces.
inline float SqrDistanceToAABB(const Vector3f& point, const AABB& box)
{
    const float d[3] = {point.x - box.m_Center.x, point.y - box.m_Center.y, point.z - box.m_Center.z};
    const float e[3] = {box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (d[axis] < -e[axis])
            sum += (d[axis] + e[axis]) * (d[axis] + e[axis]);
        else if (d[axis] > e[axis])
            sum += (d[axis] - e[axis]) * (d[axis] - e[axis]);
    }
    return sum;
}
