#include "Runtime/GfxDevice/opengl/GLBufferState.h"

#include "PlatformDependent/Win/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// -1: not known, so the next switch reaches OpenGL.
int gClientArrayState[kVertexCompCount];
long long gBoundVertexBuffer = -1;
long long gBoundIndexBuffer = -1;

struct ArrayStateReset
{
    ArrayStateReset() { InvalidateBufferStateGL(); }
} gArrayStateReset;

void SwitchClientArray(int slot, bool enabled)
{
    if (slot >= kVertexCompAttrib0)
    {
        if (!gGraphicsCaps.hasVertexPrograms)
            return;
        const GLuint attribute = static_cast<GLuint>(slot - kVertexCompAttrib0);
        if (enabled)
            gGL.glEnableVertexAttribArrayARB(attribute);
        else
            gGL.glDisableVertexAttribArrayARB(attribute);
        return;
    }
    GLenum array = 0;
    switch (slot)
    {
    case kVertexCompVertex: array = GL_VERTEX_ARRAY; break;
    case kVertexCompColor: array = GL_COLOR_ARRAY; break;
    case kVertexCompNormal: array = GL_NORMAL_ARRAY; break;
    default:
        if (gGraphicsCaps.maxTexCoords > 1)
            gGL.glClientActiveTextureARB(GL_TEXTURE0_ARB + (slot - kVertexCompTexCoord0));
        else if (slot != kVertexCompTexCoord0)
            return;
        array = GL_TEXTURE_COORD_ARRAY;
        break;
    }
    if (enabled)
        gGL.glEnableClientState(array);
    else
        gGL.glDisableClientState(array);
}

bool IsArraySlot(int slot)
{
    if (slot < kVertexCompVertex || slot >= kVertexCompCount || slot == kVertexCompTexCoord)
        return false;
    // Texture-coordinate slots beyond the device's sets have no array.
    if (slot >= kVertexCompTexCoord0 && slot <= kVertexCompTexCoord7)
        return slot - kVertexCompTexCoord0 < (gGraphicsCaps.maxTexCoords > 1 ? gGraphicsCaps.maxTexCoords : 1);
    return true;
}
} // namespace

void InvalidateBufferStateGL()
{
    for (int& state : gClientArrayState)
        state = -1;
    ForgetBufferBindingsGL();
}

void ForgetBufferBindingsGL()
{
    gBoundVertexBuffer = -1;
    gBoundIndexBuffer = -1;
}

void UnbindVertexBuffersGL()
{
    if (gGraphicsCaps.hasVBO)
    {
        BindVertexBufferGL(0);
        BindIndexBufferGL(0);
    }
    ForgetBufferBindingsGL();
}

void BindVertexBufferGL(unsigned int buffer)
{
    if (gBoundVertexBuffer == buffer)
        return;
    gGL.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    gBoundVertexBuffer = buffer;
}

void BindIndexBufferGL(unsigned int buffer)
{
    if (gBoundIndexBuffer == buffer)
        return;
    gGL.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffer);
    gBoundIndexBuffer = buffer;
}

void ForgetDeletedBufferGL(unsigned int buffer)
{
    if (gBoundVertexBuffer == buffer)
        gBoundVertexBuffer = 0;
    if (gBoundIndexBuffer == buffer)
        gBoundIndexBuffer = 0;
}

void SetClientArrayEnabledGL(int slot, bool enabled)
{
    if (!IsArraySlot(slot) || gClientArrayState[slot] == static_cast<int>(enabled))
        return;
    SwitchClientArray(slot, enabled);
    gClientArrayState[slot] = enabled;
}

void DisableAllClientArraysGL()
{
    for (int slot = kVertexCompVertex; slot < kVertexCompCount; ++slot)
        SetClientArrayEnabledGL(slot, false);
}
