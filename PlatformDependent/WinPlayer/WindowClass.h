#pragma once
// Window classes: a name under which windows are created with a shared window procedure
// and class style. The desktop has no such notion, so the shell keeps its own table:
// registering records the procedure and style under the name, and window creation looks
// them up there.

#include "PlatformDependent/Win/WindowMessages.h"

#include <cstdint>

// Handles, message numbers and parameters as the window procedures receive them.
typedef WindowMessageProcedure WindowProcedure;

enum WindowClassStyle : unsigned int
{
    kClassStyleVerticalRedraw = 0x1,
    kClassStyleHorizontalRedraw = 0x2,
    kClassStyleDoubleClicks = 0x8,
    kClassStyleOwnDeviceContext = 0x20,
};

struct WindowClass
{
    WindowProcedure procedure;
    unsigned int style;
};

// Records the class; returns its non-zero atom. A name that is already registered, or a
// missing name or procedure, prints "Failed to register window class %s: %s\n" and
// returns 0.
uint16_t RegisterWindowClass(const char* className, WindowProcedure procedure, unsigned int classStyle);
// False when no class has that name.
bool UnregisterWindowClass(const char* className);
// The registered class of that name; false when there is none.
bool FindWindowClass(const char* className, WindowClass& windowClass);
