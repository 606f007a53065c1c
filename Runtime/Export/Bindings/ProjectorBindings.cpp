// QuarnEngine.Projector and QuarnEngine.LensFlare (a null or destroyed component raises
// NullReferenceException).

#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/PhysicsBindingHelpers.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ScriptExceptions.h"

namespace
{
// Resolves self for the lens flare accessors below, which therefore need no null check of their
// own.
LensFlare& LensFlareOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<LensFlare>(self);
}

// The same for projectors; the reference is used within the one call and not kept.
Projector& ProjectorOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Projector>(self);
}
} // namespace

namespace script_bindings
{
INSTANCE_PROPERTY(Projector, nearClipPlane, float, GetNearClipPlane, SetNearClipPlane)
INSTANCE_PROPERTY(Projector, farClipPlane, float, GetFarClipPlane, SetFarClipPlane)
INSTANCE_PROPERTY(Projector, fieldOfView, float, GetFieldOfView, SetFieldOfView)
INSTANCE_PROPERTY(Projector, aspectRatio, float, GetAspectRatio, SetAspectRatio)
INSTANCE_BOOL_PROPERTY(Projector, orthographic, GetOrthographic, SetOrthographic)
INSTANCE_PROPERTY(Projector, orthographicSize, float, GetOrthographicSize, SetOrthographicSize)

std::int32_t Projector_get_ignoreLayers(MonoObject* self)
{
    // The engine keeps the mask unsigned. The casts here and in the setter preserve all 32 bits,
    // so a mask with the top bit set shows as a negative number in scripts and comes back
    // unchanged.
    return static_cast<std::int32_t>(ProjectorOf(self).GetIgnoreLayers());
}

void Projector_set_ignoreLayers(MonoObject* self, std::int32_t value)
{
    ProjectorOf(self).SetIgnoreLayers(static_cast<std::uint32_t>(value));
}

MonoObject* Projector_get_material(MonoObject* self)
{
    // A stored reference of another class never reaches scripts typed as a Material.
    return TypedScriptWrapperForInstanceID<Material>(ProjectorOf(self).GetMaterialInstanceID());
}

void Projector_set_material(MonoObject* self, MonoObject* value)
{
    // Self is resolved before the value is looked at. The material is stored as an instance ID,
    // with 0 for none, and its class is not tested here; the getter tests it when the reference is
    // read.
    Projector& projector = ProjectorOf(self);
    projector.SetMaterialInstanceID(value != nullptr ? GetScriptWrapperInstanceID(value) : 0);
}

MonoObject* LensFlare_get_flare(MonoObject* self)
{
    return GetScriptWrapper(LensFlareOf(self).GetFlare());
}

void LensFlare_set_flare(MonoObject* self, MonoObject* value)
{
    // Unlike the projector's material, the flare is handed over as an object pointer. A null value
    // arrives as a null pointer and does not raise, while a bad self does.
    LensFlare& lensFlare = LensFlareOf(self);
    lensFlare.SetFlare(ScriptWrapperToNativeOrNull<Flare>(value));
}

float LensFlare_get_brightness(MonoObject* self)
{
    return LensFlareOf(self).GetBrightness();
}

void LensFlare_set_brightness(MonoObject* self, float value)
{
    LensFlareOf(self).SetBrightness(value);
}

ColorRGBAf LensFlare_get_color(MonoObject* self)
{
    return LensFlareOf(self).GetColor();
}

// The colour crosses by value in both directions, so changing a colour read earlier has no effect
// until it is assigned again.
void LensFlare_set_color(MonoObject* self, ColorRGBAf value)
{
    LensFlareOf(self).SetColor(value);
}
} // namespace script_bindings
