/*
 * Registers the mesh filter and mesh renderer classes with the engine and installs the hook that
 * answers an object's local bounds from its filter's mesh.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"

namespace
{
bool GetMeshFilterLocalBounds(GameObject& gameObject, AABB& localBounds)
{
    const MeshFilter* filter = gameObject.QueryComponent<MeshFilter>();
    const Mesh* mesh = filter != nullptr ? filter->GetSharedMesh().Resolve() : nullptr;
    // An object without a filter and a filter whose mesh does not resolve both end here, and
    // localBounds keeps whatever the caller put there.
    if (mesh == nullptr)
        return false;
    localBounds = mesh->m_LocalAABB;
    return true;
}
} // namespace

ENGINE_LIBRARY_CLASSES(MeshRenderers)
{
    RegisterClassCallbacks(MeshFilter::kClassID, &MeshFilter::RegisterClass, &MeshFilter::InitializeClass, nullptr);
    RegisterClassCallbacks(MeshRenderer::kClassID, &MeshRenderer::RegisterClass, &MeshRenderer::InitializeClass,
                           nullptr);
    // Object bounds fall back on the mesh filter's mesh where no renderer answers.
    SetMeshFilterBoundsHook(&GetMeshFilterLocalBounds);
}
