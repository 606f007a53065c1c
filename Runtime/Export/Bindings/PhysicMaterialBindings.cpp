// QuarnEngine.PhysicMaterial: materials made by scripts and the friction and bounce values,
// which the material checks and clamps as it takes them.

#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/BindScriptWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include <string>

namespace
{
// Turns the script object into the native material for every accessor made by the macro below. A
// null or destroyed object raises instead of returning, so the reference that comes back can be
// used without a check.
PhysicMaterial& ThisPhysicMaterial(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<PhysicMaterial>(self);
}
} // namespace

namespace script_bindings
{
// Behind the managed constructors: a reset material of the given name (none for a null
// string) bound to the new managed object.
void PhysicMaterial_Internal_CreateDynamicsMaterial(MonoObject* mat, MonoString* name)
{
    // The cast is unchecked and holds because the class ID passed in is that of PhysicMaterial
    // itself.
    auto* material = static_cast<PhysicMaterial*>(
        CreateObjectOfClass(PhysicMaterial::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (material == nullptr)
        return;
    // Reset runs before the name is set, so nothing it writes can replace the caller's name.
    material->Reset();
    // The text is kept in a local because SetName takes a bare character pointer, which must stay
    // valid during the call.
    const std::string text = name != nullptr ? ScriptStringToStdString(name) : std::string();
    material->SetName(text.c_str());
    // Without a managed object the material is still created and named, but stays unbound.
    if (mat != nullptr)
        BindScriptWrapper(AsScriptWrapper(mat), material);
}

// Each use pastes Name into a getter and setter pair: bouncyness yields
// PhysicMaterial_get_bouncyness and PhysicMaterial_set_bouncyness. Both resolve self first, so a
// bad object raises before any value is read or written.
#define MATERIAL_PROPERTY(Name, NativeType, Getter, Setter)                                                           \
    NativeType PhysicMaterial_get_##Name(MonoObject* self)                                                            \
    {                                                                                                                 \
        return ThisPhysicMaterial(self).Getter();                                                                                   \
    }                                                                                                                 \
    void PhysicMaterial_set_##Name(MonoObject* self, NativeType value)                                                \
    {                                                                                                                 \
        ThisPhysicMaterial(self).Setter(value);                                                                                     \
    }

// The two combine modes at the end of this list cross as plain 32-bit integers, with no range
// check on this side.
MATERIAL_PROPERTY(dynamicFriction, float, GetDynamicFriction, SetDynamicFriction)
MATERIAL_PROPERTY(staticFriction, float, GetStaticFriction, SetStaticFriction)
MATERIAL_PROPERTY(bouncyness, float, GetBouncyness, SetBouncyness)
MATERIAL_PROPERTY(frictionDirection2, Vector3f, GetFrictionDirection2, SetFrictionDirection2)
MATERIAL_PROPERTY(dynamicFriction2, float, GetDynamicFriction2, SetDynamicFriction2)
MATERIAL_PROPERTY(staticFriction2, float, GetStaticFriction2, SetStaticFriction2)
MATERIAL_PROPERTY(frictionCombine, std::int32_t, GetFrictionCombine, SetFrictionCombine)
MATERIAL_PROPERTY(bounceCombine, std::int32_t, GetBounceCombine, SetBounceCombine)
#undef MATERIAL_PROPERTY
} // namespace script_bindings
