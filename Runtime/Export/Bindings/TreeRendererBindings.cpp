// QuarnEngine.TreeRenderer: the handle of the native tree renderer a script-side terrain
// drives. The terrain data of the constructor and the camera of the renders are required;
// calls on a cleaned-up renderer do nothing, and Cleanup twice is harmless.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/TerrainScriptLights.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeRenderer.h"

namespace
{
// The handle's first field is the only link to the native renderer: the constructor writes it and
// Cleanup nulls it. Callers must test the result, as null is the normal answer after Cleanup.
TreeRenderer* TreeRendererOfHandle(MonoObject* handle)
{
    return handle != nullptr ? ReadFirstField<TreeRenderer*>(handle) : nullptr;
}
} // namespace

namespace script_bindings
{
void TreeRenderer_ctor(MonoObject* self, MonoObject* terrainData, Vector3f position)
{
    // Resolved before the allocation, so missing terrain data raises with nothing allocated and
    // the handle unchanged.
    TerrainData& data = ScriptWrapperToNativeOrRaise<TerrainData>(terrainData);
    // The renderer is given the terrain data's instance ID, not a pointer to it. The handle owns
    // the renderer through a raw pointer until Cleanup deletes it.
    WriteFirstField(self, new TreeRenderer(data.GetInstanceID(), position));
}

void TreeRenderer_ReloadTrees(MonoObject* self)
{
    if (TreeRenderer* renderer = TreeRendererOfHandle(self))
        renderer->ReloadTrees();
}

void TreeRenderer_Render(MonoObject* self, MonoObject* camera, MonoArray* lights, float billboardDistance,
                         float treeDistance, float crossFadeLength, std::int32_t maxMeshTrees, ScriptBool useLightmap,
                         std::int32_t layer)
{
    // Resolved before the renderer is looked at, so a missing camera raises even on a cleaned-up
    // handle.
    Camera& target = ScriptWrapperToNativeOrRaise<Camera>(camera);
    TreeRenderer* renderer = TreeRendererOfHandle(self);
    if (renderer == nullptr)
        return;
    // The lights live on this stack frame and are passed as pointer and count, so they are valid
    // only during the Render call.
    ScriptLights gathered;
    const int count = GatherScriptLights(lights, gathered);
    renderer->Render(target, gathered.data(), count, billboardDistance, treeDistance, crossFadeLength, maxMeshTrees,
                     useLightmap != 0, layer);
}

void TreeRenderer_RenderShadowCasters(MonoObject* self, MonoObject* camera, float shadowDistance,
                                      std::int32_t maxCasters, std::int32_t layer)
{
    // Same order as in Render: the camera is required even when there is no renderer left to draw.
    Camera& target = ScriptWrapperToNativeOrRaise<Camera>(camera);
    if (TreeRenderer* renderer = TreeRendererOfHandle(self))
        renderer->RenderShadowCasters(target, shadowDistance, maxCasters, layer);
}

void TreeRenderer_Cleanup(MonoObject* self)
{
    TreeRenderer* renderer = TreeRendererOfHandle(self);
    if (renderer == nullptr)
        return;
    // Cleared before the delete, so the handle never holds a pointer to a deleted renderer and a
    // second Cleanup returns at the null check.
    WriteFirstField<TreeRenderer*>(self, nullptr);
    delete renderer;
}

void TreeRenderer_InjectTree(MonoObject* self, TreeInstance* tree)
{
    TreeRenderer* renderer = TreeRendererOfHandle(self);
    // The tree arrives as a pointer from the script side, so null is possible and is ignored just
    // like a missing renderer.
    if (renderer != nullptr && tree != nullptr)
        renderer->InjectTree(*tree);
}

void TreeRenderer_RemoveTrees(MonoObject* self, Vector3f position, float radius, std::int32_t prototypeIndex)
{
    if (TreeRenderer* renderer = TreeRendererOfHandle(self))
        renderer->RemoveTrees(position, radius, prototypeIndex);
}

void TreeRenderer_InvalidateImposters(MonoObject* self)
{
    if (TreeRenderer* renderer = TreeRendererOfHandle(self))
        renderer->InvalidateImposters();
}
} // namespace script_bindings
