#pragma once
// Counting forwarders in the entry-point table: while a counter lives, every call through
// a slot is counted and then handed to the function the slot held.

#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"

#include <array>

class GLCallCounter
{
public:
    GLCallCounter();
    ~GLCallCounter();
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    void Reset();
    int Calls(GLEntryPointIndex entry) const;
    // Calls of OpenGL functions, without the window-system and EGL ones.
    int TotalGLCalls() const;
    // The function a slot holds, as named in the entry-point table.
    static const char* EntryName(GLEntryPointIndex entry);
};
