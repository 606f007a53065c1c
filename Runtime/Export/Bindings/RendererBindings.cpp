// QuarnEngine.Renderer's switches, materials, bounds, lightmap settings, visibility and
// drawing with the current pass. Each call resolves the renderer (a null or destroyed one
// raises NullReferenceException).

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <vector>

namespace
{
// The reference is meant for the current call only; each binding resolves its renderer again.
Renderer& RendererOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Renderer>(self);
}

// The renderer's own copy of the slot's material (of the default material when the slot
// is empty or missing), stored into the slot, which is made when missing, when it is new.
Material* InstantiateSlot(Renderer& renderer, int slot)
{
    // An empty slot and one past the end both give a null shared material, and a slot past the end
    // is never read.
    const int count = renderer.GetMaterialCount();
    Material* shared = slot < count ? renderer.GetMaterial(slot).Resolve() : nullptr;
    // Getting the same pointer back means the slot already holds the right material, so the
    // renderer is left untouched.
    Material* copy = GetInstantiatedMaterial(shared, &renderer, false);
    if (copy != shared)
    {
        // The count grows before the slot is written, so that the slot exists. It never shrinks:
        // with 0 slots and slot 0 it becomes max(0, 1) = 1, with 3 slots and slot 1 it stays
        // max(3, 2) = 3.
        renderer.SetMaterialCount(std::max(count, slot + 1));
        renderer.SetMaterial(slot, PPtr<Material>(copy));
    }
    return copy;
}

// Position in the array equals the slot number. When sharing, an unresolved slot stays as a null
// entry, so later materials do not move up. When instantiating, the count read at the start stays
// valid, because every slot visited is already below it.
MonoArray* MaterialArray(Renderer& renderer, bool instantiate)
{
    const int count = renderer.GetMaterialCount();
    std::vector<Object*> materials(static_cast<std::size_t>(count), nullptr);
    for (int slot = 0; slot < count; ++slot)
        materials[static_cast<std::size_t>(slot)] =
            instantiate ? InstantiateSlot(renderer, slot) : renderer.GetMaterial(slot).Resolve();
    return NewScriptArrayOfWrappers(materials, Material::kClassID);
}
} // namespace

namespace script_bindings
{
ScriptBool Renderer_get_enabled(MonoObject* self)
{
    return ToScriptBool(RendererOf(self).GetEnabled());
}

void Renderer_set_enabled(MonoObject* self, ScriptBool value)
{
    RendererOf(self).SetEnabled(value != 0);
}

ScriptBool Renderer_get_castShadows(MonoObject* self)
{
    return ToScriptBool(RendererOf(self).m_CastShadows);
}

void Renderer_set_castShadows(MonoObject* self, ScriptBool value)
{
    Renderer& renderer = RendererOf(self);
    // The field is written directly and not through a setter, so SetDirty has to follow here; the
    // same holds for the other directly written fields in this file.
    renderer.m_CastShadows = value != 0;
    renderer.SetDirty();
}

ScriptBool Renderer_get_receiveShadows(MonoObject* self)
{
    return ToScriptBool(RendererOf(self).m_ReceiveShadows);
}

void Renderer_set_receiveShadows(MonoObject* self, ScriptBool value)
{
    Renderer& renderer = RendererOf(self);
    renderer.m_ReceiveShadows = value != 0;
    renderer.SetDirty();
}

// Reading this property can change the renderer: slot 0 may be replaced by a copy, or made if
// there was none. Renderer_get_sharedMaterial reads without that effect.
MonoObject* Renderer_get_material(MonoObject* self)
{
    return GetScriptWrapper(InstantiateSlot(RendererOf(self), 0));
}

void Renderer_set_sharedMaterial(MonoObject* self, MonoObject* value)
{
    Renderer& renderer = RendererOf(self);
    // Makes sure slot 0 exists while keeping any further slots.
    renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), 1));
    PPtr<Material> material;
    // Only the instance ID is stored, 0 for none, so the material object itself is not fetched.
    material.SetInstanceID(value != nullptr ? GetScriptWrapperInstanceID(value) : 0);
    renderer.SetMaterial(0, material);
}

MonoObject* Renderer_get_sharedMaterial(MonoObject* self)
{
    Renderer& renderer = RendererOf(self);
    return renderer.GetMaterialCount() > 0 ? InstanceIDToScriptWrapper(renderer.GetMaterial(0).GetInstanceID())
                                           : nullptr;
}

MonoArray* Renderer_get_sharedMaterials(MonoObject* self)
{
    return MaterialArray(RendererOf(self), false);
}

MonoArray* Renderer_get_materials(MonoObject* self)
{
    return MaterialArray(RendererOf(self), true);
}

void Renderer_set_sharedMaterials(MonoObject* self, MonoArray* value)
{
    Renderer& renderer = RendererOf(self);
    // Tested before the renderer is changed, so a null array leaves its materials as they were.
    if (value == nullptr)
        RaiseNullReferenceFormatted("material array is null");
    const int count = ScriptArrayCount(value);
    // The array's length becomes the slot count exactly: two entries on a renderer with five slots
    // leave two. An empty array removes them all, and a null entry leaves its slot empty.
    renderer.SetMaterialCount(count);
    for (int slot = 0; slot < count; ++slot)
        renderer.SetMaterial(slot, PPtr<Material>(ScriptWrapperToNativeOrNull<Material>(
                                       ScriptArrayElements<MonoObject*>(value)[slot])));
}

void Renderer_Render(MonoObject* self, std::int32_t materialIndex)
{
    Renderer& renderer = RendererOf(self);
    // A slot the renderer does not have draws nothing.
    if (materialIndex < 0 || materialIndex >= renderer.GetMaterialCount())
        return;
    GfxDevice& device = GetGfxDevice();
    // The push and the pop bracket the draw so that the renderer's transform does not leak into
    // what the script draws next. A return added between them would leave the stack unbalanced.
    device.PushModelviewMatrix();
    // Without a game object or transform the draw uses the matrix that is already current.
    if (GameObject* gameObject = renderer.GetGameObject())
        if (Transform* transform = gameObject->QueryComponent<Transform>())
            Renderer::ApplyTransformForScript(*transform);
    renderer.Render(materialIndex);
    device.PopModelviewMatrix();
}

AABB Renderer_get_bounds(MonoObject* self)
{
    return RendererOf(self).GetBounds();
}

std::int32_t Renderer_get_lightmapIndex(MonoObject* self)
{
    return RendererOf(self).GetLightmapIndex();
}

void Renderer_set_lightmapIndex(MonoObject* self, std::int32_t value)
{
    RendererOf(self).SetLightmapIndex(value);
}

// Hands out a copy, so a script has to assign the changed vector back for it to take effect.
Vector4f Renderer_get_lightmapTilingOffset(MonoObject* self)
{
    return RendererOf(self).m_LightmapTilingOffset;
}

void Renderer_set_lightmapTilingOffset(MonoObject* self, Vector4f value)
{
    Renderer& renderer = RendererOf(self);
    renderer.m_LightmapTilingOffset = value;
    renderer.SetDirty();
}

ScriptBool Renderer_get_isVisible(MonoObject* self)
{
    return ToScriptBool(RendererOf(self).IsVisible());
}
} // namespace script_bindings
