// Platform code only the Linux build has: no Windows call stands behind it.
// The SDL functions the engine calls, defined in the player executable itself: each one
// loads SDL2 on its first call and forwards to it. SDL2 and the display, input and sound
// libraries it depends on are then loaded only by a player that opens a window or a
// message box; a batch-mode player never maps them (41 of its 59 shared libraries), which
// halved the time from its start to main. The compiler checks each definition against
// SDL's own declaration.

#include "PlatformDependent/Linux/LibraryOnDemand.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdarg>
#include <cstdio>

namespace
{
// Constant-initialised, so the object is ready before any dynamic initialiser runs, and an SDL
// call made from a static constructor elsewhere already finds it usable. constinit stops the build
// if that initialisation ever ceases to be constant. Every forwarder below goes through this one
// object.
constinit LibraryOnDemand gSdl("libSDL2-2.0.so.0", "its window");

// Looks up one SDL function by name and returns it as a Function. The callers take that type from
// SDL's own declaration with decltype, so the pointer keeps the declared signature. The name is a
// plain string the compiler cannot check; where a forwarder is written by hand, it must be kept
// equal to the function in the decltype.
template <typename Function>
Function Resolve(const char* name)
{
    return gSdl.Resolve<Function>(name);
}

// Asked first by the forwarders that have a valid answer without SDL: a query or a clean-up call
// should not be what brings the library in.
bool SdlIsLoaded()
{
    return gSdl.IsLoaded();
}
} // namespace

