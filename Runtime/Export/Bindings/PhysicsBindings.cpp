// QuarnEngine.Physics: the world-wide settings and the queries of the physics manager.
// Ray queries normalise the script's direction and miss for one too short to have any;
// hits cross with the hit collider's script twin in place of the engine pointer.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/PhysicsBindingHelpers.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"

#include <vector>

namespace
{
// The limit is exclusive: a direction whose length equals it is still refused.
constexpr float kShortestDirection = 0.00001f;

// The ray along the direction's unit vector; false for a direction too short to have one.
bool MakeQueryRay(const Vector3f& origin, const Vector3f& direction, Ray& ray)
{
    // The comparison is negated so that a NaN length is refused too: NaN > limit is false, and the
    // negation turns that into the early return. A plain length <= limit would let NaN through. On
    // false the ray is left as the caller passed it.
    const float length = Magnitude(direction);
    if (!(length > kShortestDirection))
        return false;
    ray.m_Origin = origin;
    // Direction (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). With a unit direction the
    // query's distance no longer depends on how long the script's vector was.
    ray.m_Direction = direction / length;
    return true;
}

// The cast keeps the bit pattern, so a script mask of -1 becomes 0xFFFFFFFF with all 32 layer bits
// set.
std::uint32_t Mask(std::int32_t layerMask)
{
    return static_cast<std::uint32_t>(layerMask);
}

// Element class of the arrays from Physics_RaycastAll, both the empty one and the filled one.
MonoClass* RaycastHitClass()
{
    return CachedManagedClass(&ManagedClassCache::raycastHit);
}
} // namespace

namespace script_bindings
{
// Reads as the zero vector while there is no physics manager.
Vector3f Physics_get_gravity()
{
    PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr ? manager->GetGravity() : Vector3f::zero;
}

// Without a manager the value is dropped silently, and a later read does not return it.
void Physics_set_gravity(Vector3f value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetGravity(value);
}

// Generates the pair for one float setting: bounceThreshold yields Physics_get_bounceThreshold and
// Physics_set_bounceThreshold. The manager is looked up on each call and not kept; without one the
// getter gives 0 and the setter does nothing. Getter and Setter must name members of
// PhysicsManager.
#define PHYSICS_FLOAT_SETTING(Name, Getter, Setter)                                                                   \
    float Physics_get_##Name()                                                                                        \
    {                                                                                                                 \
        PhysicsManager* manager = GetPhysicsManager();                                                                \
        return manager != nullptr ? manager->Getter() : 0.0f;                                                         \
    }                                                                                                                 \
    void Physics_set_##Name(float value)                                                                              \
    {                                                                                                                 \
        if (PhysicsManager* manager = GetPhysicsManager())                                                            \
            manager->Setter(value);                                                                                   \
    }

PHYSICS_FLOAT_SETTING(minPenetrationForPenalty, GetMinPenetrationForPenalty, SetMinPenetrationForPenalty)
PHYSICS_FLOAT_SETTING(bounceThreshold, GetBounceThreshold, SetBounceThreshold)
PHYSICS_FLOAT_SETTING(sleepVelocity, GetSleepVelocity, SetSleepVelocity)
PHYSICS_FLOAT_SETTING(sleepAngularVelocity, GetSleepAngularVelocity, SetSleepAngularVelocity)
PHYSICS_FLOAT_SETTING(maxAngularVelocity, GetMaxAngularVelocity, SetMaxAngularVelocity)
#undef PHYSICS_FLOAT_SETTING

std::int32_t Physics_get_solverIterationCount()
{
    // Written out by hand because the macro above handles float settings, while this one is an
    // integer. The behaviour without a manager is the same.
    PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr ? manager->GetSolverIterationCount() : 0;
}

void Physics_set_solverIterationCount(std::int32_t value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetSolverIterationCount(value);
}

ScriptBool Physics_Internal_Raycast(Vector3f origin, Vector3f direction, ScriptRaycastHit* hitInfo, float distance,
                                    std::int32_t layermask)
{
    // Cleared before any return, so that a miss leaves a null collider in the script's record. The
    // other fields keep what they held, so they mean something only when the result is 1. The
    // pointer is written unconditionally and must not be null.
    hitInfo->collider = nullptr;
    Ray ray;
    PhysicsManager* manager = GetPhysicsManager();
    // Two cases count as a plain miss and raise nothing: no manager, and a direction that has no
    // unit vector.
    if (manager == nullptr || !MakeQueryRay(origin, direction, ray))
        return 0;
    RaycastHit hit;
    if (!manager->Raycast(ray, distance, hit, Mask(layermask)))
        return 0;
    *hitInfo = ToScriptRaycastHit(hit, GetScriptWrapper(hit.collider));
    return 1;
}

// Answers hit or no hit without filling a hit record, so no collider twin has to be fetched.
ScriptBool Physics_Internal_RaycastTest(Vector3f origin, Vector3f direction, float distance, std::int32_t layermask)
{
    Ray ray;
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr || !MakeQueryRay(origin, direction, ray))
        return 0;
    return ToScriptBool(manager->RaycastTest(ray, distance, Mask(layermask)));
}

