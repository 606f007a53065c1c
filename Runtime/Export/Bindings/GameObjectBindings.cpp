// QuarnEngine.GameObject and QuarnEngine.Component.

#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/BindScriptWrapper.h"
#include "Runtime/Mono/MonoExportUtility.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"

#include <vector>

namespace
{
// Scripts activate and deactivate game objects as run-time changes.
constexpr int kScriptActivationMode = 0;

// Serves both halves of each COMPONENT_PROPERTY pair, once the caller has resolved its script
// object to a native game object. The class ID picks the component, and the result goes back as
// that component's script wrapper.
MonoObject* ComponentWrapperByClassID(GameObject& gameObject, int classID)
{
    // Scripts ask for the transform most of all, and it is the first component of the game
    // objects that have one: an entry stored as a transform there is the search's first
    // match. Once the entry holds its pointer its stored class is the component's own, so
    // the game object keeps the transform and hands it out without a look at the list or
    // the object; otherwise the search resolves it.
    if (classID == Transform::kClassID)
    {
        // A null here means only that the shortcut does not apply, not that the game object lacks
        // a transform, so control must fall through to the search below.
        if (Component* first = gameObject.GetLeadingTransform())
            return GetScriptWrapper(first);
    }
    // The search result is passed on untested: what a script sees for an absent component is
    // whatever GetScriptWrapper makes of the pointer it gets.
    return GetScriptWrapper(gameObject.GetComponentByClassID(classID));
}

// Backs the tag getters of both GameObject and Component, so the two report an undefined tag in
// the same way.
MonoString* TagName(GameObject& gameObject)
{
    const std::string& name = TagToString(gameObject.GetTag());
    // An empty name is how a tag number with no defined name shows up; it raises instead of
    // handing the script an empty string.
    if (name.empty())
        RaiseEngineException("GameObject has undefined tag!");
    return StdStringToScriptString(name);
}

// Shared by both active setters. Either direction passes the same mode, so a change made through a
// component acts just like one made on its game object.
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
// The component properties, on a game object and through a component's game object.
#define COMPONENT_PROPERTY(NAME, CLASS_ID)                                                      \
    MonoObject* GameObject_get_##NAME(MonoObject* self)                                         \
    {                                                                                           \
        return ComponentWrapperByClassID(ScriptWrapperToNativeOrRaise<GameObject>(self), CLASS_ID); \
    }                                                                                           \
    MonoObject* Component_get_##NAME(MonoObject* self)                                          \
    {                                                                                           \
        return ComponentWrapperByClassID(GetComponentGameObjectOrRaise(self), CLASS_ID);        \
    }

// Each row defines two functions by pasting the name: (rigidbody, 54) gives
// GameObject_get_rigidbody and Component_get_rigidbody, both asking for class ID 54. The transform
// row must keep Transform::kClassID, the value ComponentWrapperByClassID compares against to take
// its shortcut; the other rows go straight to the search.
COMPONENT_PROPERTY(transform, Transform::kClassID)
COMPONENT_PROPERTY(rigidbody, 54)
COMPONENT_PROPERTY(camera, 20)
COMPONENT_PROPERTY(light, 108)
COMPONENT_PROPERTY(animation, 111)
COMPONENT_PROPERTY(constantForce, 75)
COMPONENT_PROPERTY(renderer, 25)
COMPONENT_PROPERTY(audio, 82)
COMPONENT_PROPERTY(guiText, 132)
COMPONENT_PROPERTY(networkView, 148)
COMPONENT_PROPERTY(guiElement, 133)
COMPONENT_PROPERTY(guiTexture, 131)
COMPONENT_PROPERTY(collider, 56)
COMPONENT_PROPERTY(hingeJoint, 59)
COMPONENT_PROPERTY(particleEmitter, 88)
#undef COMPONENT_PROPERTY

MonoObject* GameObject_CreatePrimitive(std::int32_t type)
{
    // The script's integer reaches CreatePrimitive unchecked, so any range test has to happen
    // there.
    return GetScriptWrapper(CreatePrimitive(type));
}

// Raises if the wrapper has no live game object; the type is handed on as it came, and the lookup
// itself is shared with Component_GetComponent.
MonoObject* GameObject_GetComponent(MonoObject* self, MonoReflectionType* type)
{
    return GetComponentByTypeForScript(ScriptWrapperToNativeOrRaise<GameObject>(self), type);
}

MonoObject* GameObject_GetComponentByName(MonoObject* self, MonoString* type)
{
    // Resolved before the name is converted, so a dead wrapper raises while no temporary string
    // exists yet.
    GameObject& gameObject = ScriptWrapperToNativeOrRaise<GameObject>(self);
    // The converted string is a temporary that lives until the end of this full expression, which
    // covers the whole lookup; its c_str() pointer must not be kept beyond it.
    return GetComponentByNameForScript(gameObject, ScriptStringToStdString(type).c_str());
}

// Differs from GameObject_GetComponentsWithCorrectReturnType only in the last argument, false here
// and true there.
MonoArray* GameObject_GetComponents(MonoObject* self, MonoReflectionType* type)
{
    return GetComponentsByTypeForScript(ScriptWrapperToNativeOrRaise<GameObject>(self), type, false);
}

MonoArray* GameObject_GetComponentsWithCorrectReturnType(MonoObject* self, MonoReflectionType* type)
{
    return GetComponentsByTypeForScript(ScriptWrapperToNativeOrRaise<GameObject>(self), type, true);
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

// ScriptBool is an integer-like value, so any nonzero value counts as true, not just 1.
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
    // The name is translated before the game object is resolved, so SetTag runs only after both
    // steps have succeeded.
    const int tag = ScriptStringToTag(value);
    ScriptWrapperToNativeOrRaise<GameObject>(self).SetTag(tag);
}

// Compares tag numbers, not text: the given name is translated once and matched against the number
// stored on the game object, so TagName and its exception for undefined tags are not involved.
ScriptBool GameObject_CompareTag(MonoObject* self, MonoString* tag)
{
    GameObject& gameObject = ScriptWrapperToNativeOrRaise<GameObject>(self);
    return ToScriptBool(gameObject.GetTag() == ScriptStringToTag(tag));
}

MonoObject* GameObject_FindGameObjectWithTag(MonoString* tag)
{
    return GetScriptWrapper(FindGameObjectWithTag(ScriptStringToTag(tag)));
}

// Collects native pointers first and builds the script array in one go at the end. The array's
// element class is GameObject.
MonoArray* GameObject_FindGameObjectsWithTag(MonoString* tag)
{
    const int tagValue = ScriptStringToTag(tag);
    // Kept between calls so that repeated searches reuse its storage.
    static std::vector<GameObject*> found;
    // The static vector still holds the previous call's pointers, which may since have been
    // destroyed; they must be dropped before the search appends or anything reads them.
    found.clear();
    FindGameObjectsWithTag(tagValue, found);
    // A vector of GameObject pointers does not convert to a vector of Object pointers, so the
    // elements are upcast one by one into a second, per-call vector.
    std::vector<Object*> objects(found.begin(), found.end());
    return NewScriptArrayOfWrappers(objects, GameObject::kClassID);
}

// The trailing integer is unnamed and not forwarded, so its value has no effect here; the same
// holds for the other message calls, on GameObject and on Component.
void GameObject_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, std::int32_t)
{
    SendMessageUpwardsForScript(ScriptWrapperToNativeOrRaise<GameObject>(self), methodName, value);
}

