#pragma once
// What the physics binding files share: a query's hit as scripts hold it, and the typed
// twin of a stored object reference.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/PhysicsScriptTypes.h"
#include "Runtime/Mono/ScriptWrappers.h"

#include <cstdint>

inline ScriptRaycastHit ToScriptRaycastHit(const RaycastHit& hit, MonoObject* collider)
{
    ScriptRaycastHit out;
    out.point = hit.point;
    out.normal = hit.normal;
    out.faceIndex = static_cast<std::int32_t>(hit.faceIndex);
    out.distance = hit.distance;
    out.barycentricCoordinate = Vector2f{hit.u, hit.v};
    out.collider = collider;
    return out;
}

// The engine object of an argument twin when it is of class T; null for null, a destroyed
// object and one of another class, so that a setter never stores a reference of the
// wrong class.
template <class T>
T* ScriptWrapperToObjectOfClass(MonoObject* wrapper)
{
    Object* object = ScriptWrapperToObject(wrapper);
    const bool isOfClass = object != nullptr && Object::IsDerivedFromClassID(object->GetClassID(), T::kClassID);
    return isOfClass ? static_cast<T*>(object) : nullptr;
}

// The twin of the stored reference when it names an object of class T; null otherwise, so
// that a reference of another class (from a damaged file) never reaches a script.
template <class T>
MonoObject* TypedScriptWrapperForInstanceID(std::int32_t instanceID)
{
    return instanceID != 0 ? GetScriptWrapper(dynamic_instanceID_cast<T>(instanceID)) : nullptr;
}
