/*
 * Keeps a surface material in step with its counterpart in the physics scene. Until a kit material
 * exists the description waits in m_Pending; afterwards it is read back from the kit, changed and
 * written again through SetDescription, which sanitizes it. The anisotropy direction and flag are
 * not set directly but derived from m_FrictionDirection2. When the manager's default is this
 * material, its values are also copied to the scene's material 0.
 */
#include "Runtime/Dynamics/PhysicMaterial.h"

#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <algorithm>
#include <cmath>
#include <string>

IMPLEMENT_OBJECT_CLASS(PhysicMaterial)
IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)

namespace
{

// Both plain frictions start at 0.4 here, while a default-made description has 0.
PhysicsMaterialDesc ResetDescription()
{
    PhysicsMaterialDesc desc;
    desc.dynamicFriction = 0.4f;
    desc.staticFriction = 0.4f;
    return desc;
}

} // namespace

PhysicMaterial::PhysicMaterial(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
    // The loading thread never touches a scene: its materials make their kit material
    // at their awake.
    if (!IsMainThread())
        return;
    CreateKitMaterial(m_Pending);
    PhysicsManager* manager = GetPhysicsManager();
    // Unregistered objects and those without an instance ID are not announced here; AwakeAfterLoad
    // registers them.
    if (manager != nullptr && mode != ObjectCreationMode::Unregistered && GetInstanceID() != 0)
        manager->RegisterMaterial(*this);
}

PhysicMaterial::~PhysicMaterial()
{
    ReleaseKitMaterial();
}

// Expects no kit material to be held, since the old index would be overwritten unreleased. Without
// a scene only m_Pending is set, and the next awake tries again.
void PhysicMaterial::CreateKitMaterial(const PhysicsMaterialDesc& desc)
{
    m_Pending = desc;
    PhysicsScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    m_MaterialIndex = scene->CreateMaterial(desc);
    m_HasKitMaterial = true;
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (!m_HasKitMaterial)
        return;
    // Read back while the kit material still exists, so its values survive for a later
    // CreateKitMaterial.
    m_Pending = Description();
    if (PhysicsScene* scene = GetPhysicsScene())
        scene->ReleaseMaterial(m_MaterialIndex);
    m_HasKitMaterial = false;
    // Index 0 is also the scene's default material, so m_HasKitMaterial, not the index, tells
    // whether one is owned.
    m_MaterialIndex = 0;
}

PhysicsMaterialDesc PhysicMaterial::Description() const
{
    PhysicsMaterialDesc desc = m_Pending;
    if (PhysicsScene* scene = GetPhysicsScene(); scene != nullptr && m_HasKitMaterial)
        scene->GetMaterial(m_MaterialIndex, desc);
    return desc;
}

bool PhysicMaterial::Sanitize(PhysicsMaterialDesc& desc)
{
    // Tested before the clamping, which would hide the problem: std::max(0.0f, NaN) gives 0, and
    // +infinity would pass through.
    const bool finite = std::isfinite(desc.dynamicFriction) && std::isfinite(desc.staticFriction) &&
                        std::isfinite(desc.restitution) && std::isfinite(desc.dynamicFrictionV) &&
                        std::isfinite(desc.staticFrictionV) && IsFiniteVector(desc.dirOfAnisotropy);
    if (!CheckFiniteParameter(finite))
        return false;
    // Out-of-range values are corrected, not refused: a friction of -0.2 becomes 0, a restitution
    // of 1.5 becomes 1, and a combine mode of 7 becomes average.
    desc.dynamicFriction = std::max(0.0f, desc.dynamicFriction);
    desc.staticFriction = std::max(0.0f, desc.staticFriction);
    desc.dynamicFrictionV = std::max(0.0f, desc.dynamicFrictionV);
    desc.staticFrictionV = std::max(0.0f, desc.staticFrictionV);
    desc.restitution = std::clamp(desc.restitution, 0.0f, 1.0f);
    if (desc.frictionCombineMode < kPhysicsCombineAverage || desc.frictionCombineMode > kPhysicsCombineMaximum)
        desc.frictionCombineMode = kPhysicsCombineAverage;
    if (desc.restitutionCombineMode < kPhysicsCombineAverage || desc.restitutionCombineMode > kPhysicsCombineMaximum)
        desc.restitutionCombineMode = kPhysicsCombineAverage;
    return true;
}

void PhysicMaterial::SetDescription(const PhysicsMaterialDesc& desc)
{
    PhysicsMaterialDesc checked = desc;
    if (!Sanitize(checked))
        return;
    // Stored even when a kit material exists, so both copies agree. A refused description changes
    // neither.
    m_Pending = checked;
    if (PhysicsScene* scene = GetPhysicsScene(); scene != nullptr && m_HasKitMaterial)
        scene->SetMaterial(m_MaterialIndex, checked);
}

