/*
 * Registers the mesh filter and mesh renderer classes, and installs hooks through which other
 * engine code reaches a game object's mesh and material. Each helper queries the object for the
 * component it needs and does nothing, or reports failure, when the component is absent. The
 * bounds hook and the mesh collider hook share one mesh lookup, so both see the same mesh.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Null stands both for a missing filter and for a mesh reference that resolves to nothing, so
// callers need one test.
Mesh* GetMeshFilterMesh(GameObject& gameObject)
{
    const MeshFilter* filter = gameObject.QueryComponent<MeshFilter>();
    return filter != nullptr ? filter->GetSharedMesh().Resolve() : nullptr;
}

bool GetMeshFilterLocalBounds(GameObject& gameObject, AABB& localBounds)
{
    const Mesh* mesh = GetMeshFilterMesh(gameObject);
    // The output is left untouched here, so only a true result makes it usable.
    if (mesh == nullptr)
        return false;
    localBounds = mesh->m_LocalAABB;
    return true;
}

void SetPrimitiveMesh(GameObject& primitive, Object* mesh)
{
    // A null mesh is stored as instance ID 0, which clears the reference.
    if (MeshFilter* filter = primitive.QueryComponent<MeshFilter>())
        filter->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
}

void SetPrimitiveMaterial(GameObject& primitive, Object* material)
{
    if (Renderer* renderer = primitive.QueryComponent<Renderer>())
    {
        // Slot 0 has to exist before it is set; a renderer with more slots keeps them all.
        if (renderer->GetMaterialCount() < 1)
            renderer->SetMaterialCount(1);
        // The cast is unchecked: the caller must pass a Material or null.
        renderer->SetMaterial(0, PPtr<Material>(static_cast<Material*>(material)));
    }
}
} // namespace

ENGINE_LIBRARY_CLASSES(MeshRenderers)
{
    RegisterClassCallbacks(MeshFilter::kClassID, &MeshFilter::RegisterClass, &MeshFilter::InitializeClass, nullptr);
    RegisterClassCallbacks(MeshRenderer::kClassID, &MeshRenderer::RegisterClass, &MeshRenderer::InitializeClass,
                           nullptr);
    // Object bounds fall back on the mesh filter's mesh where no renderer answers.
    SetMeshFilterBoundsHook(&GetMeshFilterLocalBounds);
    // Primitives get their built-in mesh and material through these.
    PrimitiveComponentHooks primitiveHooks;
    primitiveHooks.setSharedMesh = &SetPrimitiveMesh;
    primitiveHooks.setMaterial = &SetPrimitiveMaterial;
    SetPrimitiveComponentHooks(primitiveHooks);
    // New colliders fit themselves to the game object's bounds; a new mesh collider takes
    // the mesh filter's mesh.
    Collider::SetFitBoundsHook(&GetObjectLocalBounds);
    MeshCollider::SetFilterMeshHook(&GetMeshFilterMesh);
}
