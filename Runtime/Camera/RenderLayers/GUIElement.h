#pragma once
// The base of the screen-space elements a GUI layer draws over its camera's picture. Every
// enabled element of the scene is a member of one element set, walked by every GUI layer.

#include "Runtime/Math/Rect.h"
#include "Runtime/Misc/Player/Behaviour.h"
#include "Runtime/Misc/Player/DeferredSet.h"

#include <string>

class Camera;
class Shader;
struct Vector2f;

class GUIElement : public Behaviour
{
    DECLARE_OBJECT_CLASS(GUIElement, Behaviour, 133)

public:
    GUIElement(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

    virtual void Render(Shader* replacementShader, const std::string& replacementTag) = 0;
    // In screen pixels; camera may be null.
    virtual Rectf GetScreenRect(Camera* camera) = 0;

    bool HitTest(const Vector2f& screenPoint, Camera* camera);
    // The z of the transform's local position; 0 without a transform.
    float GetDepth() const;

    // Changes reach the element set when a GUI layer next renders.
    void AddToManager() override;
    void RemoveFromManager() override;
};

// The instance IDs of the enabled elements, with the changes not yet applied.
DeferredSet<>& GetGUIElementSet();
