/*
 * Holds the registered backend creators and calls them on request, so the engine can make the SDK
 * and mesh kit without naming the library.
 */
#include "Runtime/Dynamics/PhysicsKit.h"

#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"

namespace
{
PhysicsKitCreators gCreators;
}

void RegisterPhysicsKitCreators(const PhysicsKitCreators& creators)
{
    // Copied, so the caller's struct may be a temporary.
    gCreators = creators;
}

const PhysicsKitCreators& GetPhysicsKitCreators()
{
    return gCreators;
}

std::unique_ptr<PhysicsSDK> CreatePhysicsSDK(PhysicsOutputStream& output)
{
    return gCreators.createSDK != nullptr ? gCreators.createSDK(output) : nullptr;
}

std::unique_ptr<PhysicsMeshKit> CreatePhysicsMeshKit(PhysicsOutputStream& output)
{
    return gCreators.createMeshKit != nullptr ? gCreators.createMeshKit(output) : nullptr;
}
