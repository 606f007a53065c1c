/*
 * Answers questions about script classes and behaviours that are put through plain Object,
 * Component and MonoClass pointers. Objects are checked for their class before being cast down,
 * and a null or unsuitable one leads to an answer such as null, false or class not found. Script
 * lookups scan the loaded MonoScript objects on each call, as no index or other state is kept
 * here. Compile errors, required components and the classes of built-in components come from the
 * current manager.
 */
#include "Runtime/Mono/MonoScriptComponentServices.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Mono/ScriptingValues.h"

#include <cstring>

namespace
{
// C# static classes carry this flag too, as they are compiled as abstract and sealed.
constexpr std::uint32_t kAbstractClassFlag = 0x80;

// Returns the first match in the order the object system lists the scripts, so with two scripts of
// the same class name the caller gets just one of them.
template <class Predicate>
MonoScript* FindLiveScript(Predicate matches)
{
    std::vector<Object*> scripts;
    Object::FindAllDerivedObjectPointers(MonoScript::kClassID, &scripts);
    for (Object* object : scripts)
    {
        MonoScript* script = static_cast<MonoScript*>(object);
        if (matches(*script))
            return script;
    }
    return nullptr;
}

MonoBehaviour* AsBehaviour(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(MonoBehaviour::kClassID) ? static_cast<MonoBehaviour*>(object)
                                                                               : nullptr;
}
} // namespace

bool MonoScriptComponentServices::HasCompileErrors()
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr && manager->GetHasCompileErrors();
}

Object* MonoScriptComponentServices::FindScriptByClassName(const std::string& className)
{
    return FindLiveScript([&](const MonoScript& script) { return script.GetScriptClassName() == className; });
}

Object* MonoScriptComponentServices::FindScriptByClass(MonoClass* scriptClass)
{
    // Needed for a correct answer: a script whose class was not resolved has a null class itself,
    // so a null argument would match the first such script.
    if (scriptClass == nullptr)
        return nullptr;
    return FindLiveScript([&](const MonoScript& script) { return script.GetClass() == scriptClass; });
}

ScriptComponentServices::ScriptDescription MonoScriptComponentServices::DescribeScript(Object* object)
{
    ScriptDescription description;
    if (object == nullptr || !object->IsDerivedFrom(MonoScript::kClassID))
    {
        description.state = kScriptClassNotFound;
        return description;
    }
    const MonoScript& script = *static_cast<MonoScript*>(object);
    // The ScriptType number is passed on unchanged, so its values must agree with the states the
    // description's readers expect. For a script of type not usable the class is null, and
    // classIsAbstract stays false.
    description.state = script.GetScriptType();
    description.isEditorScript = script.IsEditorScript();
    description.scriptClass = script.GetClass();
    description.classIsAbstract =
        description.scriptClass != nullptr && (mono_class_get_flags(description.scriptClass) & kAbstractClassFlag) != 0;
    return description;
}

std::vector<MonoClass*> MonoScriptComponentServices::GetRequiredComponentTypes(MonoClass* scriptClass)
{
    std::vector<MonoClass*> types;
    const MonoManager* manager = GetMonoManager();
    MonoMethod* query = manager != nullptr ? manager->GetManagedClassCache().getRequiredComponents : nullptr;
    if (scriptClass == nullptr || query == nullptr)
        return types;
    // The managed query takes a System.Type object rather than a MonoClass pointer. It is invoked
    // without an instance, so it has to be a static method.
    void* arguments[] = {mono_type_get_object(mono_domain_get(), mono_class_get_type(scriptClass))};
    MonoObject* exception = nullptr;
    MonoArray* required = reinterpret_cast<MonoArray*>(mono_runtime_invoke(query, nullptr, arguments, &exception));
    if (exception != nullptr)
    {
        LogScriptException(exception, nullptr, "");
        return types;
    }
    const std::uint32_t count = ScriptArrayLength(required);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        MonoReflectionType* type;
        // The array holds references, so elements lie one pointer apart: with 8-byte pointers,
        // element 2 starts 16 bytes after the first.
        std::memcpy(&type,
                    managed_layout::Bytes(required) + managed_layout::kArrayElementsOffset + i * sizeof(type),
                    sizeof(type));
        // Types that yield no class are dropped, so the result can be shorter than the array.
        if (MonoClass* klass = ReflectionTypeToMonoClass(type))
            types.push_back(klass);
    }
    return types;
}

std::string MonoScriptComponentServices::GetClassNamespace(MonoClass* type)
{
    return type != nullptr ? mono_class_get_namespace(type) : "";
}

std::string MonoScriptComponentServices::GetClassName(MonoClass* type)
{
    return type != nullptr ? mono_class_get_name(type) : "";
}

bool MonoScriptComponentServices::ComponentMatchesScriptClass(Component* component, MonoClass* type)
{
    if (component == nullptr || type == nullptr)
        return false;
    // For a behaviour the class comes from its script, so this works before an instance exists. A
    // behaviour without a resolved script, or a built-in component while there is no manager,
    // keeps a null class and matches nothing.
    MonoClass* klass = nullptr;
    if (MonoBehaviour* behaviour = AsBehaviour(component))
    {
        MonoScript* script = behaviour->GetScript();
        klass = script != nullptr ? script->GetClass() : nullptr;
    }
    else if (const MonoManager* manager = GetMonoManager())
        klass = manager->GetClassForClassID(component->GetClassID());
    return IsSameOrSubclass(klass, type);
}

Object* MonoScriptComponentServices::GetBehaviourScript(Component* behaviour)
{
    MonoBehaviour* script = AsBehaviour(behaviour);
    return script != nullptr ? script->GetScript() : nullptr;
}

void MonoScriptComponentServices::SetBehaviourScript(Component* behaviour, Object* script)
{
    MonoBehaviour* target = AsBehaviour(behaviour);
    if (target == nullptr)
        return;
    // An object that is not a MonoScript counts as null, so passing one clears the behaviour's
    // script instead of leaving the old one in place.
    MonoScript* monoScript =
        script != nullptr && script->IsDerivedFrom(MonoScript::kClassID) ? static_cast<MonoScript*>(script) : nullptr;
    target->SetScript(PPtr<MonoScript>(monoScript));
}

MonoClass* MonoScriptComponentServices::GetBehaviourInstanceClass(Component* behaviour)
{
    MonoBehaviour* target = AsBehaviour(behaviour);
    return target != nullptr && target->GetInstance() != nullptr ? mono_object_get_class(target->GetInstance())
                                                                  : nullptr;
}

bool MonoScriptComponentServices::IsSameOrSubclass(MonoClass* type, MonoClass* baseType)
{
    // The last argument makes interfaces count, so a class also matches an interface that it
    // implements.
    return type != nullptr && baseType != nullptr &&
           (type == baseType || mono_class_is_subclass_of(type, baseType, true));
}
