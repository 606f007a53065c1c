/*
 * Connects shader passes to scripts through a table of three callbacks, which is handed over on
 * install and replaced by a default one on uninstall. A pass first has its script object created
 * by class name, keeps the returned instance ID, and then passes that ID back to set the material
 * and renderer and to send messages. The ID is resolved again on each of these calls, so one that
 * no longer leads to a script behaviour gives a failure result and not a stale pointer.
 */
#include "Runtime/Mono/MonoScriptPasses.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Mono/ScriptableObjectCreation.h"
#include "Runtime/Mono/ScriptingValues.h"
#include "Runtime/Shaders/ScriptPasses.h"
#include "Runtime/Utilities/LogAssert.h"

#include <vector>

namespace
{
constexpr std::uint32_t kStaticFieldAttribute = 0x10;
// These two equal kTypeClass and kTypeObject in MonoTypes.h. A field of a generic type has kind
// 0x15, so CanHold refuses it.
constexpr int kClassFieldType = 0x12;
constexpr int kObjectFieldType = 0x1c;
// The material goes into the first field after the engine object's instance ID and
// native pointer, the renderer into the next.
constexpr std::size_t kMaterialField = 2;
constexpr std::size_t kRendererField = 3;

// Null when the ID yields no object or one of another class. The class check is what makes the
// cast valid.
MonoBehaviour* ScriptObject(std::int32_t instanceID)
{
    Object* object = DereferencePPtr(instanceID);
    return object != nullptr && object->IsDerivedFrom(MonoBehaviour::kClassID) ? static_cast<MonoBehaviour*>(object)
                                                                               : nullptr;
}

// The instance fields of the class and its bases, the root's first.
std::vector<MonoClassField*> InstanceFields(MonoClass* klass)
{
    // The parent walk runs from the class up to the root, so the chain is read backwards. For C
    // derived from B derived from A it holds C, B, A, and the fields come out as those of A, B, C.
    // Base fields thus keep their indices however many fields a derived class adds.
    std::vector<MonoClass*> chain;
    for (MonoClass* current = klass; current != nullptr; current = mono_class_get_parent(current))
        chain.push_back(current);
    std::vector<MonoClassField*> fields;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        // The runtime keeps its position here, and null starts a new listing. It lists only the
        // fields the class itself declares, hence one listing for each class of the chain.
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(*it, &iterator))
        {
            // A static field in the list would shift the fixed indices of the material and
            // renderer.
            if ((mono_field_get_flags(field) & kStaticFieldAttribute) == 0)
                fields.push_back(field);
        }
    }
    return fields;
}

// A reference field whose type is the class or one of its bases.
bool CanHold(MonoClassField* field, MonoClass* valueClass)
{
    MonoType* type = mono_field_get_type(field);
    const int kind = mono_type_get_type(type);
    // A field of type object takes any reference, so it passes even when the value's class is
    // null.
    if (kind == kObjectFieldType)
        return true;
    if (kind != kClassFieldType || valueClass == nullptr)
        return false;
    MonoClass* fieldClass = mono_class_from_mono_type(type);
    return fieldClass == valueClass || mono_class_is_subclass_of(valueClass, fieldClass, false);
}

// Returns 0 when no object could be made.
std::int32_t CreateScriptObject(const std::string& className)
{
    MonoBehaviour* behaviour = CreateScriptableObjectByName(className.c_str());
    return behaviour != nullptr ? behaviour->GetInstanceID() : 0;
}

bool SetPassObjects(std::int32_t scriptObject, Object* material, Object* renderer)
{
    MonoBehaviour* behaviour = ScriptObject(scriptObject);
    MonoManager* manager = GetMonoManager();
    if (behaviour == nullptr || behaviour->GetInstance() == nullptr || manager == nullptr)
        return false;
    MonoObject* instance = behaviour->GetInstance();
    // Writing the wrappers blindly into fields of other types would corrupt the instance.
    const std::vector<MonoClassField*> fields = InstanceFields(mono_object_get_class(instance));
    // The size test must come first, as it guards the indexing after it: with kRendererField at 3,
    // at least four instance fields are needed.
    if (fields.size() <= kRendererField || !CanHold(fields[kMaterialField], manager->GetEngineClass("Material")) ||
        !CanHold(fields[kRendererField], manager->GetEngineClass("Renderer")))
    {
        ErrorStringObject("The script '" + behaviour->GetScriptClassName() +
                              "' of a ScriptPass needs a Material field and then a Renderer field as its first fields",
                          behaviour);
        return false;
    }
    // For a reference field the runtime expects the object reference itself, not a pointer to it.
    // Null clears the field, so nothing from an earlier draw stays behind.
    mono_field_set_value(instance, fields[kMaterialField], material != nullptr ? GetScriptWrapper(material) : nullptr);
    mono_field_set_value(instance, fields[kRendererField], renderer != nullptr ? GetScriptWrapper(renderer) : nullptr);
    return true;
}

// kScriptPassMissing covers both an ID without a behaviour and a behaviour without the method. A
// method that ran gives one of the other two results.
int SendPassMessage(std::int32_t scriptObject, const char* message)
{
    MonoBehaviour* behaviour = ScriptObject(scriptObject);
    MonoMethod* method = behaviour != nullptr ? behaviour->FindMethod(message) : nullptr;
    if (method == nullptr)
        return kScriptPassMissing;
    MonoObject* result =
        InvokeScriptMethodChecked(behaviour->GetClass(), behaviour->GetInstance(), method, nullptr, nullptr);
    return IsBoxedTrue(result) ? kScriptPassTrue : kScriptPassFalse;
}
} // namespace

void InstallScriptPassScripting()
{
    ScriptPassScripting scripting;
    scripting.createScriptObject = &CreateScriptObject;
    scripting.setPassObjects = &SetPassObjects;
    scripting.sendMessage = &SendPassMessage;
    SetScriptPassScripting(scripting);
}

void UninstallScriptPassScripting()
{
    SetScriptPassScripting(ScriptPassScripting());
}
