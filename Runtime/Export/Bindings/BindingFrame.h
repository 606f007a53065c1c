#pragma once
// What every internal call shares: turning a script twin into the engine object it stands
// for, handing engine objects back, tags, arrays of twins and the script exceptions that
// bindings raise. A binding raises only where no local with a destructor is alive: the
// runtime leaves the binding without running destructors.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/Generated/ScriptBindingTypes.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"
#include "Runtime/Mono/ScriptWrappers.h"

#include <cstdint>
#include <span>

class GameObject;

// The engine object of a twin: its cached pointer, else its instance ID resolved (loading
// the object from its file when needed). Null for null or a destroyed object.
inline Object* ScriptWrapperToObject(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    if (Object* cached = GetScriptWrapperCachedPtr(wrapper))
        return cached;
    return DereferencePPtr(GetScriptWrapperInstanceID(wrapper));
}

// `self` and required arguments: a null or destroyed object raises NullReferenceException.
// The managed declaration guarantees the class, so none is tested.
template <class T = Object>
T& ScriptWrapperToNativeOrRaise(MonoObject* wrapper)
{
    Object* object = ScriptWrapperToObject(wrapper);
    if (object == nullptr)
        RaiseNullReference();
    return *static_cast<T*>(object);
}

// Optional arguments: null for null, for a destroyed object and for one of another class.
template <class T = Object>
T* ScriptWrapperToNativeOrNull(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    if (Object* cached = GetScriptWrapperCachedPtr(wrapper))
        return static_cast<T*>(cached);
    return dynamic_instanceID_cast<T>(GetScriptWrapperInstanceID(wrapper));
}

// Null for 0 and for an ID that names no object.
MonoObject* InstanceIDToScriptWrapper(std::int32_t instanceID);

// The component's game object when its reference is not resolved yet; raises "The
// component is not attached to any game object!" when it has none.
GameObject& ResolveComponentGameObjectOrRaise(Component& component);

// The component's game object; raises "The component is not attached to any game object!"
// when it has none. Scripts ask through their components every frame: a resolved
// reference is taken here without a call.
inline GameObject& GetComponentGameObjectOrRaise(MonoObject* componentWrapper)
{
    Component& component = ScriptWrapperToNativeOrRaise<Component>(componentWrapper);
    if (GameObject* gameObject = component.GetResolvedGameObject())
        return *gameObject;
    return ResolveComponentGameObjectOrRaise(component);
}

// The tag of the name; an unknown name raises "Tag: %s is not defined!".
int ScriptStringToTag(MonoString* name);

// Arrays of the managed class of the class ID, holding the objects' twins (null where an
// ID names no object).
MonoArray* NewScriptArrayOfWrappers(std::span<Object* const> objects, int classID);
MonoArray* NewScriptArrayOfWrappersFromIDs(std::span<const std::int32_t> instanceIDs, int classID);

inline ScriptBool ToScriptBool(bool value)
{
    return value ? 1 : 0;
}

// Setters of the serialized fields scripts write directly: the value is stored and the
// object marked changed, nothing else being recomputed.
template <class T, class Owner, class Field, class Value>
void StoreAndMarkDirty(T& object, Field Owner::*field, const Value& value)
{
    object.*field = value;
    object.SetDirty();
}

// The get_ and set_ bindings of a property that forwards to the resolved instance's getter
// and setter (a null or destroyed instance raises NullReferenceException).
#define INSTANCE_PROPERTY(Class, Name, NativeType, Getter, Setter)                                                    \
    NativeType Class##_get_##Name(MonoObject* self)                                                                   \
    {                                                                                                                 \
        return ScriptWrapperToNativeOrRaise<Class>(self).Getter();                                                    \
    }                                                                                                                 \
    void Class##_set_##Name(MonoObject* self, NativeType value)                                                       \
    {                                                                                                                 \
        ScriptWrapperToNativeOrRaise<Class>(self).Setter(value);                                                      \
    }

// The same for a bool property, which crosses as a ScriptBool.
#define INSTANCE_BOOL_PROPERTY(Class, Name, Getter, Setter)                                                           \
    ScriptBool Class##_get_##Name(MonoObject* self)                                                                   \
    {                                                                                                                 \
        return ToScriptBool(ScriptWrapperToNativeOrRaise<Class>(self).Getter());                                      \
    }                                                                                                                 \
    void Class##_set_##Name(MonoObject* self, ScriptBool value)                                                       \
    {                                                                                                                 \
        ScriptWrapperToNativeOrRaise<Class>(self).Setter(value != 0);                                                 \
    }
