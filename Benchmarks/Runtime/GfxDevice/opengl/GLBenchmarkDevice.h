#pragma once
// The OpenGL device the OpenGL benchmarks measure: Mesa's software rasterizer on SDL's
// offscreen driver (no display), with a window context of the given size whose viewport
// and matrices map one unit to one pixel.

#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/Win/opengl/GLContextWin.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengl/GLContext.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>

namespace glbench
{
inline std::intptr_t IgnoreMessages(void*, unsigned int, std::uintptr_t, std::intptr_t)
{
    return 0;
}

// The environment the figures are measured in; a value set by the caller is kept.
inline void SetSoftwareRendererEnvironment()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
}

// The device with a window of size × size pixels; null when either cannot be made.
inline GfxDeviceGL* CreateDevice(int size)
{
    SetMasterContextClassName("QuarnMasterCtxClass");
    RegisterSdlGLWindowSystem();
    RegisterGfxDeviceGLCreator();
    GfxDeviceChoice choice;
    choice.rendererSetting = kGfxRendererSettingOpenGL;
    if (!CreateGfxDevice(choice))
        return nullptr;
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    void* window = CreateMessageWindow("benchmark", size, size, IgnoreMessages, true);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    int samples = 0;
    if (window == nullptr || GLContext(window, size, size, 0, samples) == nullptr)
        return nullptr;
    GfxDeviceGL* device = static_cast<GfxDeviceGL*>(&GetGfxDevice());
    device->SetViewport(0, 0, size, size);
    Matrix4x4f projection;
    projection.SetOrtho(0, static_cast<float>(size), 0, static_cast<float>(size), -100, 100);
    device->SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetModelviewMatrix(identity);
    return device;
}
} // namespace glbench
