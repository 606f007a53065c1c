/*
 * Common ground of the colliders: it decides when a shape exists, where it hangs and how it
 * follows its object. Loading and activation call the derived Create, which fills in the geometry
 * and comes back to CreateShape; that attaches the shape to the nearest usable Rigidbody or makes
 * it static. Later changes to pose, layer, material or trigger state go straight to m_Shape. A
 * null m_Shape is a normal state, and the methods that use the shape test for it first.
 */
#include "Runtime/Dynamics/Collider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider)
IMPLEMENT_OBJECT_SERIALIZE(Collider)

namespace
{
// While no hook is set, GetFitBounds answers false, and ResetToContext of the box and the capsule
// then keeps the values it already has.
Collider::FitBoundsHook gFitBoundsHook = nullptr;

bool IsFinitePose(const PhysicsPose& pose)
{
    return IsFiniteVector(pose.position) && std::isfinite(pose.rotation.x) && std::isfinite(pose.rotation.y) &&
           std::isfinite(pose.rotation.z) && std::isfinite(pose.rotation.w);
}

// A body that a new shape may join: active and not letting go of its body.
bool CanAttachTo(const Rigidbody* body)
{
    return body != nullptr && body->IsGameObjectActive() && !body->IsReleasing();
}

} // namespace

Collider::Collider(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode)
{
}

Collider::~Collider()
{
    ReleaseShape();
}

void Collider::SetFitBoundsHook(FitBoundsHook hook)
{
    gFitBoundsHook = hook;
}

bool Collider::GetFitBounds(AABB& localBounds) const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gFitBoundsHook != nullptr && gFitBoundsHook(*gameObject, localBounds);
}

void Collider::InitializeClass()
{
    REGISTER_MESSAGE_VOID(Collider, kLayersChanged, OnLayersChanged);
    REGISTER_MESSAGE_VOID(Collider, kForceRecreateCollider, ForceRecreate);
}

Transform* Collider::GetTransform() const
{
    return QueryTransform(*this);
}

void Collider::ScaleCapsule(float radius, float height, float& scaledRadius, float& cylinderHeight) const
{
    Transform* transform = GetTransform();
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f::one;
    const float r = radius * std::max(std::fabs(s.x), std::fabs(s.z));
    const float total = std::max(std::fabs(height * s.y), kSmallestShapeSize);
    // The caps take one radius at each end: radius 0.5 and height 2 under scale (1, 2, 1) give a
    // total of 4 and a cylinder of 3. A height below two radii would go negative, so the smallest
    // size stands in and the capsule is nearly a sphere.
    cylinderHeight = std::max(total - 2.0f * r, kSmallestShapeSize);
    scaledRadius = std::max(r, kSmallestShapeSize);
}

void Collider::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Create can run while a shape already exists, for instance after a second load, so an
    // override has to release the old shape first, as the box and the capsule do.
    if (IsGameObjectActive())
        Create();
    else
        Cleanup();
}

void Collider::Activate(int mode)
{
    Super::Activate(mode);
    Create();
}

void Collider::Deactivate(int mode)
{
    // The reverse of Activate: the shape goes before the base class is deactivated.
    Cleanup();
    Super::Deactivate(mode);
}

Rigidbody* Collider::FindAttachedRigidbody() const
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    // A body on the collider's own object comes before those of its ancestors.
    if (auto* body = gameObject->QueryComponent<Rigidbody>(); CanAttachTo(body))
        return body;
    Transform* transform = gameObject->QueryComponent<Transform>();
    // The nearest ancestor with a usable body wins. A body that is inactive or being released is
    // passed over and the search goes on upwards, ending in null, which means a static shape.
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        GameObject* ancestor = parent->GetGameObject();
        if (ancestor == nullptr)
            continue;
        if (auto* body = ancestor->QueryComponent<Rigidbody>(); CanAttachTo(body))
            return body;
    }
    return nullptr;
}

Rigidbody* Collider::GetAttachedRigidbody() const
{
    if (m_Shape == nullptr || m_Shape->GetBody() == nullptr)
        return nullptr;
    // This reads the body the shape really hangs on, whereas FindAttachedRigidbody searches for
    // the one a new shape would join. The two can differ after a change in the hierarchy.
    return static_cast<Rigidbody*>(m_Shape->GetBody()->GetUserData());
}

