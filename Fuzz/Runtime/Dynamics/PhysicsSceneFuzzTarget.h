#pragma once
// The input of the physics scene fuzzer: records of a kind byte, a 16-bit little-endian
// length and that many bytes. The bytes of a component record start with its game
// object's position (three floats), then the component's stored fields in the native
// byte order; a manager record holds the physics manager's stored fields, a material
// record a physic material's (given to the last collider).

#include <cstdint>

enum PhysicsFuzzRecordKind : std::uint8_t
{
    kPhysicsFuzzManager = 0,
    kPhysicsFuzzRigidbody = 1,
    kPhysicsFuzzBoxCollider = 2,
    kPhysicsFuzzSphereCollider = 3,
    kPhysicsFuzzCapsuleCollider = 4,
    kPhysicsFuzzRaycastCollider = 5,
    kPhysicsFuzzConstantForce = 6,
    kPhysicsFuzzMaterial = 7,
    kPhysicsFuzzRecordKinds = 8,
};
