#pragma once
// The renderer of a static mesh: one sub-mesh per material, from the mesh its game
// object's mesh filter hands over. Since a renderer's world matrix carries only position
// and rotation, a scaled renderer draws a private copy of the mesh with the scale baked
// into its vertices, rebuilt only when the scale or the mesh changes.

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>

class Mesh;

class MeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(MeshRenderer, Renderer, 23)
    // The renderer's fields under the root of the class's own name.
    DECLARE_OBJECT_SERIALIZE()

public:
    MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MeshRenderer() override;
    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;

    void Render(int materialIndex) override;
    // The mesh's bounds; the zero box without a mesh.
    void GetLocalAABB(AABB& box) override;

    std::int32_t GetSharedMesh() const { return m_SharedMesh; }
    // Stores the mesh reference and resolves it; an ID of anything but a mesh gives no mesh.
    void SetSharedMesh(std::int32_t meshID);
    void UpdateCachedMesh();

    // The mesh the renderer draws from: null when none resolves or it was deleted.
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    // The private copy with the scale baked in, or null while the renderer is unscaled.
    Mesh* GetScaledMesh() const { return m_ScaledMesh; }

    // Message handlers.
    void OnTransformChanged(int changes);
    void OnDidModifyMeshBounds();
    void OnDidModifyMeshDelete();
    void OnDidModifyMesh();

private:
    // Rebuilds or drops the scaled copy for the transform's current scale.
    void UpdateScaledMesh();
    void DestroyScaledMesh();

    ListNode<Object> m_MeshUser;
    Mesh* m_CachedMesh = nullptr;
    std::int32_t m_SharedMesh = 0;
    Mesh* m_ScaledMesh = nullptr;
    bool m_ScaleDirty = true;
};

template <class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
