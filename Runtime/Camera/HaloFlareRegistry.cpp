/*
 * Looks the halo manager up in its context slot at each call, while the flare manager is a stored
 * pointer that is not owned.
 */
#include "Runtime/Camera/HaloFlareRegistry.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"

namespace
{
FlareRegistry* gFlareRegistry = nullptr;
} // namespace

HaloRegistry* GetHaloRegistry()
{
    return dynamic_cast<HaloRegistry*>(GetManagerFromContext(ManagerContext::kHaloManager));
}

FlareRegistry* GetFlareRegistry()
{
    return gFlareRegistry;
}

void SetFlareRegistry(FlareRegistry* registry)
{
    gFlareRegistry = registry;
}
