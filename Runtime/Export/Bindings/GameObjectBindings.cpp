// QuarnEngine.GameObject and QuarnEngine.Component.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// Scripts activate and deactivate game objects as run-time changes.
constexpr int kScriptActivationMode = 0;

MonoObject* ComponentWrapperByClassID(GameObject& gameObject, int classID)
{
    return GetScriptWrapper(gameObject.GetComponentByClassID(classID));
}

MonoString* TagName(GameObject& gameObject)
{
    const std::string& name = TagToString(gameObject.GetTag());
    if (name.empty())
        RaiseEngineException("GameObject has undefined tag!");
    return StdStringToScriptString(name);
}

void SetActive(GameObject& gameObject, bool value)
{
    if (value)
        gameObject.Activate(kScriptActivationMode);
    else
        gameObject.Deactivate(kScriptActivationMode);
}
} // namespace

namespace script_bindings
{
MonoObject* GameObject_get_transform(MonoObject* self)
{
    return ComponentWrapperByClassID(ScriptWrapperToNativeOrRaise<GameObject>(self), Transform::GetClassIDStatic());
}

std::int32_t GameObject_get_layer(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<GameObject>(self).GetLayer();
}

void GameObject_set_layer(MonoObject* self, std::int32_t value)
{
    ScriptWrapperToNativeOrRaise<GameObject>(self).SetLayer(value);
}

ScriptBool GameObject_get_active(MonoObject* self)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<GameObject>(self).IsActive());
}

void GameObject_set_active(MonoObject* self, ScriptBool value)
{
    SetActive(ScriptWrapperToNativeOrRaise<GameObject>(self), value != 0);
}

MonoString* GameObject_get_tag(MonoObject* self)
{
    return TagName(ScriptWrapperToNativeOrRaise<GameObject>(self));
}

void GameObject_set_tag(MonoObject* self, MonoString* value)
{
    const int tag = ScriptStringToTag(value);
    ScriptWrapperToNativeOrRaise<GameObject>(self).SetTag(tag);
}

ScriptBool GameObject_CompareTag(MonoObject* self, MonoString* tag)
{
    GameObject& gameObject = ScriptWrapperToNativeOrRaise<GameObject>(self);
    return ToScriptBool(gameObject.GetTag() == ScriptStringToTag(tag));
}

MonoObject* GameObject_Find(MonoString* name)
{
    Transform* found = FindTransformByAbsolutePath(ScriptStringToStdString(name).c_str());
    return found != nullptr ? GetScriptWrapper(found->GetGameObject()) : nullptr;
}

MonoObject* Component_get_transform(MonoObject* self)
{
    return ComponentWrapperByClassID(GetComponentGameObjectOrRaise(self), Transform::GetClassIDStatic());
}

MonoObject* Component_get_gameObject(MonoObject* self)
{
    return GetScriptWrapper(ScriptWrapperToNativeOrRaise<Component>(self).GetGameObject());
}

ScriptBool Component_get_active(MonoObject* self)
{
    GameObject* gameObject = ScriptWrapperToNativeOrRaise<Component>(self).GetGameObject();
    return ToScriptBool(gameObject != nullptr && gameObject->IsActive());
}

void Component_set_active(MonoObject* self, ScriptBool value)
{
    SetActive(GetComponentGameObjectOrRaise(self), value != 0);
}

MonoString* Component_get_tag(MonoObject* self)
{
    return TagName(GetComponentGameObjectOrRaise(self));
}

void Component_set_tag(MonoObject* self, MonoString* value)
{
    const int tag = ScriptStringToTag(value);
    GetComponentGameObjectOrRaise(self).SetTag(tag);
}

ScriptBool Component_CompareTag(MonoObject* self, MonoString* tag)
{
    GameObject& gameObject = GetComponentGameObjectOrRaise(self);
    return ToScriptBool(gameObject.GetTag() == ScriptStringToTag(tag));
}
} // namespace script_bindings
