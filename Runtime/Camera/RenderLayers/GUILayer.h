#pragma once
// The render layer that draws the scene's GUI elements over its camera's picture, in depth
// order, and finds the element under a screen point. The camera looks it up on its game
// object after its own rendering; it joins no listener list.

#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/Gui/Rendering/GUIElementBatch.h"

#include <utility>
#include <vector>

class GUIElement;
struct Vector2f;

class GUILayer : public RenderLayer
{
    DECLARE_OBJECT_CLASS(GUILayer, RenderLayer, 92)

public:
    GUILayer(BaseAllocator* allocator, ObjectCreationMode mode) : RenderLayer(allocator, mode) {}

    void AddToManager() override {}
    void RemoveFromManager() override {}
    void OnPreRenderLayer(Shader*, const std::string&) override {}
    void OnPostRenderLayer() override {}
    void RenderOverCamera(Shader* replacementShader, const std::string& replacementTag) override;

    // Applies the element set's pending changes, then draws the elements the camera's
    // culling mask sees, shallow ones first. Consecutive elements that draw alike share a
    // draw.
    void Render(Shader* replacementShader, const std::string& replacementTag);
    // The deepest element under the point (screen pixels) of those the camera sees, layer 2
    // excepted; null outside the camera's viewport or without a camera.
    GUIElement* HitTest(const Vector2f& screenPoint);

    // A strict weak order of depths: NaN before every number, then ascending.
    static bool CompareElementDepth(float a, float b);

    // The draws the last Render made for the elements that share draws.
    int GetLastRenderDraws() const { return m_LastRenderDraws; }

private:
    // The elements of the frame being drawn with their depths, kept so that each frame
    // reuses the list's storage.
    std::vector<std::pair<float, GUIElement*>> m_SortedElements;
    // Kept for the same reason: its storage serves every frame.
    GUIElementBatch m_Batch;
    int m_LastRenderDraws = 0;
};
