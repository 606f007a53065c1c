/*
 * Turns instance IDs, components, tag names and lists of objects into what bindings hand to
 * scripts or to the engine. Both public array builders go through one template and differ only in
 * how an element becomes an object. Raising skips destructors, so the tag lookup makes its
 * exception in an inner function, lets the string there die, and raises from the outer one.
 */
#include "Runtime/Export/Bindings/BindingFrame.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// Made inside a scope whose string must be gone before anything is raised.
MonoException* TagOrException(MonoString* name, int& tag)
{
    const std::string text = ScriptStringToStdString(name);
    tag = StringToTag(text);
    // The message is formatted while the text is still alive; the caller gets only the exception
    // object.
    return tag == -1 ? MakeEngineException("Tag: %s is not defined!", text.c_str()) : nullptr;
}

template <class Elements, class Resolve>
MonoArray* FillArrayOfWrappers(const Elements& elements, int classID, Resolve resolve)
{
    MonoArray* array = NewScriptArray(ScriptWrapperClassForClassID(classID), elements.size());
    // A failed allocation is passed on as null, whereas an empty list still gives an array of
    // length zero.
    if (array == nullptr)
        return nullptr;
    MonoObject** slots = ScriptArrayElements<MonoObject*>(array);
    for (std::size_t i = 0; i < elements.size(); ++i)
        slots[i] = GetScriptWrapper(resolve(elements[i]));
    return array;
}
} // namespace

MonoObject* InstanceIDToScriptWrapper(std::int32_t instanceID)
{
    // Zero means no object, so it skips the lookup, which could otherwise load from a file.
    return instanceID != 0 ? GetScriptWrapper(DereferencePPtr(instanceID)) : nullptr;
}

GameObject& ResolveComponentGameObjectOrRaise(Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr)
        RaiseEngineException("The component is not attached to any game object!");
    return *gameObject;
}

int ScriptStringToTag(MonoString* name)
{
    int tag = -1;
    if (MonoException* undefined = TagOrException(name, tag))
        RaiseScriptException(undefined);
    return tag;
}

MonoArray* NewScriptArrayOfWrappers(std::span<Object* const> objects, int classID)
{
    return FillArrayOfWrappers(objects, classID, [](Object* object) { return object; });
}

MonoArray* NewScriptArrayOfWrappersFromIDs(std::span<const std::int32_t> instanceIDs, int classID)
{
    return FillArrayOfWrappers(instanceIDs, classID,
                               [](std::int32_t instanceID) { return DereferencePPtr(instanceID); });
}
