/*
 * Implements the OpenGL device's window-system interface with SDL windows and contexts, going to
 * EGL directly for pixel buffers. RegisterSdlGLWindowSystem hands one adapter object to the
 * device, whose calls then reach the free functions here. The hidden master window and its context
 * come first; a window context made later may share the master's objects, after SetupPixelFormat
 * has settled the window's configuration. Switching, swapping and deleting first tell pixel-buffer
 * contexts from window contexts where the two need different calls. The functions share the set of
 * configured windows, SDL's global attributes and the gGL table.
 */
#include "PlatformDependent/Win/opengl/GLContextWin.h"

#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/Win/opengl/PbufferOnEGL.h"
#include "PlatformDependent/Win/opengl/SharedMemoryPresent.h"
#include "PlatformDependent/Win/opengl/WGLOnEGL.h"
#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "PlatformDependent/WinPlayer/WindowClass.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GLWindowSystem.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextHandle.h"
#include "Runtime/Utilities/LogAssert.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace
{
std::string gMasterContextClassName;
// Null until SetGLContextVSyncQuery is called; CreateWindowContext then uses swap interval 0.
VSyncQueryFunction gVSyncQuery = nullptr;

// Windows whose configuration has been chosen; a window keeps its first choice.
std::set<void*>& PixelFormatWindows()
{
    static std::set<void*> windows;
    return windows;
}

// The SDL window behind a message window's handle; the handle may outlive it.
SDL_Window* SdlWindowOf(void* window)
{
    // Look the window up again for each use instead of keeping the pointer, because
    // RemakeMessageWindow replaces the SDL window behind an unchanged handle.
    return static_cast<SDL_Window*>(GetSdlWindow(window));
}

// Turns a handle into the type that %lx expects. The result is for log text only: where long is
// narrower than a pointer, the upper bits are lost.
unsigned long HandleText(const void* handle)
{
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(handle));
}

// A pixel buffer's context draws into an EGL surface, not into one of our windows.
bool IsPbufferContext(const GraphicsContextHandle& context)
{
    // All three tests count. The master and window contexts have a window set, an empty handle has
    // no device context, and a message window as device context means SDL owns the surface.
    return context.window == nullptr && context.deviceContext != nullptr && !IsMessageWindow(context.deviceContext);
}

// Adapts HiddenWindowProc to the pointer-sized signature that window classes take. The narrowing
// casts lose nothing that matters, since HiddenWindowProc looks at the message alone.
std::intptr_t HiddenWindowProcedure(void* window, unsigned int message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return HiddenWindowProc(window, message, static_cast<unsigned long>(wParam), static_cast<long>(lParam));
}

// Switches the thread's context along one of three paths: none, pixel buffer or SDL window. On
// failure the reason is left in SDL's error text, where ContextErrorText finds it.
bool MakeContextCurrent(const GraphicsContextHandle* context)
{
    const bool pbuffer = context != nullptr && IsPbufferContext(*context);
    // Runs before a switch to a window context or to none, but not between two pixel buffers. A
    // null eglGetCurrentContext means the entry points are not loaded.
    if (!pbuffer && gGL.eglGetCurrentContext != nullptr)
        LeavePbufferContext();
    if (context == nullptr)
    {
        // Without video there is no context to release.
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return true;
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    }
    if (pbuffer)
    {
        // SDL knows no pbuffers: it is told that none of its contexts is current, so
        // that the next switch to one of them reaches EGL.
        SDL_GL_MakeCurrent(nullptr, nullptr);
        if (MakePbufferContextCurrent(context->deviceContext, context->renderContext))
            return true;
        // EGL does not write to SDL's error text, so its code is copied there; otherwise
        // ContextErrorText would return an older message or none.
        SDL_SetError("eglMakeCurrent failed: 0x%x", static_cast<unsigned>(gGL.eglGetError()));
        return false;
    }
    return SDL_GL_MakeCurrent(SdlWindowOf(context->deviceContext),
                              static_cast<SDL_GLContext>(context->renderContext)) == 0;
}

bool IsContextCurrent(const GraphicsContextHandle& context)
{
    // Asks EGL rather than SDL, because SDL is told that no context is current while a pixel
    // buffer's is. Without loaded entry points the answer is false.
    return gGL.eglGetCurrentContext != nullptr && context.renderContext != nullptr &&
           gGL.eglGetCurrentContext() == static_cast<EGLContext>(context.renderContext);
}

