#pragma once
// The OpenGL device the fuzz targets drive: Mesa's software rasterizer on SDL's offscreen
// driver with one worker thread, and a window context of 16 × 16 pixels (or the size the
// first call asks for), made once per process.

#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/Win/opengl/GLContextWin.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengl/GLContext.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Tools/fuzz/FuzzByteReader.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace glfuzz
{
inline std::intptr_t IgnoreMessages(void*, unsigned int, std::uintptr_t, std::intptr_t)
{
    return 0;
}

// Mesa unloads its driver when the display closes; pinned, the driver stays mapped so that
// leak reports name it and its own allocations can be suppressed.
inline int PinMesaModule(dl_phdr_info* info, size_t, void*)
{
    const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    if (name.find("_dri.so") != std::string::npos || name.find("libLLVM") != std::string::npos ||
        name.find("libEGL_mesa") != std::string::npos || name.find("libglapi") != std::string::npos)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    return 0;
}

// The device, made on first use; aborts when there is none.
inline GfxDeviceGL& Device(int windowSize = 16)
{
    static GfxDeviceGL* device = nullptr;
    if (device != nullptr)
        return *device;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("LP_NUM_THREADS", "1", 1);
    SetMasterContextClassName("QuarnMasterCtxClass");
    RegisterSdlGLWindowSystem();
    RegisterGfxDeviceGLCreator();
    GfxDeviceChoice choice;
    choice.rendererSetting = kGfxRendererSettingOpenGL;
    if (!CreateGfxDevice(choice))
        std::abort();
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    void* window = CreateMessageWindow("fuzz", windowSize, windowSize, IgnoreMessages, true);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    int samples = 0;
    if (window == nullptr || GLContext(window, windowSize, windowSize, 0, samples) == nullptr)
        std::abort();
    device = static_cast<GfxDeviceGL*>(&GetGfxDevice());
    dl_iterate_phdr(PinMesaModule, nullptr);
    return *device;
}

class Input : public FuzzByteReader
{
public:
    using FuzzByteReader::FuzzByteReader;
    int Range(int low, int high) { return low + static_cast<int>(Byte() % static_cast<unsigned>(high - low + 1)); }
};
} // namespace glfuzz
