/*
 * Turns the visibility and camera messages a recorder receives into entries of one process-wide
 * log. InitializeClass ties each message to a handler, and each handler passes its own name to
 * Record, which appends the entry and then runs the static hook if one is set. Log and hook are
 * shared by all recorders and nothing here empties or resets them, so a test has to do so itself.
 */
#include "Tests/Runtime/Camera/TestBoxRenderer.h"

#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"

IMPLEMENT_OBJECT_CLASS(TestBoxRenderer)
IMPLEMENT_OBJECT_CLASS(VisibilityRecorder)

ENGINE_LIBRARY_CLASSES(CameraTestRenderers)
{
    RegisterClassCallbacks(TestBoxRenderer::kClassID, &TestBoxRenderer::RegisterClass, nullptr, nullptr);
    // The recorder passes a class initialiser as well, because its message handlers are registered
    // there; the box renderer handles none.
    RegisterClassCallbacks(VisibilityRecorder::kClassID, &VisibilityRecorder::RegisterClass,
                           &VisibilityRecorder::InitializeClass, nullptr);
}

std::function<void(const std::string&)> VisibilityRecorder::onMessage;

std::vector<std::string>& VisibilityLog()
{
    static std::vector<std::string> log;
    return log;
}

namespace
{
void Record(Component& component, const char* message)
{
    GameObject* gameObject = component.GetGameObject();
    // A recorder on "box" logs "box:OnPreCull"; one without a game object logs "?:OnPreCull". The
    // entry goes in before the hook runs, so the hook finds it last in the log.
    VisibilityLog().push_back(std::string(gameObject != nullptr ? gameObject->GetName() : "?") + ":" + message);
    // A copy: the hook may clear itself.
    std::function<void(const std::string&)> hook = VisibilityRecorder::onMessage;
    if (hook)
        hook(VisibilityLog().back());
}
} // namespace

void VisibilityRecorder::InitializeClass()
{
    REGISTER_MESSAGE_VOID(VisibilityRecorder, kBecameVisible, OnBecameVisible);
    REGISTER_MESSAGE_VOID(VisibilityRecorder, kBecameInvisible, OnBecameInvisible);
    REGISTER_MESSAGE_VOID(VisibilityRecorder, kWillRenderObject, OnWillRenderObject);
    REGISTER_MESSAGE_VOID(VisibilityRecorder, kPreCull, OnPreCull);
    REGISTER_MESSAGE_VOID(VisibilityRecorder, kPreRender, OnPreRender);
    REGISTER_MESSAGE_VOID(VisibilityRecorder, kPostRender, OnPostRender);
}

void VisibilityRecorder::OnBecameVisible()
{
    Record(*this, "OnBecameVisible");
}

void VisibilityRecorder::OnBecameInvisible()
{
    Record(*this, "OnBecameInvisible");
}

void VisibilityRecorder::OnPreCull()
{
    Record(*this, "OnPreCull");
}

void VisibilityRecorder::OnPreRender()
{
    Record(*this, "OnPreRender");
}

void VisibilityRecorder::OnPostRender()
{
    Record(*this, "OnPostRender");
}

void VisibilityRecorder::OnWillRenderObject()
{
    Record(*this, "OnWillRenderObject");
}
