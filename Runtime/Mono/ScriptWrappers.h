#pragma once
// Engine objects as scripts see them: finding or making an object's managed twin, and
// comparing twins the way scripts compare engine objects.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"

#include <cstdint>

// A new twin of the managed class for the object's class, bound to the object (none for a
// script component, which gets its twin when its script instance is made, and none for a
// class without a managed class).
MonoObject* MakeScriptWrapper(Object& object);

// The object's twin; a new one when it has none. Null for null.
inline MonoObject* GetScriptWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptWrapper* cached = object->GetCachedMonoObject())
        return AsMonoObject(cached);
    return MakeScriptWrapper(*object);
}

// The twin of the object of the instance ID, from any thread: off the main thread an
// object that is not in memory is read on the loading thread without being woken. Null
// for 0 and for an ID that names nothing.
MonoObject* GetScriptWrapperForInstanceID(std::int32_t instanceID);

// The managed class that stands for an engine class in the current domain (the class
// table's entry); null when there is none.
MonoClass* ScriptWrapperClassForClassID(int classID);

// A twin stands for nothing when it is null, or when its cached pointer is null and its
// instance ID names no live or loadable object. Two such are equal; otherwise twins are
// equal when their instance IDs are.
bool ScriptObjectsEqual(MonoObject* a, MonoObject* b);

// For native records that are not engine objects: the live managed twin that the cell's
// weak handle holds; else (freeing a dead handle) a new object of the class whose first
// field is the cell's address, held weakly by the cell. Null for a null cell.
MonoObject* GetOrCreateWeakScriptObject(std::uint32_t* weakHandleCell, MonoClass* klass);
