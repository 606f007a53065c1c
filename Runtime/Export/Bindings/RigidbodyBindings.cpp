// QuarnEngine.Rigidbody and QuarnEngine.ConstantForce: each call resolves the body (a null
// or destroyed one raises NullReferenceException) and forwards to it. The constant force's
// four vectors are read and written in place.

#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"

namespace
{
// Hands back a reference rather than a pointer, so the functions below chain straight into the
// native call without a null test. A self that cannot be resolved leaves through the managed
// exception before the body is touched.
Rigidbody& Body(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Rigidbody>(self);
}
} // namespace

namespace script_bindings
{
// A property read and written through the body's getter and setter.
#define RIGIDBODY_PROPERTY(Name, NativeType, Getter, Setter)                                                          \
    NativeType Rigidbody_get_##Name(MonoObject* self)                                                                 \
    {                                                                                                                 \
        return Body(self).Getter();                                                                                   \
    }                                                                                                                 \
    void Rigidbody_set_##Name(MonoObject* self, NativeType value)                                                     \
    {                                                                                                                 \
        Body(self).Setter(value);                                                                                     \
    }

// Booleans need their own macro because they cross the script boundary as ScriptBool. The getter
// converts with ToScriptBool, and the setter compares with zero, so an incoming 2 sets the
// property to true just as 1 does.
#define RIGIDBODY_BOOL_PROPERTY(Name, Getter, Setter)                                                                 \
    ScriptBool Rigidbody_get_##Name(MonoObject* self)                                                                 \
    {                                                                                                                 \
        return ToScriptBool(Body(self).Getter());                                                                     \
    }                                                                                                                 \
    void Rigidbody_set_##Name(MonoObject* self, ScriptBool value)                                                     \
    {                                                                                                                 \
        Body(self).Setter(value != 0);                                                                                \
    }

// The first argument is pasted behind the fixed prefixes: velocity yields Rigidbody_get_velocity
// and Rigidbody_set_velocity, so renaming an entry renames both functions. Values pass through as
// given, without a range check here; interpolation and solverIterationCount travel as plain 32-bit
// integers.
RIGIDBODY_PROPERTY(velocity, Vector3f, GetVelocity, SetVelocity)
RIGIDBODY_PROPERTY(angularVelocity, Vector3f, GetAngularVelocity, SetAngularVelocity)
RIGIDBODY_PROPERTY(drag, float, GetDrag, SetDrag)
RIGIDBODY_PROPERTY(angularDrag, float, GetAngularDrag, SetAngularDrag)
RIGIDBODY_PROPERTY(mass, float, GetMass, SetMass)
RIGIDBODY_BOOL_PROPERTY(useGravity, GetUseGravity, SetUseGravity)
RIGIDBODY_BOOL_PROPERTY(isKinematic, IsKinematic, SetIsKinematic)
RIGIDBODY_BOOL_PROPERTY(freezeRotation, GetFreezeRotation, SetFreezeRotation)
RIGIDBODY_PROPERTY(centerOfMass, Vector3f, GetCenterOfMass, SetCenterOfMass)
RIGIDBODY_PROPERTY(inertiaTensorRotation, Quaternionf, GetInertiaTensorRotation, SetInertiaTensorRotation)
RIGIDBODY_PROPERTY(inertiaTensor, Vector3f, GetInertiaTensor, SetInertiaTensor)
RIGIDBODY_BOOL_PROPERTY(detectCollisions, GetDetectCollisions, SetDetectCollisions)
RIGIDBODY_BOOL_PROPERTY(useConeFriction, GetUseConeFriction, SetUseConeFriction)
RIGIDBODY_PROPERTY(position, Vector3f, GetPosition, SetPosition)
RIGIDBODY_PROPERTY(rotation, Quaternionf, GetRotation, SetRotation)
RIGIDBODY_PROPERTY(interpolation, std::int32_t, GetInterpolation, SetInterpolation)
RIGIDBODY_PROPERTY(solverIterationCount, std::int32_t, GetSolverIterationCount, SetSolverIterationCount)
RIGIDBODY_PROPERTY(sleepVelocity, float, GetSleepVelocity, SetSleepVelocity)
RIGIDBODY_PROPERTY(sleepAngularVelocity, float, GetSleepAngularVelocity, SetSleepAngularVelocity)
RIGIDBODY_PROPERTY(maxAngularVelocity, float, GetMaxAngularVelocity, SetMaxAngularVelocity)
#undef RIGIDBODY_PROPERTY
#undef RIGIDBODY_BOOL_PROPERTY

void Rigidbody_SetDensity(MonoObject* self, float density)
{
    // The density goes on unchecked, so zero and negative values reach the body as they are.
    Body(self).SetDensity(density);
}

// The mode stays a raw 32-bit integer up to the native method; an out-of-range value is not caught
// at this level. The same holds for the other force and torque calls below.
void Rigidbody_AddForce(MonoObject* self, Vector3f force, std::int32_t mode)
{
    Body(self).AddForce(force, mode);
}

void Rigidbody_AddRelativeForce(MonoObject* self, Vector3f force, std::int32_t mode)
{
    // The vector is passed on untransformed. What sets this apart from Rigidbody_AddForce is only
    // the native method it calls.
    Body(self).AddRelativeForce(force, mode);
}

void Rigidbody_AddTorque(MonoObject* self, Vector3f torque, std::int32_t mode)
{
    // Force and torque calls have the same parameter types, so calling the wrong native method
    // here would still compile.
    Body(self).AddTorque(torque, mode);
}

void Rigidbody_AddRelativeTorque(MonoObject* self, Vector3f torque, std::int32_t mode)
{
    // As with the relative force, no conversion of the torque happens before the native call.
    Body(self).AddRelativeTorque(torque, mode);
}

void Rigidbody_AddForceAtPosition(MonoObject* self, Vector3f force, Vector3f position, std::int32_t mode)
{
    // Force comes first and position second. Both are Vector3f, so swapping them would compile
    // without a warning.
    Body(self).AddForceAtPosition(force, position, mode);
}

void Rigidbody_AddExplosionForce(MonoObject* self, float explosionForce, Vector3f explosionPosition,
                                 float explosionRadius, float upwardsModifier, std::int32_t mode)
{
    // The radius and the upwards modifier are neighbouring floats, so their order has to be kept
    // by hand; the compiler would accept them reversed.
    Body(self).AddExplosionForce(explosionForce, explosionPosition, explosionRadius, upwardsModifier, mode);
}

Vector3f Rigidbody_ClosestPointOnBounds(MonoObject* self, Vector3f position)
{
    // Exists only to fill the native method's second argument. Its value is dropped, and the
    // script receives just the point.
    float squaredDistance = 0.0f;
    return Body(self).ClosestPointOnBounds(position, squaredDistance);
}

// Takes its point as relativePoint, where Rigidbody_GetPointVelocity takes worldPoint. Both are
// plain Vector3f values, so a point given in the wrong space is not detected here.
Vector3f Rigidbody_GetRelativePointVelocity(MonoObject* self, Vector3f relativePoint)
{
    return Body(self).GetRelativePointVelocity(relativePoint);
}

Vector3f Rigidbody_GetPointVelocity(MonoObject* self, Vector3f worldPoint)
{
    // The point is forwarded as it came, without being converted to the body's space first.
    return Body(self).GetPointVelocity(worldPoint);
}

// Written out by hand because it has no setter; RIGIDBODY_PROPERTY would define one as well.
Vector3f Rigidbody_get_worldCenterOfMass(MonoObject* self)
{
    return Body(self).GetWorldCenterOfMass();
}

// Not the same as assigning the position property: that goes through SetPosition, while this calls
// the body's separate MovePosition.
void Rigidbody_MovePosition(MonoObject* self, Vector3f position)
{
    Body(self).MovePosition(position);
}

// The counterpart for rotation, separate from the rotation property's SetRotation. The quaternion
// is not normalized on the way.
void Rigidbody_MoveRotation(MonoObject* self, Quaternionf rot)
{
    Body(self).MoveRotation(rot);
}

void Rigidbody_Sleep(MonoObject* self)
{
    // Affects only the body that self resolves to, and returns nothing; a script asks for the
    // resulting state through Rigidbody_IsSleeping.
    Body(self).Sleep();
}

ScriptBool Rigidbody_IsSleeping(MonoObject* self)
{
    // The native bool is converted to ScriptBool here, as in the boolean properties above.
    return ToScriptBool(Body(self).IsSleeping());
}

void Rigidbody_WakeUp(MonoObject* self)
{
    Body(self).WakeUp();
}

// Resolves a ConstantForce instead of using Body, and accesses the field itself. No setter runs on
// a write, so nothing clamps or reacts to the new value, and a read returns whatever was stored
// last.
#define CONSTANT_FORCE_VECTOR(Name, Field)                                                                            \
    Vector3f ConstantForce_get_##Name(MonoObject* self)                                                               \
    {                                                                                                                 \
        return ScriptWrapperToNativeOrRaise<ConstantForce>(self).Field;                                               \
    }                                                                                                                 \
    void ConstantForce_set_##Name(MonoObject* self, Vector3f value)                                                   \
    {                                                                                                                 \
        ScriptWrapperToNativeOrRaise<ConstantForce>(self).Field = value;                                              \
    }

// Each entry has its own field, so setting force leaves relativeForce as it was, and likewise for
// the two torques.
CONSTANT_FORCE_VECTOR(force, m_Force)
CONSTANT_FORCE_VECTOR(relativeForce, m_RelativeForce)
CONSTANT_FORCE_VECTOR(torque, m_Torque)
CONSTANT_FORCE_VECTOR(relativeTorque, m_RelativeTorque)
#undef CONSTANT_FORCE_VECTOR
} // namespace script_bindings
