/*
 * Implements a collider that probes downwards from a centre point, built as a capsule whose length
 * follows the Transform's y scale while its radius stays fixed. The setters store a checked value
 * before they update the live shape, because the update reads the field back. Create releases the
 * old shape and builds a new one, while ScaleChanged resizes the existing shape in place.
 */
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/ColliderMessages.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicMaterial.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(RaycastCollider)
IMPLEMENT_OBJECT_SERIALIZE(RaycastCollider)

namespace
{
// A trigger probe is thick enough to be found; a solid one is a thin segment.
constexpr float kTriggerRadius = 0.05f;
} // namespace

RaycastCollider::RaycastCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode)
{
}

RaycastCollider::~RaycastCollider() = default;

void RaycastCollider::InitializeClass()
{
    RegisterColliderTransformChanged(kClassID);
}

void RaycastCollider::Reset()
{
    Super::Reset();
    SetLength(1.0f);
    SetCenter(Vector3f::zero);
}

// The probe reaches down from the centre by half the bounds' height.
void RaycastCollider::ResetToContext()
{
    Super::ResetToContext();
    AABB bounds;
    if (!GetFitBounds(bounds))
        return;
    // Bounds 2 high have an extent of 1, so the probe ends at their bottom face.
    SetLength(bounds.m_Extent.y);
    SetCenter(bounds.m_Center);
}

float RaycastCollider::GetScaledLength() const
{
    Transform* transform = GetTransform();
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f::one;
    // A length of 2 at y scale -3 gives 6, and scale 0 gives kSmallestShapeSize. In this argument
    // order max lets NaN through, so the callers' finite checks still catch it.
    return std::max(std::fabs(m_Length * s.y), kSmallestShapeSize);
}

// The probe reaches down from the centre by the (unscaled) length.
Vector3f RaycastCollider::GetShapeCentre() const
{
    return m_Center - Vector3f{0.0f, 0.5f * m_Length, 0.0f};
}

Quaternionf RaycastCollider::GetShapeRotation() const
{
    // Half a turn about x points the capsule's +y axis down.
    return AxisAngleToQuaternion(Vector3f{1.0f, 0.0f, 0.0f}, kPI);
}

void RaycastCollider::Create()
{
    ReleaseShape();
    PhysicsShapeDesc desc;
    desc.type = kPhysicsShapeCapsule;
    desc.height = GetScaledLength();
    desc.radius = m_IsTrigger ? kTriggerRadius : kSmallestShapeSize;
    // The old shape is already released, so a failed check leaves the collider without one.
    if (!CheckSize(std::isfinite(desc.height) && IsFiniteVector(m_Center) && std::isfinite(m_Length)))
        return;
    CreateShape(desc, false);
}

void RaycastCollider::ScaleChanged()
{
    const float length = GetScaledLength();
    if (m_Shape != nullptr && CheckSize(std::isfinite(length)))
        m_Shape->SetCapsule(m_IsTrigger ? kTriggerRadius : kSmallestShapeSize, length);
}

void RaycastCollider::SetLength(float length)
{
    if (!CheckSize(std::isfinite(length)))
        return;
    m_Length = length;
    SetDirty();
    ScaleChanged();
}

void RaycastCollider::SetCenter(const Vector3f& center)
{
    if (!CheckSize(IsFiniteVector(center)))
        return;
    m_Center = center;
    SetDirty();
    TransformChanged(3);
}
