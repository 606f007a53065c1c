/*
 * Draws a static mesh, replacing it with a privately owned scaled copy when the transform has
 * scale. The mesh ID is resolved into a cached pointer, and a list node registers the renderer
 * among that mesh's users while the pointer is held. Changes of mesh, mesh data or scale only set
 * m_ScaleDirty; the copy is rebuilt or dropped at the next Render, so several changes between
 * draws cost one rebuild.
 */
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshDrawing.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/BaseAllocator.h"

IMPLEMENT_OBJECT_CLASS(MeshRenderer)
IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

namespace
{
// Hidden, not saved, not unloaded with the scene: the renderer owns the scaled copy.
constexpr int kScaledMeshHideFlags = 13;
} // namespace

MeshRenderer::MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Renderer(allocator, mode), m_MeshUser(this)
{
}

MeshRenderer::~MeshRenderer()
{
    DestroyScaledMesh();
    m_MeshUser.RemoveFromList();
}

void MeshRenderer::InitializeClass()
{
    REGISTER_MESSAGE(MeshRenderer, kTransformChanged, OnTransformChanged, int);
    REGISTER_MESSAGE_VOID(MeshRenderer, kDidModifyMeshBounds, OnDidModifyMeshBounds);
    REGISTER_MESSAGE_VOID(MeshRenderer, kDidModifyMeshDelete, OnDidModifyMeshDelete);
    REGISTER_MESSAGE_VOID(MeshRenderer, kDidModifyMesh, OnDidModifyMesh);
}

void MeshRenderer::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The mesh ID is not among the transferred fields; it arrives through SetSharedMesh, and this
    // resolves whatever ID is held by now.
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(std::int32_t meshID)
{
    m_SharedMesh = meshID;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    // The resolve checks the class: an ID of another kind of object gives no mesh.
    Mesh* mesh = dynamic_instanceID_cast<Mesh>(m_SharedMesh);
    if (mesh == m_CachedMesh)
        return;
    m_ScaleDirty = true;
    m_CachedMesh = mesh;
    // The single node can sit in one mesh's user list at a time, so it leaves the old list before
    // joining the new one.
    m_MeshUser.RemoveFromList();
    if (mesh != nullptr)
        mesh->GetObjectUsers().PushBack(m_MeshUser);
}

void MeshRenderer::OnTransformChanged(int changes)
{
    Renderer::OnTransformChanged(changes);
    if ((changes & kScaleChanged) != 0)
        m_ScaleDirty = true;
}

void MeshRenderer::OnDidModifyMeshBounds()
{
    UpdateSceneBounds();
}

void MeshRenderer::OnDidModifyMeshDelete()
{
    // Drops the pointer but keeps m_SharedMesh, so a later UpdateCachedMesh can resolve the ID
    // again.
    m_CachedMesh = nullptr;
    m_MeshUser.RemoveFromList();
}

void MeshRenderer::OnDidModifyMesh()
{
    m_ScaleDirty = true;
}

void MeshRenderer::GetLocalAABB(AABB& box)
{
    if (m_CachedMesh != nullptr)
        box = m_CachedMesh->m_LocalAABB;
    else
        box = AABB{Vector3f::zero, Vector3f::zero};
}

void MeshRenderer::DestroyScaledMesh()
{
    if (m_ScaledMesh == nullptr)
        return;
    Mesh* scaled = m_ScaledMesh;
    // The member is cleared before the destroy call, so it never points at a mesh being destroyed.
    m_ScaledMesh = nullptr;
    DestroySingleObject(scaled);
}

void MeshRenderer::UpdateScaledMesh()
{
    Transform* transform = GetTransform();
    Matrix4x4f scale;
    // Without a transform the renderer is treated as having unit scale.
    const int classes = transform != nullptr ? transform->GetWorldScaleMatrix(scale) : ScaleClassUnit;
    if ((classes & (ScaleClassUniform | ScaleClassNonUniform)) != 0)
    {
        if (m_ScaledMesh == nullptr)
        {
            m_ScaledMesh = static_cast<Mesh*>(
                CreateObjectOfClass(Mesh::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
            if (m_ScaledMesh != nullptr)
                m_ScaledMesh->SetHideFlags(kScaledMeshHideFlags);
        }
        // Reads m_CachedMesh unchecked, so callers must make sure there is one, as Render does. If
        // the copy could not be created, Render falls back to the cached mesh.
        if (m_ScaledMesh != nullptr)
            TransformMeshVertices(*m_CachedMesh, scale, *m_ScaledMesh);
    }
    else
        DestroyScaledMesh();
    m_ScaleDirty = false;
}

void MeshRenderer::Render(int materialIndex)
{
    if (m_CachedMesh == nullptr)
        return;
    if (m_ScaleDirty)
        UpdateScaledMesh();
    Mesh& mesh = m_ScaledMesh != nullptr ? *m_ScaledMesh : *m_CachedMesh;
    DrawMeshWithCurrentPass(mesh, materialIndex);
}
