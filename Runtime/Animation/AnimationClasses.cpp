/*
 * Registers this module's three classes with the engine; the clip and the component also pass an
 * InitializeClass callback, while the manager passes null in its place.
 */
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/EngineLibraryClasses.h"

ENGINE_LIBRARY_CLASSES(Animation)
{
    RegisterClassCallbacks(AnimationClip::kClassID, &AnimationClip::RegisterClass, &AnimationClip::InitializeClass,
                           nullptr);
    RegisterClassCallbacks(Animation::kClassID, &Animation::RegisterClass, &Animation::InitializeClass, nullptr);
    RegisterClassCallbacks(AnimationManager::kClassID, &AnimationManager::RegisterClass, nullptr, nullptr);
}
