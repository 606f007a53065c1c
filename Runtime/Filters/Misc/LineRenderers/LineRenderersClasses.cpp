/*
 * Registers the line and trail renderer classes with the engine, passing each one's class ID with
 * its registration and initialisation functions.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Filters/Misc/LineRenderers/LineRenderer.h"
#include "Runtime/Filters/Misc/LineRenderers/TrailRenderer.h"

ENGINE_LIBRARY_CLASSES(LineRenderers)
{
    RegisterClassCallbacks(LineRenderer::kClassID, &LineRenderer::RegisterClass, &LineRenderer::InitializeClass, nullptr);
    RegisterClassCallbacks(TrailRenderer::kClassID, &TrailRenderer::RegisterClass, &TrailRenderer::InitializeClass,
                           nullptr);
}
