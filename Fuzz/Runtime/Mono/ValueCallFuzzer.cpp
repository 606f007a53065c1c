// Calls the internal calls that take or return value types through reflection, with
// arguments made from mutated bytes: the first two bytes choose the call among those of
// the binding table, the rest become its arguments (floats of any bit pattern, any ints
// and enum values, strings, arrays, null or live objects). Exceptions raised into the
// script are answers; nothing may crash, hang or read or write outside its memory.

#include "Fuzz/Runtime/Mono/FuzzScriptRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Export/Generated/ScriptBindingTable.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Live as long as the process: the fuzzer never stops the runtime.
MonoManager* gManager = nullptr;
MonoMethod* gCall = nullptr;
std::vector<const ScriptBindingTableEntry*> gValueCalls;

void InstallManager(int slot, int classID)
{
    Object* manager = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
    manager->Reset();
    SetManagerInContext(slot, manager);
}

bool StartValueCallFuzzRuntime()
{
    if (!StartFuzzScriptRuntime(VALUE_CALL_FUZZ_DATA, "ValueCallFuzzer"))
        return false;
    gManager = LoadFuzzScriptAssembly("ValueCallFuzz.dll");
    if (gManager == nullptr)
        return false;
    MonoClass* calls = mono_class_from_name(gManager->GetScriptImage(kFuzzScriptsAssemblyIndex), "ValueCallFuzz",
                                            "FuzzValueCalls");
    gCall = calls != nullptr ? mono_class_get_method_from_name(calls, "Call", 4) : nullptr;
    if (gCall == nullptr)
        return false;

    // What the calls reach: time and physics, the null graphics device and the render
    // managers.
    InstallManager(ManagerContext::kTimeManager, TimeManager::kClassID);
    auto* physics = static_cast<PhysicsManager*>(
        CreateObjectOfClass(PhysicsManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kPhysicsManager, physics);
    physics->AwakeAfterLoad(AwakeMode::None);
    if (!StartNullGfxDevice())
        return false;
    InstallManager(ManagerContext::kRenderManager, RenderManager::kClassID);
    InstallManager(ManagerContext::kQualitySettings, QualitySettings::kClassID);
    InstallManager(ManagerContext::kRenderSettings, RenderSettings::kClassID);

    for (const ScriptBindingTableEntry& entry : GetScriptBindingTable())
        if (entry.byReference)
            gValueCalls.push_back(&entry);
    return !gValueCalls.empty();
}
} // namespace

// Mono turns null references into exceptions through its own SIGSEGV handler, so the
// sanitizer must leave that signal to it; Mono's own allocations look like leaks.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!StartValueCallFuzzRuntime())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const ScriptBindingTableEntry& entry = *gValueCalls[(data[0] | (data[1] << 8)) % gValueCalls.size()];
    MonoArray* bytes = NewScriptArrayFromData(data + 2, size - 2, gManager->GetManagedClassCache().systemByte);
    std::uint8_t isStatic = entry.isStatic ? 1 : 0;
    void* arguments[] = {CStringToScriptString(entry.className), CStringToScriptString(entry.method), &isStatic,
                         bytes};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(gCall, nullptr, arguments, &exception);
    return 0;
}
