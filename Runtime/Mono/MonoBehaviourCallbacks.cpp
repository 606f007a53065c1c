// How a script component takes part in the frame: the managers it joins according to
// the methods its script defines, and what each of their callbacks does.

#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Misc/Behaviours/BehaviourManager.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Mono/ScriptWrappers.h"

#include <cstring>
#include <vector>

namespace
{
// Where a script's render callback runs without an attribute that says otherwise.
constexpr int kDefaultRenderCallbackQueue = 2501;
// Passes of the delayed calls that run the first "Start": fixed steps, after "Update" and
// "LateUpdate", and the frame start.
constexpr int kStartCallModes = DelayedCallManager::kRunFixedFrameRate |
                                DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kRunStartupFrame;

// The queues that the method's "RenderBeforeQueues" attribute lists; the default queue
// when there is no such attribute.
std::vector<int> RenderQueuesOf(MonoMethod* renderMethod)
{
    std::vector<int> queues{kDefaultRenderCallbackQueue};
    const MonoManager* manager = GetMonoManager();
    MonoClass* attributeClass = manager != nullptr ? manager->GetManagedClassCache().renderBeforeQueues : nullptr;
    if (renderMethod == nullptr || attributeClass == nullptr)
        return queues;
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(renderMethod);
    if (attributes == nullptr)
        return queues;
    if (MonoObject* attribute = mono_custom_attrs_get_attr(attributes, attributeClass))
    {
        queues.clear();
        void* iterator = nullptr;
        if (MonoClassField* field = mono_class_get_fields(mono_object_get_class(attribute), &iterator))
        {
            MonoArray* array = nullptr;
            mono_field_get_value(attribute, field, &array);
            const std::uint32_t count = ScriptArrayLength(array);
            for (std::uint32_t i = 0; i < count; ++i)
            {
                std::int32_t queue;
                std::memcpy(&queue,
                            managed_layout::Bytes(array) + managed_layout::kArrayElementsOffset + i * sizeof(queue),
                            sizeof(queue));
                queues.push_back(queue);
            }
        }
    }
    mono_custom_attrs_free(attributes);
    return queues;
}
} // namespace

void MonoBehaviour::CallStartIfNeeded()
{
    if (m_StartCalled || m_Instance == nullptr)
        return;
    m_StartCalled = true;
    const std::int32_t instanceID = GetInstanceID();
    MonoMethod* main = GetCachedMethod(kMainMethod);
    if (main == nullptr)
        main = GetCachedMethod(kCoroutineMainMethod);
    if (main != nullptr)
    {
        InvokeScriptMethod(main, nullptr);
        // "Main" may have destroyed the behaviour or replaced its instance.
        if (!IsStillAlive(instanceID) || m_Instance == nullptr)
            return;
    }
    MonoMethod* start = GetCachedMethod(kStartMethod);
    if (start == nullptr)
        start = GetCachedMethod(kCoroutineStartMethod);
    if (start != nullptr)
        InvokeScriptMethod(start, nullptr);
}

void MonoBehaviour::DelayedStartCallback(Object* object, void*)
{
    static_cast<MonoBehaviour*>(object)->CallStartIfNeeded();
}

// Inline in the three per-frame entries, which the behaviour managers call for every
// behaviour of every frame.
inline void MonoBehaviour::RunFrameMethod(int slot)
{
    if (m_Instance == nullptr)
        return;
    // "Main" and "Start" may destroy the behaviour; once they have run, nothing before the
    // call can, so the per-frame path skips the look-up of the behaviour by its ID.
    if (!m_StartCalled)
    {
        const std::int32_t instanceID = GetInstanceID();
        CallStartIfNeeded();
        if (!IsStillAlive(instanceID))
            return;
    }
    MonoMethod* method = GetCachedMethod(slot);
    if (method == nullptr)
        return;
    // A game object the reference holds already is read in place.
    const GameObject* gameObject = GetResolvedGameObject();
    if (gameObject != nullptr ? !gameObject->IsActive() : !IsGameObjectActive())
        return;
    ScriptFrameThunk thunk = m_FrameThunks != nullptr ? m_FrameThunks->Get(slot, method) : nullptr;
    if (thunk == nullptr)
    {
        CallMethod(method);
        return;
    }
    MonoObject* exception = nullptr;
    thunk(m_Instance, &exception);
    if (exception != nullptr)
        LogScriptExceptionForObject(this, exception);
}

void MonoBehaviour::Update()
{
    RunFrameMethod(kUpdateMethod);
}

void MonoBehaviour::FixedUpdate()
{
    RunFrameMethod(kFixedUpdateMethod);
}

void MonoBehaviour::LateUpdate()
{
    RunFrameMethod(kLateUpdateMethod);
}

bool MonoBehaviour::HasStartOrMain() const
{
    return GetCachedMethod(kStartMethod) != nullptr || GetCachedMethod(kMainMethod) != nullptr ||
           GetCachedMethod(kCoroutineStartMethod) != nullptr || GetCachedMethod(kCoroutineMainMethod) != nullptr;
}

