/*
 * Answers display questions and changes window state through SDL, with display 0 standing for the
 * primary screen. Window handles are turned into SDL windows on each call, so a window that has
 * gone makes a method fail, return empty values or do nothing to it. Queries that SDL refuses
 * yield default values. Full screen comes in two forms: SetFullscreen switches to a listed display
 * mode, while PlaceWindow only makes the window borderless and topmost.
 */
#include "PlatformDependent/Win/SdlDisplaySystem.h"

#include "PlatformDependent/Win/SdlMessageSource.h"

#include <SDL.h>

#include <algorithm>

namespace
{
// Null for a window that is gone: SDL must not see a destroyed window's handle.
SDL_Window* AsSdlWindow(void* window)
{
    return static_cast<SDL_Window*>(GetSdlWindow(window));
}

ScreenRect ToScreenRect(const SDL_Rect& rect)
{
    return ScreenRect{rect.x, rect.y, rect.w, rect.h};
}
} // namespace

std::vector<SystemDisplayMode> SdlDisplaySystem::ListModes()
{
    std::vector<SystemDisplayMode> modes;
    // SDL returns a negative count on failure; the loop then never runs and the list stays empty.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        modes.push_back(SystemDisplayMode{mode.w, mode.h, mode.refresh_rate,
                                          static_cast<int>(SDL_BITSPERPIXEL(mode.format))});
    }
    return modes;
}

SystemDisplayMode SdlDisplaySystem::GetDesktopMode()
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return SystemDisplayMode{};
    return SystemDisplayMode{mode.w, mode.h, mode.refresh_rate, static_cast<int>(SDL_BITSPERPIXEL(mode.format))};
}

ScreenRect SdlDisplaySystem::GetPrimaryScreen()
{
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0)
        return ScreenRect{};
    return ToScreenRect(bounds);
}

// Displays may lie left of or above the primary one, so the origin can be negative: 1920x1080 at
// 0,0 and 1280x1024 at -1280,0 give x -1280, y 0, 3200x1080.
ScreenRect SdlDisplaySystem::GetVirtualScreen()
{
    const int count = SDL_GetNumVideoDisplays();
    SDL_Rect all = {0, 0, 0, 0};
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0)
            continue;
        if (any)
            SDL_UnionRect(&all, &bounds, &all);
        else
            all = bounds;
        any = true;
    }
    return ToScreenRect(all);
}

bool SdlDisplaySystem::SetFullscreen(void* window, int width, int height, int bitsPerPixel, int refreshRate)
{
    SDL_DisplayMode wanted = {SDL_PIXELFORMAT_UNKNOWN, width, height, refreshRate, nullptr};
    // The closest mode of that size and depth SDL lists: its format, and the refresh rate
    // when none was asked for.
    const int count = SDL_GetNumDisplayModes(0);
    // The first match wins. SDL sorts modes of equal size by depth and then refresh rate, highest
    // first, so a refresh rate of 0 picks the fastest mode of the first matching depth.
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w != width || mode.h != height)
            continue;
        // A 32-bit request takes X11's usual 24-bit colour in 32-bit pixels too.
        const int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
        // A format with 24 colour bits in 4 bytes gives bits 24 and storedBits 32, so requests for
        // 24 and for 32 both accept it. A bitsPerPixel of 0 accepts any depth.
        const int storedBits = static_cast<int>(SDL_BYTESPERPIXEL(mode.format)) * 8;
        if (bitsPerPixel != 0 && bits != bitsPerPixel && storedBits != bitsPerPixel)
            continue;
        if (refreshRate != 0 && mode.refresh_rate != refreshRate)
            continue;
        wanted = mode;
        found = true;
    }
    if (!found)
    {
        // Leaves the reason where SDL's own failures put theirs, so a caller can read SDL_GetError
        // after any false result.
        SDL_SetError("no display mode %dx%d with %d bits at %d Hz", width, height, bitsPerPixel, refreshRate);
        return false;
    }
    SDL_Window* sdlWindow = AsSdlWindow(window);
    if (sdlWindow == nullptr)
    {
        SDL_SetError("not a window");
        return false;
    }
    // Must come before the switch below, because SDL_WINDOW_FULLSCREEN uses the mode stored on the
    // window.
    if (SDL_SetWindowDisplayMode(sdlWindow, &wanted) != 0)
        return false;
    return SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN) == 0;
}

