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

// The collider is resolved before the mesh argument is looked at, so a bad self raises with
// nothing changed.
void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    MeshCollider& collider = ScriptWrapperToNativeOrRaise<MeshCollider>(self);
    // The lookup names Mesh as the class it wants, so the collider is handed a mesh pointer and
    // not whatever object the script reference happens to name.
    collider.SetSharedMesh(ScriptWrapperToObjectOfClass<Mesh>(value));
}

// In these lists the script property comes second, followed by the native getter and setter it
// forwards to. The non-bool form also names the type that crosses, which has to agree with both
// accessors.
INSTANCE_BOOL_PROPERTY(MeshCollider, convex, GetConvex, SetConvex)
INSTANCE_BOOL_PROPERTY(MeshCollider, smoothSphereCollisions, GetSmoothSphereCollisions, SetSmoothSphereCollisions)

INSTANCE_PROPERTY(WheelCollider, center, Vector3f, GetCenter, SetCenter)
INSTANCE_PROPERTY(WheelCollider, radius, float, GetRadius, SetRadius)
INSTANCE_PROPERTY(WheelCollider, suspensionDistance, float, GetSuspensionDistance, SetSuspensionDistance)
INSTANCE_PROPERTY(WheelCollider, suspensionSpring, JointSpring, GetSuspensionSpring, SetSuspensionSpring)
INSTANCE_PROPERTY(WheelCollider, mass, float, GetMass, SetMass)
INSTANCE_PROPERTY(WheelCollider, forwardFriction, WheelFrictionCurve, GetForwardFriction, SetForwardFriction)
INSTANCE_PROPERTY(WheelCollider, sidewaysFriction, WheelFrictionCurve, GetSidewaysFriction, SetSidewaysFriction)
INSTANCE_PROPERTY(WheelCollider, motorTorque, float, GetMotorTorque, SetMotorTorque)
INSTANCE_PROPERTY(WheelCollider, brakeTorque, float, GetBrakeTorque, SetBrakeTorque)
INSTANCE_PROPERTY(WheelCollider, steerAngle, float, GetSteerAngle, SetSteerAngle)

ScriptBool WheelCollider_get_isGrounded(MonoObject* self)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<WheelCollider>(self).IsGrounded());
}

// Like isGrounded, this has a getter but no setter: scripts read the wheel's speed and change it
// through torque and brake.
float WheelCollider_get_rpm(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<WheelCollider>(self).GetRpm();
}

// Without a contact the script's record keeps what it held.
ScriptBool WheelCollider_GetGroundHit(MonoObject* self, ScriptWheelHit* hit)
{
    // The contact is taken into a native record first, so the script's record is written after
    // GetGroundHit has reported success and not before.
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
    // The native record holds a native collider, while the script's holds a managed object. This
    // field therefore goes through the wrapper lookup, and the two records cannot be copied as one
    // block.
    hit->collider = GetScriptWrapper(contact.collider);
    return 1;
}

Vector2f RaycastHit_CalculateRaycastTexCoord(MonoObject* col, Vector2f uv, Vector3f point, std::int32_t face,
                                             std::int32_t textcoord)
{
    // This is a static helper with no instance to check, so a null collider does not raise:
    // RaycastTexCoord receives a null pointer and decides the result.
    return RaycastTexCoord(ScriptWrapperToNativeOrNull<Collider>(col), uv, point, face, textcoord);
}
} // namespace script_bindings