PhysicMaterial* Collider::GetMaterial() const
{
    return m_Material;
}

std::uint16_t Collider::GetMaterialIndex() const
{
    PhysicMaterial* material = m_Material;
    // Index 0 serves colliders without a material.
    return material != nullptr ? material->GetMaterialIndex() : 0;
}

void Collider::SetMaterial(PhysicMaterial* material)
{
    m_Material = material;
    SetDirty();
    if (m_Shape != nullptr)
        m_Shape->SetMaterial(GetMaterialIndex());
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    SetDirty();
    if (m_Shape != nullptr)
        m_Shape->SetTriggerFlags(trigger);
}

bool Collider::GetWorldPose(PhysicsPose& pose) const
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return false;
    // The centre passes through the whole Transform, scale included. The shape's own rotation is
    // applied inside the object's.
    pose.position = transform->TransformPoint(GetShapeCentre());
    pose.rotation = QuaternionMultiply(transform->GetRotation(), GetShapeRotation());
    return CheckFiniteParameter(IsFinitePose(pose));
}

bool Collider::GetRelativePose(Transform& colliderTransform, Transform& bodyTransform, PhysicsPose& pose)
{
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform.GetPositionAndRotation(bodyPosition, bodyRotation);
    const Quaternionf inverse = Conjugate(bodyRotation);
    const Vector3f position = colliderTransform.TransformPoint(GetShapeCentre());
    const Quaternionf rotation = QuaternionMultiply(colliderTransform.GetRotation(), GetShapeRotation());
    // Only the body's position and rotation are taken off, not its scale, so distances stay in
    // world units. With the body at (10, 0, 0) and the shape at (12, 1, 0), an unrotated body
    // gives (2, 1, 0) and one turned half round y gives (-2, 1, 0).
    pose.position = RotateVectorByQuat(inverse, position - bodyPosition);
    pose.rotation = NormalizeQuaternionSafe(QuaternionMultiply(inverse, rotation));
    return CheckFiniteParameter(IsFinitePose(pose) && IsFiniteVector(bodyPosition));
}

void Collider::UpdateStaticPose()
{
    PhysicsPose pose;
    // A shape without a body gets the world pose as its local pose.
    if (m_Shape != nullptr && GetWorldPose(pose))
        m_Shape->SetLocalPose(pose);
}

void Collider::CreateShape(PhysicsShapeDesc& desc, bool keepMaterialIndex)
{
    PhysicsManager* manager = GetPhysicsManager();
    PhysicsScene* scene = GetPhysicsScene();
    GameObject* gameObject = GetGameObject();
    if (scene == nullptr || gameObject == nullptr)
        return;
    if (m_IsTrigger)
    {
        desc.flags |= kPhysicsTriggerAll;
        // Rays pass through triggers when the manager says so; without a manager the flag stays
        // off.
        if (manager != nullptr && !manager->GetRaycastsHitTriggers())
            desc.flags |= kPhysicsShapeDisableRaycasting;
    }
    desc.userData = this;
    // With keepMaterialIndex the index already in desc stands. The box and the capsule pass false.
    if (!keepMaterialIndex)
        desc.materialIndex = GetMaterialIndex();
    // The mask keeps the group within 0 to 31.
    desc.group = gameObject->GetLayer() & 31;

    if (Rigidbody* body = FindAttachedRigidbody())
    {
        // The shape hangs on the body's actor, so the body is asked to create it first. If there
        // is still no actor, the collider gets no shape at all, not even a static one.
        body->Create(true);
        PhysicsBody* actor = body->GetActor();
        Transform* own = GetTransform();
        Transform* bodyTransform = QueryTransform(*body);
        if (actor == nullptr || own == nullptr || bodyTransform == nullptr)
            return;
        PhysicsPose pose;
        if (GetRelativePose(*own, *bodyTransform, pose))
        {
            desc.pose = pose;
            m_Shape = actor->CreateShape(desc);
        }
        // A solid shape counts towards the body's mass properties, so they are updated with the
        // actor's present mass handed in. A trigger skips this.
        if (!m_IsTrigger)
            actor->UpdateMassFromShapes(0.0f, actor->GetMass());
        return;
    }

    PhysicsPose pose;
    if (!GetWorldPose(pose))
        return;
    desc.pose = pose;
    m_Shape = scene->CreateStaticShape(desc);
    int mask = gameObject->GetCachedSupportedMessages();
    if (mask == GameObject::kAllMessagesSupported)
        mask = gameObject->GetSupportedMessages();
    // The actor group depends on the object's messages and is set for shapes without a body only,
    // so a new static shape needs it once here.
    SupportedMessagesChanged(mask);
}

