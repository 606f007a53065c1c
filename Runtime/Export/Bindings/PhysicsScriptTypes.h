#pragma once
// The physics records that scripts hold and that carry collider references: their managed
// layouts on the 64-bit runtime. The engine fills these mirrors and checks their offsets
// against the managed structs by field name.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedStructLayout.h"
#include "Runtime/Mono/MonoTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

// QuarnEngine.RaycastHit.
struct ScriptRaycastHit
{
    Vector3f point;
    Vector3f normal;
    std::int32_t faceIndex;
    float distance;
    Vector2f barycentricCoordinate;
    MonoObject* collider;
};

// QuarnEngine.ContactPoint.
struct ScriptContactPoint
{
    Vector3f point;
    Vector3f normal;
    MonoObject* thisCollider;
    MonoObject* otherCollider;
};

// QuarnEngine.WheelHit: the wheel's contact, its collider as the collider's twin.
struct ScriptWheelHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force;
    float forwardSlip;
    float sidewaysSlip;
    MonoObject* collider;
};

inline constexpr std::array<ManagedFieldExpectation, 6> kScriptRaycastHitFields = {{
    {"point", offsetof(ScriptRaycastHit, point)},
    {"normal", offsetof(ScriptRaycastHit, normal)},
    {"faceIndex", offsetof(ScriptRaycastHit, faceIndex)},
    {"distance", offsetof(ScriptRaycastHit, distance)},
    {"barycentricCoordinate", offsetof(ScriptRaycastHit, barycentricCoordinate)},
    {"collider", offsetof(ScriptRaycastHit, collider)},
}};

inline constexpr std::array<ManagedFieldExpectation, 4> kScriptContactPointFields = {{
    {"point", offsetof(ScriptContactPoint, point)},
    {"normal", offsetof(ScriptContactPoint, normal)},
    {"thisCollider", offsetof(ScriptContactPoint, thisCollider)},
    {"otherCollider", offsetof(ScriptContactPoint, otherCollider)},
}};

inline constexpr std::array<ManagedFieldExpectation, 8> kScriptWheelHitFields = {{
    {"point", offsetof(ScriptWheelHit, point)},
    {"normal", offsetof(ScriptWheelHit, normal)},
    {"forwardDir", offsetof(ScriptWheelHit, forwardDir)},
    {"sidewaysDir", offsetof(ScriptWheelHit, sidewaysDir)},
    {"force", offsetof(ScriptWheelHit, force)},
    {"forwardSlip", offsetof(ScriptWheelHit, forwardSlip)},
    {"sidewaysSlip", offsetof(ScriptWheelHit, sidewaysSlip)},
    {"collider", offsetof(ScriptWheelHit, collider)},
}};
