/*
 * Supplies the functions the screen manager calls around the game window: making its OpenGL
 * context, updating the device after a mode change, directing input and filtering aspect ratios.
 * OpenGameWindow installs the set before it hands over the window. Quality and player settings are
 * looked up at each call, so a later change counts from the next one.
 */
#include "PlatformDependent/WinPlayer/Player/PlayerScreenGraphics.h"

#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GLContext.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Misc/Loading/PlayerSettings.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
int QualityLevelAntiAliasing()
{
    const QualitySettings* settings = GetQualitySettings();
    return settings != nullptr ? settings->GetCurrent().antiAliasing : 0;
}

bool SetupGLContext(void* window, int width, int height)
{
    // Render textures go before the context is given up, since OpenGL deletes objects only through
    // a current context.
    RenderTexture::ReleaseAll();
    ReleaseCurrentGraphicsContext();
    ActivateMasterGraphicsContext();
    int samples = 0;
    if (GLContext(window, width, height, QualityLevelAntiAliasing(), samples) == nullptr)
        return false;
    // Reached only once the context exists, as uploading textures and shaders needs one.
    Texture::ReloadAllTextures();
    Shader::ReloadAllShaders();
    return true;
}

void AfterModeChange(int width, int height, const ScreenSurfaceValues& surface)
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    // Cached state is dropped first, so that nothing remembered from before the mode change
    // suppresses a needed call.
    device.InvalidateState();
    if (RenderManager* renderManager = GetRenderManager())
        renderManager->SetWindowRect(Rectf{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
    device.screenSurface.SetScreenSurface(width, height, surface.colorBytes, surface.frontBytes, surface.depthBytes,
                                          surface.samples);
    device.SetInvertProjectionMatrix(false);
}

bool IsAspectRatioAllowed(int width, int height)
{
    const PlayerSettings* settings = GetPlayerSettings();
    // Without player settings every size passes.
    return settings == nullptr || settings->IsAspectRatioSupported(width, height);
}
} // namespace

ScreenGraphicsHooks MakePlayerScreenGraphicsHooks()
{
    ScreenGraphicsHooks hooks;
    hooks.setupGLContext = SetupGLContext;
    hooks.releaseGLContext = ReleaseCurrentGraphicsContext;
    hooks.afterModeChange = AfterModeChange;
    hooks.setInputWindow = SetDirectInputWindow;
    hooks.aspectFilter = IsAspectRatioAllowed;
    return hooks;
}