// Derives the kit's direction and flag, which Transfer does not store. (0, 0, 2) has length 2 and
// gives (0, 0, 1) with the flag set; (0.05, 0, 0) is too short and switches anisotropy off.
void PhysicMaterial::UpdateAnisotropy()
{
    PhysicsMaterialDesc desc = Description();
    const float length = Magnitude(m_FrictionDirection2);
    // Written as a negation so that a NaN length also lands in the branch that switches off.
    if (!(length >= 0.1f))
    {
        desc.dirOfAnisotropy = Vector3f::zero;
        desc.flags &= ~static_cast<unsigned>(kPhysicsMaterialAnisotropic);
    }
    else
    {
        desc.dirOfAnisotropy = m_FrictionDirection2 / length;
        desc.flags |= kPhysicsMaterialAnisotropic;
    }
    SetDescription(desc);
}

void PhysicMaterial::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // True for materials made on the loading thread or before there was a scene.
    if (!m_HasKitMaterial)
        CreateKitMaterial(m_Pending);
    UpdateAnisotropy();
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return;
    manager->RegisterMaterial(*this);
    if (manager->IsDefaultMaterial(*this))
        ApplyAsDefault();
}

void PhysicMaterial::Reset()
{
    Super::Reset();
    SetDescription(ResetDescription());
    m_FrictionDirection2 = Vector3f::zero;
    // The awake clears the kit's anisotropy from the zeroed direction and refreshes the scene's
    // default if needed.
    AwakeAfterLoad(AwakeMode::None);
}

void PhysicMaterial::ApplyAsDefault()
{
    // Copies the values only; this material keeps its own index.
    if (PhysicsScene* scene = GetPhysicsScene())
        scene->SetMaterial(0, Description());
}

void PhysicMaterial::RefreshDefault()
{
    PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr && manager->IsDefaultMaterial(*this))
        ApplyAsDefault();
}

template <class T>
void PhysicMaterial::SetDescriptionField(T PhysicsMaterialDesc::*field, T value, bool refreshDefault)
{
    // Starts from the current description so the other fields keep their values.
    PhysicsMaterialDesc desc = Description();
    desc.*field = value;
    SetDescription(desc);
    if (refreshDefault)
        RefreshDefault();
    SetDirty();
}

// The two plain frictions reach the scene's default material only at the physics
// manager's next awake; every other value refreshes it at once.
void PhysicMaterial::SetDynamicFriction(float value)
{
    SetDescriptionField(&PhysicsMaterialDesc::dynamicFriction, value, false);
}

void PhysicMaterial::SetStaticFriction(float value)
{
    SetDescriptionField(&PhysicsMaterialDesc::staticFriction, value, false);
}

void PhysicMaterial::SetBouncyness(float value)
{
    SetDescriptionField(&PhysicsMaterialDesc::restitution, value, true);
}

void PhysicMaterial::SetDynamicFriction2(float value)
{
    SetDescriptionField(&PhysicsMaterialDesc::dynamicFrictionV, value, true);
}

void PhysicMaterial::SetStaticFriction2(float value)
{
    SetDescriptionField(&PhysicsMaterialDesc::staticFrictionV, value, true);
}

void PhysicMaterial::SetFrictionDirection2(const Vector3f& direction)
{
    if (!CheckFiniteParameter(IsFiniteVector(direction)))
        return;
    // Kept at the length given; only the kit's copy is normalized.
    m_FrictionDirection2 = direction;
    UpdateAnisotropy();
    RefreshDefault();
    SetDirty();
}

void PhysicMaterial::SetFrictionCombine(int mode)
{
    SetDescriptionField(&PhysicsMaterialDesc::frictionCombineMode, mode, true);
}

void PhysicMaterial::SetBounceCombine(int mode)
{
    SetDescriptionField(&PhysicsMaterialDesc::restitutionCombineMode, mode, true);
}

PhysicMaterial* GetOrCreatePhysicMaterialInstance(PhysicMaterial* material, Collider* owner)
{
    const std::int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    // With owner ID 12, the first call copies and stamps 12, and passing that copy back returns it
    // unchanged. Owner 15 would get a copy of its own. Without an owner the ID is 0, which never
    // matches, so a new copy is made each time.
    if (material != nullptr && material->GetInstanceOwner() == ownerID && ownerID != 0)
        return material;
    auto* copy = static_cast<PhysicMaterial*>(
        CreateObjectOfClass(PhysicMaterial::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (copy == nullptr)
        return nullptr;
    if (material != nullptr)
    {
        copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
        copy->SetDescription(material->Description());
        copy->SetFrictionDirection2(material->GetFrictionDirection2());
        copy->SetInstanceOwner(ownerID);
        copy->AwakeAfterLoad(AwakeMode::None);
    }
    else
    {
        // Reset runs the awake itself, so this branch needs no further call.
        copy->Reset();
        copy->SetName("Default (Instance)");
        copy->SetInstanceOwner(ownerID);
    }
    return copy;
}
