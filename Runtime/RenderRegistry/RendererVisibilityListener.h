#pragma once
// Told by a renderer component when the cameras start or stop seeing it. A renderer holds
// at most one listener and knows nothing else of it: the animation library, which sits
// below the renderers, implements it so that an animation plays only while some renderer
// of its hierarchy is seen.

class Object;

class RendererVisibilityListener
{
public:
    // The first camera's culler started holding the renderer.
    virtual void OnRendererBecameVisible() = 0;
    // The last culler let go of the renderer, or it can no longer be drawn; other
    // renderers the listener follows may still be seen.
    virtual void OnRendererBecameInvisible() = 0;
    // The renderer is being destroyed: the listener forgets it.
    virtual void OnRendererDestroyed(Object& renderer) = 0;

protected:
    ~RendererVisibilityListener() = default;
};
