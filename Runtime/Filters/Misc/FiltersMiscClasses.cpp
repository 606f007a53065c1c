/*
 * Registers the line renderer and trail renderer classes by class ID, each with its own register
 * and initialize callbacks.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Misc/TrailRenderer.h"

ENGINE_LIBRARY_CLASSES(FiltersMisc)
{
    RegisterClassCallbacks(LineRenderer::kClassID, &LineRenderer::RegisterClass, &LineRenderer::InitializeClass, nullptr);
    RegisterClassCallbacks(TrailRenderer::kClassID, &TrailRenderer::RegisterClass, &TrailRenderer::InitializeClass,
                           nullptr);
}
