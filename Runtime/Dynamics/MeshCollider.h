#pragma once
// A collider with the shape of a mesh: its triangles, or their convex hull. At unit scale
// it uses the mesh's shared kit mesh; a scaled one cooks a kit mesh of its own with the
// scale baked in, since kit meshes cannot be scaled. The mesh tells the collider, through
// its user list, when it goes away.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"
#include "Runtime/Utilities/List.h"

class GameObject;
class Mesh;

class MeshCollider : public Collider
{
    DECLARE_OBJECT_CLASS(MeshCollider, Collider, 64)
    DECLARE_OBJECT_SERIALIZE()

public:
    MeshCollider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MeshCollider() override;
    static void InitializeClass();

    void Reset() override;
    void Create() override;
    void ScaleChanged() override { Create(); }
    void Cleanup() override;

    Mesh* GetSharedMesh() const;
    void SetSharedMesh(Mesh* mesh);
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    bool GetSmoothSphereCollisions() const { return m_SmoothSphereCollisions; }
    void SetSmoothSphereCollisions(bool smooth);
    // Whether the live shape uses the mesh's shared kit mesh.
    bool UsesSharedMesh() const { return m_UsesSharedMesh; }

    // The mesh told its users it is going away.
    void OnMeshDeleted();

    // The mesh of the game object's mesh filter, answered by the renderers' library, which
    // sits above physics; without the hook a new collider takes no mesh.
    typedef Mesh* (*FilterMeshHook)(GameObject& gameObject);
    static void SetFilterMeshHook(FilterMeshHook hook);

private:
    bool m_SmoothSphereCollisions = false;
    bool m_Convex = false;
    bool m_UsesSharedMesh = false;
    PPtr<Mesh> m_Mesh;
    ListNode<Object> m_MeshUser;
    // The kit mesh cooked for this collider alone (scaled), released with the shape or
    // when a body let go of the shape.
    PhysicsMeshHandle m_PrivateMesh;
    // The mesh whose user list holds this collider.
    Mesh* m_LinkedMesh = nullptr;
};

template <class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(2);
    transfer.Transfer(m_SmoothSphereCollisions, "m_SmoothSphereCollisions");
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}
