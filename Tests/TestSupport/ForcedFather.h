#pragma once
// Damaged hierarchies for tests: a transform's father reference (the field of flag 0x80)
// rewritten the way damaged data would have it, without telling either transform.

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"

#include <cstdint>

inline void ForceFather(Transform& transform, Transform& father)
{
    struct Functor : PPtrRemapFunctor
    {
        std::int32_t target = 0;
        std::int32_t Remap(std::int32_t instanceID, std::uint32_t fieldFlags) override
        {
            return (fieldFlags & 0x80u) ? target : instanceID;
        }
    } functor;
    functor.target = father.GetInstanceID();
    PPtrRemapTransfer transfer(functor, true);
    transform.VirtualTransfer(transfer);
}
