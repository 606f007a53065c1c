#pragma once
// The base of the screen-space elements a GUI layer draws over its camera's picture. Every
// enabled element of the scene is a member of one element set, walked by every GUI layer.

#include "Runtime/Math/Rect.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Misc/Behaviours/DeferredSet.h"

#include <string>

class Camera;
class GUIElementBatch;
class Shader;
struct Vector2f;

class GUIElement : public Behaviour
{
    DECLARE_OBJECT_CLASS(GUIElement, Behaviour, 133)

public:
    GUIElement(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

    // Draws the element on its own.
    virtual void Render(Shader* replacementShader, const std::string& replacementTag) = 0;
    // Draws the element as the next one of a batch of elements drawn in order. This one
    // draws what the batch gathered, then itself on its own; elements that can share a
    // draw add their geometry instead.
    virtual void RenderInBatch(GUIElementBatch& batch, Shader* replacementShader, const std::string& replacementTag);
    // In screen pixels; camera may be null.
    virtual Rectf GetScreenRect(Camera* camera) = 0;

    bool HitTest(const Vector2f& screenPoint, Camera* camera);
    // The z of the transform's local position; 0 without a transform.
    float GetDepth() const;

    // Changes reach the element set when a GUI layer next renders.
    void AddToManager() override;
    void RemoveFromManager() override;

protected:
    // Render for elements that draw through RenderInBatch: a batch of this element alone.
    void RenderAlone(Shader* replacementShader, const std::string& replacementTag);
};

// The instance IDs of the enabled elements, with the changes not yet applied.
DeferredSet<>& GetGUIElementSet();
