/*
 * Filters buffer bindings and client array switches through a cache, so that OpenGL is called only
 * for a change or an unknown state. Bindings are compared with the last bound name, while the
 * array functions build slot masks that all pass through SwitchClientArrays. The cache is right
 * only if other code does not change this state directly, or invalidates it afterwards.
 */
#include "Runtime/GfxDevice/opengl/GLBufferState.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"

#include <algorithm>
#include <bit>

namespace
{
// Bit s set: array slot s is enabled / its state is known. A slot whose state is not
// known is sent on its next switch either way.
std::uint32_t gEnabledArrays = 0;
std::uint32_t gKnownArrays = 0;
// A signed 64-bit value can hold each 32-bit buffer name and also -1 for unknown, which equals no
// name, not even 0, so the next bind is sent.
long long gBoundVertexBuffer = -1;
long long gBoundIndexBuffer = -1;

struct ArrayStateReset
{
    // Only writes the variables above and calls no OpenGL function, so it can run during static
    // initialization, before a context exists.
    ArrayStateReset() { InvalidateBufferStateGL(); }
} gArrayStateReset;

void SwitchClientArray(int slot, bool enabled)
{
    if (slot >= kVertexCompAttrib0)
    {
        // SwitchClientArrays still records the slot as switched after this return, so it is not
        // tried again until the state is invalidated.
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
        // Texture coordinate arrays share one enum, so the client unit must be selected first. It
        // stays selected after the switch.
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

// The slots that have an array: vertex, colour, normal, the device's texture-coordinate
// sets and the generic attributes.
std::uint32_t ArraySlots()
{
    // With two sets the mask is ((1 << 2) - 1) << 5 = 0x60, slots 5 and 6. The clamp keeps at
    // least one set and stops the bits from running into the attribute slots.
    const int sets = std::clamp(gGraphicsCaps.maxTexCoords, 1, kVertexCompTexCoord7 - kVertexCompTexCoord0 + 1);
    const std::uint32_t texCoords = ((1u << sets) - 1u) << kVertexCompTexCoord0;
    const std::uint32_t attributes = ((1u << (kVertexCompAttrib15 - kVertexCompAttrib0 + 1)) - 1u) << kVertexCompAttrib0;
    return (1u << kVertexCompVertex) | (1u << kVertexCompColor) | (1u << kVertexCompNormal) | texCoords | attributes;
}

// Sends the switch of every slot in the mask whose state differs from `enabled` or is not
// known, in slot order (vertex, colour, normal, texture coordinates, attributes).
void SwitchClientArrays(std::uint32_t slots, std::uint32_t enabled)
{
    // With slots 1 to 3 known, only slot 1 enabled and 0x06 requested for slots 0x0E, 0x06 ^ 0x02
    // leaves 0x04, so just the colour array is switched.
    std::uint32_t changed = ((enabled ^ gEnabledArrays) | ~gKnownArrays) & slots & ArraySlots();
    while (changed != 0)
    {
        const int slot = std::countr_zero(changed);
        // Clears the lowest set bit, the slot just taken, so the loop ends after one pass for each
        // changed slot.
        changed &= changed - 1;
        const bool on = (enabled >> slot) & 1u;
        SwitchClientArray(slot, on);
        gEnabledArrays = on ? gEnabledArrays | (1u << slot) : gEnabledArrays & ~(1u << slot);
        gKnownArrays |= 1u << slot;
    }
}
} // namespace

void InvalidateBufferStateGL()
{
    gEnabledArrays = 0;
    gKnownArrays = 0;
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
    // OpenGL may reuse a deleted name. If the old name stayed in the cache, binding a new buffer
    // with that name would be skipped.
    if (gBoundVertexBuffer == buffer)
        gBoundVertexBuffer = 0;
    if (gBoundIndexBuffer == buffer)
        gBoundIndexBuffer = 0;
}

void SetClientArrayEnabledGL(int slot, bool enabled)
{
    if (slot < 0 || slot >= kVertexCompCount)
        return;
    SwitchClientArrays(1u << slot, enabled ? 1u << slot : 0u);
}

void SetClientArraysGL(std::uint32_t enabled, int slotLimit)
{
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. A limit of 5 gives
    // 0x1F, slots 0 to 4.
    const std::uint32_t slots = slotLimit >= 32 ? ~0u : slotLimit <= 0 ? 0u : (1u << slotLimit) - 1u;
    SwitchClientArrays(slots, enabled);
}

void DisableAllClientArraysGL()
{
    SwitchClientArrays(~0u, 0u);
}