void GameObject_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, std::int32_t)
{
    SendMessageForScript(ScriptWrapperToNativeOrRaise<GameObject>(self), methodName, value);
}

void GameObject_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* parameter, std::int32_t)
{
    BroadcastMessageForScript(ScriptWrapperToNativeOrRaise<GameObject>(self), methodName, parameter);
}

MonoObject* GameObject_AddComponent(MonoObject* self, MonoString* className)
{
    GameObject& gameObject = ScriptWrapperToNativeOrRaise<GameObject>(self);
    return AddComponentByNameForScript(gameObject, ScriptStringToStdString(className).c_str());
}

// Gives a script object under construction its native half: the game object is created first, then
// tied to the wrapper passed in as mono.
void GameObject_Internal_CreateGameObject(MonoObject* mono, MonoString* name)
{
    GameObject* gameObject = nullptr;
    // A null name is passed on as a null pointer, which keeps it distinct from an empty string. In
    // the other branch the converted text lives just long enough for the call.
    if (name == nullptr)
        gameObject = &CreateGameObjectForScript(nullptr);
    else
        gameObject = &CreateGameObjectForScript(ScriptStringToStdString(name).c_str());
    // Without a wrapper the game object is still created, and simply nothing is bound to it.
    if (mono != nullptr)
        BindScriptWrapper(AsScriptWrapper(mono), gameObject);
}