void SdlDisplaySystem::LeaveFullscreen(void* window)
{
    if (SDL_Window* sdlWindow = AsSdlWindow(window))
        SDL_SetWindowFullscreen(sdlWindow, 0);
}

WindowBorders SdlDisplaySystem::GetBorders(void* window)
{
    WindowBorders borders;
    if (AsSdlWindow(window) == nullptr)
        return borders;
    // Fails (and leaves 0) without a window manager or before the window was mapped.
    if (SDL_GetWindowBordersSize(AsSdlWindow(window), &borders.top, &borders.left, &borders.bottom,
                                 &borders.right) != 0)
        return WindowBorders{};
    return borders;
}

void SdlDisplaySystem::PlaceWindow(void* window, bool fullScreen, int clientWidth, int clientHeight, int x, int y)
{
    SDL_Window* sdlWindow = AsSdlWindow(window);
    if (sdlWindow == nullptr)
        return;
    // SDL ignores border and resizable changes on a full-screen window, so full screen has to end
    // before the calls below.
    if (!fullScreen && (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN) != 0)
        SDL_SetWindowFullscreen(sdlWindow, 0);
    SDL_SetWindowBordered(sdlWindow, fullScreen ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(sdlWindow, fullScreen ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(sdlWindow, SDL_FALSE);
    if (!fullScreen)
    {
        SDL_SetWindowSize(sdlWindow, clientWidth, clientHeight);
        // SDL places the client area; the frame sits around it.
        const WindowBorders borders = GetBorders(window);
        // With x 100, y 50 and borders of 4 left and 30 top, the client area goes to 104, 80 and
        // the frame's corner lands on 100, 50. When the borders are unknown they count as 0, and
        // the client area itself goes to x, y.
        SDL_SetWindowPosition(sdlWindow, x + borders.left, y + borders.top);
    }
    SDL_ShowWindow(sdlWindow);
    SDL_RaiseWindow(sdlWindow);
}

bool SdlDisplaySystem::GetClientSize(void* window, int& width, int& height)
{
    return GetMessageWindowClientSize(window, width, height);
}

bool SdlDisplaySystem::IsMouseOver(void* window)
{
    SDL_Window* sdlWindow = AsSdlWindow(window);
    // SDL_GetMouseFocus returns null when the pointer is over none of the program's windows;
    // without the null check a vanished window would then count as hovered.
    return sdlWindow != nullptr && SDL_GetMouseFocus() == sdlWindow;
}

void SdlDisplaySystem::ShowCursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SdlDisplaySystem::ConfineCursor(void* window, bool lock)
{
    SDL_Window* sdlWindow = AsSdlWindow(window);
    if (!lock)
    {
        if (sdlWindow != nullptr)
            SDL_SetWindowMouseRect(sdlWindow, nullptr);
        // Runs even when the window is gone, since cursor visibility is not tied to a window and
        // would otherwise stay off.
        SDL_ShowCursor(SDL_ENABLE);
        return;
    }
    if (sdlWindow == nullptr)
        return;
    int width = 0, height = 0;
    SDL_GetWindowSize(sdlWindow, &width, &height);
    // A rectangle of one pixel pins the pointer: an 800x600 window holds it at 400, 300. The
    // centre is computed once, so after a resize it takes another locking call to move it.
    const SDL_Rect centre = {width / 2, height / 2, 1, 1};
    SDL_WarpMouseInWindow(sdlWindow, centre.x, centre.y);
    SDL_SetWindowMouseRect(sdlWindow, &centre);
    SDL_ShowCursor(SDL_DISABLE);
}
