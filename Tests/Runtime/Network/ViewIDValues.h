#pragma once
// View IDs by kind, for the network tests.

#include "Runtime/Network/NetworkViewID.h"

inline NetworkViewID SceneViewID(uint32_t id, int prefix = 0)
{
    NetworkViewID viewID;
    viewID.SetScene(id);
    viewID.SetLevelPrefix(prefix);
    return viewID;
}

inline NetworkViewID AllocatedViewID(uint32_t id)
{
    NetworkViewID viewID;
    viewID.SetAllocated(id);
    return viewID;
}
