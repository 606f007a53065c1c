#pragma once
// Planes as (normal, distance): the signed distance of p is dot(normal, p) + distance.
// Culling planes have unit normals and face into the kept volume.

#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <type_traits>

// Bit i selects plane i of a plane array.
using PlaneMask = std::uint32_t;

struct Plane
{
    Vector3f m_Normal;
    float m_Distance = 0.0f;

    bool operator==(const Plane&) const = default;

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(m_Normal, p) + m_Distance; }
};

// Script arrays of planes pass straight through as runs of four floats.
static_assert(sizeof(Plane) == 16 && std::is_standard_layout_v<Plane>);

// Scales normal and distance by the normal's inverse length; a zero normal gives NaN.
inline Plane NormalizePlane(const Plane& plane)
{
    float inverseLength = 1.0f / Magnitude(plane.m_Normal);
    return {plane.m_Normal * inverseLength, plane.m_Distance * inverseLength};
}
