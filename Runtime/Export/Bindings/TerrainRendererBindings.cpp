// QuarnEngine.TerrainCollider, and the patch and detail renderers that the script-side
// terrain drives. The renderers are handles: the first field of the script object points to
// the native renderer from the constructor to Dispose; calls on a disposed one do nothing,
// and Dispose twice is harmless. A null camera draws nothing.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/TerrainScriptLights.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"

namespace
{
// The field is read as a Renderer pointer without a check, so the caller must name the type that
// the handle's constructor stored. A null handle and a disposed one both give null, which lets
// callers test for just one case.
template <class Renderer>
Renderer* RendererOfHandle(MonoObject* handle)
{
    return handle != nullptr ? ReadFirstField<Renderer*>(handle) : nullptr;
}

// The terrain data a renderer is made for, by the wrapper's instance ID as it stands (0 for
// null); the renderers resolve it themselves when they draw.
std::int32_t TerrainDataID(MonoObject* terrainData)
{
    return terrainData != nullptr ? GetScriptWrapperInstanceID(terrainData) : 0;
}
} // namespace

namespace script_bindings
{
MonoObject* TerrainCollider_get_terrainData(MonoObject* self)
{
    return GetScriptWrapper(ScriptWrapperToNativeOrRaise<TerrainCollider>(self).GetTerrainData());
}

void TerrainCollider_set_terrainData(MonoObject* self, MonoObject* value)
{
    // The collider is resolved first, so a bad self raises before the value is looked at. A value
    // without a native TerrainData is passed on as null.
    TerrainCollider& collider = ScriptWrapperToNativeOrRaise<TerrainCollider>(self);
    collider.SetTerrainData(ScriptWrapperToNativeOrNull<TerrainData>(value));
}

// From here the script object owns the native renderer, and TerrainRenderer_Dispose is where it is
// deleted. The constructor stores its pointer without looking at the field's old value, so it is
// meant to run once per object.
void TerrainRenderer_ctor(MonoObject* self, MonoObject* terrainData, Vector3f position)
{
    WriteFirstField(self, new TerrainRenderer(TerrainDataID(terrainData), position));
}

void TerrainRenderer_Dispose(MonoObject* self)
{
    TerrainRenderer* renderer = RendererOfHandle<TerrainRenderer>(self);
    if (renderer == nullptr)
        return;
    // Cleared before the renderer is torn down, so a call that arrives through this handle in the
    // meantime finds null instead of a half-destroyed object. It also makes a second Dispose stop
    // at the check above.
    WriteFirstField<TerrainRenderer*>(self, nullptr);
    renderer->Dispose();
    // Deleting it also clears the links of the renderers that name it as a neighbour.
    delete renderer;
}

void TerrainRenderer_ReloadPrecomputedError(MonoObject* self)
{
    if (TerrainRenderer* renderer = RendererOfHandle<TerrainRenderer>(self))
        renderer->ReloadPrecomputedError();
}

void TerrainRenderer_ReloadBounds(MonoObject* self)
{
    if (TerrainRenderer* renderer = RendererOfHandle<TerrainRenderer>(self))
        renderer->ReloadBounds();
}

void TerrainRenderer_ReloadAll(MonoObject* self)
{
    if (TerrainRenderer* renderer = RendererOfHandle<TerrainRenderer>(self))
        renderer->ReloadAll();
}

// The camera is resolved on every call and not kept, so a camera destroyed between frames just
// skips the step. The unnamed last integer is part of the script signature and has no effect here.
void TerrainRenderer_Internal_RenderStep1(MonoObject* self, MonoObject* camera, std::int32_t lighting,
                                          std::int32_t maxLodLevel, float pixelError, float basemapDistance,
                                          std::int32_t)
{
    TerrainRenderer* renderer = RendererOfHandle<TerrainRenderer>(self);
    Camera* target = ScriptWrapperToNativeOrNull<Camera>(camera);
    if (renderer != nullptr && target != nullptr)
        renderer->RenderStep1(*target, lighting, maxLodLevel, pixelError, basemapDistance);
}

// Takes no camera, so it runs for any live renderer, even when step 1 was skipped because its
// camera was null.
void TerrainRenderer_RenderStep2(MonoObject* self)
{
    if (TerrainRenderer* renderer = RendererOfHandle<TerrainRenderer>(self))
        renderer->RenderStep2();
}

void TerrainRenderer_RenderStep3(MonoObject* self, MonoObject* camera, std::int32_t layer, float fadeDistance,
                                 ScriptBool castShadows)
{
    TerrainRenderer* renderer = RendererOfHandle<TerrainRenderer>(self);
    Camera* target = ScriptWrapperToNativeOrNull<Camera>(camera);
    // Both tests are needed: the renderer may be disposed while the camera is live, and the camera
    // is passed on by reference, which null cannot be.
    if (renderer != nullptr && target != nullptr)
        renderer->RenderStep3(*target, layer, fadeDistance, castShadows != 0);
}

// Each neighbour is unwrapped like self, so a null or disposed one is passed as null, meaning no
// neighbour on that side. The native renderers then refer to each other directly, without the
// script objects in between.
void TerrainRenderer_SetNeighbors(MonoObject* self, MonoObject* left, MonoObject* top, MonoObject* right,
                                  MonoObject* bottom)
{
    if (TerrainRenderer* renderer = RendererOfHandle<TerrainRenderer>(self))
        renderer->SetNeighbors(RendererOfHandle<TerrainRenderer>(left), RendererOfHandle<TerrainRenderer>(top),
                               RendererOfHandle<TerrainRenderer>(right), RendererOfHandle<TerrainRenderer>(bottom));
}

MonoObject* TerrainRenderer_get_terrainData(MonoObject* self)
{
    TerrainRenderer* renderer = RendererOfHandle<TerrainRenderer>(self);
    // The renderer hands back an instance ID, not an object as the collider does, so the wrapper
    // is looked up from the ID at each call.
    return renderer != nullptr ? InstanceIDToScriptWrapper(renderer->GetTerrainData()) : nullptr;
}

void TerrainRenderer_set_terrainData(MonoObject* self, MonoObject* value)
{
    // A null value is stored as ID 0, which takes the terrain data away from the renderer.
    if (TerrainRenderer* renderer = RendererOfHandle<TerrainRenderer>(self))
        renderer->SetTerrainData(TerrainDataID(value));
}

void DetailRenderer_ctor(MonoObject* self, MonoObject* terrainData, Vector3f position)
{
    WriteFirstField(self, new DetailRenderer(TerrainDataID(terrainData), position));
}

// Same order as for the terrain renderer: read the pointer, clear the handle, then delete. Here
// the destructor does all the cleanup, with no separate Dispose call before it.
void DetailRenderer_Dispose(MonoObject* self)
{
    DetailRenderer* renderer = RendererOfHandle<DetailRenderer>(self);
    if (renderer == nullptr)
        return;
    WriteFirstField<DetailRenderer*>(self, nullptr);
    delete renderer;
}

void DetailRenderer_Render(MonoObject* self, MonoObject* camera, MonoArray* lights, float detailDistance,
                           ScriptBool useLightmap, std::int32_t layer)
{
    DetailRenderer* renderer = RendererOfHandle<DetailRenderer>(self);
    Camera* target = ScriptWrapperToNativeOrNull<Camera>(camera);
    // Checked before the lights are gathered, so a call that draws nothing does not walk the
    // script array.
    if (renderer == nullptr || target == nullptr)
        return;
    // Lives on the stack for this call only, so the pointer given to Render is good until Render
    // returns.
    ScriptLights gathered;
    // Entries below count can be null, as an element that is no light still takes up its place: an
    // array of a light, null and a light gives 3.
    const int count = GatherScriptLights(lights, gathered);
    renderer->Render(*target, gathered.data(), count, detailDistance, useLightmap != 0, layer);
}

void DetailRenderer_ReloadAllDetails(MonoObject* self)
{
    if (DetailRenderer* renderer = RendererOfHandle<DetailRenderer>(self))
        renderer->ReloadAllDetails();
}

void DetailRenderer_ReloadDirtyDetails(MonoObject* self)
{
    if (DetailRenderer* renderer = RendererOfHandle<DetailRenderer>(self))
        renderer->ReloadDirtyDetails();
}
} // namespace script_bindings
