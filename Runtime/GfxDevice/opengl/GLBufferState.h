#pragma once
// What every OpenGL draw path shares: the bound vertex and index buffer objects and the
// enabled state of each client array slot (the vertex components of GfxDeviceTypes.h:
// 1 vertex, 2 colour, 3 normal, 5 to 12 texture coordinates of units 0 to 7, 13 to 28
// generic attributes 0 to 15). Each binding and array switch reaches OpenGL only when
// it changes. Main thread only.

#include <cstdint>

// Forgets the bound buffers and every array state, so the next call reaches OpenGL.
void InvalidateBufferStateGL();
// Forgets the bound buffers only.
void ForgetBufferBindingsGL();
// Binds buffer object 0 to both targets (with vertex buffer objects).
void UnbindVertexBuffersGL();
void BindVertexBufferGL(unsigned int buffer);
void BindIndexBufferGL(unsigned int buffer);
// A deleted buffer object that was bound leaves the binding cache (OpenGL binds 0).
void ForgetDeletedBufferGL(unsigned int buffer);
// Slots outside 1..28, and slot 4, change nothing.
void SetClientArrayEnabledGL(int slot, bool enabled);
// Every slot below slotLimit is enabled when its bit in the mask is set and disabled
// otherwise, in slot order; only the slots that change reach OpenGL.
void SetClientArraysGL(std::uint32_t enabled, int slotLimit);
void DisableAllClientArraysGL();
