/*
 * Registers the scene and render manager classes under their class IDs, with null for the two
 * remaining callbacks.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Scene.h"

ENGINE_LIBRARY_CLASSES(RenderRegistry)
{
    RegisterClassCallbacks(Scene::kClassID, &Scene::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(RenderManager::kClassID, &RenderManager::RegisterClass, nullptr, nullptr);
}
