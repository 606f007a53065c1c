/*
 * Holds a pointer to the registered window system without owning it, null beforehand.
 */
#include "Runtime/GfxDevice/opengl/GLWindowSystem.h"

namespace
{
GLWindowSystem* gWindowSystem = nullptr;
}

void RegisterGLWindowSystem(GLWindowSystem* system)
{
    gWindowSystem = system;
}

GLWindowSystem* GetGLWindowSystem()
{
    return gWindowSystem;
}
