#pragma once
// The two fields that every managed engine object starts with: the engine object's
// instance ID and the cached pointer to it. Their offsets are looked up by field name in
// the engine assembly's "Object" class whenever the script manager builds its class
// tables, and checked.

#include "Runtime/BaseClasses/ScriptRuntimeServices.h"
#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>
#include <cstring>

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

namespace script_wrapper_layout_detail
{
// The layout read from the current engine assembly; valid is false, after one error in
// the log, while no engine assembly with the expected fields was loaded. Scripts reach these fields in nearly every internal call, so
// the accessors below read them inline.
extern ScriptWrapperLayout gLayout;
extern bool gLayoutValid;

inline unsigned char* FieldAddress(MonoObject* wrapper, std::uint32_t offset)
{
    return reinterpret_cast<unsigned char*>(wrapper) + offset;
}
} // namespace script_wrapper_layout_detail

// Reads the layout again when the class tables name another managed Object class than
// the one it was read from (another engine assembly); the script manager calls it after
// it builds its tables. While no tables exist, twins made before keep their layout.
void RefreshScriptWrapperLayout();

inline std::int32_t GetScriptWrapperInstanceID(MonoObject* wrapper)
{
    using namespace script_wrapper_layout_detail;
    if (wrapper == nullptr || !gLayoutValid)
        return 0;
    std::int32_t instanceID;
    std::memcpy(&instanceID, FieldAddress(wrapper, gLayout.instanceIDOffset), sizeof(instanceID));
    return instanceID;
}

inline Object* GetScriptWrapperCachedPtr(MonoObject* wrapper)
{
    using namespace script_wrapper_layout_detail;
    if (wrapper == nullptr || !gLayoutValid)
        return nullptr;
    Object* object;
    std::memcpy(&object, FieldAddress(wrapper, gLayout.cachedPtrOffset), sizeof(object));
    return object;
}

inline void SetScriptWrapperInstanceID(MonoObject* wrapper, std::int32_t instanceID)
{
    using namespace script_wrapper_layout_detail;
    if (wrapper != nullptr && gLayoutValid)
        std::memcpy(FieldAddress(wrapper, gLayout.instanceIDOffset), &instanceID, sizeof(instanceID));
}

inline void SetScriptWrapperCachedPtr(MonoObject* wrapper, Object* object)
{
    using namespace script_wrapper_layout_detail;
    if (wrapper != nullptr && gLayoutValid)
        std::memcpy(FieldAddress(wrapper, gLayout.cachedPtrOffset), &object, sizeof(object));
}

// The runtime services that engine objects use for their twins, backed by the running
// script runtime. Installed while the runtime runs.
void InstallMonoScriptRuntimeServices();
void UninstallMonoScriptRuntimeServices();
