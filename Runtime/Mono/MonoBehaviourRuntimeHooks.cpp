#include "Runtime/Mono/MonoBehaviourRuntimeHooks.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/MonoScriptComponentServices.h"
#include "Runtime/Mono/ScriptDomainSeams.h"

namespace
{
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

void RecreateBehaviourInstance(Object* object)
{
    if (!object->IsDerivedFrom(MonoBehaviour::kClassID))
        return;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    behaviour->CreateScriptInstance(nullptr, GetMonoManager());
    if (GameObject* gameObject = behaviour->GetGameObject())
        gameObject->UpdateSupportedMessages();
}
} // namespace

void InstallScriptRuntimeHooks()
{
    ScriptDomainSeams seams = GetScriptDomainSeams();
    seams.releaseScriptInstance = &ReleaseBehaviourInstance;
    seams.rebuildScript = &RebuildScript;
    seams.recreateScriptInstance = &RecreateBehaviourInstance;
    SetScriptDomainSeams(seams);
    SetScriptComponentServices(&gScriptComponentServices);
}

void UninstallScriptRuntimeHooks()
{
    ScriptDomainSeams seams = GetScriptDomainSeams();
    seams.releaseScriptInstance = nullptr;
    seams.rebuildScript = nullptr;
    seams.recreateScriptInstance = nullptr;
    SetScriptDomainSeams(seams);
    if (GetScriptComponentServices() == &gScriptComponentServices)
        SetScriptComponentServices(nullptr);
}
