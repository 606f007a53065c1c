#include "Runtime/Shaders/ShaderSystem.h"

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
bool gShaderSystemInitialized = false;
} // namespace

void InitializeShaderSystem()
{
    if (gShaderSystemInitialized)
        return;
    gShaderSystemInitialized = true;
}

void CleanupShaderSystem()
{
    gShaderSystemInitialized = false;
}

bool IsShaderSystemInitialized()
{
    return gShaderSystemInitialized;
}

void ClearWithColorWorkaround(bool clearColor, bool clearDepth, const ColorRGBAf& color, float depth)
{
    GetGfxDevice().Clear(clearColor, clearDepth, color, depth);
}
