/*
 * Registers MovieTexture's class callback for the Video library, with no others.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Video/MovieTexture.h"

ENGINE_LIBRARY_CLASSES(Video)
{
    RegisterClassCallbacks(MovieTexture::kClassID, &MovieTexture::RegisterClass, nullptr, nullptr);
}
