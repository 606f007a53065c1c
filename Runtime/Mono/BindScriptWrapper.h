#pragma once
// Attaching a managed twin to an engine object. The loading thread makes twins too, so
// the check and the attach happen under the object lock and the first binder wins.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ScriptRuntimeServices.h"

// Returns the twin attached afterwards: the given one, or the one that was there.
inline ScriptWrapper* BindScriptWrapper(ScriptWrapper* wrapper, Object* object)
{
    EnterObjectLock();
    ScriptWrapper* bound = object->GetCachedMonoObject();
    ScriptRuntimeServices* services = GetScriptRuntimeServices();
    if (bound == nullptr && services != nullptr)
    {
        services->SetScriptWrapperInstanceID(wrapper, object->GetInstanceID());
        services->SetScriptWrapperCachedPtr(wrapper, object);
        object->SetCachedMonoObject(wrapper);
        bound = wrapper;
    }
    LeaveObjectLock();
    return bound;
}
