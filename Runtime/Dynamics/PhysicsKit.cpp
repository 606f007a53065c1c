#include "Runtime/Dynamics/PhysicsKit.h"

#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"

namespace
{
PhysicsSDKFactory gFactory = &CreateBulletPhysicsSDK;
}

void SetPhysicsSDKFactory(PhysicsSDKFactory factory)
{
    gFactory = factory != nullptr ? factory : &CreateBulletPhysicsSDK;
}

std::unique_ptr<PhysicsSDK> CreatePhysicsSDK(PhysicsOutputStream& output)
{
    return gFactory(output);
}
