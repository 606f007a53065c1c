/*
 * Keeps a mesh reference and passes it on to whatever draws it on the same game object. Setting a
 * mesh pushes it unconditionally, while loading and the arrival of another component go through
 * AssignMeshToRenderers, which pushes only where the mesh differs. The renderer is called directly
 * and the other library through a single global hook.
 */
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"

IMPLEMENT_OBJECT_CLASS(MeshFilter)
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

namespace
{
// Shared by all filters and null until one is installed, so each call tests it first.
MeshFilterMeshHook gMeshHook = nullptr;
}

void SetMeshFilterMeshHook(MeshFilterMeshHook hook)
{
    gMeshHook = hook;
}

void MeshFilter::InitializeClass()
{
    // Older data stored the reference under another field and type name.
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
    RegisterTypeNameEquivalence("PPtr<LodMesh>", "PPtr<Mesh>");
    REGISTER_MESSAGE(MeshFilter, kDidAddComponent, OnDidAddComponent, Component*);
}

void MeshFilter::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    AssignMeshToRenderers();
}

void MeshFilter::SetSharedMesh(std::int32_t meshID)
{
    // Stored first, because the hook below is given m_Mesh.
    m_Mesh.SetInstanceID(meshID);
    if (GameObject* gameObject = GetGameObject())
    {
        if (MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>())
            renderer->SetSharedMesh(meshID);
        if (gMeshHook != nullptr)
            gMeshHook(*gameObject, m_Mesh, false);
    }
    SetDirty();
}

void MeshFilter::SetMesh(Mesh* mesh)
{
    // A null mesh is stored as instance ID 0.
    SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* shared = m_Mesh;
    Mesh* own = InstantiateMeshForFilter(shared, this);
    // When the filter already has its own copy the same pointer comes back, and nothing is
    // reassigned or marked dirty.
    if (own != shared)
        SetMesh(own);
    return own;
}

void MeshFilter::AssignMeshToRenderers()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>();
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh.GetInstanceID())
        renderer->SetSharedMesh(m_Mesh.GetInstanceID());
    if (gMeshHook != nullptr)
        gMeshHook(*gameObject, m_Mesh, true);
}

void MeshFilter::OnDidAddComponent(Component*)
{
    AssignMeshToRenderers();
}
