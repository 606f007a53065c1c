// QuarnEngine.MeshCollider, QuarnEngine.WheelCollider and the texture coordinate behind
// RaycastHit: each instance call resolves its collider (a null or destroyed one raises
// NullReferenceException) and forwards to it. The mesh crosses as a twin of Mesh only.

#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/PhysicsBindingHelpers.h"
#include "Runtime/Export/Bindings/RaycastTexCoord.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Filters/Mesh/Mesh.h"

namespace script_bindings
{
// A stored reference naming an object of another class resolves to null.
MonoObject* MeshCollider_get_sharedMesh(MonoObject* self)
{
    return GetScriptWrapper(ScriptWrapperToNativeOrRaise<MeshCollider>(self).GetSharedMesh());
}

void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    MeshCollider& collider = ScriptWrapperToNativeOrRaise<MeshCollider>(self);
    collider.SetSharedMesh(ScriptWrapperToObjectOfClass<Mesh>(value));
}

#define COLLIDER_PROPERTY(Class, Name, NativeType, Getter, Setter)                                                    \
    NativeType Class##_get_##Name(MonoObject* self)                                                                   \
    {                                                                                                                 \
        return ScriptWrapperToNativeOrRaise<Class>(self).Getter();                                                    \
    }                                                                                                                 \
    void Class##_set_##Name(MonoObject* self, NativeType value)                                                       \
    {                                                                                                                 \
        ScriptWrapperToNativeOrRaise<Class>(self).Setter(value);                                                      \
    }

#define COLLIDER_BOOL_PROPERTY(Class, Name, Getter, Setter)                                                           \
    ScriptBool Class##_get_##Name(MonoObject* self)                                                                   \
    {                                                                                                                 \
        return ToScriptBool(ScriptWrapperToNativeOrRaise<Class>(self).Getter());                                      \
    }                                                                                                                 \
    void Class##_set_##Name(MonoObject* self, ScriptBool value)                                                       \
    {                                                                                                                 \
        ScriptWrapperToNativeOrRaise<Class>(self).Setter(value != 0);                                                 \
    }

COLLIDER_BOOL_PROPERTY(MeshCollider, convex, GetConvex, SetConvex)
COLLIDER_BOOL_PROPERTY(MeshCollider, smoothSphereCollisions, GetSmoothSphereCollisions, SetSmoothSphereCollisions)

COLLIDER_PROPERTY(WheelCollider, center, Vector3f, GetCenter, SetCenter)
COLLIDER_PROPERTY(WheelCollider, radius, float, GetRadius, SetRadius)
COLLIDER_PROPERTY(WheelCollider, suspensionDistance, float, GetSuspensionDistance, SetSuspensionDistance)
COLLIDER_PROPERTY(WheelCollider, suspensionSpring, JointSpring, GetSuspensionSpring, SetSuspensionSpring)
COLLIDER_PROPERTY(WheelCollider, mass, float, GetMass, SetMass)
COLLIDER_PROPERTY(WheelCollider, forwardFriction, WheelFrictionCurve, GetForwardFriction, SetForwardFriction)
COLLIDER_PROPERTY(WheelCollider, sidewaysFriction, WheelFrictionCurve, GetSidewaysFriction, SetSidewaysFriction)
COLLIDER_PROPERTY(WheelCollider, motorTorque, float, GetMotorTorque, SetMotorTorque)
COLLIDER_PROPERTY(WheelCollider, brakeTorque, float, GetBrakeTorque, SetBrakeTorque)
COLLIDER_PROPERTY(WheelCollider, steerAngle, float, GetSteerAngle, SetSteerAngle)
#undef COLLIDER_BOOL_PROPERTY
#undef COLLIDER_PROPERTY

ScriptBool WheelCollider_get_isGrounded(MonoObject* self)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<WheelCollider>(self).IsGrounded());
}

float WheelCollider_get_rpm(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<WheelCollider>(self).GetRpm();
}

// Without a contact the script's record keeps what it held.
ScriptBool WheelCollider_GetGroundHit(MonoObject* self, ScriptWheelHit* hit)
{
    WheelHit contact;
    if (!ScriptWrapperToNativeOrRaise<WheelCollider>(self).GetGroundHit(contact))
        return 0;
    hit->point = contact.point;
    hit->normal = contact.normal;
    hit->forwardDir = contact.forwardDir;
    hit->sidewaysDir = contact.sidewaysDir;
    hit->force = contact.force;
    hit->forwardSlip = contact.forwardSlip;
    hit->sidewaysSlip = contact.sidewaysSlip;
    hit->collider = GetScriptWrapper(contact.collider);
    return 1;
}

Vector2f RaycastHit_CalculateRaycastTexCoord(MonoObject* col, Vector2f uv, Vector3f point, std::int32_t face,
                                             std::int32_t textcoord)
{
    return RaycastTexCoord(ScriptWrapperToNativeOrNull<Collider>(col), uv, point, face, textcoord);
}
} // namespace script_bindings
