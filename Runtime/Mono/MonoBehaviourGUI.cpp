// A script behaviour's part in the immediate-mode GUI: its "OnGUI" for one event, and the
// control-ID list the script side keeps the behaviour's controls in.

#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Gui/InputEvent.h"
#include "Runtime/Gui/Rendering/IDList.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoGUIScripts.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Takes a pointer to a member of the class cache, so one helper serves both the begin and the end
// call. The result is null while no manager exists as well as when the cache holds no such method,
// and callers treat both alike.
MonoMethod* CachedGUIMethod(MonoMethod* ManagedClassCache::*slot)
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr ? manager->GetManagedClassCache().*slot : nullptr;
}

// A logged call of a static method of the cache; false when it is missing or threw.
bool CallGUIMethodLogged(MonoMethod* ManagedClassCache::*slot, void** arguments, Object* context)
{
    MonoMethod* method = CachedGUIMethod(slot);
    if (method == nullptr)
        return false;
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        LogScriptExceptionForObject(context, exception);
        return false;
    }
    return true;
}
} // namespace

bool MonoBehaviour::DoGUI(const InputEvent& event, int firstFlag, int secondFlag, int mode)
{
    // A behaviour without an instance or without an OnGUI method is refused before
    // CallStartIfNeeded, so a GUI event does not trigger "Start" on it.
    MonoMethod* onGUI = GetCachedMethod(kGUIMethod);
    if (m_Instance == nullptr || onGUI == nullptr)
        return false;
    // Copied while the behaviour is known to exist. After "Start" or "OnGUI" the member could
    // belong to a destroyed object, so the liveness checks use this copy.
    const std::int32_t instanceID = GetInstanceID();
    CallStartIfNeeded();
    // "Start" may destroy the behaviour or its instance.
    if (!IsStillAlive(instanceID) || m_Instance == nullptr)
        return false;
    // The handler is invoked with a null argument array, so one that declares parameters cannot be
    // called.
    if (mono_signature_get_param_count(mono_method_signature(onGUI)) != 0)
    {
        ErrorStringObject("Trying to call input method with no parameters but method requires parameters", this);
        return false;
    }
    MonoObject* idList = GetGUIIDList();
    MonoObject* scriptEvent = CreateScriptingEvent(event);
    if (scriptEvent == nullptr)
        return false;
    // Mono takes value-type arguments by address and object references as they are, hence the
    // locals for the mode and the ID.
    std::int32_t scriptMode = mode;
    std::int32_t id = instanceID;
    void* beginArguments[] = {scriptEvent, &scriptMode, &id, idList};
    // The result is ignored on purpose of flow: "OnGUI" runs even when the begin call is missing
    // or threw, and that exception has been logged by then.
    CallGUIMethodLogged(&ManagedClassCache::beginGUI, beginArguments, this);

    MonoObject* exception = nullptr;
    mono_runtime_invoke(onGUI, m_Instance, nullptr, &exception);
    // "OnGUI" may destroy its own behaviour: nothing below touches it then.
    Object* context = IsStillAlive(instanceID) ? this : nullptr;
    // A throwing handler skips the normal end call. EndGUIFromException decides instead: only a
    // returned true counts as handled, while a null result or false gets the exception logged and
    // ends the method with false.
    if (exception != nullptr)
    {
        void* arguments[] = {exception};
        MonoObject* handled = CallStaticScriptMethod("GUIUtility", "EndGUIFromException", arguments);
        const bool isHandled = handled != nullptr && *static_cast<bool*>(mono_object_unbox(handled));
        if (!isHandled)
        {
            LogScriptException(exception, context, "");
            return false;
        }
    }
    else
    {
        std::int32_t first = firstFlag, second = secondFlag;
        void* endArguments[] = {&first, &second, idList};
        CallGUIMethodLogged(&ManagedClassCache::endGUI, endArguments, context);
    }
    // The type is read back from the script's event object, not from the parameter, because
    // handlers mark the event used there. A handled exception reaches this point too, so an event
    // used before the throw still counts.
    const InputEvent* record = GetScriptEventRecord(scriptEvent);
    return record != nullptr && record->type == InputEvent::kUsed;
}

// Creates the native list on first use and returns its script twin, making one when there is none.
// A behaviour therefore keeps the same list from event to event for as long as the twin lives.
MonoObject* MonoBehaviour::GetGUIIDList()
{
    if (m_GUIIDList == nullptr)
        m_GUIIDList = std::make_unique<IDList>();
    if (HasLiveIDListTwin(*m_GUIIDList))
        return GetIDListTwin(*m_GUIIDList);
    // A nonzero handle without a live twin means that a twin existed and was lost. The old handle
    // is released before a new twin is made, and the loss is reported; a list that never had a
    // twin skips this quietly.
    if (m_GUIIDList->scriptHandle != 0)
    {
        ReleaseIDListTwin(*m_GUIIDList);
        if (dynamic_instanceID_cast<MonoBehaviour>(GetInstanceID()) != this)
            ErrorString("dynamic_instanceID_cast<MonoBehaviour*> (GetInstanceID()) != this");
        ErrorString(FormatString("GUI ID List is invalid. Recreating GUI ID List: %s class: %s", GetName(),
                                 GetScriptClassName().c_str()));
    }
    return GetIDListTwin(*m_GUIIDList);
}
