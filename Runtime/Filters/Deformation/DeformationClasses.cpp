/*
 * Registers the skinned mesh renderer class with its initialization callback, so that it exists to
 * the engine.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"

ENGINE_LIBRARY_CLASSES(Deformation)
{
    RegisterClassCallbacks(SkinnedMeshRenderer::kClassID, &SkinnedMeshRenderer::RegisterClass,
                           &SkinnedMeshRenderer::InitializeClass, nullptr);
}
