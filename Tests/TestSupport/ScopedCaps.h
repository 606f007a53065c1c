#pragma once
// The graphics capability record as it was when the guard was made, put back when it goes:
// for a test or fixture that changes the capabilities (as a driver rule or a device
// would) and must leave the process's record as it found it.

#include "Runtime/GfxDevice/GraphicsCaps.h"

class ScopedCaps
{
public:
    ScopedCaps() : m_Saved(gGraphicsCaps) {}
    ~ScopedCaps() { gGraphicsCaps = m_Saved; }
    ScopedCaps(const ScopedCaps&) = delete;
    ScopedCaps& operator=(const ScopedCaps&) = delete;

private:
    GraphicsCaps m_Saved;
};