// Tries the shared-memory path first and falls back to SDL's swap. Returns 0 on success, otherwise
// EGL's error code, or -1 if EGL reports none.
int SwapContextBuffers(const GraphicsContextHandle& context)
{
    SDL_Window* window = SdlWindowOf(context.deviceContext);
    // The frame is read from the current context: another context's window swaps.
    if (IsContextCurrent(context) && PresentThroughSharedMemory(window))
        return 0;
    // SDL_GL_SwapWindow returns nothing, so the error text is the one sign of failure. It must be
    // cleared first, or an old message would count as a failed swap.
    SDL_ClearError();
    SDL_GL_SwapWindow(window);
    if (SDL_GetError()[0] == '\0')
        return 0;
    const EGLint error = gGL.eglGetError != nullptr ? gGL.eglGetError() : EGL_SUCCESS;
    return error != EGL_SUCCESS ? error : -1;
}

// Deletes the render context by the route that made it. Device context and window stay in the
// handle; the render context becomes null, so a second call for a window context does nothing.
void DeleteRenderContext(GraphicsContextHandle& context)
{
    if (IsPbufferContext(context))
        DeletePbufferGLContext(context.deviceContext, context.renderContext);
    else if (context.renderContext != nullptr)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context.renderContext));
    context.renderContext = nullptr;
}

const char* ContextErrorText()
{
    return SDL_GetError();
}

} // namespace

void SetGLWindowAttributes(bool doubleBuffered, int samples, int alphaBits)
{
    // SDL's attributes are global and persist between windows, so start from the defaults to keep
    // earlier settings from leaking into this one. The values take effect when a window or context
    // is next created.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, doubleBuffered ? 1 : 0);
    // The buffer count is just a switch: 4 samples give 1 buffer with 4 samples, 0 samples give 0
    // and 0.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
}

void SetMasterContextClassName(const char* className)
{
    gMasterContextClassName = className != nullptr ? className : "";
}

const char* GetMasterContextClassName()
{
    // The pointer is valid until the next SetMasterContextClassName call. The class is registered
    // and unregistered under this name, so it must not change while the master window exists.
    return gMasterContextClassName.c_str();
}

void SetGLContextVSyncQuery(VSyncQueryFunction query)
{
    gVSyncQuery = query;
}

long HiddenWindowProc(void*, unsigned int message, unsigned long, long)
{
    // For the erase message, 1 reports the background as handled.
    return message == kMessageEraseBackground ? 1 : 0;
}

bool SetupPixelFormat(int width, int height, void* window, void* deviceContext, bool doubleBuffered, bool plainChoice,
                      int antiAliasing, int& outSamples)
{
    // This early return leaves outSamples unwritten, so a caller must set it beforehand, as
    // CreateWindowContext does.
    if (PixelFormatWindows().count(window) != 0)
        return true;
    outSamples = 0;
    // The plain choice's configuration has no alpha bits; the one chosen by attributes
    // has the 8 they ask for.
    int alphaBits = 0;
    if (!plainChoice && gGraphicsCaps.hasWGLPixelFormat && gGL.wglChoosePixelFormatARB != nullptr &&
        gGL.wglGetPixelFormatAttribivARB != nullptr)
    {
        // Name and value pairs, ended by the single 0 after the stencil pair.
        const int attributes[] = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB,
                                  WGL_DOUBLE_BUFFER_ARB, doubleBuffered ? 1 : 0, WGL_RED_BITS_ARB, 8,
                                  WGL_GREEN_BITS_ARB, 8, WGL_BLUE_BITS_ARB, 8, WGL_ALPHA_BITS_ARB, 8,
                                  WGL_DEPTH_BITS_ARB, 24, WGL_STENCIL_BITS_ARB, 0, 0};
        int formats[256];
        unsigned int count = 0;
        if (gGL.wglChoosePixelFormatARB(window, attributes, nullptr, 256, formats, &count) != 0 && count > 0)
        {
            alphaBits = 8;
            // The requested level may be lowered here, so the search aims at what fits the
            // window's size, not at antiAliasing itself.
            const int wanted = FitMultisampleToVideoMemory(width, height, 4, 4, 4, antiAliasing);
            // Larger than any real distance, so the first format whose query succeeds is taken.
            int best = 65535;
            for (unsigned int i = 0; i < count; ++i)
            {
                const int query = WGL_SAMPLES_ARB;
                int samples = 0;
                if (gGL.wglGetPixelFormatAttribivARB(window, formats[i], 0, 1, &query, &samples) == 0)
                    continue;
                // Wanting 4 samples with formats of 0, 2 and 8 gives distances 4, 2 and 4, so 2 is
                // chosen. The comparison is strict: on a tie the earlier format stays.
                const int distance = std::abs(wanted - samples);
                if (distance < best)
                {
                    best = distance;
                    outSamples = samples;
                }
            }
        }
    }
    // SDL fixed the window's configuration when it made it: the window is made anew
    // with the chosen samples behind the same handle.
    if (!plainChoice)
    {
        // Attributes must be set before the window is remade, since SDL reads them at creation. If
        // remaking fails, the window is not recorded and a later call tries again.
        SetGLWindowAttributes(doubleBuffered, outSamples, alphaBits);
        if (!RemakeMessageWindow(deviceContext))
            return false;
    }
    PixelFormatWindows().insert(window);
    return true;
}

