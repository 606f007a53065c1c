/*
 * Keeps a capsule shape in step with a radius, a height, a centre and a direction index. The
 * stored height includes the caps; ScaleCapsule in the base class applies the Transform's scale
 * and turns it into the length of the cylinder between them. Radius and height reach a live shape
 * through ScaleChanged, while direction and centre only change its pose through TransformChanged.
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

IMPLEMENT_OBJECT_CLASS(CapsuleCollider)
IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

namespace
{
constexpr float kHalfPi = 1.57079632679f;
} // namespace

CapsuleCollider::CapsuleCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode)
{
}

CapsuleCollider::~CapsuleCollider() = default;

void CapsuleCollider::InitializeClass()
{
    RegisterColliderTransformChanged(kClassID);
}

void CapsuleCollider::Reset()
{
    Super::Reset();
    SetRadius(0.5f);
    SetHeight(1.0f);
    SetCenter(Vector3f::zero);
}

// The capsule keeps its direction: its height always fits the bounds along y.
void CapsuleCollider::ResetToContext()
{
    Super::ResetToContext();
    AABB bounds;
    if (!GetFitBounds(bounds))
        return;
    // The larger of the two half sizes is taken: extents of 0.3 along x and 0.5 along z give a
    // radius of 0.5.
    SetRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.z));
    SetHeight(2.0f * bounds.m_Extent.y);
    SetCenter(bounds.m_Center);
}

void CapsuleCollider::GetScaledSize(float& radius, float& cylinderHeight) const
{
    ScaleCapsule(m_Radius, m_Height, radius, cylinderHeight);
}

Vector3f CapsuleCollider::GetShapeCentre() const
{
    return m_Center;
}

// The kit's capsule lies along its local y axis.
Quaternionf CapsuleCollider::GetShapeRotation() const
{
    switch (m_Direction)
    {
    case 0:
        // A quarter turn about z carries the y axis onto -x. The sign does not matter, since both
        // ends of a capsule are alike.
        return AxisAngleToQuaternion(Vector3f{0.0f, 0.0f, 1.0f}, kHalfPi);
    case 2:
        return AxisAngleToQuaternion(Vector3f{1.0f, 0.0f, 0.0f}, kHalfPi);
    default:
        // Direction 1 and any value other than 0 and 2 land here. A half turn about x leaves the
        // capsule lying along y.
        return AxisAngleToQuaternion(Vector3f{1.0f, 0.0f, 0.0f}, kPI);
    }
}

void CapsuleCollider::Create()
{
    ReleaseShape();
    PhysicsShapeDesc desc;
    desc.type = kPhysicsShapeCapsule;
    GetScaledSize(desc.radius, desc.height);
    if (!CheckSize(std::isfinite(desc.radius) && std::isfinite(desc.height) && IsFiniteVector(m_Center)))
        return;
    CreateShape(desc, false);
}

void CapsuleCollider::ScaleChanged()
{
    float radius = 0.0f;
    float height = 0.0f;
    GetScaledSize(radius, height);
    if (m_Shape != nullptr && CheckSize(std::isfinite(radius) && std::isfinite(height)))
        m_Shape->SetCapsule(radius, height);
}

void CapsuleCollider::SetRadius(float radius)
{
    if (!CheckSize(std::isfinite(radius)))
        return;
    m_Radius = radius;
    SetDirty();
    // A new radius changes the cylinder length too, so both are worked out again: at scale 1 a
    // height of 2 leaves 1.4 with radius 0.3 and 1 with radius 0.5.
    ScaleChanged();
}

void CapsuleCollider::SetHeight(float height)
{
    if (!CheckSize(std::isfinite(height)))
        return;
    m_Height = height;
    SetDirty();
    ScaleChanged();
}

void CapsuleCollider::SetDirection(int direction)
{
    m_Direction = direction;
    SetDirty();
    // Mask 0 still rewrites the pose, which is all that a direction changes.
    TransformChanged(0);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (!CheckSize(IsFiniteVector(center)))
        return;
    m_Center = center;
    SetDirty();
    TransformChanged(3);
}
