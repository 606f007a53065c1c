#pragma once
// The physics kit's SDK on Bullet: the default SDK factory.

#include "Runtime/Dynamics/PhysicsKit.h"

std::unique_ptr<PhysicsSDK> CreateBulletPhysicsSDK(PhysicsOutputStream& output);
