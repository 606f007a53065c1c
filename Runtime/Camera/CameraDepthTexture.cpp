// A camera's depth texture: before its scene is drawn, its visible list drawn once more
// with a built-in shader into a temporary texture of its pixel size, which shaders then
// read through a global texture property.

#include "Runtime/Camera/Camera.h"

#include "External/vexil/Library/PassState.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
struct DepthTextureKind
{
    int colorFormat;
    const char* shaderName;
    const char* globalProperty;
    ColorRGBAf clearColor;
};

// By depth-texture mode 1 (depth) and 2 (depth and normals).
const DepthTextureKind kDepthTextureKinds[2] = {
    {kRTFormatDepth, "Camera-DepthTexture.shader", "_CameraDepthTexture", {1.0f, 1.0f, 1.0f, 1.0f}},
    {kRTFormatARGB32, "Camera-DepthNormalTexture.shader", "_CameraDepthNormalsTexture", {0.5f, 0.5f, 1.0f, 1.0f}},
};

// The shader state flag that lets passes apply their colour mask.
constexpr std::uint32_t kApplyColorMaskFlag = 2;
// A depth buffer of 16 bits.
constexpr int kDepthTextureDepthFormat = 1;
// Relative to the current camera's pixel size: the whole of it.
constexpr int kCameraPixelSize = -1;
} // namespace

void Camera::RenderDepthTexture()
{
    // Modes other than 1 and 2 come from data or scripts unchecked: they draw nothing.
    if (m_DepthTextureMode != 1 && m_DepthTextureMode != 2)
        return;
    if (gGraphicsCaps.shaderCaps < 20 || !gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] ||
        !IsValidToRender())
        return;
    const DepthTextureKind& kind = kDepthTextureKinds[m_DepthTextureMode - 1];
    ReleaseDepthTexture();
    RenderBufferManager* buffers = GetRenderBufferManager();
    if (buffers == nullptr)
        return;
    m_DepthTexture = buffers->GetTempBuffer(kCameraPixelSize, kCameraPixelSize, kDepthTextureDepthFormat,
                                            kind.colorFormat, false, false);
    if (m_DepthTexture == nullptr)
        return;
    Shader* shader = GetBuiltinResources().GetResource<Shader>(kind.shaderName);
    if (shader == nullptr || !shader->IsSupported())
        return;

    RenderTexture::SetActive(m_DepthTexture, -1, 0);
    GfxDevice& device = GetGfxDevice();
    // OpenGL's depth textures have no colour to write or clear: the passes' colour masks
    // stay unapplied while they draw.
    const bool depthOnly = device.rendererType == kGfxRendererOpenGL && kind.colorFormat == kRTFormatDepth;
    if (depthOnly)
        ClearShaderStateFlags(kApplyColorMaskFlag);
    device.Clear(!depthOnly, true, kind.clearColor, 1.0f);
    SetupRender(0);
    IncrementRenderingCount();
    RenderVisibleListWithReplacement(m_VisibleList, GetRenderView(shader, "RenderType"));
    DecrementRenderingCount();
    device.SetOddNegativeScale(false);
    if (depthOnly)
        SetShaderStateFlags(kApplyColorMaskFlag);
    m_DepthTexture->SetGlobalShaderProperty(kind.globalProperty);
}

void Camera::ReleaseDepthTexture()
{
    if (m_DepthTexture == nullptr)
        return;
    if (RenderBufferManager* buffers = GetRenderBufferManager())
        buffers->ReleaseTempBuffer(m_DepthTexture);
    m_DepthTexture = nullptr;
}