MonoArray* Physics_RaycastAll(Vector3f origin, Vector3f direction, float distance, std::int32_t layermask)
{
    Ray ray;
    PhysicsManager* manager = GetPhysicsManager();
    // These cases return an array of length zero and not null, so a script can loop over the
    // result directly.
    if (manager == nullptr || !MakeQueryRay(origin, direction, ray))
        return NewScriptArray(RaycastHitClass(), 0);
    // The const reference serves either way: if the call returns a value, its lifetime is extended
    // to the end of this function, which the loop below needs because it reads the hits again.
    const std::vector<RaycastHit>& hits = manager->RaycastAll(ray, distance, Mask(layermask));
    // The engine's hit has the managed struct's layout up to the collider field, so the
    // array is one block copy whose collider fields are then replaced by their twins.
    static_assert(sizeof(RaycastHit) == sizeof(ScriptRaycastHit) &&
                  offsetof(RaycastHit, collider) == offsetof(ScriptRaycastHit, collider));
    MonoArray* array = NewScriptArrayFromData(hits.empty() ? nullptr : hits.data(), hits.size(), RaycastHitClass());
    if (array == nullptr)
        return nullptr;
    // After the block copy each collider field holds an engine pointer, which must not reach a
    // script. The loop has to cover every element before the array is returned; index i names the
    // same hit on both sides.
    ScriptRaycastHit* elements = ScriptArrayElements<ScriptRaycastHit>(array);
    for (std::size_t i = 0; i < hits.size(); ++i)
        elements[i].collider = GetScriptWrapper(hits[i].collider);
    return array;
}

MonoArray* Physics_OverlapSphere(Vector3f position, float radius, std::int32_t layerMask)
{
    // Collected as Object pointers, the form the array builder takes. Without a manager the list
    // stays empty and goes through the same builder.
    std::vector<Object*> colliders;
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        for (Collider* collider : manager->OverlapSphere(position, radius, Mask(layerMask)))
            colliders.push_back(collider);
    }
    return NewScriptArrayOfWrappers(colliders, Collider::kClassID);
}

ScriptBool Physics_CheckSphere(Vector3f position, float radius, std::int32_t layerMask)
{
    PhysicsManager* manager = GetPhysicsManager();
    // The manager test comes first and short-circuits, so no manager reads as nothing touched.
    return ToScriptBool(manager != nullptr && manager->CheckSphere(position, radius, Mask(layerMask)));
}

ScriptBool Physics_CheckCapsule(Vector3f start, Vector3f end, float radius, std::int32_t layermask)
{
    PhysicsManager* manager = GetPhysicsManager();
    return ToScriptBool(manager != nullptr && manager->CheckCapsule(start, end, radius, Mask(layermask)));
}

// Reads as 0 whatever was assigned, since the setter below discards its argument.
float Physics_get_penetrationPenaltyForce()
{
    return 0.0f;
}

void Physics_set_penetrationPenaltyForce(float)
{
}

// Both colliders are resolved before the manager is looked up, so a bad argument raises even when
// there is no manager. The second is resolved first, so when both are bad the raise comes from
// collider2. A zero ignore is passed on as false, so one call serves both directions.
void Physics_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, ScriptBool ignore)
{
    Collider& second = ScriptWrapperToNativeOrRaise<Collider>(collider2);
    Collider& first = ScriptWrapperToNativeOrRaise<Collider>(collider1);
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->IgnoreCollision(first, second, ignore != 0);
}
} // namespace script_bindings
