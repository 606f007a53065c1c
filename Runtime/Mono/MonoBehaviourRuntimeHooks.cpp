/*
 * Connects script components to lower-level code by handing it callbacks and one service object.
 * Installing fills three slots of the script-domain seams, registers the component services, sets
 * the hooks for unloading unused assets and turns on script pass support; uninstalling undoes
 * these steps. The callbacks receive plain Object pointers and check the class ID before they
 * downcast, so objects of other classes pass through without effect.
 */
#include "Runtime/Mono/MonoBehaviourRuntimeHooks.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/Loading/GarbageCollectSharedAssets.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/MonoScriptComponentServices.h"
#include "Runtime/Mono/MonoScriptPasses.h"
#include "Runtime/Mono/ScriptDomainSeams.h"

namespace
{
// Needs static lifetime, since only its address is registered. The same address later tells the
// uninstall step whether these services are still the current ones.
MonoScriptComponentServices gScriptComponentServices;

void ReleaseBehaviourInstance(Object* behaviour)
{
    if (behaviour->IsDerivedFrom(MonoBehaviour::kClassID))
        static_cast<MonoBehaviour*>(behaviour)->ReleaseScriptInstance();
}

void RebuildScript(Object* script)
{
    if (script->IsDerivedFrom(MonoScript::kClassID))
        static_cast<MonoScript*>(script)->Rebuild(GetMonoManager());
}

// Besides making the instance, this refreshes the messages the game object supports, because the
// class may handle different ones after a reload. RecreateCollectedInstance leaves that out.
void RecreateBehaviourInstance(Object* object)
{
    if (!object->IsDerivedFrom(MonoBehaviour::kClassID))
        return;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    behaviour->CreateScriptInstance(nullptr, GetMonoManager());
    if (GameObject* gameObject = behaviour->GetGameObject())
        gameObject->UpdateSupportedMessages();
}
// Unloading unused assets lets the collector take the instances of script components
// that nothing reaches; the component then follows what the collection left.
void SetInstanceAfterCollection(Object* behaviour, ScriptWrapper* instance)
{
    // Only a null instance needs action: the behaviour then drops its reference to the collected
    // object. A surviving instance leaves the component as it is.
    if (instance == nullptr && behaviour->IsDerivedFrom(MonoBehaviour::kClassID))
        static_cast<MonoBehaviour*>(behaviour)->ForgetCollectedScriptInstance();
}

void RecreateCollectedInstance(Object* behaviour)
{
    if (behaviour->IsDerivedFrom(MonoBehaviour::kClassID))
        static_cast<MonoBehaviour*>(behaviour)->CreateScriptInstance(nullptr, GetMonoManager());
}

std::string ScriptClassNameOf(Object* behaviour)
{
    if (!behaviour->IsDerivedFrom(MonoBehaviour::kClassID))
        return std::string();
    return static_cast<MonoBehaviour*>(behaviour)->GetScriptClassName();
}
} // namespace

void InstallScriptRuntimeHooks()
{
    // The whole set is read, changed and written back, so slots that others filled keep their
    // values.
    ScriptDomainSeams seams = GetScriptDomainSeams();
    seams.releaseScriptInstance = &ReleaseBehaviourInstance;
    seams.rebuildScript = &RebuildScript;
    seams.recreateScriptInstance = &RecreateBehaviourInstance;
    SetScriptDomainSeams(seams);
    SetScriptComponentServices(&gScriptComponentServices);
    UnusedAssetsScriptHooks unloadHooks;
    unloadHooks.setScriptInstance = &SetInstanceAfterCollection;
    unloadHooks.createScriptInstance = &RecreateCollectedInstance;
    unloadHooks.getScriptClassName = &ScriptClassNameOf;
    SetUnusedAssetsScriptHooks(unloadHooks);
    InstallScriptPassScripting();
}

void UninstallScriptRuntimeHooks()
{
    ScriptDomainSeams seams = GetScriptDomainSeams();
    seams.releaseScriptInstance = nullptr;
    seams.rebuildScript = nullptr;
    seams.recreateScriptInstance = nullptr;
    SetScriptDomainSeams(seams);
    // Compared first, so that services someone else registered in the meantime stay in place.
    if (GetScriptComponentServices() == &gScriptComponentServices)
        SetScriptComponentServices(nullptr);
    // The three unload hooks are installed together, so one of them is enough to recognise the set
    // before it is replaced by an empty one.
    if (GetUnusedAssetsScriptHooks().createScriptInstance == &RecreateCollectedInstance)
        SetUnusedAssetsScriptHooks(UnusedAssetsScriptHooks());
    UninstallScriptPassScripting();
}