void MonoBehaviour::AddToManager()
{
    if (m_Instance == nullptr)
        return;
    const std::int32_t instanceID = GetInstanceID();
    if (HasStartOrMain())
    {
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->Schedule(&DelayedStartCallback, instanceID, -10.0f, nullptr, 0.0f, nullptr, kStartCallModes);
    }
    if (GetCachedMethod(kUpdateMethod) != nullptr)
    {
        if (BehaviourManager* manager = GetBehaviourManager())
            manager->QueueAdd(instanceID);
    }
    if (GetCachedMethod(kFixedUpdateMethod) != nullptr)
    {
        if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
            manager->QueueAdd(instanceID);
    }
    if (GetCachedMethod(kLateUpdateMethod) != nullptr)
    {
        if (LateBehaviourManager* manager = GetLateBehaviourManager())
            manager->QueueAdd(instanceID);
    }
    if (GetCachedMethod(kRenderObjectMethod) != nullptr || GetCachedMethod(kPreCullObjectMethod) != nullptr)
        AddRenderCallbacks();

    if (GetCachedMethod(kOnEnableMethod) != nullptr)
    {
        if (!m_AwakeCalled && IsGameObjectActive())
        {
            m_AwakeCalled = true;
            CallMethodIfActive(GetCachedMethod(kAwakeMethod));
            if (!IsStillAlive(instanceID) || m_Instance == nullptr)
                return;
        }
        if (!m_Enabled)
            return;
        CallMethodIfActive(GetCachedMethod(kOnEnableMethod));
    }
    // An image filter joins the chain of its game object's camera.
    if (GetCachedMethod(kRenderImageMethod) != nullptr)
        if (GameObject* gameObject = GetGameObject())
            AddImageFilterToCameraOf(*gameObject, *this);
    // "OnGUI" joins the GUI manager.
    if (GetCachedMethod(kGUIMethod) != nullptr)
    {
        if (GUIManager* gui = GetGUIManager())
            gui->AddGUIScript(instanceID);
    }
}

void MonoBehaviour::AddRenderCallbacks()
{
    RenderManager* renderManager = GetRenderManager();
    if (renderManager == nullptr)
        return;
    for (int queue : RenderQueuesOf(GetCachedMethod(kRenderObjectMethod)))
        renderManager->AddRenderCallback(this, queue);
}

void MonoBehaviour::LeaveManagers()
{
    const std::int32_t instanceID = GetInstanceID();
    if (BehaviourManager* manager = GetBehaviourManager())
        manager->QueueRemove(instanceID);
    if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
        manager->QueueRemove(instanceID);
    if (LateBehaviourManager* manager = GetLateBehaviourManager())
        manager->QueueRemove(instanceID);
    if (RenderManager* renderManager = GetRenderManager())
        renderManager->RemoveRenderCallback(this);
    // Always, not only while the script has the method: a chain must never keep a
    // behaviour whose instance went away after it joined.
    if (GameObject* gameObject = GetGameObject())
        RemoveImageFilterFromCameraOf(*gameObject, *this);
    if (GUIManager* gui = GetGUIManager())
        gui->RemoveGUIScript(instanceID);
    if (m_Instance != nullptr && HasStartOrMain())
    {
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CancelScheduled(instanceID, &DelayedStartCallback);
    }
}

void MonoBehaviour::RemoveFromManager()
{
    LeaveManagers();
    if (m_Instance == nullptr)
        return;
    MonoMethod* disable = GetCachedMethod(kOnDisableMethod);
    if (disable != nullptr && m_AwakeCalled)
    {
        MonoObject* exception = nullptr;
        mono_runtime_invoke(disable, m_Instance, nullptr, &exception);
        if (exception != nullptr)
            LogScriptExceptionForObject(this, exception);
    }
}

void MonoBehaviour::RenderObject(int queue, Shader* replacementShader, const std::string&)
{
    // Scripts draw themselves only in the camera's own passes.
    if (replacementShader != nullptr || m_Instance == nullptr)
        return;
    const std::int32_t instanceID = GetInstanceID();
    CallStartIfNeeded();
    if (!IsStillAlive(instanceID) || m_Instance == nullptr)
        return;
    MonoMethod* render = GetCachedMethod(kRenderObjectMethod);
    if (render == nullptr || !IsGameObjectActive())
        return;
    // A method without parameters ignores the argument.
    void* arguments[] = {&queue};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(render, m_Instance, arguments, &exception);
    if (exception != nullptr)
        LogScriptExceptionForObject(this, exception);
}

void MonoBehaviour::PreCullObject()
{
    if (m_Instance == nullptr)
        return;
    const std::int32_t instanceID = GetInstanceID();
    CallStartIfNeeded();
    if (IsStillAlive(instanceID))
        CallMethodIfActive(GetCachedMethod(kPreCullObjectMethod));
}

void MonoBehaviour::RenderImageFilter(RenderTexture* source, RenderTexture* destination)
{
    if (m_Instance == nullptr)
        return;
    const std::int32_t instanceID = GetInstanceID();
    CallStartIfNeeded();
    if (!IsStillAlive(instanceID) || m_Instance == nullptr)
        return;
    MonoMethod* method = GetCachedMethod(kRenderImageMethod);
    if (method == nullptr)
        return;
    void* arguments[] = {GetScriptWrapper(source), GetScriptWrapper(destination)};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, m_Instance, arguments, &exception);
    if (exception != nullptr)
        LogScriptExceptionForObject(this, exception);
}

int MonoBehaviour::GetImageFilterOrder() const
{
    const GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return -1;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        if (gameObject->GetComponentInstanceIDAtIndex(i) == GetInstanceID())
            return i;
    return -1;
}
