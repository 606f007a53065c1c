/*
 * Links engine objects with their managed twins through the class tables, which are indexed by
 * class ID, and through the two fields stored in each twin. Native records that are not engine
 * objects get their twin by way of a weak handle instead.
 */
#include "Runtime/Mono/ScriptWrappers.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/BindScriptWrapper.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoClassTables.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"

namespace
{

bool NamesNoObject(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return true;
    // The cheap test comes first; the lookup by ID below may have to load the object.
    if (GetScriptWrapperCachedPtr(wrapper) != nullptr)
        return false;
    return dynamic_instanceID_cast<Object>(GetScriptWrapperInstanceID(wrapper)) == nullptr;
}
} // namespace

MonoClass* ScriptWrapperClassForClassID(int classID)
{
    std::span<MonoClass* const> classes = GetClassIDToMonoClassTable();
    // The sign is tested before the cast, which would turn a negative ID into a huge index.
    return classID >= 0 && static_cast<std::size_t>(classID) < classes.size() ? classes[classID] : nullptr;
}

MonoObject* MakeScriptWrapper(Object& object)
{
    if (object.GetClassID() == MonoBehaviour::kClassID)
        return nullptr;
    std::span<MonoVTable* const> vtables = GetClassIDToMonoVTableTable();
    const std::size_t classID = static_cast<std::size_t>(object.GetClassID());
    MonoVTable* vtable = classID < vtables.size() ? vtables[classID] : nullptr;
    // Made without running a constructor: the twin's fields are the engine's to set.
    MonoObject* wrapper = vtable != nullptr ? mono_object_new_alloc_specific(vtable) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    return AsMonoObject(BindScriptWrapper(AsScriptWrapper(wrapper), &object));
}

MonoObject* GetScriptWrapperForInstanceID(std::int32_t instanceID)
{
    return instanceID != 0 ? GetScriptWrapper(FindOrLoadObjectThreadSafe(instanceID)) : nullptr;
}

bool ScriptObjectsEqual(MonoObject* a, MonoObject* b)
{
    const bool aNull = NamesNoObject(a);
    const bool bNull = NamesNoObject(b);
    // A twin whose object is gone equals null but differs from a twin with a living object, even
    // if the IDs match.
    if (aNull || bNull)
        return aNull == bNull;
    return GetScriptWrapperInstanceID(a) == GetScriptWrapperInstanceID(b);
}

MonoObject* GetOrCreateWeakScriptObject(std::uint32_t* weakHandleCell, MonoClass* klass)
{
    if (weakHandleCell == nullptr)
        return nullptr;
    if (*weakHandleCell != 0)
    {
        if (MonoObject* target = mono_gchandle_get_target(*weakHandleCell))
            return target;
        // The target was collected, but its handle still occupies a slot in the runtime until it
        // is freed.
        mono_gchandle_free(*weakHandleCell);
        *weakHandleCell = 0;
    }
    MonoObject* twin = klass != nullptr ? mono_object_new(mono_domain_get(), klass) : nullptr;
    if (twin == nullptr)
        return nullptr;
    // The twin stores the cell's address, so the cell must not move while scripts can use the
    // twin. The handle tracks resurrection and so still finds the twin during its finalization.
    WriteFirstField<void*>(twin, weakHandleCell);
    *weakHandleCell = mono_gchandle_new_weakref(twin, true);
    return twin;
}
