/*
 * Filters instance IDs by a managed type. Each ID is resolved to its object, whose wrapper is
 * tested first and, for a game object, its components after that; one lookup stops at the first
 * match while the other collects them all.
 */
#include "Runtime/Export/Bindings/ScriptResourceLookup.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Mono/MonoExportUtility.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Mono/ScriptingValues.h"

namespace
{
MonoClass* RequiredClass(MonoReflectionType* type)
{
    if (type == nullptr)
        RaiseNullReference();
    return ReflectionTypeToMonoClass(type);
}

// The object as the script receives it when it passes the type; null otherwise.
MonoObject* ObjectOfType(std::int32_t instanceID, MonoClass* managedClass, MonoReflectionType* type)
{
    Object* object = DereferencePPtr(instanceID);
    if (object == nullptr)
        return nullptr;
    MonoObject* wrapper = GetScriptWrapper(object);
    // The last argument makes interfaces count too. Without a managed class this test is skipped,
    // and only the component lookup can succeed.
    if (wrapper != nullptr && managedClass != nullptr &&
        mono_class_is_subclass_of(mono_object_get_class(wrapper), managedClass, 1))
        return wrapper;
    // Reached only when the game object itself did not match, so asking for its own class returns
    // it and not a component.
    if (auto* gameObject = dynamic_cast<GameObject*>(object))
        return GetComponentByTypeForScript(*gameObject, type);
    return nullptr;
}
} // namespace

MonoObject* FirstObjectOfTypeForScript(const std::vector<std::int32_t>& instanceIDs, MonoReflectionType* type)
{
    // Runs before the loop, so a null type raises even for an empty list.
    MonoClass* managedClass = RequiredClass(type);
    for (std::int32_t instanceID : instanceIDs)
    {
        if (MonoObject* found = ObjectOfType(instanceID, managedClass, type))
            return found;
    }
    return nullptr;
}

MonoArray* AllObjectsOfTypeForScript(const std::vector<std::int32_t>& instanceIDs, MonoReflectionType* type)
{
    MonoClass* managedClass = RequiredClass(type);
    std::vector<Object*> found;
    for (std::int32_t instanceID : instanceIDs)
    {
        // Goes back from wrapper to native object, which may be a component rather than the object
        // the ID names.
        if (Object* object = ScriptWrapperToObject(ObjectOfType(instanceID, managedClass, type)))
            found.push_back(object);
    }
    return NewScriptArrayOfWrappers(found, 0);
}