namespace
{
// Builds the hidden 32 by 32 window and its context in order: class, attributes, window, context.
// The caller owns the returned handle; null means failure, with the class unregistered again and
// any window destroyed.
GraphicsContextHandle* CreateMasterContext()
{
    MakeContextCurrent(nullptr);
    if (RegisterWindowClass(GetMasterContextClassName(), HiddenWindowProcedure,
                            kClassStyleVerticalRedraw | kClassStyleHorizontalRedraw | kClassStyleOwnDeviceContext) ==
        0)
    {
        PrintMessage("GLContext: failed to register master context class: %s", SDL_GetError());
        return nullptr;
    }

    // The attributes need SDL's video; the window keeps it running once made.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // SDL counts subsystem starts, so the quit below drops just the start made here and leaves
    // video running for other holders.
    void* window = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
    {
        SetGLWindowAttributes(false, 0, 0);
        window = CreateMessageWindow("QuarnHiddenWindow", 32, 32, HiddenWindowProcedure, true);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (window == nullptr)
        PrintMessage("GLContext: failed to create offscreen window: %s", SDL_GetError());

    int samples = 0;
    // With the plain choice this merely records the window as configured; it keeps the
    // single-buffered attributes it was made with.
    if (!SetupPixelFormat(32, 32, window, window, false, true, 0, samples))
        PrintMessage("GLContext warn: failed to setup offscreen pixel format: %s", SDL_GetError());

    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(SdlWindowOf(window)) : nullptr;
    if (context == nullptr)
    {
        PrintMessage("GLContext: failed to create offsceen context: %s", SDL_GetError());
        if (window != nullptr)
        {
            // Forget the handle before destroying it: a later window at the same address would
            // otherwise pass for configured.
            PixelFormatWindows().erase(window);
            DestroyMessageWindow(window);
        }
        UnregisterWindowClass(GetMasterContextClassName());
        return nullptr;
    }
    GraphicsContextHandle* master = new GraphicsContextHandle;
    master->deviceContext = window;
    master->renderContext = context;
    master->window = window;
    return master;
}

// Takes the window out of the configured set, destroys it, then unregisters its class, which must
// outlive its windows. The render context is not deleted here.
void DestroyMasterWindow(void* window)
{
    if (window != nullptr)
    {
        PixelFormatWindows().erase(window);
        DestroyMessageWindow(window);
    }
    UnregisterWindowClass(GetMasterContextClassName());
}

// Configures the game window, creates its context and leaves that context current on success. The
// caller owns the returned handle and keeps the window; null means failure.
GraphicsContextHandle* CreateWindowContext(void* window, int width, int height, int antiAliasing,
                                           const GraphicsContextHandle* master, int& outSamples)
{
    outSamples = 0;
    if (!IsMessageWindow(window))
    {
        PrintMessage("GLContext: failed to get DC for %lx: %s", HandleText(window), "not a window");
        return nullptr;
    }
    void* deviceContext = window;
    if (!SetupPixelFormat(width, height, window, deviceContext, true, false, antiAliasing, outSamples))
    {
        PrintMessage("GLContext: failed to setup pixel format for window %lx: %s", HandleText(window),
                     SDL_GetError());
        return nullptr;
    }

    // EGL shares objects when the context is made, with the context current then.
    const bool share = master != nullptr;
    if (share)
        MakeContextCurrent(master);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share ? 1 : 0);
    SDL_GLContext context = SDL_GL_CreateContext(SdlWindowOf(deviceContext));
    // Switch sharing off again at once, on failure too, because the attribute is global and would
    // affect the next context created.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (context == nullptr)
    {
        PrintMessage("GLContext: failed to create context for %lx: %s", HandleText(window), SDL_GetError());
        return nullptr;
    }
    if (SDL_GL_MakeCurrent(SdlWindowOf(deviceContext), context) != 0)
    {
        PrintMessage("GLContext: failed to activate context %lx: %s", HandleText(context), SDL_GetError());
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    // The swap interval applies to the current context's surface, so this has to follow
    // SDL_GL_MakeCurrent.
    if (gGraphicsCaps.hasSwapControl && gGL.wglSwapIntervalEXT != nullptr)
        gGL.wglSwapIntervalEXT(gVSyncQuery != nullptr && gVSyncQuery() ? 1 : 0);

    GraphicsContextHandle* handle = new GraphicsContextHandle;
    handle->deviceContext = deviceContext;
    handle->renderContext = context;
    handle->window = window;
    return handle;
}

// Overwrites the window-system slots of the given table with the EGL-backed functions. The one
// slot set to null has to be tested before use.
void FillWindowSystemEntryPoints(GLEntryPoints& table)
{
    table.wglChoosePixelFormatARB = EGLChoosePixelFormatARB;
    table.wglGetPixelFormatAttribivARB = EGLGetPixelFormatAttribivARB;
    table.wglGetExtensionsStringARB = EGLGetExtensionsStringARB;
    table.wglGetExtensionsStringEXT = nullptr;
    table.wglSwapIntervalEXT = EGLSwapIntervalEXT;
    table.wglCreatePbufferARB = EGLCreatePbufferARB;
    table.wglGetPbufferDCARB = EGLGetPbufferDCARB;
    table.wglDestroyPbufferARB = EGLDestroyPbufferARB;
    table.wglReleasePbufferDCARB = EGLReleasePbufferDCARB;
    table.wglReleaseTexImageARB = EGLReleaseTexImageARB;
    table.wglBindTexImageARB = EGLBindTexImageARB;
    table.wglQueryPbufferARB = EGLQueryPbufferARB;
    table.wglSetPbufferAttribARB = EGLSetPbufferAttribARB;
}

// Forwards the device's calls to the functions above. Where a method shares its function's name,
// the leading :: is required; without it the method would call itself.
class SdlGLWindowSystem final : public GLWindowSystem
{
public:
    GraphicsContextHandle* CreateMasterContext() override { return ::CreateMasterContext(); }
    GraphicsContextHandle* CreateWindowContext(void* window, int width, int height, int antiAliasing,
                                               const GraphicsContextHandle* master, int& outSamples) override
    {
        return ::CreateWindowContext(window, width, height, antiAliasing, master, outSamples);
    }
    void* CreatePbufferRenderContext(void* pbuffer, void* masterRenderContext) override
    {
        return CreatePbufferGLContext(pbuffer, masterRenderContext);
    }
    void DeleteRenderContext(GraphicsContextHandle& context) override { ::DeleteRenderContext(context); }
    void DestroyMasterWindow(void* window) override { ::DestroyMasterWindow(window); }
    bool MakeCurrent(const GraphicsContextHandle* context) override { return MakeContextCurrent(context); }
    bool IsCurrent(const GraphicsContextHandle& context) override { return IsContextCurrent(context); }
    int SwapBuffers(const GraphicsContextHandle& context) override { return SwapContextBuffers(context); }
    const char* GetErrorText() override { return ContextErrorText(); }
    int GetLastPbufferError() override { return ::GetLastPbufferError(); }
    void* GetProcAddress(const char* name) override { return SDL_GL_GetProcAddress(name); }
    void FillWindowSystemEntryPoints(GLEntryPoints& table) override { ::FillWindowSystemEntryPoints(table); }
};
} // namespace

void RegisterSdlGLWindowSystem()
{
    // Stateless: the state of SDL's contexts lives in SDL and in this file's tables.
    static SdlGLWindowSystem system;
    // The static object lives until the program ends, so the registered pointer stays valid, and
    // repeated calls register the same object.
    RegisterGLWindowSystem(&system);
}