void Collider::ReleaseShape()
{
    if (m_Shape == nullptr)
        return;
    PhysicsShape* shape = m_Shape;
    // Cleared before the release, so code that runs during it already finds no shape.
    m_Shape = nullptr;
    if (PhysicsBody* body = shape->GetBody())
        body->ReleaseShape(shape);
    else if (PhysicsScene* scene = GetPhysicsScene())
        scene->ReleaseStaticShape(shape);
}

void Collider::SupportedMessagesChanged(int mask)
{
    if (m_Shape == nullptr || m_Shape->GetBody() != nullptr)
        return;
    // Bit 1 takes precedence over bit 2: masks 1 and 3 give group 2, mask 2 gives group 1, and a
    // mask with neither gives 0.
    m_Shape->SetActorGroup((mask & 1) != 0 ? 2 : ((mask & 2) != 0 ? 1 : 0));
}

void Collider::TransformChanged(int mask)
{
    if (m_Shape == nullptr)
        return;
    // The pose is written for every mask, even 0; the capsule's SetDirection relies on this. Only
    // bit 8 also brings the size up to date.
    if (m_Shape->GetBody() != nullptr)
    {
        Rigidbody* body = GetAttachedRigidbody();
        Transform* own = GetTransform();
        Transform* bodyTransform = body != nullptr ? QueryTransform(*body) : nullptr;
        PhysicsPose pose;
        if (own != nullptr && bodyTransform != nullptr && GetRelativePose(*own, *bodyTransform, pose))
            m_Shape->SetLocalPose(pose);
    }
    else
        UpdateStaticPose();
    if ((mask & 8) != 0)
        ScaleChanged();
}

void Collider::OnLayersChanged()
{
    if (m_Shape == nullptr)
        return;
    if (GameObject* gameObject = GetGameObject())
        m_Shape->SetGroup(gameObject->GetLayer() & 31);
}

void Collider::GetBounds(Vector3f& centre, Vector3f& extents) const
{
    if (m_Shape == nullptr)
    {
        // Without a shape the bounds shrink to a point at the Transform's position.
        Transform* transform = GetTransform();
        centre = transform != nullptr ? transform->GetPosition() : Vector3f::zero;
        extents = Vector3f::zero;
        return;
    }
    Vector3f low, high;
    m_Shape->GetWorldBounds(low, high);
    centre = (low + high) * 0.5f;
    // These are half sizes: corners at 0 and 4 give a centre of 2 and an extent of 2.
    extents = (high - low) * 0.5f;
}

Vector3f Collider::ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const
{
    if (m_Shape == nullptr)
    {
        Transform* transform = GetTransform();
        const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f::zero;
        // The distance comes back squared: a point 3 units away gives 9.
        squaredDistance = SquaredLength(point - position);
        return position;
    }
    AABB box;
    GetBounds(box.m_Center, box.m_Extent);
    Vector3f closest;
    ClosestPointOnAABB(point, box, closest, squaredDistance);
    return closest;
}

bool Collider::Raycast(const Ray& ray, float distance, RaycastHit& hit) const
{
    PhysicsScene* scene = GetPhysicsScene();
    // An infinite distance is allowed for a ray without an end; only NaN is refused.
    if (m_Shape == nullptr || scene == nullptr ||
        !CheckFiniteParameter(IsFiniteVector(ray.m_Origin) && IsFiniteVector(ray.m_Direction) && !std::isnan(distance)))
        return false;
    PhysicsRaycastHit found;
    // On a miss hit keeps its old contents, so callers must look at the result before reading it.
    if (!scene->RaycastShape(*m_Shape, ray.m_Origin, ray.m_Direction, distance, found))
        return false;
    hit.point = found.point;
    hit.normal = found.normal;
    hit.faceIndex = found.faceID;
    hit.distance = found.distance;
    hit.u = found.u;
    hit.v = found.v;
    hit.collider = const_cast<Collider*>(this);
    return true;
}
