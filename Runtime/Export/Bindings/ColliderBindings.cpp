// QuarnEngine.Collider and the box, sphere, capsule and raycast colliders. Material
// references cross as twins of PhysicMaterial only: a stored reference that names an
// object of another class reads as null, and a twin of another class is stored as none.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/PhysicsBindingHelpers.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/AABB.h"

namespace
{
Collider& ThisCollider(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Collider>(self);
}
} // namespace

namespace script_bindings
{
MonoObject* Collider_get_attachedRigidbody(MonoObject* self)
{
    return GetScriptWrapper(ThisCollider(self).GetAttachedRigidbody());
}

ScriptBool Collider_get_isTrigger(MonoObject* self)
{
    return ToScriptBool(ThisCollider(self).GetIsTrigger());
}

void Collider_set_isTrigger(MonoObject* self, ScriptBool value)
{
    ThisCollider(self).SetIsTrigger(value != 0);
}

// The collider's own copy of its material, made (and used from then on) on first read.
MonoObject* Collider_get_material(MonoObject* self)
{
    Collider& collider = ThisCollider(self);
    PhysicMaterial* stored = dynamic_instanceID_cast<PhysicMaterial>(collider.GetMaterialInstanceID());
    PhysicMaterial* instance = GetOrCreatePhysicMaterialInstance(stored, &collider);
    if (instance != stored)
        collider.SetMaterial(instance);
    return GetScriptWrapper(instance);
}

void Collider_set_sharedMaterial(MonoObject* self, MonoObject* value)
{
    Collider& collider = ThisCollider(self);
    collider.SetMaterial(ScriptWrapperToObjectOfClass<PhysicMaterial>(value));
}

MonoObject* Collider_get_sharedMaterial(MonoObject* self)
{
    return TypedScriptWrapperForInstanceID<PhysicMaterial>(ThisCollider(self).GetMaterialInstanceID());
}

Vector3f Collider_ClosestPointOnBounds(MonoObject* self, Vector3f position)
{
    float squaredDistance = 0.0f;
    return ThisCollider(self).ClosestPointOnBounds(position, squaredDistance);
}

AABB Collider_get_bounds(MonoObject* self)
{
    AABB bounds;
    ThisCollider(self).GetBounds(bounds.m_Center, bounds.m_Extent);
    return bounds;
}

// The ray is taken as given: a collider ray cast neither normalises nor tests it.
ScriptBool Collider_Internal_Raycast(MonoObject* self, Vector3f origin, Vector3f direction,
                                     ScriptRaycastHit* hitInfo, float distance)
{
    hitInfo->collider = nullptr;
    Collider& collider = ThisCollider(self);
    RaycastHit hit;
    if (!collider.Raycast(Ray{origin, direction}, distance, hit))
        return 0;
    *hitInfo = ToScriptRaycastHit(hit, self);
    return 1;
}

INSTANCE_PROPERTY(BoxCollider, center, Vector3f, GetCenter, SetCenter)
INSTANCE_PROPERTY(BoxCollider, size, Vector3f, GetSize, SetSize)
INSTANCE_PROPERTY(SphereCollider, center, Vector3f, GetCenter, SetCenter)
INSTANCE_PROPERTY(SphereCollider, radius, float, GetRadius, SetRadius)
INSTANCE_PROPERTY(CapsuleCollider, center, Vector3f, GetCenter, SetCenter)
INSTANCE_PROPERTY(CapsuleCollider, radius, float, GetRadius, SetRadius)
INSTANCE_PROPERTY(CapsuleCollider, height, float, GetHeight, SetHeight)
INSTANCE_PROPERTY(CapsuleCollider, direction, std::int32_t, GetDirection, SetDirection)
INSTANCE_PROPERTY(RaycastCollider, center, Vector3f, GetCenter, SetCenter)
INSTANCE_PROPERTY(RaycastCollider, length, float, GetLength, SetLength)
} // namespace script_bindings
