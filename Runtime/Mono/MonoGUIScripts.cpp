/*
 * Carries input events and window lists from the native GUI to the scripts and brings back whether
 * an event was used. The dispatcher copies an InputEvent into a new script object, invokes static
 * script methods found in the current manager's class cache, and reads the record inside that
 * object afterwards. An ID list meets its script twin through a garbage collector handle kept in
 * the list itself. Everything depends on the class cache of the current script domain, so without
 * a manager or a filled cache the calls into script methods do nothing. InstallScriptGUI must run
 * before the GUI can reach any of this.
 */
#include "Runtime/Mono/MonoGUIScripts.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Gui/InputEvent.h"
#include "Runtime/Gui/Rendering/GUIScriptDispatcher.h"
#include "Runtime/Gui/Rendering/GUIState.h"
#include "Runtime/Gui/Rendering/IDList.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptDomainSeams.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstddef>
#include <new>
#include <string>

namespace
{
// Offsets count from the start of the record, not from the start of the script object, whose
// header comes first.
struct EventField
{
    const char* name;
    std::size_t offset;
};

// The script Event's fields, in the record's order and at its offsets.
const EventField kEventFields[] = {
    {"m_Type", offsetof(InputEvent, type)},
    {"m_MousePosition", offsetof(InputEvent, mousePosition)},
    {"m_Delta", offsetof(InputEvent, delta)},
    {"m_Further0", offsetof(InputEvent, further)},
    {"m_Button", offsetof(InputEvent, button)},
    {"m_Modifiers", offsetof(InputEvent, modifiers)},
    {"m_Pressure", offsetof(InputEvent, pressure)},
    {"m_ClickCount", offsetof(InputEvent, clickCount)},
    {"m_FurtherInt", offsetof(InputEvent, further2)},
    {"m_Character", offsetof(InputEvent, character)},
    {"m_KeyCode", offsetof(InputEvent, keyCode)},
    {"m_CommandName", offsetof(InputEvent, commandName)},
};

// The domain whose Event class was checked, and the result.
MonoClass* gCheckedEventClass = nullptr;
// Holds only for the class in gCheckedEventClass.
bool gEventLayoutMatches = false;

MonoClass* EventClass()
{
    return CachedManagedClass(&ManagedClassCache::event);
}

// Looks the method up anew on each call, because a domain reload replaces the cache and a kept
// pointer would lead into the unloaded domain.
MonoMethod* CachedMethod(MonoMethod* ManagedClassCache::*slot)
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr ? manager->GetManagedClassCache().*slot : nullptr;
}

// A static method of the cache with its arguments; an exception is logged. The result.
MonoObject* CallCachedStatic(MonoMethod* ManagedClassCache::*slot, void** arguments)
{
    MonoMethod* method = CachedMethod(slot);
    if (method == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        // The exception ends here: callers see null, the same as for a missing method or a null
        // result.
        LogScriptException(exception, nullptr, "");
        return nullptr;
    }
    return result;
}

class ScriptGUIDispatcher : public GUIScriptDispatcher
{
public:
    bool ScriptExists(std::int32_t instanceID) override
    {
        return dynamic_instanceID_cast<MonoBehaviour>(instanceID) != nullptr;
    }

    bool DoGUI(std::int32_t instanceID, const InputEvent& event, int firstFlag, int secondFlag) override
    {
        MonoBehaviour* behaviour = dynamic_instanceID_cast<MonoBehaviour>(instanceID);
        return behaviour != nullptr && behaviour->DoGUI(event, firstFlag, secondFlag, 0);
    }

    bool DoWindows(const InputEvent& event) override
    {
        MonoObject* scriptEvent = CreateScriptingEvent(event);
        // Both methods are checked before either runs, so beginGUI is not called when beginWindows
        // is missing.
        if (scriptEvent == nullptr || CachedMethod(&ManagedClassCache::beginGUI) == nullptr ||
            CachedMethod(&ManagedClassCache::beginWindows) == nullptr)
            return false;
        MonoObject* windows = GetIDListTwin(GetInGameWindowIDList());
        std::int32_t mode = 0, instanceID = 0, zero = 0;
        // The runtime takes objects as they are but numbers by address, hence the locals, which
        // must outlive the call.
        void* beginArguments[] = {scriptEvent, &mode, &instanceID, windows};
        CallCachedStatic(&ManagedClassCache::beginGUI, beginArguments);
        void* windowArguments[] = {scriptEvent, &zero, windows, &zero};
        CallCachedStatic(&ManagedClassCache::beginWindows, windowArguments);
        // Scripts work on the copy, so a used event shows in the copy's type while the caller's
        // event stays unchanged.
        const InputEvent* record = GetScriptEventRecord(scriptEvent);
        return record != nullptr && record->type == InputEvent::kUsed;
    }

    void BeginTabControlSearch() override { CallCachedStatic(&ManagedClassCache::beginTabControlSearch, nullptr); }

    void EndTabControlSearch(int direction) override
    {
        std::int32_t value = direction;
        void* arguments[] = {&value};
        CallCachedStatic(&ManagedClassCache::endTabControlSearch, arguments);
    }
};

ScriptGUIDispatcher gDispatcher;

// Runs while the old domain still exists, since the twin has to be reached through its handle.
void ReleaseWindowIDList()
{
    ReleaseIDListTwin(GetInGameWindowIDList());
}

