// QuarnEngine.Renderer's switches, bounds, lightmap settings and visibility. Each call
// resolves the renderer (a null or destroyed one raises NullReferenceException).

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"

namespace
{
Renderer& RendererOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Renderer>(self);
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

AABB Renderer_get_bounds(MonoObject* self)
{
    AABB box{};
    if (GameObject* gameObject = RendererOf(self).GetGameObject())
        GetObjectWorldBounds(*gameObject, box);
    return box;
}

std::int32_t Renderer_get_lightmapIndex(MonoObject* self)
{
    return RendererOf(self).GetLightmapIndex();
}

void Renderer_set_lightmapIndex(MonoObject* self, std::int32_t value)
{
    RendererOf(self).SetLightmapIndex(value);
}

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
