#pragma once
// The physics kit on Bullet as the rest of the program reaches it: its two creators, and
// their registration with the kit's interface, which the shell (or a tool or test that
// wants Bullet) calls at start-up.

#include "Runtime/Dynamics/PhysicsKit.h"

std::unique_ptr<PhysicsSDK> CreateBulletPhysicsSDK(PhysicsOutputStream& output);
std::unique_ptr<PhysicsMeshKit> CreateBulletPhysicsMeshKit(PhysicsOutputStream& output);
void RegisterBulletPhysicsKit();
