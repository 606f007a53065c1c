// QuarnEngine.SkinnedMeshRenderer: bones, bones per vertex, the mesh and the skinning switches.

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Mono/ManagedLayouts.h"

#include <vector>

namespace script_bindings
{
MonoArray* SkinnedMeshRenderer_get_bones(MonoObject* self)
{
    const std::vector<PPtr<Transform>>& bones = ScriptWrapperToNativeOrRaise<SkinnedMeshRenderer>(self).GetBones();
    // A missing bone, or an entry naming anything but a Transform, reads back as null.
    std::vector<Object*> resolved;
    resolved.reserve(bones.size());
    for (const PPtr<Transform>& bone : bones)
        resolved.push_back(bone.Resolve());
    return NewScriptArrayOfWrappers(resolved, Transform::kClassID);
}

void SkinnedMeshRenderer_set_bones(MonoObject* self, MonoArray* value)
{
    // Stored by instance ID with no class test; a null array leaves no bones.
    std::vector<PPtr<Transform>> bones;
    if (value != nullptr)
    {
        const int count = ScriptArrayCount(value);
        MonoObject* const* elements = ScriptArrayElements<MonoObject*>(value);
        bones.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            bones[static_cast<std::size_t>(i)].SetInstanceID(elements[i] != nullptr ? GetScriptWrapperInstanceID(elements[i]) : 0);
    }
    ScriptWrapperToNativeOrRaise<SkinnedMeshRenderer>(self).SetBones(bones);
}

INSTANCE_PROPERTY(SkinnedMeshRenderer, quality, std::int32_t, GetQuality, SetQuality)

MonoObject* SkinnedMeshRenderer_get_sharedMesh(MonoObject* self)
{
    return GetScriptWrapper(ScriptWrapperToNativeOrRaise<SkinnedMeshRenderer>(self).GetMesh().Resolve());
}

void SkinnedMeshRenderer_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    ScriptWrapperToNativeOrRaise<SkinnedMeshRenderer>(self).SetMesh(ScriptWrapperToNativeOrNull<Mesh>(value));
}

INSTANCE_BOOL_PROPERTY(SkinnedMeshRenderer, skinNormals, GetSkinNormals, SetSkinNormals)
INSTANCE_BOOL_PROPERTY(SkinnedMeshRenderer, updateWhenOffscreen, GetUpdateWhenOffscreen, SetUpdateWhenOffscreen)
} // namespace script_bindings
