// The cameras' terrain culling done by scripts: as a camera culls, the static
// "CullAllTerrains" of the script class "Terrain" queues the patches of the terrains its
// culling mask selects. Installed as the cameras' terrain-culling hook when the bindings are
// linked; while no runtime runs or no loaded class has that method the hook does nothing and
// says nothing.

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
    void* arguments[] = {&mask};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr)
        LogScriptException(exception, &camera, "");
}

[[maybe_unused]] const bool kTerrainCullingInstalled = (SetTerrainCullHook(&CullAllTerrainsInScripts), true);
} // namespace
