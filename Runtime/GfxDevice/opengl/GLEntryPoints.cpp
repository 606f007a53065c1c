/*
 * Fills, empties and searches the table through the registered window system. A load first asks
 * for every name in both lists, then lets the window system write its own slots, and last tries
 * older names for slots still null; the steps must keep this order, as the first one overwrites
 * every slot.
 */
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"

#include "Runtime/GfxDevice/opengl/GLWindowSystem.h"

GLEntryPoints gGL;

void* GetGLProcAddress(const char* name)
{
    GLWindowSystem* windowSystem = GetGLWindowSystem();
    return windowSystem != nullptr ? windowSystem->GetProcAddress(name) : nullptr;
}

void LoadGLExtensionEntryPoints()
{
    GLWindowSystem* windowSystem = GetGLWindowSystem();
    if (windowSystem == nullptr)
        return;
#define QUARN_GL_FETCH(type, name) gGL.name = reinterpret_cast<type>(windowSystem->GetProcAddress(#name));
    QUARN_GL_CORE_ENTRY_POINTS(QUARN_GL_FETCH)
    QUARN_GL_EXTENSION_ENTRY_POINTS(QUARN_GL_FETCH)
#undef QUARN_GL_FETCH

    // No driver offers the WGL names here; the window system fills their slots.
    windowSystem->FillWindowSystemEntryPoints(gGL);

    // The EXT name is tried only for an empty slot, so a core function that was found is kept; if
    // both are missing, the slot stays null.
    if (gGL.glBlendColor == nullptr)
        gGL.glBlendColor = reinterpret_cast<PFNGLBLENDCOLORPROC>(GetGLProcAddress("glBlendColorEXT"));
    if (gGL.glDrawRangeElements == nullptr)
        gGL.glDrawRangeElements = reinterpret_cast<PFNGLDRAWRANGEELEMENTSPROC>(GetGLProcAddress("glDrawRangeElementsEXT"));
    if (gGL.glTexImage3D == nullptr)
        gGL.glTexImage3D = reinterpret_cast<PFNGLTEXIMAGE3DPROC>(GetGLProcAddress("glTexImage3DEXT"));
}

void UnloadGLEntryPoints()
{
    gGL = GLEntryPoints();
}
