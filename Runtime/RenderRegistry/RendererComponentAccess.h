#pragma once
// What libraries below the renderer component may ask of it. The animation library finds
// the renderers of a hierarchy to follow their visibility, and writes material curves
// into the renderers' own material copies. The cameras library, which holds the renderer
// component, installs the access at start-up; without it there are no renderers to find.

class GameObject;
class Material;
class Object;
class RendererVisibilityListener;

class RendererComponentAccess
{
public:
    virtual ~RendererComponentAccess() = default;
    // The first component of the game object that derives from Renderer; null when none.
    virtual Object* FindRenderer(GameObject& gameObject) = 0;
    virtual RendererVisibilityListener* GetVisibilityListener(Object& renderer) = 0;
    // Null detaches the listener.
    virtual void SetVisibilityListener(Object& renderer, RendererVisibilityListener* listener) = 0;
    // Whether some camera sees the renderer.
    virtual bool IsVisible(Object& renderer) = 0;
    // Whether the renderer has a material slot of that index.
    virtual bool HasMaterialSlot(Object& renderer, int materialIndex) = 0;
    // The renderer's own instance of the slot's material, stored back into the slot when a
    // copy had to be made. Null when the slot is beyond the renderer's materials or no
    // material can be made for it.
    virtual Material* GetOwnMaterial(Object& renderer, int materialIndex) = 0;
};

// Null before the cameras library installed it.
RendererComponentAccess* GetRendererComponentAccess();
void SetRendererComponentAccess(RendererComponentAccess* access);
