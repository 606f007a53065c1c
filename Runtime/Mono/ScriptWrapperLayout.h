#pragma once
// The two fields that every managed engine object starts with: the engine object's
// instance ID and the cached pointer to it. Their offsets are looked up by field name in
// the engine assembly's "Object" class the first time they are needed, and checked.

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptWrapper.h"

#include <cstdint>

class Object;

inline ScriptWrapper* AsScriptWrapper(MonoObject* object)
{
    return reinterpret_cast<ScriptWrapper*>(object);
}

inline MonoObject* AsMonoObject(ScriptWrapper* wrapper)
{
    return reinterpret_cast<MonoObject*>(wrapper);
}

struct ScriptWrapperLayout
{
    std::uint32_t instanceIDOffset = 0;
    std::uint32_t cachedPtrOffset = 0;
};

// False, after one error in the log, while no engine assembly with the expected fields is
// loaded.
bool GetScriptWrapperLayout(ScriptWrapperLayout& layout);

std::int32_t GetScriptWrapperInstanceID(MonoObject* wrapper);
Object* GetScriptWrapperCachedPtr(MonoObject* wrapper);
void SetScriptWrapperInstanceID(MonoObject* wrapper, std::int32_t instanceID);
void SetScriptWrapperCachedPtr(MonoObject* wrapper, Object* object);

// The runtime services that engine objects use for their twins, backed by the running
// script runtime. Installed while the runtime runs.
void InstallMonoScriptRuntimeServices();
void UninstallMonoScriptRuntimeServices();
