// QuarnEngine.SystemInfo: the machine, and the graphics device as its capability record
// describes it.

#include "PlatformDependent/Win/SystemInfo.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace script_bindings
{
// Answers script queries about the host machine and its graphics device. The machine getters call
// platform functions, while the device getters read gGraphicsCaps, so a device answer reflects
// whatever that record holds at the moment of the call. No getter takes an object or changes
// state, and strings and booleans are converted to their script forms on the way out.
MonoString* SystemInfo_get_operatingSystem()
{
    return StdStringToScriptString(GetOperatingSystemName());
}

MonoString* SystemInfo_get_processorType()
{
    return StdStringToScriptString(GetProcessorName());
}

std::int32_t SystemInfo_get_processorCount()
{
    return GetProcessorCount();
}

std::int32_t SystemInfo_get_systemMemorySize()
{
    return static_cast<std::int32_t>(GetPhysicalMemoryMB());
}

// The record's figure is in megabytes and is narrowed to the signed 32-bit integer the script side
// receives.
std::int32_t SystemInfo_get_graphicsMemorySize()
{
    return static_cast<std::int32_t>(gGraphicsCaps.videoMemoryMB);
}

MonoString* SystemInfo_get_graphicsDeviceName()
{
    return StdStringToScriptString(gGraphicsCaps.rendererString);
}

MonoString* SystemInfo_get_graphicsDeviceVendor()
{
    return StdStringToScriptString(gGraphicsCaps.vendorString);
}

MonoString* SystemInfo_get_graphicsDeviceVersion()
{
    return StdStringToScriptString(gGraphicsCaps.fullVersionString);
}

std::int32_t SystemInfo_get_graphicsShaderLevel()
{
    return gGraphicsCaps.shaderCaps;
}

// Shadows render into a depth texture and are blurred by fragment programs.
ScriptBool SystemInfo_get_supportsShadows()
{
    return ToScriptBool(RenderTexture::IsEnabled() && gGraphicsCaps.hasFragmentPrograms &&
                        gGraphicsCaps.SupportsRenderTextureFormat(kRTFormatDepth));
}

// The same switch gates the shadow, image effect and format queries, so when this is false those
// are false too.
ScriptBool SystemInfo_get_supportsRenderTextures()
{
    return ToScriptBool(RenderTexture::IsEnabled());
}

// Image effects render the screen into a texture rectangle of its size.
ScriptBool SystemInfo_get_supportsImageEffects()
{
    return ToScriptBool(RenderTexture::IsEnabled() && gGraphicsCaps.hasTextureRect &&
                        gGraphicsCaps.hasRenderToRectTexture);
}

ScriptBool SystemInfo_get_supportsVertexPrograms()
{
    return ToScriptBool(gGraphicsCaps.hasVertexPrograms);
}

// While render textures are disabled the answer is false for every format, whatever the record
// says, so a script need not ask supportsRenderTextures first.
ScriptBool SystemInfo_SupportsRenderTextureFormat(std::int32_t format)
{
    return ToScriptBool(RenderTexture::IsEnabled() && gGraphicsCaps.SupportsRenderTextureFormat(format));
}
} // namespace script_bindings
