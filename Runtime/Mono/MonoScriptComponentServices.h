#pragma once
// The script component services that game-object code uses, answered from the live
// scripts and script components and the current script manager.

#include "Runtime/Misc/Loading/ScriptComponentServices.h"

class MonoScriptComponentServices : public ScriptComponentServices
{
public:
    bool HasCompileErrors() override;
    // Both search the scripts in memory, in ascending instance ID.
    Object* FindScriptByClassName(const std::string& className) override;
    Object* FindScriptByClass(MonoClass* scriptClass) override;
    ScriptDescription DescribeScript(Object* script) override;
    std::vector<MonoClass*> GetRequiredComponentTypes(MonoClass* scriptClass) override;
    std::string GetClassNamespace(MonoClass* type) override;
    std::string GetClassName(MonoClass* type) override;
    bool ComponentMatchesScriptClass(Component* component, MonoClass* type) override;
    Object* GetBehaviourScript(Component* behaviour) override;
    void SetBehaviourScript(Component* behaviour, Object* script) override;
    MonoClass* GetBehaviourInstanceClass(Component* behaviour) override;
    bool IsSameOrSubclass(MonoClass* type, MonoClass* baseType) override;
};
