/*
 * Puts a finished image from memory on a window in three steps: wrap the caller's pixels in an SDL
 * surface, copy or stretch that into the window's own surface, then have SDL update the window. A
 * failing step leaves its name and SDL's reason in SDL's error text, where the caller reads it.
 * Nothing is kept here between calls: the window's surface is fetched anew for each image.
 */
#include "PlatformDependent/Win/WindowSurface.h"

#include "PlatformDependent/Win/SdlMessageSource.h"

#include <SDL.h>

#include <string>

namespace
{
Uint32 SdlFormatOf(WindowPixelLayout layout)
{
    switch (layout)
    {
    case WindowPixelLayout::kX8R8G8B8:
        return SDL_PIXELFORMAT_RGB888;
    case WindowPixelLayout::kA8R8G8B8:
        return SDL_PIXELFORMAT_ARGB8888;
    case WindowPixelLayout::kR5G6B5:
        return SDL_PIXELFORMAT_RGB565;
    case WindowPixelLayout::kX1R5G5B5:
        return SDL_PIXELFORMAT_RGB555;
    case WindowPixelLayout::kA1R5G5B5:
        return SDL_PIXELFORMAT_ARGB1555;
    }
    return SDL_PIXELFORMAT_UNKNOWN;
}

bool Fail(const char* what)
{
    // The reason is copied first, because SDL_GetError points into the buffer that SDL_SetError
    // writes.
    const std::string reason = SDL_GetError();
    SDL_SetError("%s: %s", what, reason.c_str());
    return false;
}
} // namespace

bool ShowPixelsInWindow(void* window, const void* pixels, int width, int height, int pitch, WindowPixelLayout layout)
{
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(GetSdlWindow(window));
    if (sdlWindow == nullptr || pixels == nullptr || width <= 0 || height <= 0)
    {
        SDL_SetError("no such window or no image");
        return false;
    }
    // The surface is the window system's own image of the window (X11's shared or plain
    // image), not a texture of a renderer that would put an OpenGL context on the window.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL drops this surface when the window is resized, so the pointer must not be kept. It
    // belongs to the window and is not freed here.
    SDL_Surface* target = SDL_GetWindowSurface(sdlWindow);
    if (target == nullptr)
        return Fail("no window surface");
    // Wraps the pixels without copying them, so they must stay in place until SDL_FreeSurface
    // below, which leaves the caller's memory alone.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), width, height,
                                                             SDL_BITSPERPIXEL(SdlFormatOf(layout)), pitch,
                                                             SdlFormatOf(layout));
    if (source == nullptr)
        return Fail("no surface over the image");
    // Alpha is copied, never blended with what the window showed.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_Rect whole{0, 0, target->w, target->h};
    const int blitted = (target->w == width && target->h == height) ? SDL_UpperBlit(source, nullptr, target, &whole)
                                                                    : SDL_UpperBlitScaled(source, nullptr, target, &whole);
    SDL_FreeSurface(source);
    if (blitted != 0)
        return Fail("copy to the window surface");
    if (SDL_UpdateWindowSurface(sdlWindow) != 0)
        return Fail("window surface update");
    return true;
}

const char* GetWindowSurfaceError()
{
    return SDL_GetError();
}
