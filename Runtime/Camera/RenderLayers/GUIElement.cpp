/*
 * Supplies what all screen elements share: membership in one process-wide deferred set, a hit test
 * on the virtual screen rectangle, a depth read from the transform, and default drawing through a
 * batch.
 */
#include "Runtime/Camera/RenderLayers/GUIElement.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Gui/Rendering/GUIElementBatch.h"
#include "Runtime/Math/Vector2.h"

IMPLEMENT_ABSTRACT_OBJECT_CLASS(GUIElement)

DeferredSet<>& GetGUIElementSet()
{
    // Never destroyed: elements leaving it at exit may outlive static destruction.
    static DeferredSet<>* set = new DeferredSet<>;
    return *set;
}

void GUIElement::RenderInBatch(GUIElementBatch& batch, Shader* replacementShader, const std::string& replacementTag)
{
    // The gathered geometry belongs beneath this element, so it has to be drawn first.
    batch.Flush();
    Render(replacementShader, replacementTag);
}

// Only for classes that override RenderInBatch: the base version calls Render, which would lead
// back here without end.
void GUIElement::RenderAlone(Shader* replacementShader, const std::string& replacementTag)
{
    GUIElementBatch batch;
    RenderInBatch(batch, replacementShader, replacementTag);
    // An override may only have added geometry, which is drawn now, before the local batch goes.
    batch.Flush();
}

bool GUIElement::HitTest(const Vector2f& screenPoint, Camera* camera)
{
    return GetScreenRect(camera).Contains(screenPoint);
}

float GUIElement::GetDepth() const
{
    GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

void GUIElement::AddToManager()
{
    GetGUIElementSet().QueueAdd(GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    GetGUIElementSet().QueueRemove(GetInstanceID());
}
