#pragma once
// The script runtime as the layers below it see it: the managed twin that stands for an
// object in scripts, the few runtime calls that keep the twin alive or let it go, the
// collector, and threads of the engine that run while scripts may be called. The runtime
// installs its implementation once its root domain exists.

#include <cstdint>

class Object;
struct MonoDomain;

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

    // A full collection of the script heap.
    virtual void CollectGarbage() = 0;
    // The domain scripts run in now; null when there is none.
    virtual MonoDomain* GetCurrentDomain() = 0;
    // Makes the calling engine thread known to the runtime in that domain, so that it
    // may create script objects; false when it could not. Detach before the thread ends.
    virtual bool AttachCurrentThread(MonoDomain* domain) = 0;
    virtual void DetachCurrentThread() = 0;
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
