#pragma once
// The script runtime as engine objects see it: the managed twin that stands for an
// object in scripts, and the few runtime calls that keep the twin alive or let it go.
// The runtime installs its implementation when it starts.

#include <cstdint>

class Object;

// A managed object of the script domain; its layout belongs to the script runtime.
class ScriptWrapper;

class ScriptRuntimeServices
{
public:
    virtual ~ScriptRuntimeServices() = default;

    // Garbage-collector handles of the embedding interface; 0 is no handle.
    virtual std::uint32_t mono_gchandle_new(ScriptWrapper* target, bool pinned) = 0;
    virtual std::uint32_t mono_gchandle_new_weakref(ScriptWrapper* target, bool trackResurrection) = 0;
    // Null once a weakly held target has been collected.
    virtual ScriptWrapper* mono_gchandle_get_target(std::uint32_t handle) = 0;
    virtual void mono_gchandle_free(std::uint32_t handle) = 0;

    // The twin's first two fields: the object's instance ID and the cached native pointer.
    virtual void SetScriptWrapperInstanceID(ScriptWrapper* wrapper, std::int32_t instanceID) = 0;
    virtual void SetScriptWrapperCachedPtr(ScriptWrapper* wrapper, Object* object) = 0;
};

namespace script_runtime_detail
{
inline ScriptRuntimeServices* gInstalledServices = nullptr;
}

// Null while no script runtime runs.
inline ScriptRuntimeServices* GetScriptRuntimeServices()
{
    return script_runtime_detail::gInstalledServices;
}

inline void SetScriptRuntimeServices(ScriptRuntimeServices* services)
{
    script_runtime_detail::gInstalledServices = services;
}
