#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/EngineLibraryClasses.h"

ENGINE_LIBRARY_CLASSES(Animation)
{
    RegisterClassCallbacks(AnimationClip::kClassID, &AnimationClip::RegisterClass, &AnimationClip::InitializeClass,
                           nullptr);
}
