/*
 * Registers Scene and RenderManager under their class IDs, passing RegisterClass as the first
 * callback and null for the others.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"

ENGINE_LIBRARY_CLASSES(RenderRegistry)
{
    RegisterClassCallbacks(Scene::kClassID, &Scene::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(RenderManager::kClassID, &RenderManager::RegisterClass, nullptr, nullptr);
}