// Defines one forwarder. Its static is initialised on the first call only, under the language's
// guard for local statics, and later calls use the stored pointer. decltype(&name) takes just the
// type and calls nothing. parameters and arguments bring their own parentheses: (SDL_GLattr attr,
// int value) with (attr, value) becomes "return function(attr, value);". The arguments must repeat
// the parameters in order, since two swapped ints would still compile. For a void result,
// returning a void expression is valid C++.
#define SDL_ON_DEMAND(result, name, parameters, arguments)                                                            \
    result SDLCALL name parameters                                                                                     \
    {                                                                                                                  \
        static const auto function = Resolve<decltype(&name)>(#name);                                                  \
        return function arguments;                                                                                     \
    }

extern "C" {
// Without SDL loaded nothing of it was initialised, and there is no error to tell.
Uint32 SDLCALL SDL_WasInit(Uint32 flags)
{
    // Zero is the empty set of subsystem flags, so a caller testing for SDL_INIT_VIDEO takes its
    // not-initialised path. The macro cannot be used here because this check has to come before
    // the lookup.
    if (!SdlIsLoaded())
        return 0;
    // A local static is initialised when control reaches it. Moved above the check, it would
    // resolve the function even when SDL was never needed.
    static const auto function = Resolve<decltype(&SDL_WasInit)>("SDL_WasInit");
    return function(flags);
}

void SDLCALL SDL_QuitSubSystem(Uint32 flags)
{
    // Shutdown code may call this whether or not a window was ever opened. A subsystem is started
    // through SDL_InitSubSystem, whose forwarder resolves from the library, so without SDL there
    // is nothing to stop.
    if (!SdlIsLoaded())
        return;
    static const auto function = Resolve<decltype(&SDL_QuitSubSystem)>("SDL_QuitSubSystem");
    function(flags);
}

const char* SDLCALL SDL_GetError(void)
{
    // An empty string rather than null, which is also what SDL gives when no error is set, so
    // callers can print or measure the result without a check. The literal lives as long as the
    // program.
    if (!SdlIsLoaded())
        return "";
    static const auto function = Resolve<decltype(&SDL_GetError)>("SDL_GetError");
    // The text stays in SDL's own storage and a later SDL error can replace it; a caller that
    // needs it for longer must copy it.
    return function();
}

// Variadic: the text is formatted here and handed to SDL whole.
int SDLCALL SDL_SetError(const char* format, ...)
{
    // Room for 1023 characters and the terminator. vsnprintf cuts longer text to fit and still
    // terminates it.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // A "..." list cannot be passed on to another variadic function, so it is used up here and
    // only the finished text travels further.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // There is no load check here, unlike in SDL_GetError: the message has to be stored inside
    // SDL, where SDL_GetError will then find it.
    static const auto function = Resolve<decltype(&SDL_SetError)>("SDL_SetError");
    // The text is passed as an argument, never as the format, because it may hold percent signs of
    // its own. A format of "50%% done" has become "50% done" by now, and SDL would read its "% d"
    // as a conversion and fetch an argument nobody passed.
    return function("%s", text);
}

// None of the entries from here on checks whether SDL is loaded: whichever is called first
// resolves through gSdl, even one that merely reads state, such as SDL_GetMouseFocus. Each has its
// own static pointer, so each name is looked up on its own first use. SDL_UpperBlit and
// SDL_UpperBlitScaled are listed because SDL's headers define SDL_BlitSurface and SDL_BlitScaled
// as macros for them. SDL_free has to come from the same library as SDL_GetClipboardText, whose
// returned text the caller releases with it.
SDL_ON_DEMAND(void, SDL_AddEventWatch, (SDL_EventFilter filter, void* userdata), (filter, userdata))
SDL_ON_DEMAND(void, SDL_ClearError, (void), ())
SDL_ON_DEMAND(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,
              (void* pixels, int width, int height, int depth, int pitch, Uint32 format),
              (pixels, width, height, depth, pitch, format))
SDL_ON_DEMAND(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
              (title, x, y, w, h, flags))
SDL_ON_DEMAND(void, SDL_DelEventWatch, (SDL_EventFilter filter, void* userdata), (filter, userdata))
SDL_ON_DEMAND(void, SDL_DestroyWindow, (SDL_Window * window), (window))
SDL_ON_DEMAND(void, SDL_FreeSurface, (SDL_Surface * surface), (surface))
SDL_ON_DEMAND(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window))
SDL_ON_DEMAND(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context))
SDL_ON_DEMAND(int, SDL_GL_GetAttribute, (SDL_GLattr attr, int* value), (attr, value))
SDL_ON_DEMAND(void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h))
SDL_ON_DEMAND(void*, SDL_GL_GetProcAddress, (const char* proc), (proc))
SDL_ON_DEMAND(int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context), (window, context))
SDL_ON_DEMAND(void, SDL_GL_ResetAttributes, (void), ())
SDL_ON_DEMAND(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value))
SDL_ON_DEMAND(void, SDL_GL_SwapWindow, (SDL_Window * window), (window))
SDL_ON_DEMAND(char*, SDL_GetClipboardText, (void), ())
SDL_ON_DEMAND(int, SDL_GetDesktopDisplayMode, (int displayIndex, SDL_DisplayMode * mode), (displayIndex, mode))
SDL_ON_DEMAND(int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect * rect), (displayIndex, rect))
SDL_ON_DEMAND(int, SDL_GetDisplayMode, (int displayIndex, int modeIndex, SDL_DisplayMode * mode), (displayIndex, modeIndex, mode))
SDL_ON_DEMAND(SDL_Window*, SDL_GetMouseFocus, (void), ())
SDL_ON_DEMAND(Uint32, SDL_GetMouseState, (int* x, int* y), (x, y))
SDL_ON_DEMAND(int, SDL_GetNumDisplayModes, (int displayIndex), (displayIndex))
SDL_ON_DEMAND(int, SDL_GetNumVideoDisplays, (void), ())
SDL_ON_DEMAND(int, SDL_GetWindowBordersSize, (SDL_Window * window, int *top, int *left, int *bottom, int *right), (window, top, left, bottom, right))
SDL_ON_DEMAND(int, SDL_GetWindowDisplayMode, (SDL_Window * window, SDL_DisplayMode * mode), (window, mode))
SDL_ON_DEMAND(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))
SDL_ON_DEMAND(Uint32, SDL_GetWindowID, (SDL_Window * window), (window))
SDL_ON_DEMAND(void, SDL_GetWindowPosition, (SDL_Window * window, int *x, int *y), (window, x, y))
SDL_ON_DEMAND(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo* info), (window, info))
SDL_ON_DEMAND(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))
SDL_ON_DEMAND(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window))
SDL_ON_DEMAND(const char *, SDL_GetWindowTitle, (SDL_Window * window), (window))
SDL_ON_DEMAND(SDL_bool, SDL_HasClipboardText, (void), ())
SDL_ON_DEMAND(int, SDL_InitSubSystem, (Uint32 flags), (flags))
SDL_ON_DEMAND(void, SDL_JoystickClose, (SDL_Joystick * joystick), (joystick))
SDL_ON_DEMAND(Sint16, SDL_JoystickGetAxis, (SDL_Joystick * joystick, int axis), (joystick, axis))
SDL_ON_DEMAND(Uint8, SDL_JoystickGetButton, (SDL_Joystick * joystick, int button), (joystick, button))
SDL_ON_DEMAND(Uint8, SDL_JoystickGetHat, (SDL_Joystick * joystick, int hat), (joystick, hat))
SDL_ON_DEMAND(SDL_JoystickID, SDL_JoystickInstanceID, (SDL_Joystick * joystick), (joystick))
SDL_ON_DEMAND(const char*, SDL_JoystickName, (SDL_Joystick * joystick), (joystick))
SDL_ON_DEMAND(int, SDL_JoystickNumAxes, (SDL_Joystick * joystick), (joystick))
SDL_ON_DEMAND(int, SDL_JoystickNumButtons, (SDL_Joystick * joystick), (joystick))
SDL_ON_DEMAND(int, SDL_JoystickNumHats, (SDL_Joystick * joystick), (joystick))
SDL_ON_DEMAND(SDL_Joystick*, SDL_JoystickOpen, (int deviceIndex), (deviceIndex))
SDL_ON_DEMAND(void, SDL_JoystickUpdate, (void), ())
SDL_ON_DEMAND(int, SDL_NumJoysticks, (void), ())
SDL_ON_DEMAND(int, SDL_PollEvent, (SDL_Event * event), (event))
SDL_ON_DEMAND(void, SDL_RaiseWindow, (SDL_Window * window), (window))
SDL_ON_DEMAND(int, SDL_SetClipboardText, (const char* text), (text))
SDL_ON_DEMAND(int, SDL_SetSurfaceBlendMode, (SDL_Surface * surface, SDL_BlendMode blendMode), (surface, blendMode))
SDL_ON_DEMAND(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))
SDL_ON_DEMAND(void, SDL_SetWindowAlwaysOnTop, (SDL_Window * window, SDL_bool on_top), (window, on_top))
SDL_ON_DEMAND(void, SDL_SetWindowBordered, (SDL_Window * window, SDL_bool bordered), (window, bordered))
SDL_ON_DEMAND(int, SDL_SetWindowDisplayMode, (SDL_Window * window, const SDL_DisplayMode * mode), (window, mode))
SDL_ON_DEMAND(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags))
SDL_ON_DEMAND(int, SDL_SetWindowMouseRect, (SDL_Window * window, const SDL_Rect * rect), (window, rect))
SDL_ON_DEMAND(void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))
SDL_ON_DEMAND(void, SDL_SetWindowResizable, (SDL_Window * window, SDL_bool resizable), (window, resizable))
SDL_ON_DEMAND(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
SDL_ON_DEMAND(void, SDL_SetWindowTitle, (SDL_Window * window, const char* title), (window, title))
SDL_ON_DEMAND(int, SDL_ShowCursor, (int toggle), (toggle))
SDL_ON_DEMAND(int, SDL_ShowSimpleMessageBox, (Uint32 flags, const char* title, const char* message, SDL_Window* window),
              (flags, title, message, window))
SDL_ON_DEMAND(void, SDL_ShowWindow, (SDL_Window * window), (window))
SDL_ON_DEMAND(void, SDL_UnionRect, (const SDL_Rect * A, const SDL_Rect * B, SDL_Rect * result), (A, B, result))
SDL_ON_DEMAND(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window))
SDL_ON_DEMAND(int, SDL_UpperBlit, (SDL_Surface * src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect),
              (src, srcrect, dst, dstrect))
SDL_ON_DEMAND(int, SDL_UpperBlitScaled,
              (SDL_Surface * src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect),
              (src, srcrect, dst, dstrect))
SDL_ON_DEMAND(int, SDL_WaitEvent, (SDL_Event * event), (event))
SDL_ON_DEMAND(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout))
SDL_ON_DEMAND(void, SDL_WarpMouseInWindow, (SDL_Window * window, int x, int y), (window, x, y))
SDL_ON_DEMAND(void, SDL_free, (void* memory), (memory))
}
