#pragma once
// What visibility culling of animations needs of renderers, which live above the
// animation library: the renderer layer installs the hook at start-up and calls
// Animation::SetVisible / RecomputeVisibility / RemoveCullingRenderer on the listener a
// renderer holds. Without the hook a hierarchy has no renderers to follow.

class Animation;
class GameObject;
class Object;

class AnimationCullingHook
{
public:
    virtual ~AnimationCullingHook() = default;
    // The first component of the game object that derives from Renderer; null when none.
    virtual Object* FindRenderer(GameObject& gameObject) = 0;
    virtual Animation* GetListener(Object& renderer) = 0;
    virtual void SetListener(Object& renderer, Animation* listener) = 0;
    virtual bool IsVisible(Object& renderer) = 0;
};

AnimationCullingHook* GetAnimationCullingHook();
void SetAnimationCullingHook(AnimationCullingHook* hook);
