/*
 * Fills and clears gGL, the global table through which OpenGL, EGL and WGL-named functions are
 * called. Loading looks names up through SDL, then sets the WGL slots and tries older names for
 * two missing functions. Unloading returns the table to its initial state.
 */
#include "PlatformDependent/Win/opengl/GLEntryPoints.h"

#include <SDL.h>

GLEntryPoints gGL;

void* GetGLProcAddress(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

void LoadGLExtensionEntryPoints()
{
// The slot's own name becomes the lookup string, so each slot must be spelled exactly like its
// function.
#define QUARN_GL_FETCH(type, name) gGL.name = reinterpret_cast<type>(GetGLProcAddress(#name));
    QUARN_GL_CORE_ENTRY_POINTS(QUARN_GL_FETCH)
    QUARN_GL_EXTENSION_ENTRY_POINTS(QUARN_GL_FETCH)
#undef QUARN_GL_FETCH

    // No driver offers the WGL names here; the slots take our EGL-backed functions.
    gGL.wglChoosePixelFormatARB = EGLChoosePixelFormatARB;
    gGL.wglGetPixelFormatAttribivARB = EGLGetPixelFormatAttribivARB;
    gGL.wglGetExtensionsStringARB = EGLGetExtensionsStringARB;
    gGL.wglGetExtensionsStringEXT = nullptr;
    gGL.wglSwapIntervalEXT = EGLSwapIntervalEXT;
    gGL.wglCreatePbufferARB = EGLCreatePbufferARB;
    gGL.wglGetPbufferDCARB = EGLGetPbufferDCARB;
    gGL.wglDestroyPbufferARB = EGLDestroyPbufferARB;
    gGL.wglReleasePbufferDCARB = EGLReleasePbufferDCARB;
    gGL.wglReleaseTexImageARB = nullptr;
    gGL.wglBindTexImageARB = nullptr;
    gGL.wglQueryPbufferARB = EGLQueryPbufferARB;
    gGL.wglSetPbufferAttribARB = nullptr;

    // Try the EXT name only when the core name gave nothing.
    if (gGL.glBlendColor == nullptr)
        gGL.glBlendColor = reinterpret_cast<PFNGLBLENDCOLORPROC>(GetGLProcAddress("glBlendColorEXT"));
    if (gGL.glTexImage3D == nullptr)
        gGL.glTexImage3D = reinterpret_cast<PFNGLTEXIMAGE3DPROC>(GetGLProcAddress("glTexImage3DEXT"));
}

void UnloadGLEntryPoints()
{
    // Code that tests a slot for null, such as IsContextCurrent, then treats the functions as not
    // loaded.
    gGL = GLEntryPoints();
}
