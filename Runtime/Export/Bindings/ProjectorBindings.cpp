// Projectors and lens flares: this player draws neither yet. Their script classes exist so
// that games' scripts naming them load; every call raises the engine exception, after the
// usual null check of the wrapper.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ScriptExceptions.h"

namespace
{
[[noreturn]] void RaiseNotAvailable(MonoObject* self, const char* className)
{
    if (ScriptWrapperToNativeOrNull(self) == nullptr)
        RaiseNullReference();
    RaiseEngineException("%s is not available: this player does not draw %s yet.", className,
                         className[0] == 'P' ? "projectors" : "lens flares");
}

[[noreturn]] void ProjectorNotAvailable(MonoObject* self)
{
    RaiseNotAvailable(self, "Projector");
}

[[noreturn]] void LensFlareNotAvailable(MonoObject* self)
{
    RaiseNotAvailable(self, "LensFlare");
}
} // namespace

namespace script_bindings
{
// clang-format off
float Projector_get_nearClipPlane(MonoObject* self) { ProjectorNotAvailable(self); }
void Projector_set_nearClipPlane(MonoObject* self, float) { ProjectorNotAvailable(self); }
float Projector_get_farClipPlane(MonoObject* self) { ProjectorNotAvailable(self); }
void Projector_set_farClipPlane(MonoObject* self, float) { ProjectorNotAvailable(self); }
float Projector_get_fieldOfView(MonoObject* self) { ProjectorNotAvailable(self); }
void Projector_set_fieldOfView(MonoObject* self, float) { ProjectorNotAvailable(self); }
float Projector_get_aspectRatio(MonoObject* self) { ProjectorNotAvailable(self); }
void Projector_set_aspectRatio(MonoObject* self, float) { ProjectorNotAvailable(self); }
ScriptBool Projector_get_orthographic(MonoObject* self) { ProjectorNotAvailable(self); }
void Projector_set_orthographic(MonoObject* self, ScriptBool) { ProjectorNotAvailable(self); }
float Projector_get_orthographicSize(MonoObject* self) { ProjectorNotAvailable(self); }
void Projector_set_orthographicSize(MonoObject* self, float) { ProjectorNotAvailable(self); }
std::int32_t Projector_get_ignoreLayers(MonoObject* self) { ProjectorNotAvailable(self); }
void Projector_set_ignoreLayers(MonoObject* self, std::int32_t) { ProjectorNotAvailable(self); }
MonoObject* Projector_get_material(MonoObject* self) { ProjectorNotAvailable(self); }
void Projector_set_material(MonoObject* self, MonoObject*) { ProjectorNotAvailable(self); }

MonoObject* LensFlare_get_flare(MonoObject* self) { LensFlareNotAvailable(self); }
void LensFlare_set_flare(MonoObject* self, MonoObject*) { LensFlareNotAvailable(self); }
float LensFlare_get_brightness(MonoObject* self) { LensFlareNotAvailable(self); }
void LensFlare_set_brightness(MonoObject* self, float) { LensFlareNotAvailable(self); }
ColorRGBAf LensFlare_get_color(MonoObject* self) { LensFlareNotAvailable(self); }
void LensFlare_set_color(MonoObject* self, ColorRGBAf) { LensFlareNotAvailable(self); }
// clang-format on
} // namespace script_bindings