void RecreateWindowIDList()
{
    IDList& list = GetInGameWindowIDList();
    // The old domain's handle is gone with it.
    list.scriptHandle = 0;
    // ReloadAssembly calls this after the class cache is rebuilt, which the new twin's class comes
    // from. The handle in the list keeps the twin, so the result is not needed.
    GetIDListTwin(list);
}
} // namespace

bool ScriptEventLayoutMatches()
{
    MonoClass* klass = EventClass();
    if (klass == nullptr)
        return false;
    // A failed check is remembered too, so the mismatch is reported once and not for every event.
    // A missing class returns earlier and is not remembered.
    if (klass == gCheckedEventClass)
        return gEventLayoutMatches;
    gCheckedEventClass = klass;
    gEventLayoutMatches = false;
    for (const EventField& expected : kEventFields)
    {
        MonoClassField* field = mono_class_get_field_from_name(klass, expected.name);
        // Mono counts field offsets from the object's start, so a field right behind the header
        // gives 0, matching a record member at offset 0. A missing field gets the largest size_t,
        // which equals no expected offset.
        const std::size_t offset =
            field != nullptr ? mono_field_get_offset(field) - managed_layout::kObjectHeaderSize : std::size_t(-1);
        if (offset != expected.offset)
        {
            ErrorString(std::string("QuarnEngine.Event does not hold the GUI's event record: field ") + expected.name +
                        (field == nullptr ? " is missing" : " at " + std::to_string(offset) + " instead of " +
                                                                std::to_string(expected.offset)));
            return false;
        }
    }
    gEventLayoutMatches = true;
    return true;
}

// The result points into the script object, so it is good only while that object lives, and writes
// through it change what scripts see.
InputEvent* GetScriptEventRecord(MonoObject* event)
{
    if (event == nullptr)
        return nullptr;
    return reinterpret_cast<InputEvent*>(reinterpret_cast<unsigned char*>(event) + managed_layout::kObjectHeaderSize);
}

MonoObject* CreateScriptingEvent(const InputEvent& event)
{
    const MonoManager* manager = GetMonoManager();
    // The layout must match first, because the copy below overwrites the object's fields as one
    // InputEvent.
    if (manager == nullptr || !ScriptEventLayoutMatches())
        return nullptr;
    MonoObject* object = manager->NewManagedObjectByName("Event", "QuarnEngine");
    if (object == nullptr)
        return nullptr;
    // A new object's fields are zero: a record without a command name, which the copy fills.
    *GetScriptEventRecord(object) = event;
    return object;
}

bool HasLiveIDListTwin(const IDList& list)
{
    if (list.scriptHandle == 0)
        return false;
    MonoObject* twin = mono_gchandle_get_target(list.scriptHandle);
    // The first field holds the list's address; a twin in which it is null counts as dead even
    // though its handle still has a target.
    return twin != nullptr && ReadFirstField<void*>(twin) != nullptr;
}

MonoObject* GetIDListTwin(IDList& list)
{
    if (HasLiveIDListTwin(list))
        return mono_gchandle_get_target(list.scriptHandle);
    if (list.scriptHandle != 0)
    {
        // A handle left from a dead twin is freed before a new one takes its place, or it would
        // leak.
        mono_gchandle_free(list.scriptHandle);
        list.scriptHandle = 0;
    }
    MonoClass* klass = CachedManagedClass(&ManagedClassCache::idList);
    MonoDomain* domain = mono_domain_get();
    if (klass == nullptr || domain == nullptr)
        return nullptr;
    MonoObject* twin = mono_object_new(domain, klass);
    MonoMethod* constructor = mono_class_get_method_from_name(klass, ".ctor", 1);
    if (twin == nullptr || constructor == nullptr)
        return nullptr;
    void* address = &list;
    // The constructor's argument is a pointer passed by value, so the runtime wants the address of
    // the local that holds it.
    void* arguments[] = {&address};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(constructor, twin, arguments, &exception);
    if (exception != nullptr)
        LogScriptException(exception, nullptr, "");
    // Not pinned, but a strong handle: it keeps the twin alive until ReleaseIDListTwin. The twin
    // stores the list's raw address, so the list must not move meanwhile.
    list.scriptHandle = mono_gchandle_new(twin, false);
    return twin;
}

void ReleaseIDListTwin(IDList& list)
{
    if (list.scriptHandle == 0)
        return;
    // Cleared before the handle is freed, since the twin is reached through it; scripts still
    // holding the twin then find null instead of an old address.
    if (MonoObject* twin = mono_gchandle_get_target(list.scriptHandle))
        WriteFirstField<void*>(twin, nullptr);
    mono_gchandle_free(list.scriptHandle);
    list.scriptHandle = 0;
}

void InstallScriptGUI()
{
    SetGUIScriptDispatcher(&gDispatcher);
    // Changes a copy and writes it back, so the seams set by others stay as they are.
    ScriptDomainSeams seams = GetScriptDomainSeams();
    seams.releaseWindowIDList = &ReleaseWindowIDList;
    seams.recreateWindowIDList = &RecreateWindowIDList;
    SetScriptDomainSeams(seams);
}

void UninstallScriptGUI()
{
    // A dispatcher that someone else installed since is left in place.
    if (GetGUIScriptDispatcher() == &gDispatcher)
        SetGUIScriptDispatcher(nullptr);
    ScriptDomainSeams seams = GetScriptDomainSeams();
    seams.releaseWindowIDList = nullptr;
    seams.recreateWindowIDList = nullptr;
    SetScriptDomainSeams(seams);
}
