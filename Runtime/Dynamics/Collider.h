#pragma once
// The base of every collision shape component. It owns one kit shape, which joins the
// body of the nearest active Rigidbody on its game object or an ancestor (a compound
// body) or, without one, becomes a static actor at the collider's pose. The base decides
// where the shape goes, its trigger flags, material and group; each subclass fills in the
// shape and its size rules.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/PhysicsChecks.h"
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class GameObject;
class PhysicMaterial;
class Rigidbody;
class Transform;
struct AABB;
struct Ray;
struct RaycastHit;

// No collider shape is made smaller than this along any axis: the physics kit needs
// sizes above zero.
constexpr float kSmallestShapeSize = 0.00001f;

class Collider : public Component
{
    DECLARE_OBJECT_CLASS(Collider, Component, 56)
    DECLARE_OBJECT_SERIALIZE()

public:
    Collider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Collider() override;

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void SupportedMessagesChanged(int mask) override;
    void Activate(int mode) override;
    void Deactivate(int mode) override;

    // Builds the subclass's shape and places it through CreateShape.
    virtual void Create() = 0;
    virtual void ScaleChanged() = 0;
    virtual void Cleanup() { ReleaseShape(); }
    // The pose of this collider inside the body; false (logged) when not finite.
    virtual bool GetRelativePose(Transform& colliderTransform, Transform& bodyTransform, PhysicsPose& pose);
    virtual void UpdateStaticPose();
    // Where the shape sits in the collider's frame (scaled by the Transform) and the turn
    // that lays the kit's shape along the collider's axis.
    virtual Vector3f GetShapeCentre() const { return Vector3f::zero; }
    virtual Quaternionf GetShapeRotation() const { return Quaternionf::identity; }

    void CreateShape(PhysicsShapeDesc& desc, bool keepMaterialIndex);
    void ReleaseShape();
    // The kit told the collider its shape is gone (its body released it).
    void ForgetShape() { m_Shape = nullptr; }
    PhysicsShape* GetShape() const { return m_Shape; }

    Rigidbody* FindAttachedRigidbody() const;
    Rigidbody* GetAttachedRigidbody() const;
    std::uint16_t GetMaterialIndex() const;
    PhysicMaterial* GetMaterial() const;
    std::int32_t GetMaterialInstanceID() const { return m_Material.GetInstanceID(); }
    void SetMaterial(PhysicMaterial* material);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    // Centre and half size of the shape's world bounds; the Transform's position and zero
    // extents without a shape.
    void GetBounds(Vector3f& centre, Vector3f& extents) const;
    Vector3f ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const;
    bool Raycast(const Ray& ray, float distance, RaycastHit& hit) const;

    // The pose update after the Transform changed (1 position, 2 rotation, 8 scale).
    void TransformChanged(int mask);
    void OnLayersChanged();
    void ForceRecreate() { Create(); }

    // The game object's local bounds (its drawn renderer's, else its mesh filter's mesh's),
    // answered by the renderers' library, which sits above physics. A collider added to a
    // game object fits itself to them; without the hook or without bounds it keeps its
    // defaults.
    typedef bool (*FitBoundsHook)(GameObject& gameObject, AABB& localBounds);
    static void SetFitBoundsHook(FitBoundsHook hook);

protected:
    Transform* GetTransform() const;
    // The shape's world pose; false (logged) when not finite.
    bool GetWorldPose(PhysicsPose& pose) const;
    // The bounds to fit to after the collider was added; false leaves the defaults.
    bool GetFitBounds(AABB& localBounds) const;
    // A scaled size that is not finite is refused (logged); the caller makes no shape.
    static bool CheckSize(bool finite) { return CheckFiniteParameter(finite); }
    // A capsule of the given radius and total height under the Transform's lossy scale:
    // the height scales with y and the radius with the larger of x and z, whatever the
    // capsule's direction. Gives the scaled radius and the height between the caps'
    // centres, each raised to the smallest shape size.
    void ScaleCapsule(float radius, float height, float& scaledRadius, float& cylinderHeight) const;

    PPtr<PhysicMaterial> m_Material;
    PhysicsShape* m_Shape = nullptr;
    bool m_IsTrigger = false;
};

template <class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material", 2048);
    transfer.Transfer(m_IsTrigger, "m_IsTrigger", 2048);
}
