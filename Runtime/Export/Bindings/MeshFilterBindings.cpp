// QuarnEngine.MeshFilter: the mesh a filter shows, shared or its own copy.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"

namespace script_bindings
{
MonoObject* MeshFilter_get_mesh(MonoObject* self)
{
    return GetScriptWrapper(ScriptWrapperToNativeOrRaise<MeshFilter>(self).GetInstantiatedMesh());
}

void MeshFilter_set_mesh(MonoObject* self, MonoObject* value)
{
    ScriptWrapperToNativeOrRaise<MeshFilter>(self).SetMesh(ScriptWrapperToNativeOrNull<Mesh>(value));
}

MonoObject* MeshFilter_get_sharedMesh(MonoObject* self)
{
    // The stored ID is resolved with its class checked: an ID that names another kind of
    // object gives null rather than that object handed to scripts as a mesh.
    return GetScriptWrapper(ScriptWrapperToNativeOrRaise<MeshFilter>(self).GetSharedMesh().Resolve());
}

void MeshFilter_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    MeshFilter& filter = ScriptWrapperToNativeOrRaise<MeshFilter>(self);
    filter.SetSharedMesh(value != nullptr ? GetScriptWrapperInstanceID(value) : 0);
}
} // namespace script_bindings
