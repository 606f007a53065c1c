#pragma once
// Surface friction and bounciness. Each material owns one kit material in the main scene;
// colliders refer to it by the kit's material index. The kit holds the friction and
// bounce values: this class reads and writes them through the kit material and keeps
// only the anisotropy direction itself.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Collider;

class PhysicMaterial : public NamedObject
{
    DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject, 134)
    DECLARE_OBJECT_SERIALIZE()

public:
    PhysicMaterial(BaseAllocator* allocator, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void Reset() override;

    float GetDynamicFriction() const { return Description().dynamicFriction; }
    void SetDynamicFriction(float value);
    float GetStaticFriction() const { return Description().staticFriction; }
    void SetStaticFriction(float value);
    float GetBouncyness() const { return Description().restitution; }
    void SetBouncyness(float value);
    float GetDynamicFriction2() const { return Description().dynamicFrictionV; }
    void SetDynamicFriction2(float value);
    float GetStaticFriction2() const { return Description().staticFrictionV; }
    void SetStaticFriction2(float value);
    const Vector3f& GetFrictionDirection2() const { return m_FrictionDirection2; }
    void SetFrictionDirection2(const Vector3f& direction);
    int GetFrictionCombine() const { return Description().frictionCombineMode; }
    void SetFrictionCombine(int mode);
    int GetBounceCombine() const { return Description().restitutionCombineMode; }
    void SetBounceCombine(int mode);

    void ApplyAsDefault();
    std::uint16_t GetMaterialIndex() const { return m_MaterialIndex; }
    std::int32_t GetInstanceOwner() const { return m_InstanceOwner; }
    void SetInstanceOwner(std::int32_t owner) { m_InstanceOwner = owner; }

    // The kit description, for copies and the scene rebuild.
    PhysicsMaterialDesc Description() const;
    void SetDescription(const PhysicsMaterialDesc& desc);
    // The scene rebuild: let go of the kit material, then make it anew in the new scene.
    void ReleaseKitMaterial();
    void CreateKitMaterial(const PhysicsMaterialDesc& desc);

    template <class TransferFunction>
    void TransferDescription(TransferFunction& transfer, PhysicsMaterialDesc& desc);

private:
    void UpdateAnisotropy();
    void RefreshDefault();
    // One value of the kit description changed, the material marked dirty; with
    // `refreshDefault` the scene's default material follows when this is it.
    template <class T>
    void SetDescriptionField(T PhysicsMaterialDesc::*field, T value, bool refreshDefault);
    // Values from files and scripts as the kit takes them; false (logged) for infinity/NaN.
    static bool Sanitize(PhysicsMaterialDesc& desc);

    Vector3f m_FrictionDirection2 = Vector3f::zero;
    std::uint16_t m_MaterialIndex = 0;
    bool m_HasKitMaterial = false;
    // A material made on the loading thread makes its kit material at its awake: that
    // thread never touches a scene. Until then the description waits here.
    PhysicsMaterialDesc m_Pending;
    std::int32_t m_InstanceOwner = 0;
};

// A collider's own copy of its material ("material" of scripts).
PhysicMaterial* GetOrCreatePhysicMaterialInstance(PhysicMaterial* material, Collider* owner);

template <class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    PhysicsMaterialDesc desc = Description();
    TransferDescription(transfer, desc);
    if (transfer.IsReading())
        SetDescription(desc);
}

template <class TransferFunction>
void PhysicMaterial::TransferDescription(TransferFunction& transfer, PhysicsMaterialDesc& desc)
{
    transfer.Transfer(desc.dynamicFriction, "dynamicFriction", 2048);
    transfer.Transfer(desc.staticFriction, "staticFriction", 2048);
    transfer.Transfer(desc.restitution, "bouncyness", 2048);
    transfer.Transfer(desc.frictionCombineMode, "frictionCombine");
    transfer.Transfer(desc.restitutionCombineMode, "bounceCombine");
    transfer.Transfer(m_FrictionDirection2, "frictionDirection2");
    transfer.Transfer(desc.dynamicFrictionV, "dynamicFriction2");
    transfer.Transfer(desc.staticFrictionV, "staticFriction2");
}
