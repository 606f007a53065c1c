/*
 * Stores one process-wide access pointer, null until set; setting it replaces the previous one.
 */
#include "Runtime/RenderRegistry/RendererComponentAccess.h"

namespace
{
RendererComponentAccess* gAccess = nullptr;
}

RendererComponentAccess* GetRendererComponentAccess()
{
    return gAccess;
}

void SetRendererComponentAccess(RendererComponentAccess* access)
{
    gAccess = access;
}
