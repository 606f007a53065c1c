/*
 * Keeps one process-wide set of callbacks, which the setter replaces whole and the getter exposes
 * by reference.
 */
#include "Runtime/Graphics/GlobalTextureBindings.h"

namespace
{
GlobalTextureBindings gBindings;
} // namespace

void SetGlobalTextureBindings(const GlobalTextureBindings& bindings)
{
    gBindings = bindings;
}

const GlobalTextureBindings& GetGlobalTextureBindings()
{
    return gBindings;
}
