#pragma once
// The twelve families of script internal calls. The script runtime calls the families'
// registrars in table order when it starts; each registrar hands every (script method
// name, engine function) pair of its family to the runtime's internal-call registration.
// The pairs themselves come with the subsystems that implement them.

#include <span>

struct InternalCall
{
    // "QuarnEngine.Transform::get_position"
    const char* name;
    const void* function;
};

enum ScriptBindingFamilyID
{
    kBaseClassBindings = 0,
    kAnimationsBindings,
    kGraphicsBindings,
    kGUIBindings,
    kGUIUtilityBindings,
    kGizmosBindings,
    kMathBindings,
    kNetworkingBindings,
    kPhysicsBindings,
    kTextAssetBindings,
    kTerrainBindings,
    kUtilsBindings,
    kScriptBindingFamilyCount
};

typedef void (*InternalCallRegistrar)();

struct ScriptBindingFamily
{
    ScriptBindingFamilyID id;
    const char* registrarName;
    InternalCallRegistrar registrar;
    const char* family;
    // How many calls the family holds once all of its subsystems have landed.
    int callCount;
    const char* scriptClasses;
};

// In the order the script runtime calls them.
std::span<const ScriptBindingFamily> GetScriptBindingFamilies();

// The script runtime's registration of one internal call; installed when it starts,
// null while no runtime runs (the registrars then register nothing).
typedef void (*InternalCallRegistration)(const char* name, const void* function);
void SetInternalCallRegistration(InternalCallRegistration registration);

// A subsystem adds its calls to its family; the calls must outlive the run.
void AddInternalCalls(ScriptBindingFamilyID family, std::span<const InternalCall> calls);
// The calls a family holds so far.
int GetInternalCallCount(ScriptBindingFamilyID family);

void RegisterBaseClassInternalCalls();
void RegisterAnimationsInternalCalls();
void RegisterGraphicsInternalCalls();
void RegisterGUIInternalCalls();
void RegisterGUIUtilityInternalCalls();
void RegisterGizmosInternalCalls();
void RegisterMathInternalCalls();
void RegisterNetworkingInternalCalls();
void RegisterPhysicsInternalCalls();
void RegisterTextAssetInternalCalls();
void RegisterTerrainInternalCalls();
void RegisterUtilsInternalCalls();
