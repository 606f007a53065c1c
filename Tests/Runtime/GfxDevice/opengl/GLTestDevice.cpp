/*
 * Makes and tears down the real OpenGL device that a test suite shares. Create registers the
 * window system and the device creator, makes the device, then a window with a context of its own;
 * Destroy releases context, device and window in that order. Window and context are file-level
 * globals, so there is one set at a time.
 */
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"

#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/Win/opengl/GLContextWin.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengl/GLContext.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>

#include <string>

namespace
{
void* gWindow = nullptr;
GraphicsContextHandle* gWindowContext = nullptr;

// Mesa unloads its driver when SDL closes the display; pinned, the driver stays mapped so
// that leak reports name it and its own allocations can be suppressed.
int PinMesaModule(dl_phdr_info* info, size_t, void*)
{
    const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    // RTLD_NOLOAD loads nothing new and just takes another reference on a mapped module. The
    // handle is not kept, so that reference stays until the process ends.
    if (name.find("_dri.so") != std::string::npos || name.find("libLLVM") != std::string::npos ||
        name.find("libEGL_mesa") != std::string::npos || name.find("libglapi") != std::string::npos)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    // A non-zero result would end the walk before the later modules are seen.
    return 0;
}

std::intptr_t IgnoreMessages(void*, unsigned int, std::uintptr_t, std::intptr_t)
{
    return 0;
}
} // namespace

bool GLTestDevice::Create()
{
    SetMasterContextClassName("QuarnMasterCtxClass");
    RegisterSdlGLWindowSystem();
    RegisterGfxDeviceGLCreator();
    GfxDeviceChoice choice;
    choice.rendererSetting = kGfxRendererSettingOpenGL;
    if (!CreateGfxDevice(choice))
    {
        ADD_FAILURE() << "no OpenGL device";
        return false;
    }
    // Has to follow device creation, which brings the driver in; before it there would be nothing
    // to pin.
    dl_iterate_phdr(PinMesaModule, nullptr);
    // The window gets a configuration like the master's: 8-bit colour, 24-bit depth.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // SDL applies attributes to windows created afterwards.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    gWindow = CreateMessageWindow("test", kGLTestWindowSize, kGLTestWindowSize, IgnoreMessages, true);
    // SDL counts initialisations, so this gives back just the one taken above.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    int samples = 0;
    gWindowContext = GLContext(gWindow, kGLTestWindowSize, kGLTestWindowSize, 0, samples);
    if (gWindowContext == nullptr)
    {
        ADD_FAILURE() << "no window context";
        return false;
    }
    Device().SetViewport(0, 0, kGLTestWindowSize, kGLTestWindowSize);
    return true;
}

void GLTestDevice::Destroy()
{
    // A context that has already left the registry must not be destroyed a second time.
    if (GetGraphicsContexts().count(gWindowContext) != 0)
        DestroyGraphicsContext(gWindowContext);
    gWindowContext = nullptr;
    DestroyGfxDevice();
    if (gWindow != nullptr)
        DestroyMessageWindow(gWindow);
    gWindow = nullptr;
    RegisterGfxDeviceCreator(kGfxDeviceKindOpenGL, nullptr);
}

GfxDeviceGL& GLTestDevice::Device()
{
    // The cast holds between Create and Destroy, while the global device is the OpenGL one.
    return static_cast<GfxDeviceGL&>(GetGfxDevice());
}

GraphicsContextHandle* GLTestDevice::WindowContext()
{
    return gWindowContext;
}

void* GLTestDevice::Window()
{
    return gWindow;
}
