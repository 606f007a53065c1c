#pragma once
// What a fixed step hands to the messages: trigger events, collision records with their
// contact points, joint breaks, and the interpolation record of an interpolated body.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>
#include <vector>

class Collider;
class Rigidbody;

struct TriggerEvent
{
    // 1 enter, 2 leave, 4 stay.
    std::uint32_t status = 0;
    Collider* triggerCollider = nullptr;
    Collider* otherCollider = nullptr;
};

struct ContactPoint
{
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    Vector3f point = Vector3f::zero;
    Vector3f normal = Vector3f::zero;
};

// The parameter of the collision messages. `flipped` tells which side receives: 0 side 0
// (its own collider is collider 0), 1 side 1.
struct Collision
{
    static const char* GetTypeNameStatic() { return "Collision*"; }

    std::uint32_t events = 0;
    std::uint8_t flipped = 0;
    Rigidbody* body0 = nullptr;
    Rigidbody* body1 = nullptr;
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    Vector3f normalForce = Vector3f::zero;
    Vector3f frictionForce = Vector3f::zero;
    Vector3f relativeVelocity = Vector3f::zero;
    std::vector<ContactPoint> contacts;
};

struct JointBreakEvent
{
    float impulse = 0.0f;
    std::int32_t jointInstanceID = 0;
};

struct InterpolationRecord
{
    explicit InterpolationRecord(Rigidbody* owner) : node(this), body(owner) {}

    ListNode<InterpolationRecord> node;
    Vector3f position = Vector3f::zero;
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 0.0f};
    Rigidbody* body;
    // Raised until the next fixed step stores a previous pose.
    bool skip = true;
};
