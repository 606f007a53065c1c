/*
 * Keeps a box shape in step with a serialized size and centre. SetSize and SetCenter store the
 * value, mark the object dirty and pass it on: the size goes through ScaleChanged to the live
 * shape, the centre through TransformChanged to its pose. Create describes the box by its scaled
 * half extents and leaves placing and attaching to the base class, which asks GetShapeCentre for
 * the offset.
 */
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/ColliderMessages.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

#include <cmath>
#include <type_traits>

template <class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.SetClassVersion(2);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Data of other versions stored the half size.
        if (!transfer.StoredVersionMatches())
        {
            Vector3f extents = m_Size * 0.5f;
            transfer.Transfer(extents, "m_Extents", 2048);
            // The half size read is doubled: extents of 0.5 give a size of 1.
            m_Size = extents * 2.0f;
            transfer.Transfer(m_Center, "m_Center");
            return;
        }
    }
    transfer.Transfer(m_Size, "m_Size", 2048);
    transfer.Transfer(m_Center, "m_Center");
}

IMPLEMENT_OBJECT_CLASS(BoxCollider)
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

BoxCollider::BoxCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode)
{
}

BoxCollider::~BoxCollider() = default;

void BoxCollider::InitializeClass()
{
    RegisterColliderTransformChanged(kClassID);
}

void BoxCollider::Reset()
{
    Super::Reset();
    SetSize(Vector3f::one);
    SetCenter(Vector3f::zero);
}

void BoxCollider::ResetToContext()
{
    Super::ResetToContext();
    AABB bounds;
    if (!GetFitBounds(bounds))
        return;
    SetSize(bounds.m_Extent * 2.0f);
    SetCenter(bounds.m_Center);
}

Vector3f BoxCollider::GetScaledHalfExtents() const
{
    Transform* transform = GetTransform();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f::one;
    // The absolute value keeps mirrored objects valid: a size of 2 under a scale of -3 gives a
    // half extent of 3, not -3.
    return Vector3f{std::fabs(0.5f * m_Size.x * scale.x), std::fabs(0.5f * m_Size.y * scale.y),
                    std::fabs(0.5f * m_Size.z * scale.z)};
}

Vector3f BoxCollider::GetShapeCentre() const
{
    return m_Center;
}

void BoxCollider::Create()
{
    // The old shape goes first, as CreateShape overwrites m_Shape. A size or centre that is not
    // finite therefore leaves the collider without a shape.
    ReleaseShape();
    PhysicsShapeDesc desc;
    desc.type = kPhysicsShapeBox;
    desc.halfExtents = GetScaledHalfExtents();
    if (!CheckSize(IsFiniteVector(desc.halfExtents) && IsFiniteVector(m_Center)))
        return;
    CreateShape(desc, false);
}

void BoxCollider::ScaleChanged()
{
    const Vector3f halfExtents = GetScaledHalfExtents();
    if (m_Shape != nullptr && CheckSize(IsFiniteVector(halfExtents)))
        m_Shape->SetBoxHalfExtents(halfExtents);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (!CheckSize(IsFiniteVector(size)))
        return;
    m_Size = size;
    SetDirty();
    ScaleChanged();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (!CheckSize(IsFiniteVector(center)))
        return;
    m_Center = center;
    SetDirty();
    // Mask 3 lacks the scale bit 8, so the pose is written again and the size is left alone.
    TransformChanged(3);
}
