// QuarnEngine.RenderTexture: script-made render textures, the pool of temporary ones, the
// description setters (refused by the texture once its surface exists) and the active
// render target.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Gui/Rendering/GUIDrawBatch.h"
#include "Runtime/Mono/BindScriptWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/BaseAllocator.h"

#include <string>

namespace
{
// Shared entry for the accessors that need a live texture: a null or destroyed one raises here,
// before the member call.
RenderTexture& ThisRenderTexture(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<RenderTexture>(self);
}

// Turns the texture's stored depth format back into the bit count that scripts use. A format other
// than the two listed reads as 0 bits.
int DepthBitsFromFormat(int depthFormat)
{
    switch (depthFormat)
    {
    case kDepthFormat16:
        return 16;
    case kDepthFormat24:
        return 24;
    default:
        return 0;
    }
}
} // namespace

namespace script_bindings
{
void RenderTexture_Internal_CreateRenderTexture(MonoObject* rt)
{
    Object* texture =
        CreateObjectOfClass(RenderTexture::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered);
    // Both sides must exist before they are bound. With a null rt the texture is still created but
    // gets no script object here.
    if (texture != nullptr && rt != nullptr)
        BindScriptWrapper(AsScriptWrapper(rt), texture);
}

MonoObject* RenderTexture_GetTemporary(std::int32_t width, std::int32_t height, std::int32_t depthBuffer,
                                       std::int32_t format)
{
    // Without a buffer manager the script receives null and has to allow for it.
    RenderBufferManager* manager = GetRenderBufferManager();
    if (manager == nullptr)
        return nullptr;
    // Scripts give depth in bits, but the pool takes a depth format, hence the conversion in the
    // argument list.
    return GetScriptWrapper(
        manager->GetTempBuffer(width, height, DepthBufferFormatFromBits(depthBuffer), format, false, false));
}

// A null texture does not raise; it is passed to the manager as a null pointer.
void RenderTexture_ReleaseTemporary(MonoObject* temp)
{
    if (RenderBufferManager* manager = GetRenderBufferManager())
        manager->ReleaseTempBuffer(ScriptWrapperToNativeOrNull<RenderTexture>(temp));
}

std::int32_t RenderTexture_Internal_GetWidth(MonoObject* mono)
{
    return ThisRenderTexture(mono).GetWidth();
}

void RenderTexture_Internal_SetWidth(MonoObject* mono, std::int32_t width)
{
    ThisRenderTexture(mono).SetWidth(width);
}

std::int32_t RenderTexture_Internal_GetHeight(MonoObject* mono)
{
    return ThisRenderTexture(mono).GetHeight();
}

// The parameter called width carries the height.
void RenderTexture_Internal_SetHeight(MonoObject* mono, std::int32_t width)
{
    ThisRenderTexture(mono).SetHeight(width);
}

std::int32_t RenderTexture_get_depth(MonoObject* self)
{
    return DepthBitsFromFormat(ThisRenderTexture(self).GetDepthFormat());
}

// The bits are turned into a format before they are stored, so the getter reports 0, 16 or 24 and
// not necessarily the number that was assigned.
void RenderTexture_set_depth(MonoObject* self, std::int32_t value)
{
    const int depthFormat = DepthBufferFormatFromBits(value);
    ThisRenderTexture(self).SetDepthFormat(depthFormat);
}

ScriptBool RenderTexture_get_isPowerOfTwo(MonoObject* self)
{
    return ToScriptBool(ThisRenderTexture(self).GetIsPowerOfTwo());
}

void RenderTexture_set_isPowerOfTwo(MonoObject* self, ScriptBool value)
{
    ThisRenderTexture(self).SetIsPowerOfTwo(value != 0);
}

// The colour format crosses as a plain integer in both directions, with no check on this side.
std::int32_t RenderTexture_get_format(MonoObject* self)
{
    return ThisRenderTexture(self).GetColorFormat();
}

void RenderTexture_set_format(MonoObject* self, std::int32_t value)
{
    ThisRenderTexture(self).SetColorFormat(value);
}

ScriptBool RenderTexture_get_useMipMap(MonoObject* self)
{
    return ToScriptBool(ThisRenderTexture(self).GetMipMap());
}

void RenderTexture_set_useMipMap(MonoObject* self, ScriptBool value)
{
    ThisRenderTexture(self).SetMipMap(value != 0);
}

ScriptBool RenderTexture_get_isCubemap(MonoObject* self)
{
    return ToScriptBool(ThisRenderTexture(self).GetIsCubemap());
}

void RenderTexture_set_isCubemap(MonoObject* self, ScriptBool value)
{
    ThisRenderTexture(self).SetIsCubemap(value != 0);
}

// The result has to be looked at by the script, as a false from Create raises nothing here.
ScriptBool RenderTexture_Create(MonoObject* self)
{
    return ToScriptBool(ThisRenderTexture(self).Create());
}

void RenderTexture_Release(MonoObject* self)
{
    ThisRenderTexture(self).Release();
}

ScriptBool RenderTexture_IsCreated(MonoObject* self)
{
    return ToScriptBool(ThisRenderTexture(self).IsCreated());
}

void RenderTexture_SetGlobalShaderProperty(MonoObject* self, MonoString* propertyName)
{
    // The lookup that yields null is used in place of ThisRenderTexture, because the raise has to
    // wait until the string's block has closed. The name is converted only when there is a texture
    // to receive it.
    RenderTexture* texture = ScriptWrapperToNativeOrNull<RenderTexture>(self);
    if (texture != nullptr)
    {
        const std::string name = ScriptStringToStdString(propertyName);
        texture->SetGlobalShaderProperty(name.c_str());
    }
    // Raised once the name is gone: raising skips destructors.
    if (texture == nullptr)
        RaiseNullReference();
}

void RenderTexture_SetBorderColor(MonoObject* self, ColorRGBAf color)
{
    // Resolved before the device test, so a bad texture raises even when no device exists; with a
    // good texture and no device the call does nothing.
    const RenderTexture& texture = ThisRenderTexture(self);
    if (!IsGfxDeviceCreated())
        return;
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    GetGfxDevice().SetTextureBorderColor(texture.GetTextureID(), texture.GetDimension(), rgba);
}

MonoObject* RenderTexture_get_active()
{
    return GetScriptWrapper(RenderTexture::GetActive());
}

// The gathered draws belong to the target that is still active. If the switch came before the
// flush, they would land in the new target.
void RenderTexture_set_active(MonoObject* value)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    // A null value is allowed and reaches SetActive as a null texture.
    RenderTexture::SetActive(ScriptWrapperToNativeOrNull<RenderTexture>(value), -1, 0);
}

// This switch is static: it takes no texture and applies to render textures as a whole.
ScriptBool RenderTexture_get_enabled()
{
    return ToScriptBool(RenderTexture::IsEnabled());
}

void RenderTexture_set_enabled(ScriptBool value)
{
    RenderTexture::SetEnabled(value != 0);
}

void RenderTexture_Internal_GetTexelOffset(MonoObject* tex, Vector2f* output)
{
    // Only devices that sample texel corners need the offset; the others never look at
    // the texture.
    if (!IsGfxDeviceCreated() || !GetGfxDevice().usesHalfTexelOffset)
    {
        *output = Vector2f{0.0f, 0.0f};
        // Returning here, before the texture is resolved, means that a null texture raises only on
        // devices that need the offset.
        return;
    }
    // The offset is half a texel on each axis: a texel size of 0.25 gives 0.125.
    const RenderTexture& texture = ThisRenderTexture(tex);
    *output = Vector2f{texture.GetTexelSizeX() * 0.5f, texture.GetTexelSizeY() * 0.5f};
}
} // namespace script_bindings
