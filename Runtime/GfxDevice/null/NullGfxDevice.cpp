/*
 * Stands in for a real graphics device by turning drawing and state calls into empty functions and
 * answering queries with fixed values. CreateNullGfxDevice first overwrites the global
 * capabilities and then constructs the device, so code that sizes its work by gGraphicsCaps sees
 * this device's limits. Because the setters store nothing, a getter gives the same answer before
 * and after them. Real objects come only from CreateVBO and GetDynamicVBO; a render texture is a
 * null handle, and a texture combiner handle refers to the device itself.
 */
#include "Runtime/GfxDevice/null/NullGfxDevice.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/null/NullVertexBuffer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

void NullGfxDevice::FillCaps()
{
    GraphicsCaps& caps = gGraphicsCaps;
    // Starts from a default record, so a field not set below holds its default and not a value
    // left by an earlier device.
    caps = GraphicsCaps();
    caps.rendererString = "Null Device";
    caps.vendorString = "Quarn Technologies";
    caps.versionString = "1.0";
    caps.fullVersionString = "NULL 1.0 [1.0]";
    caps.driverString = "(null)";
    caps.videoMemoryMB = 64.0f;

    PrintConsole("NullGfxDevice:\n");
    PrintConsole("    Version:  %s\n", caps.fullVersionString.c_str());
    PrintConsole("    Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("    Vendor:   %s\n", caps.vendorString.c_str());

    caps.shaderCaps = 5;
    caps.maxLights = 8;
    caps.maxAnisoLevel = 0;
    caps.maxTexImageUnits = 2;
    caps.maxTexCoords = 2;
    // A loop over the texture units still runs, here for units 0 and 1, and ends in the empty
    // overrides below.
    caps.maxTexUnits = 2;
    caps.maxTextureSize = 1024;
    caps.maxCubeMapSize = 0;
    caps.maxRenderTextureSize = 0;
    caps.hasMultitexture = true;
}

GfxDevice* CreateNullGfxDevice()
{
    // The capabilities must be in place before the caller gets the device, as they are global and
    // not part of the object returned.
    NullGfxDevice::FillCaps();
    return new NullGfxDevice();
}

void RegisterNullGfxDeviceCreator()
{
    RegisterGfxDeviceCreator(kGfxDeviceKindNull, CreateNullGfxDevice);
}

NullGfxDevice::NullGfxDevice() : GfxDevice(kGfxRendererNull)
{
}

// Defaulted here because destroying m_DynamicVBO needs the complete NullDynamicVBO, which
// NullVertexBuffer.h supplies to this file.
NullGfxDevice::~NullGfxDevice() = default;

void NullGfxDevice::InvalidateState() {}
void NullGfxDevice::Clear(bool, bool, const ColorRGBAf&, float) {}
void NullGfxDevice::SetCullMode(int) {}
void NullGfxDevice::SetRevertBackfacing(bool) {}
void NullGfxDevice::SetOddNegativeScale(bool) {}
void NullGfxDevice::SetInvertProjectionMatrix(bool) {}

bool NullGfxDevice::GetInvertProjectionMatrix() const
{
    return false;
}

void NullGfxDevice::SetProjectionMatrix(const Matrix4x4f&) {}
void NullGfxDevice::SetModelviewMatrix(const Matrix4x4f&) {}

void NullGfxDevice::GetModelviewMatrix(Matrix4x4f& matrix) const
{
    // Replaces the caller's matrix as a whole with a default-constructed one, so neither its old
    // contents nor anything passed to SetModelviewMatrix shows up in it.
    matrix = Matrix4x4f();
}

void NullGfxDevice::MultModelviewMatrix(const Matrix4x4f&) {}
void NullGfxDevice::PushModelviewMatrix() {}
void NullGfxDevice::PopModelviewMatrix() {}
void NullGfxDevice::PushMatrices() {}
void NullGfxDevice::PopMatrices() {}
void NullGfxDevice::LoadIdentityModelview() {}
void NullGfxDevice::SetNormalizationMode(int) {}
void NullGfxDevice::SetDepthState(int, int) {}
void NullGfxDevice::SetAlphaTest(int, float, bool) {}
void NullGfxDevice::SetBlendFunc(int, int) {}
void NullGfxDevice::SetColorMask(int) {}
void NullGfxDevice::SetDepthOffset(float, float) {}
void NullGfxDevice::SetColorMaterial(int) {}
void NullGfxDevice::SetLighting(bool, bool) {}
void NullGfxDevice::SetMaterial(const ColorRGBAf&, const ColorRGBAf&, const ColorRGBAf&, const ColorRGBAf&, float) {}
void NullGfxDevice::SetColor(const float[4]) {}
void NullGfxDevice::SetColorBytes(const std::uint8_t[4]) {}
void NullGfxDevice::SetBlendColor(const ColorRGBAf&) {}
void NullGfxDevice::SetViewport(int, int, int, int) {}

void NullGfxDevice::GetViewport(int viewport[4]) const
{
    // The values are x, y, width and height. After SetViewport(0, 0, 640, 480) the answer is still
    // {0, 0, 1, 1}, and a size of 1 rather than 0 keeps a division by width or height defined.
    const int unit[4] = {0, 0, 1, 1};
    std::copy(unit, unit + 4, viewport);
}

void NullGfxDevice::SetScissorEnabled(bool) {}

bool NullGfxDevice::IsScissorEnabled() const
{
    return false;
}

void NullGfxDevice::SetScissorRect(int, int, int, int) {}

void NullGfxDevice::GetScissorRect(int rect[4]) const
{
    // The same unit rectangle as the viewport, given although IsScissorEnabled answers false.
    const int unit[4] = {0, 0, 1, 1};
    std::copy(unit, unit + 4, rect);
}

TextureCombinersHandle NullGfxDevice::CreateTextureCombiners(int, const TextureStage*, bool, bool)
{
    // Any non-null handle makes every pass count as supported; it is never looked into.
    return reinterpret_cast<TextureCombinersHandle>(this);
}

void NullGfxDevice::DeleteTextureCombiners(TextureCombinersHandle& handle)
{
    // The handle holds this device's own address, so deleting what it points to would destroy the
    // device; clearing the caller's variable is the whole job.
    handle = nullptr;
}

void NullGfxDevice::SetTextureCombiners(TextureCombinersHandle, int) {}
void NullGfxDevice::SetTexture(int, int, int, bool) {}
void NullGfxDevice::DisableTextureUnit(int) {}
void NullGfxDevice::SelectTextureUnit(int) {}
void NullGfxDevice::SetTextureParams(int, int, int, int, int, bool) {}
void NullGfxDevice::SetTextureBias(int, float) {}
void NullGfxDevice::SetTextureBorderColor(int, int, const float[4]) {}
void NullGfxDevice::SetTextureTransform(int, int, int, bool, const Matrix4x4f&, int, const float[4]) {}
void NullGfxDevice::SetIndirectBlendFactors(int, int) {}
void NullGfxDevice::SetIndirectDepthWrite(bool) {}
void NullGfxDevice::SetGpuPrograms(int, int, int, int) {}

bool NullGfxDevice::IsShaderActive(int) const
{
    return false;
}

bool NullGfxDevice::HasTexGen(int) const
{
    return true;
}

void NullGfxDevice::EnableLight(int) {}
void NullGfxDevice::DisableLight(int) {}
void NullGfxDevice::SetLight(int, const LightData&, bool) {}
void NullGfxDevice::SetAmbient(const float[4]) {}
void NullGfxDevice::EnableFog(int, float, float, float, const float[4]) {}
void NullGfxDevice::DisableFog() {}

VBO* NullGfxDevice::CreateVBO()
{
    return new NullVBO();
}

DynamicVBO& NullGfxDevice::GetDynamicVBO()
{
    // Built on the first call and reused afterwards, so callers share one buffer, and a device
    // that is never asked for it does not allocate it.
    if (!m_DynamicVBO)
        m_DynamicVBO = std::make_unique<NullDynamicVBO>();
    return *m_DynamicVBO;
}

RenderTextureHandle NullGfxDevice::CreateRenderTexture(int, int, int, int, bool, bool, bool, int, int& bytes)
{
    // Nothing is made, so nothing counts towards renderTextureBytes.
    bytes = 0;
    return nullptr;
}

void NullGfxDevice::DestroyRenderTexture(RenderTextureHandle&, int) {}

int NullGfxDevice::EstimateRenderTextureSize(int, int, int, bool, bool, int)
{
    // Matches the 0 that CreateRenderTexture reports in bytes, so the estimate and the reported
    // size agree.
    return 0;
}

void NullGfxDevice::SetActiveRenderTexture(RenderTextureHandle, int) {}

RenderTextureHandle NullGfxDevice::GetActiveRenderTexture() const
{
    // SetActiveRenderTexture keeps no handle, and CreateRenderTexture gives out nothing but null,
    // so this answer fits both.
    return nullptr;
}

int NullGfxDevice::GetActiveRenderTextureFace() const
{
    return kCubeFaceUnknown;
}

void NullGfxDevice::UploadTexture2D(int, int, const std::uint8_t*, int, int, TextureFormat, int, bool, int) {}
void NullGfxDevice::UploadTextureSubData2D(int, const std::uint8_t*, int, int, int, int, int, TextureFormat) {}
void NullGfxDevice::UploadTextureCube(int, const std::uint8_t*, int, int, TextureFormat, int, bool) {}
void NullGfxDevice::UploadTexture3D(int, const std::uint8_t*, int, int, int, TextureFormat, int, bool) {}
void NullGfxDevice::UploadTextureRect(int, const std::uint8_t*, int, int, TextureFormat) {}

bool NullGfxDevice::IsTexture(int) const
{
    return false;
}

void NullGfxDevice::DeleteTexture(int) {}
void NullGfxDevice::BeginFrame() {}
void NullGfxDevice::EndFrame() {}

bool NullGfxDevice::IsOutsideFrame() const
{
    return false;
}

void NullGfxDevice::PresentFrame() {}

bool NullGfxDevice::IsValidState() const
{
    return true;
}

void NullGfxDevice::FinishRendering() {}
void NullGfxDevice::ImmediateVertex(float, float, float) {}
void NullGfxDevice::ImmediateNormal(float, float, float) {}
void NullGfxDevice::ImmediateColor(float, float, float, float) {}
void NullGfxDevice::ImmediateTexCoordAll(float, float, float) {}
void NullGfxDevice::ImmediateTexCoord(int, float, float, float) {}
void NullGfxDevice::ImmediateBegin(int) {}
void NullGfxDevice::ImmediateEnd() {}

bool NullGfxDevice::ReadPixels(int, int, int, int, std::uint8_t*)
{
    // Reports success without a write: the caller's buffer keeps whatever it held before the call.
    return true;
}

bool NullGfxDevice::ReadbackImage(ImageReference&, int, int, int, int, int, int)
{
    // As with ReadPixels, the image is left untouched and the caller is told that the read worked.
    return true;
}

void NullGfxDevice::GrabIntoRenderTexture(RenderTextureHandle, int, int, int, int) {}
void NullGfxDevice::BeforeDrawCall(bool) {}
