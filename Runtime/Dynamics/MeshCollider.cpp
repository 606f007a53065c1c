/*
 * Gives a collider the shape of a mesh, either triangles or a convex hull. Create is the single
 * way to build: it starts with Cleanup, picks a shared or a private kit mesh, links the collider
 * to the mesh's users and makes the shape. Setters store their value before calling Create, which
 * reads it from the members. A private kit mesh belongs to the collider and is released in
 * Cleanup, while a shared one belongs to the mesh.
 */
#include "Runtime/Dynamics/MeshCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/ColliderMessages.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(MeshCollider)
IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

namespace
{
MeshCollider::FilterMeshHook gFilterMeshHook = nullptr;
}

void MeshCollider::SetFilterMeshHook(FilterMeshHook hook)
{
    // One hook serves all mesh colliders; while it is null, Reset leaves the mesh alone.
    gFilterMeshHook = hook;
}

MeshCollider::MeshCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode), m_MeshUser(this)
{
}

MeshCollider::~MeshCollider()
{
    Cleanup();
}

void MeshCollider::InitializeClass()
{
    RegisterColliderTransformChanged(kClassID);
    REGISTER_MESSAGE_VOID(MeshCollider, kDidModifyMeshDelete, OnMeshDeleted);
}

void MeshCollider::Reset()
{
    Super::Reset();
    GameObject* gameObject = GetGameObject();
    // A mesh already assigned is kept; the hook only fills an empty reference.
    if (gameObject != nullptr && gFilterMeshHook != nullptr && m_Mesh.IsNull())
    {
        Mesh* filterMesh = gFilterMeshHook(*gameObject);
        const bool changed = filterMesh != GetSharedMesh();
        m_Mesh = filterMesh;
        if (changed && IsGameObjectActive())
            Create();
    }
    m_SmoothSphereCollisions = false;
    m_Convex = false;
}

Mesh* MeshCollider::GetSharedMesh() const
{
    return m_Mesh;
}

void MeshCollider::SetSharedMesh(Mesh* mesh)
{
    SetDirty();
    m_Mesh = mesh;
    // There is no test for an equal mesh, so assigning the same one again rebuilds the shape.
    if (IsGameObjectActive())
        Create();
}

void MeshCollider::SetConvex(bool convex)
{
    if (convex == m_Convex)
        return;
    m_Convex = convex;
    // Without a shape there is nothing to rebuild, and the stored flag takes effect at the next
    // Create.
    if (m_Shape != nullptr)
        Create();
    SetDirty();
}

void MeshCollider::SetSmoothSphereCollisions(bool smooth)
{
    if (smooth == m_SmoothSphereCollisions)
        return;
    m_SmoothSphereCollisions = smooth;
    if (m_Shape != nullptr)
        Create();
    SetDirty();
}

void MeshCollider::Create()
{
    Cleanup();
    Mesh* mesh = m_Mesh;
    // At least three entries, enough for one triangle, and one vertex are needed; otherwise the
    // collider stays without a shape.
    if (mesh == nullptr || mesh->m_CollisionTriangles.size() < 3 || mesh->m_CollisionVertexCount <= 0)
        return;
    Transform* transform = GetTransform();
    Matrix4x4f scale;
    scale.SetIdentity();
    const int scaleClass = transform != nullptr ? transform->GetWorldScaleMatrix(scale) : 0;

    PhysicsMeshHandle kitMesh;
    // Shared kit meshes serve only unscaled colliders. A scaled one needs its own copy made with
    // the scale matrix, and so does any collider whose mesh is marked dirty.
    if ((scaleClass & (kUniformScaleClass | kNonUniformScaleClass)) != 0 || mesh->m_CollisionMeshDirty)
    {
        kitMesh = CreatePhysicsMesh(*mesh, m_Convex, scale, scaleClass);
        m_PrivateMesh = kitMesh;
        m_UsesSharedMesh = false;
    }
    else
    {
        if (m_Convex)
            kitMesh.convex = mesh->GetSharedConvexMesh();
        else
            kitMesh.triangle = mesh->GetSharedTriangleMesh();
        m_UsesSharedMesh = true;
    }
    // Returning before the link below leaves the collider out of the mesh's user list when no kit
    // mesh could be had.
    if (kitMesh.IsNull())
        return;

    mesh->GetObjectUsers().PushBack(m_MeshUser);
    m_LinkedMesh = mesh;
    PhysicsShapeDesc desc;
    desc.type = m_Convex ? kPhysicsShapeConvexMesh : kPhysicsShapeTriangleMesh;
    desc.convexMesh = kitMesh.convex;
    desc.triangleMesh = kitMesh.triangle;
    desc.meshFlags = m_SmoothSphereCollisions ? kPhysicsMeshSmoothSphereCollisions : 0u;
    CreateShape(desc, false);
}

void MeshCollider::Cleanup()
{
    m_MeshUser.RemoveFromList();
    m_LinkedMesh = nullptr;
    // The shape goes before the private mesh it uses. With a shared mesh m_PrivateMesh is null, so
    // the function ends after this step.
    ReleaseShape();
    if (m_PrivateMesh.IsNull())
        return;
    if (PhysicsMeshKit* kit = GetPhysicsMeshKit())
    {
        if (m_PrivateMesh.convex != nullptr)
            kit->ReleaseConvexMesh(m_PrivateMesh.convex);
        if (m_PrivateMesh.triangle != nullptr)
            kit->ReleaseTriangleMesh(m_PrivateMesh.triangle);
    }
    // Clearing the handle keeps a later Cleanup from releasing the same mesh twice.
    m_PrivateMesh = PhysicsMeshHandle{};
}

void MeshCollider::OnMeshDeleted()
{
    // The dying mesh releases its shared kit mesh next: the shape lets go of it first and
    // is made again only from another mesh.
    Mesh* dying = m_LinkedMesh;
    Cleanup();
    Mesh* mesh = m_Mesh;
    // The reference may still yield the dying mesh, and rebuilding from it would link the collider
    // to it again. The pointer was saved above because Cleanup clears m_LinkedMesh.
    if (mesh != nullptr && mesh != dying && IsGameObjectActive())
        Create();
}
