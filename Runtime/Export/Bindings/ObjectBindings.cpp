// QuarnEngine.Object, and the functions of the methods that do nothing.

#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Mono/MonoExportUtility.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// Destroying is never refused here: a null or destroyed object reaches the export
// operation as ID 0, which ignores it.
std::int32_t InstanceIDOf(MonoObject* wrapper)
{
    // The null test comes first, so GetScriptWrapperInstanceID is handed a real wrapper and a null
    // reference becomes 0 here.
    return wrapper != nullptr ? GetScriptWrapperInstanceID(wrapper) : 0;
}
} // namespace

namespace script_bindings
{
ScriptBool Object_CompareBaseObjects(MonoObject* lhs, MonoObject* rhs)
{
    // Both wrappers are passed on unresolved, so comparing with a null reference does not raise
    // here; ScriptObjectsEqual decides the result.
    return ToScriptBool(ScriptObjectsEqual(lhs, rhs));
}

MonoObject* Object_Internal_CloneSingle(MonoObject* data)
{
    // The source is resolved before CloneObject runs, so a failed resolve raises and no copy is
    // made. The script gets the wrapper of the copy, not of the source.
    return GetScriptWrapper(CloneObject(ScriptWrapperToNativeOrRaise(data)));
}

MonoObject* Object_Internal_InstantiateSingle(MonoObject* data, Vector3f pos, Quaternionf rot)
{
    return GetScriptWrapper(InstantiateObject(ScriptWrapperToNativeOrRaise(data), pos, rot));
}

void Object_Destroy(MonoObject* obj, float t)
{
    DestroyForScript(InstanceIDOf(obj), t);
}

void Object_DestroyImmediate(MonoObject* obj, ScriptBool)
{
    DestroyImmediateForScript(InstanceIDOf(obj));
}

MonoArray* Object_FindObjectsOfType(MonoReflectionType* type)
{
    // This search and the two below differ just in the constant, which selects the set of objects
    // that FindAllObjectsOfType covers.
    return FindAllObjectsOfType(type, kFindSceneObjects);
}

MonoArray* Object_FindObjectsOfTypeIncludingAssets(MonoReflectionType* type)
{
    return FindAllObjectsOfType(type, kFindIncludingAssets);
}

MonoArray* Object_FindObjectsOfTypeAll(MonoReflectionType* type)
{
    return FindAllObjectsOfType(type, kFindAll);
}

void Object_DontDestroyOnLoad(MonoObject* target)
{
    // A target without a native object is skipped silently, whereas the name and hideFlags
    // accessors raise for it.
    if (Object* object = ScriptWrapperToNativeOrNull(target))
        DontDestroyOnLoad(object);
}

MonoString* Object_get_name(MonoObject* self)
{
    return CStringToScriptString(ScriptWrapperToNativeOrRaise(self).GetName());
}

void Object_set_name(MonoObject* self, MonoString* value)
{
    Object& object = ScriptWrapperToNativeOrRaise(self);
    // The converted string is a temporary that dies at the end of this statement, so the pointer
    // is good just for the duration of SetName.
    object.SetName(ScriptStringToStdString(value).c_str());
}

std::int32_t Object_get_hideFlags(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise(self).GetHideFlags();
}

void Object_set_hideFlags(MonoObject* self, std::int32_t value)
{
    ScriptWrapperToNativeOrRaise(self).SetHideFlags(value);
}

// The argument is never resolved, so a null or destroyed object raises nothing.
void DoNothing(MonoObject*)
{
}

void DoNothingStatic()
{
}
} // namespace script_bindings
