/*
 * Gives a collider the shape of a sphere and keeps the kit's shape in step with the radius and
 * centre. Create builds the shape from the scaled radius, while later radius or scale changes go
 * through ScaleChanged, which resizes the existing shape instead of building a new one. Values
 * that are not finite are turned away before they are stored or reach the kit.
 */
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/ColliderMessages.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicMaterial.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(SphereCollider)
IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)

namespace
{
}

SphereCollider::SphereCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode)
{
}

SphereCollider::~SphereCollider() = default;

void SphereCollider::InitializeClass()
{
    RegisterColliderTransformChanged(kClassID);
}

void SphereCollider::Reset()
{
    Super::Reset();
    SetRadius(0.5f);
    SetCenter(Vector3f::zero);
}

void SphereCollider::ResetToContext()
{
    Super::ResetToContext();
    AABB bounds;
    if (!GetFitBounds(bounds))
        return;
    const Vector3f& e = bounds.m_Extent;
    // The largest half-extent becomes the radius, so extents (1, 2, 0.5) give 2; the box's corners
    // may still stick out.
    SetRadius(std::max({e.x, e.y, e.z}));
    SetCenter(bounds.m_Center);
}

// A sphere can't stretch, so the axis with the largest absolute scale decides: radius 0.5 under
// scale (1, -3, 2) gives 1.5. A NaN radius fails the comparison with the minimum and is returned
// as it is, for the callers' finite checks to catch.
float SphereCollider::GetScaledRadius() const
{
    Transform* transform = GetTransform();
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f::one;
    const float radius = std::fabs(m_Radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}));
    return radius < kSmallestShapeSize ? kSmallestShapeSize : radius;
}

Vector3f SphereCollider::GetShapeCentre() const
{
    return m_Center;
}

void SphereCollider::Create()
{
    ReleaseShape();
    PhysicsShapeDesc desc;
    desc.type = kPhysicsShapeSphere;
    desc.radius = GetScaledRadius();
    if (!CheckSize(std::isfinite(desc.radius) && IsFiniteVector(m_Center)))
        return;
    CreateShape(desc, false);
}

void SphereCollider::ScaleChanged()
{
    const float radius = GetScaledRadius();
    if (m_Shape != nullptr && CheckSize(std::isfinite(radius)))
        m_Shape->SetSphereRadius(radius);
}

void SphereCollider::SetRadius(float radius)
{
    if (!CheckSize(std::isfinite(radius)))
        return;
    m_Radius = radius;
    SetDirty();
    ScaleChanged();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (!CheckSize(IsFiniteVector(center)))
        return;
    m_Center = center;
    SetDirty();
    TransformChanged(3);
}
