/*
 * Holds two process-wide hooks and forwards each add or remove request to the matching one; while
 * a hook is null, its request is dropped without an error.
 */
#include "Runtime/RenderRegistry/ImageFilter.h"

namespace
{
CameraImageFilterHook gAddHook = nullptr;
CameraImageFilterHook gRemoveHook = nullptr;
} // namespace

void SetCameraImageFilterHooks(CameraImageFilterHook add, CameraImageFilterHook remove)
{
    gAddHook = add;
    gRemoveHook = remove;
}

void AddImageFilterToCameraOf(GameObject& gameObject, ImageFilter& filter)
{
    if (gAddHook != nullptr)
        gAddHook(gameObject, filter);
}

void RemoveImageFilterFromCameraOf(GameObject& gameObject, ImageFilter& filter)
{
    if (gRemoveHook != nullptr)
        gRemoveHook(gameObject, filter);
}
