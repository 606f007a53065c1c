/*
 * Draws the elements of the shared set in ascending depth and searches the same set for the one
 * under a point. Rendering applies the queued set changes, copies depths and pointers into a
 * reused list, sorts it, and sends the visible elements through one batch that is flushed at the
 * end. Hit testing applies no changes and uses no sorted list, but reads depths and layers afresh.
 */
#include "Runtime/Camera/RenderLayers/GUILayer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Math/Vector2.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

// The camera finds its GUI layer by this class ID without naming the class.
static_assert(GUILayer::kClassID == RenderLayer::kGUILayerClassID);

IMPLEMENT_OBJECT_CLASS(GUILayer)

namespace
{
const int kNeverHitLayer = 2;

// An element on layer 5 is seen when the mask contains 1 << 5, which is 32; one without a game
// object is never seen.
bool CameraSees(std::uint32_t mask, GUIElement& element)
{
    GameObject* gameObject = element.GetGameObject();
    return gameObject != nullptr && (mask & (1u << gameObject->GetLayer())) != 0;
}
} // namespace

bool GUILayer::CompareElementDepth(float a, float b)
{
    // With a plain < a NaN would be equivalent to both 1 and 2, which are not equivalent to each
    // other, and std::sort does not allow that.
    if (std::isnan(a))
        return !std::isnan(b);
    if (std::isnan(b))
        return false;
    return a < b;
}

void GUILayer::RenderOverCamera(Shader* replacementShader, const std::string& replacementTag)
{
    Render(replacementShader, replacementTag);
}

void GUILayer::Render(Shader* replacementShader, const std::string& replacementTag)
{
    Camera* camera = GetCamera();
    if (camera == nullptr)
        return;
    const std::uint32_t mask = camera->GetCullingMask();
    DeferredSet<>& set = GetGUIElementSet();
    set.ApplyPending();

    // Depths are read once, so that the order cannot change while sorting.
    std::vector<std::pair<float, GUIElement*>>& elements = m_SortedElements;
    elements.clear();
    elements.reserve(set.Size());
    for (const auto& member : set)
        if (GUIElement* element = dynamic_instanceID_cast<GUIElement>(member.first))
            elements.emplace_back(element->GetDepth(), element);
    std::sort(elements.begin(), elements.end(),
              [](const auto& a, const auto& b) { return CompareElementDepth(a.first, b.first); });

    // The batch outlives the frame, while the fonts, materials and shaders it keeps for texts may
    // change between renders.
    m_Batch.ForgetResources();
    const int drawsBefore = m_Batch.GetDrawnBatches();
    for (const auto& [depth, element] : elements)
        if (CameraSees(mask, *element))
            element->RenderInBatch(m_Batch, replacementShader, replacementTag);
    // The last elements may still be waiting in the batch, so this comes before the draws are
    // counted.
    m_Batch.Flush();
    m_LastRenderDraws = m_Batch.GetDrawnBatches() - drawsBefore;
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPoint)
{
    Camera* camera = GetCamera();
    RenderManager* manager = GetRenderManager();
    if (camera == nullptr || manager == nullptr)
        return nullptr;
    const Vector3f viewport =
        camera->ScreenToViewportPoint(Vector3f{screenPoint.x, screenPoint.y, camera->GetNearClipPlane()});
    if (!Rectf{0.0f, 0.0f, 1.0f, 1.0f}.Contains(viewport.x, viewport.y))
        return nullptr;
    const Rectf& window = manager->GetWindowRect();
    // The fraction of the camera's viewport is spread over the whole window: 0.5 in a window 800
    // wide tests x = 400, wherever the camera's own rectangle lies.
    const Vector2f point{viewport.x * window.width, viewport.y * window.height};
    const std::uint32_t mask = camera->GetCullingMask() & ~(1u << kNeverHitLayer);

    // Walks the set as the last render left it; ties keep the lower instance ID.
    GUIElement* best = nullptr;
    // Since the comparison below is strict, an element whose depth is NaN or negative infinity is
    // never found.
    float bestDepth = -std::numeric_limits<float>::infinity();
    for (const auto& member : GetGUIElementSet())
    {
        GUIElement* element = dynamic_instanceID_cast<GUIElement>(member.first);
        if (element == nullptr || !CameraSees(mask, *element))
            continue;
        // Only a deeper element can take the place: the depth is cheaper than the rectangle.
        const float depth = element->GetDepth();
        if (depth > bestDepth && element->HitTest(point, camera))
        {
            best = element;
            bestDepth = depth;
        }
    }
    return best;
}
