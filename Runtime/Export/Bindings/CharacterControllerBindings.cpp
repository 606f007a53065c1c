// QuarnEngine.CharacterController: moves and settings forwarded to the controller (a null
// or destroyed one raises NullReferenceException), and the script's ControllerColliderHit
// for each hit a move reports to the controller's game object.

#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptWrappers.h"

namespace
{
CharacterController& ThisCharacterController(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<CharacterController>(self);
}

// Accepts a null class and then returns null, so callers have a single pointer to test whether the
// class or the field is missing.
MonoClassField* HitField(MonoClass* klass, const char* name)
{
    return klass != nullptr ? mono_class_get_field_from_name(klass, name) : nullptr;
}

// Writes one field by name and silently skips a name the class lacks, so a renamed managed field
// keeps its initial value. Mono expects the address of a value-type value, but for a reference
// field the object reference itself.
void SetHitField(MonoObject* object, const char* name, void* value)
{
    if (MonoClassField* field = HitField(mono_object_get_class(object), name))
        mono_field_set_value(object, field, value);
}

// Null until the mono manager exists; the converter then makes no hit object.
MonoClass* ControllerHitClass()
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr ? manager->GetManagedClassCache().controllerColliderHit : nullptr;
}

// A new script object per hit, its push flag starting from the record's: every script on
// the game object sees what the scripts before it decided.
MonoObject* ScriptControllerHitFromRecord(void* record)
{
    MonoClass* klass = ControllerHitClass();
    if (klass == nullptr || record == nullptr)
        return nullptr;
    // The record arrives untyped and is cast unchecked, so the caller must pass a
    // ControllerColliderHit.
    ControllerColliderHit& hit = *static_cast<ControllerColliderHit*>(record);
    // Mono only allocates here and runs no constructor: the fields start out zeroed, and whatever
    // scripts should see has to be set below.
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    if (object == nullptr)
        return nullptr;
    // The two object fields take the twin itself, while the fields after them take the address of
    // a value.
    SetHitField(object, "m_Controller", GetScriptWrapper(hit.controller));
    SetHitField(object, "m_Collider", GetScriptWrapper(hit.collider));
    SetHitField(object, "m_Point", &hit.point);
    SetHitField(object, "m_Normal", &hit.normal);
    SetHitField(object, "m_MoveDirection", &hit.moveDirection);
    SetHitField(object, "m_MoveLength", &hit.moveLength);
    // Converted into a local first, because Mono copies from the address given and the managed
    // field has the width of a ScriptBool, not of a C++ bool.
    ScriptBool push = ToScriptBool(hit.push);
    SetHitField(object, "m_Push", &push);
    return object;
}

// The push flag a script left on the object goes back to the controller.
void ReadBackScriptControllerHit(MonoObject* object, void* record)
{
    // Without an object or its push field the record keeps the flag it had. For example, if the
    // record says true and a script sets m_Push to 0, false is stored here, and the next script's
    // object starts at 0.
    MonoClassField* field = object != nullptr ? HitField(mono_object_get_class(object), "m_Push") : nullptr;
    if (field == nullptr || record == nullptr)
        return;
    ScriptBool push = 0;
    mono_field_get_value(object, field, &push);
    static_cast<ControllerColliderHit*>(record)->push = push != 0;
}

// Installs both converters as a side effect of static initialization, so no function has to be
// called for it. The comma operator drops the call's result and gives the constant its value of
// true.
[[maybe_unused]] const bool kHitConverterInstalled =
    (SetScriptControllerHitConverter({&ScriptControllerHitFromRecord, &ReadBackScriptControllerHit}), true);
} // namespace

namespace script_bindings
{
// Takes a speed and answers with a bool, whereas CharacterController_Move takes a motion and
// returns the collision flags.
ScriptBool CharacterController_SimpleMove(MonoObject* self, Vector3f speed)
{
    return ToScriptBool(ThisCharacterController(self).SimpleMove(speed));
}

std::int32_t CharacterController_Move(MonoObject* self, Vector3f motion)
{
    // The flags cross as a plain integer, as they do in CharacterController_get_collisionFlags.
    return static_cast<std::int32_t>(ThisCharacterController(self).Move(motion));
}

ScriptBool CharacterController_get_isGrounded(MonoObject* self)
{
    return ToScriptBool(ThisCharacterController(self).IsGrounded());
}

Vector3f CharacterController_get_velocity(MonoObject* self)
{
    return ThisCharacterController(self).GetVelocity();
}

std::int32_t CharacterController_get_collisionFlags(MonoObject* self)
{
    return static_cast<std::int32_t>(ThisCharacterController(self).GetCollisionFlags());
}

// Defines a getter and setter pair like the camera's float macro, but takes the type as well,
// because the center is a vector. The name is pasted into the function names and must match the
// generated declarations.
#define CONTROLLER_PROPERTY(Name, NativeType, Getter, Setter)                                                         \
    NativeType CharacterController_get_##Name(MonoObject* self)                                                       \
    {                                                                                                                 \
        return ThisCharacterController(self).Getter();                                                                                   \
    }                                                                                                                 \
    void CharacterController_set_##Name(MonoObject* self, NativeType value)                                           \
    {                                                                                                                 \
        ThisCharacterController(self).Setter(value);                                                                                     \
    }

// This line defines CharacterController_get_radius and CharacterController_set_radius; values are
// forwarded without a range check here.
CONTROLLER_PROPERTY(radius, float, GetRadius, SetRadius)
CONTROLLER_PROPERTY(height, float, GetHeight, SetHeight)
CONTROLLER_PROPERTY(center, Vector3f, GetCenter, SetCenter)
CONTROLLER_PROPERTY(slopeLimit, float, GetSlopeLimit, SetSlopeLimit)
CONTROLLER_PROPERTY(stepOffset, float, GetStepOffset, SetStepOffset)
#undef CONTROLLER_PROPERTY

ScriptBool CharacterController_get_detectCollisions(MonoObject* self)
{
    // Written out by hand because a bool must cross as a ScriptBool, a conversion the macro above
    // does not make.
    return ToScriptBool(ThisCharacterController(self).GetDetectCollisions());
}

void CharacterController_set_detectCollisions(MonoObject* self, ScriptBool value)
{
    ThisCharacterController(self).SetDetectCollisions(value != 0);
}
} // namespace script_bindings
