#include "Runtime/Shaders/ShaderSystem.h"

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
