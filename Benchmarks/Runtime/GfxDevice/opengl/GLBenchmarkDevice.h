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

// The device with a window of width × height pixels, its context current and its viewport
// the whole window; the window double-buffered and shown when `shown`. Null when either cannot
// be made.
inline GfxDeviceGL* CreateWindowedDevice(const char* title, int width, int height, bool shown)
{
    SetMasterContextClassName("QuarnMasterCtxClass");
    RegisterSdlGLWindowSystem();
    RegisterGfxDeviceGLCreator();
    GfxDeviceChoice choice;
    choice.rendererSetting = kGfxRendererSettingOpenGL;
    if (!CreateGfxDevice(choice))
        return nullptr;
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (shown)
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    void* window = CreateMessageWindow(title, width, height, IgnoreMessages, true);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    int samples = 0;
    if (window == nullptr || GLContext(window, width, height, 0, samples) == nullptr)
        return nullptr;
    if (shown)
        ShowMessageWindow(window);
    GfxDeviceGL* device = static_cast<GfxDeviceGL*>(&GetGfxDevice());
    device->SetViewport(0, 0, width, height);
    return device;
}

// The device with a window of size × size pixels and a pixel projection; null when either
// cannot be made.
inline GfxDeviceGL* CreateDevice(int size)
{
    GfxDeviceGL* device = CreateWindowedDevice("benchmark", size, size, false);
    if (device == nullptr)
        return nullptr;
    Matrix4x4f projection;
    projection.SetOrtho(0, static_cast<float>(size), 0, static_cast<float>(size), -100, 100);
    device->SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetModelviewMatrix(identity);
    return device;
}
} // namespace glbench
