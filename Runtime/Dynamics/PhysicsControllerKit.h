#pragma once
// Character controllers of the physics kit: a capsule moved by sweeps, sliding along what
// it meets, climbing steps up to its step offset and slopes up to its limit, and telling
// a callback of every shape it hits. In the scene the capsule is a kinematic body that
// bodies collide with and queries find.

#include "Runtime/Math/Vector3.h"

#include <cstdint>

class PhysicsShape;

// Collision flags of a move.
enum PhysicsControllerFlags : unsigned
{
    kPhysicsControllerSides = 1,
    kPhysicsControllerAbove = 2,
    kPhysicsControllerBelow = 4,
};

struct PhysicsControllerHit
{
    PhysicsShape* shape = nullptr;
    Vector3f point = Vector3f::zero;
    Vector3f normal = Vector3f::zero;
    Vector3f direction = Vector3f::zero;
    float length = 0.0f;
};

class PhysicsControllerHitReport
{
public:
    virtual ~PhysicsControllerHitReport() = default;
    // True asks the kit to push the body that was hit.
    virtual bool OnShapeHit(const PhysicsControllerHit& hit) = 0;
};

struct PhysicsControllerDesc
{
    // The capsule's centre.
    Vector3f position = Vector3f::zero;
    float radius = 0.5f;
    // Between the two caps.
    float height = 1.0f;
    // The cosine of the steepest walkable slope.
    float slopeLimit = 0.707f;
    float skinWidth = 0.1f;
    float stepOffset = 0.5f;
    PhysicsControllerHitReport* callback = nullptr;
    void* userData = nullptr;
};

class PhysicsController
{
public:
    virtual ~PhysicsController() = default;
    virtual Vector3f GetPosition() const = 0;
    virtual void SetPosition(const Vector3f& position) = 0;
    // Moves by the displacement against shapes of the groups in the mask; a move shorter
    // than minDistance is not carried out. Answers the collision flags.
    virtual unsigned Move(const Vector3f& displacement, std::uint32_t groupMask, float minDistance) = 0;
    virtual void SetRadius(float radius) = 0;
    virtual void SetHeight(float height) = 0;
    virtual void SetStepOffset(float offset) = 0;
    // Off: the capsule neither collides nor stops at anything.
    virtual void SetCollision(bool collide) = 0;
    // The capsule's shape in the scene.
    virtual PhysicsShape* GetShape() const = 0;
};