// Poses the hierarchy as the clip is at the time, played once (clamped to its range).
void GameObject_SampleAnimation(MonoObject* self, MonoObject* animation, float time)
{
    // The clip is resolved before the game object, so when both are null it is the clip that
    // raises. Neither is touched by the sampling until both are known to be live.
    AnimationClip& clip = ScriptWrapperToNativeOrRaise<AnimationClip>(animation);
    GameObject& gameObject = ScriptWrapperToNativeOrRaise<GameObject>(self);
    SampleAnimation(gameObject, clip, time, kWrapModeOnce);
}

// Only logs an error. Both arguments are ignored and self is never resolved, so calling it on a
// destroyed object does not raise.
void GameObject_PlayAnimation(MonoObject*, MonoObject*)
{
    ErrorString("gameObject.PlayAnimation(); is not supported anymore. Use animation.Stop();");
}

void GameObject_StopAnimation(MonoObject*)
{
    ErrorString("gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();");
}

MonoObject* GameObject_Find(MonoString* name)
{
    Transform* found = FindTransformByAbsolutePath(ScriptStringToStdString(name).c_str());
    // The path search yields a transform, while scripts expect its game object; a path that
    // matches nothing returns null instead of raising.
    return found != nullptr ? GetScriptWrapper(found->GetGameObject()) : nullptr;
}

// Only the component must be live. Its game object pointer is passed on untested, unlike in the
// calls that go through GetComponentGameObjectOrRaise.
MonoObject* Component_get_gameObject(MonoObject* self)
{
    return GetScriptWrapper(ScriptWrapperToNativeOrRaise<Component>(self).GetGameObject());
}

MonoObject* Component_GetComponent(MonoObject* self, MonoReflectionType* type)
{
    return GetComponentByTypeForScript(GetComponentGameObjectOrRaise(self), type);
}

MonoArray* Component_GetComponents(MonoObject* self, MonoReflectionType* type)
{
    return GetComponentsByTypeForScript(GetComponentGameObjectOrRaise(self), type, false);
}

MonoArray* Component_GetComponentsWithCorrectReturnType(MonoObject* self, MonoReflectionType* type)
{
    return GetComponentsByTypeForScript(GetComponentGameObjectOrRaise(self), type, true);
}

// More lenient than the setter: a component with no game object reads as inactive here, whereas
// Component_set_active insists on one. A null or destroyed component still raises.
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
    // Same order as GameObject_set_tag: the name is translated first, then the owning game object
    // is resolved and changed. The tag belongs to the game object, so its other components see the
    // new one too.
    const int tag = ScriptStringToTag(value);
    GetComponentGameObjectOrRaise(self).SetTag(tag);
}

ScriptBool Component_CompareTag(MonoObject* self, MonoString* tag)
{
    GameObject& gameObject = GetComponentGameObjectOrRaise(self);
    return ToScriptBool(gameObject.GetTag() == ScriptStringToTag(tag));
}

void Component_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, std::int32_t)
{
    SendMessageUpwardsForScript(GetComponentGameObjectOrRaise(self), methodName, value);
}

void Component_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, std::int32_t)
{
    SendMessageForScript(GetComponentGameObjectOrRaise(self), methodName, value);
}

void Component_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* parameter, std::int32_t)
{
    BroadcastMessageForScript(GetComponentGameObjectOrRaise(self), methodName, parameter);
}
} // namespace script_bindings
