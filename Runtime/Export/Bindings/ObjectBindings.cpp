// QuarnEngine.Object, and the functions of the methods that do nothing.

#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace script_bindings
{
ScriptBool Object_CompareBaseObjects(MonoObject* lhs, MonoObject* rhs)
{
    return ToScriptBool(ScriptObjectsEqual(lhs, rhs));
}

MonoObject* Object_Internal_CloneSingle(MonoObject* data)
{
    return GetScriptWrapper(CloneObject(ScriptWrapperToNativeOrRaise(data)));
}

MonoObject* Object_Internal_InstantiateSingle(MonoObject* data, Vector3f pos, Quaternionf rot)
{
    return GetScriptWrapper(InstantiateObject(ScriptWrapperToNativeOrRaise(data), pos, rot));
}

MonoString* Object_get_name(MonoObject* self)
{
    return CStringToScriptString(ScriptWrapperToNativeOrRaise(self).GetName());
}

void Object_set_name(MonoObject* self, MonoString* value)
{
    Object& object = ScriptWrapperToNativeOrRaise(self);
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

void DoNothing(MonoObject*)
{
}

void DoNothingStatic()
{
}
} // namespace script_bindings
