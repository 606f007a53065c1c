#pragma once
// A full-screen effect in the chain a camera runs over its picture (a script's
// "OnRenderImage", the built-in copy). The camera library keeps the chains and installs,
// at start-up, how a filter joins and leaves the chain of the camera on its game object;
// without that nothing joins.

class GameObject;
class RenderTexture;

class ImageFilter
{
public:
    // Renders the source picture into the destination (null: the screen).
    virtual void RenderImageFilter(RenderTexture* source, RenderTexture* destination) = 0;
    // Filters run in ascending order; equal orders in the order they were added.
    virtual int GetImageFilterOrder() const = 0;

protected:
    ~ImageFilter() = default;
};

// Adds the filter to (or removes every occurrence of it from) the chain of the camera on
// the game object; nothing when the game object has no camera.
typedef void (*CameraImageFilterHook)(GameObject& gameObject, ImageFilter& filter);
void SetCameraImageFilterHooks(CameraImageFilterHook add, CameraImageFilterHook remove);
void AddImageFilterToCameraOf(GameObject& gameObject, ImageFilter& filter);
void RemoveImageFilterFromCameraOf(GameObject& gameObject, ImageFilter& filter);
