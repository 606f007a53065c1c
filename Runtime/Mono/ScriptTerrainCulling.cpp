/*
 * Bridges the camera's terrain cull hook to a static script method taken from the managed class
 * cache at every call, so the hook can be installed before scripts are loaded.
 */
#include "Runtime/Mono/ScriptTerrainCulling.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptExceptionLog.h"

#include <cstdint>

namespace
{
void CullAllTerrainsInScripts(Camera& camera, std::uint32_t cullingMask)
{
    MonoManager* manager = GetMonoManager();
    MonoMethod* method = manager != nullptr ? manager->GetManagedClassCache().cullAllTerrains : nullptr;
    if (method == nullptr)
        return;
    std::int32_t mask = static_cast<std::int32_t>(cullingMask);
    // An int parameter is passed by address. The cast keeps the bits: mask 0xFFFFFFFF reaches the
    // script as -1.
    void* arguments[] = {&mask};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr)
        LogScriptException(exception, &camera, "");
}
} // namespace

void InstallScriptTerrainCulling()
{
    SetTerrainCullHook(&CullAllTerrainsInScripts);
}

void UninstallScriptTerrainCulling()
{
    // A hook that someone else has installed since is left in place.
    if (GetTerrainCullHook() == &CullAllTerrainsInScripts)
        SetTerrainCullHook(nullptr);
}
