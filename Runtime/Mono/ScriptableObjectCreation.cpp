/*
 * Creates script objects that belong to no game object, as MonoBehaviour objects bound to a
 * script. By name, the script is looked up first and no managed object exists yet; by type, a
 * managed object already exists and is handed over to be bound. Both ways pass through
 * CanCreateFrom and end in CreateBehaviourFor.
 */
#include "Runtime/Mono/ScriptableObjectCreation.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/Loading/ScriptComponentServices.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>

namespace
{
MonoScript* AsScript(Object* object)
{
    // The lookup's result is checked against the script class before the downcast, which has no
    // check of its own.
    return object != nullptr && object->IsDerivedFrom(MonoScript::kClassID) ? static_cast<MonoScript*>(object)
                                                                           : nullptr;
}

// Checks the script as the creation needs it; false after logging.
bool CanCreateFrom(const MonoScript* script, const std::string& className, bool editorTypeAllowed)
{
    if (script == nullptr)
    {
        ErrorString(FormatString("Instance of %s couldn't be created because there is no script with that name.",
                                 className.c_str()));
        return false;
    }
    const int type = script->GetScriptType();
    // Editor types pass only on the by-type path; creation by name refuses them.
    if (type != kScriptTypeScriptableObject && !(editorTypeAllowed && type == kScriptTypeEditorScriptableObject))
    {
        ErrorString(FormatString("Instance of %s couldn't be created. The the script class needs to derive from "
                                 "ScriptableObject.",
                                 className.c_str()));
        return false;
    }
    // A script can be known to the engine while it has no managed class.
    if (script->GetClass() == nullptr)
    {
        ErrorString(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!",
                                 className.c_str()));
        return false;
    }
    return true;
}

MonoBehaviour* CreateBehaviourFor(MonoScript& script, MonoObject* existing)
{
    Object* object =
        CreateObjectOfClass(MonoBehaviour::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered);
    if (object == nullptr)
        return nullptr;
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(object);
    // The script has to be set before the object is awakened, so that awakening finds it bound. A
    // null existing means that there is no managed object to adopt.
    behaviour.SetScript(PPtr<MonoScript>(&script), existing);
    AwakeScriptCreatedObject(behaviour);
    return &behaviour;
}
} // namespace

MonoBehaviour* CreateScriptableObjectByName(const char* className)
{
    // Constructing a std::string from a null pointer is undefined, so null becomes an empty name.
    const std::string name = className != nullptr ? className : "";
    ScriptComponentServices* services = GetScriptComponentServices();
    // Missing services end in a null script and are reported like an unknown name.
    MonoScript* script = services != nullptr ? AsScript(services->FindScriptByClassName(name)) : nullptr;
    if (!CanCreateFrom(script, name, false))
        return nullptr;
    return CreateBehaviourFor(*script, nullptr);
}

MonoObject* CreateScriptableObjectInstanceFromName(const char* className)
{
    MonoBehaviour* behaviour = CreateScriptableObjectByName(className);
    return behaviour != nullptr ? behaviour->GetInstance() : nullptr;
}

void CreateScriptableObjectByType(MonoObject* self)
{
    // A nonzero ID shows that the twin already stands for an engine object; going on would bind it
    // to a second one.
    if (self == nullptr || GetScriptWrapperInstanceID(self) != 0)
        return;
    MonoClass* klass = mono_object_get_class(self);
    if (klass == nullptr)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return;
    }
    const std::string name = mono_class_get_name(klass);
    ScriptComponentServices* services = GetScriptComponentServices();
    // Looked up by class, because the bare name lacks the namespace and could fit several classes;
    // the name serves just the messages.
    MonoScript* script = services != nullptr ? AsScript(services->FindScriptByClass(klass)) : nullptr;
    if (!CanCreateFrom(script, name, true))
        return;
    CreateBehaviourFor(*script, self);
}
