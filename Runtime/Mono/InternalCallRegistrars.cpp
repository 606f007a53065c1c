#include "Runtime/Mono/InternalCallRegistrars.h"

#include "Runtime/BaseClasses/ScriptBindingFamilies.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptDomainSeams.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"

#include <vector>

namespace
{
// Registered as aware of the runtime's thread states, so that the runtime's wrapper calls
// the function directly instead of switching the thread to "GC-safe" and back around it.
// The player runs Mono with the preemptive suspend policy (the one its Boehm collector is
// made for), under which those switches do nothing; the call is the same, only cheaper.
void AddInternalCallToRuntime(const char* name, const void* function)
{
    mono_add_internal_call_with_flags(name, function, 1);
}

void SetScriptStackTraceLogHook(LogPreprocessCallback hook)
{
    ScriptDomainSeams seams = GetScriptDomainSeams();
    seams.scriptStackTraceLogHook = hook;
    SetScriptDomainSeams(seams);
}

// The registrars run once the root domain exists: from then on the bindings may make
// twins of engine objects, so the runtime's twin services go in with the first of them,
// and so does the log hook that the script manager installs once the game's scripts load.
template <ScriptBindingFamilyID Family>
void RegisterFamilyWithRuntime()
{
    if (Family == kBaseClassBindings)
    {
        InstallMonoScriptRuntimeServices();
        SetScriptStackTraceLogHook(ExtractScriptStackTraceForLog);
    }
    SetInternalCallRegistration(AddInternalCallToRuntime);
    GetScriptBindingFamilies()[Family].registrar();
    SetInternalCallRegistration(nullptr);
}

const InternalCallRegistrarEntry kInternalCallRegistrars[] = {
    {"RegisterBaseClassInternalCalls", &RegisterFamilyWithRuntime<kBaseClassBindings>},
    {"RegisterAnimationsInternalCalls", &RegisterFamilyWithRuntime<kAnimationsBindings>},
    {"RegisterGraphicsInternalCalls", &RegisterFamilyWithRuntime<kGraphicsBindings>},
    {"RegisterGUIInternalCalls", &RegisterFamilyWithRuntime<kGUIBindings>},
    {"RegisterGUIUtilityInternalCalls", &RegisterFamilyWithRuntime<kGUIUtilityBindings>},
    {"RegisterGizmosInternalCalls", &RegisterFamilyWithRuntime<kGizmosBindings>},
    {"RegisterMathInternalCalls", &RegisterFamilyWithRuntime<kMathBindings>},
    {"RegisterNetworkingInternalCalls", &RegisterFamilyWithRuntime<kNetworkingBindings>},
    {"RegisterPhysicsInternalCalls", &RegisterFamilyWithRuntime<kPhysicsBindings>},
    {"RegisterTextAssetInternalCalls", &RegisterFamilyWithRuntime<kTextAssetBindings>},
    {"RegisterTerrainInternalCalls", &RegisterFamilyWithRuntime<kTerrainBindings>},
    {"RegisterUtilsInternalCalls", &RegisterFamilyWithRuntime<kUtilsBindings>},
};

std::vector<InternalCallRegistrar>& AddedRegistrars()
{
    static std::vector<InternalCallRegistrar> registrars;
    return registrars;
}
} // namespace

std::span<const InternalCallRegistrarEntry> GetInternalCallRegistrars()
{
    return kInternalCallRegistrars;
}

void AddInternalCallRegistrar(InternalCallRegistrar registrar)
{
    AddedRegistrars().push_back(registrar);
}

// Part of stopping the runtime: the twin services and the log hook leave with it.
void FreeAddedInternalCallRegistrars()
{
    std::vector<InternalCallRegistrar>().swap(AddedRegistrars());
    UninstallMonoScriptRuntimeServices();
    SetScriptStackTraceLogHook(nullptr);
}
