// QuarnEngine.Light, RenderSettings and QualitySettings. Light calls resolve the light (a
// null or destroyed one raises NullReferenceException); the settings calls reach their
// manager directly and, without one, read defaults and change nothing.

#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <vector>

namespace
{
// Light calls that take a script object resolve it here. The reference needs no null test by the
// caller, because a missing light raises instead of returning. Raising skips destructors, so call
// this before making a local that owns memory.
Light& LightOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Light>(self);
}

constexpr float kMaxLightIntensity = 8.0f;
// Doubles as the answer of QualitySettings_get_maxQueuedFrames while there is no graphics device.
constexpr int kMinQueuedFrames = -1;
constexpr int kMaxQueuedFrames = 10;
} // namespace

namespace script_bindings
{
std::int32_t Light_get_type(MonoObject* self)
{
    return LightOf(self).GetType();
}

// The number goes to the light as it comes; no range test is made at this level.
void Light_set_type(MonoObject* self, std::int32_t value)
{
    LightOf(self).SetType(value);
}

ColorRGBAf Light_get_color(MonoObject* self)
{
    return LightOf(self).GetColor();
}

void Light_set_color(MonoObject* self, ColorRGBAf value)
{
    LightOf(self).SetColor(value);
}

float Light_get_intensity(MonoObject* self)
{
    return LightOf(self).GetIntensity();
}

// The stored value is held between 0 and kMaxLightIntensity: 12 becomes 8, 3 stays 3 and -1
// becomes 0. The limits apply on writing only; the getter returns what the light holds.
void Light_set_intensity(MonoObject* self, float value)
{
    // NaN goes to 0 with the lower bound.
    LightOf(self).SetIntensity(value > 0.0f ? std::min(value, kMaxLightIntensity) : 0.0f);
}

// The shadow getters read fields of the light's shadow settings, while each matching setter goes
// through its own method of the light rather than writing the field.
std::int32_t Light_get_shadows(MonoObject* self)
{
    return LightOf(self).GetShadowSettings().m_Type;
}

void Light_set_shadows(MonoObject* self, std::int32_t value)
{
    LightOf(self).SetShadowType(value);
}

float Light_get_shadowStrength(MonoObject* self)
{
    return LightOf(self).GetShadowSettings().m_Strength;
}

void Light_set_shadowStrength(MonoObject* self, float value)
{
    LightOf(self).SetShadowStrength(value);
}

float Light_get_shadowConstantBias(MonoObject* self)
{
    return LightOf(self).GetShadowSettings().m_ConstantBias;
}

void Light_set_shadowConstantBias(MonoObject* self, float value)
{
    LightOf(self).SetShadowConstantBias(value);
}

float Light_get_shadowObjectSizeBias(MonoObject* self)
{
    return LightOf(self).GetShadowSettings().m_ObjectSizeBias;
}

void Light_set_shadowObjectSizeBias(MonoObject* self, float value)
{
    LightOf(self).SetShadowObjectSizeBias(value);
}

ScriptBool Light_get_attenuate(MonoObject* self)
{
    return ToScriptBool(LightOf(self).GetAttenuate());
}

// Script booleans arrive as numbers, so every nonzero value counts as true.
void Light_set_attenuate(MonoObject* self, ScriptBool value)
{
    LightOf(self).SetAttenuate(value != 0);
}

float Light_get_range(MonoObject* self)
{
    return LightOf(self).GetRange();
}

// Only the lower end is bounded: -5 becomes 0 and 250 stays 250. NaN also becomes 0, since its
// comparison with 0 is false. Writing the test as value < 0 would let NaN through.
void Light_set_range(MonoObject* self, float value)
{
    LightOf(self).SetRange(value > 0.0f ? value : 0.0f);
}

float Light_get_spotAngle(MonoObject* self)
{
    return LightOf(self).GetSpotAngle();
}

// Unlike the range, the angle is passed on without any limit applied here.
void Light_set_spotAngle(MonoObject* self, float value)
{
    LightOf(self).SetSpotAngle(value);
}

std::int32_t Light_get_renderMode(MonoObject* self)
{
    return LightOf(self).GetStoredRenderMode();
}

void Light_set_renderMode(MonoObject* self, std::int32_t value)
{
    LightOf(self).SetRenderMode(value);
}

// Scripts see the unsigned mask as a signed number with the same bits, so a mask with all 32 bits
// set reads as -1.
std::int32_t Light_get_cullingMask(MonoObject* self)
{
    return static_cast<std::int32_t>(LightOf(self).GetCullingMask());
}

// The reverse of the getter's cast: -1 from a script becomes 0xFFFFFFFF, every bit set, and a mask
// read and written back is unchanged.
void Light_set_cullingMask(MonoObject* self, std::int32_t value)
{
    LightOf(self).SetCullingMask(static_cast<std::uint32_t>(value));
}

MonoObject* Light_get_cookie(MonoObject* self)
{
    return GetScriptWrapper(LightOf(self).GetCookie());
}

// Only the light has to exist. A null or destroyed texture reaches SetCookie as a null pointer
// instead of raising.
void Light_set_cookie(MonoObject* self, MonoObject* value)
{
    LightOf(self).SetCookie(ScriptWrapperToNativeOrNull<Texture>(value));
}

MonoObject* Light_get_flare(MonoObject* self)
{
    return GetScriptWrapper(LightOf(self).GetFlare());
}

void Light_set_flare(MonoObject* self, MonoObject* value)
{
    // Resolved in a statement of its own, so a missing light raises before the flare is looked at.
    // A missing flare is passed on as null.
    Light& light = LightOf(self);
    light.SetFlare(ScriptWrapperToNativeOrNull<Flare>(value));
}

MonoArray* Light_GetLights(std::int32_t type, std::int32_t layer)
{
    const std::vector<Light*> lights = Light::GetLights(type, layer);
    // A vector of Light pointers does not convert to a vector of Object pointers, so the range
    // constructor copies it, converting each pointer to its base. The class ID goes along below
    // because the Object pointers no longer show which class the array is for.
    const std::vector<Object*> objects(lights.begin(), lights.end());
    return NewScriptArrayOfWrappers(objects, Light::kClassID);
}

ScriptBool RenderSettings_get_fog()
{
    RenderSettings* settings = GetRenderSettings();
    // The null test must stay on the left: && then skips GetFog when there are no settings, and
    // the answer is false.
    return ToScriptBool(settings != nullptr && settings->GetFog());
}

void RenderSettings_set_fog(ScriptBool value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetFog(value != 0);
}

ColorRGBAf RenderSettings_get_fogColor()
{
    RenderSettings* settings = GetRenderSettings();
    // Without settings the script gets a value-initialised ColorRGBAf, not an exception.
    return settings != nullptr ? settings->GetFogColor() : ColorRGBAf{};
}

void RenderSettings_set_fogColor(ColorRGBAf value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetFogColor(value);
}

float RenderSettings_get_fogDensity()
{
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetFogDensity() : 0.0f;
}

void RenderSettings_set_fogDensity(float value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetFogDensity(value);
}

ColorRGBAf RenderSettings_get_ambientLight()
{
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetAmbientLight() : ColorRGBAf{};
}

void RenderSettings_set_ambientLight(ColorRGBAf value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetAmbientLight(value);
}

float RenderSettings_get_haloStrength()
{
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetHaloStrength() : 0.0f;
}

void RenderSettings_set_haloStrength(float value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetHaloStrength(value);
}

float RenderSettings_get_flareStrength()
{
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetFlareStrength() : 0.0f;
}

void RenderSettings_set_flareStrength(float value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetFlareStrength(value);
}

// Null can mean that there is no settings manager, so a script cannot take it as proof that the
// settings were read.
MonoObject* RenderSettings_get_skybox()
{
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? GetScriptWrapper(settings->GetSkyboxMaterial()) : nullptr;
}

// A null or destroyed material is passed on as null. It is converted only once the settings are
// found, so without them the argument is not examined.
void RenderSettings_set_skybox(MonoObject* value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetSkybox(ScriptWrapperToNativeOrNull<Material>(value));
}

// The 0 given without a manager looks the same as a real index 0.
std::int32_t QualitySettings_get_currentLevel()
{
    QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrentIndex() : 0;
}

// Passes true as the second argument, where the two stepping calls below pass false. Keep that
// difference when changing any of the three.
void QualitySettings_set_currentLevel(std::int32_t value)
{
    if (QualitySettings* quality = GetQualitySettings())
        quality->SetQualityLevel(value, true);
}

// Steps from the index in force at the time of the call: at 2 it asks for 3. No upper limit is
// applied here.
void QualitySettings_IncreaseLevel()
{
    if (QualitySettings* quality = GetQualitySettings())
        quality->SetQualityLevel(quality->GetCurrentIndex() + 1, false);
}

// The mirror of IncreaseLevel: at 2 it asks for 1, and at 0 it asks for -1, as no lower limit is
// applied here.
void QualitySettings_DecreaseLevel()
{
    if (QualitySettings* quality = GetQualitySettings())
        quality->SetQualityLevel(quality->GetCurrentIndex() - 1, false);
}

// The per-level getters read fields of the record GetCurrent returns, while the setters go through
// the manager's own methods.
std::int32_t QualitySettings_get_pixelLightCount()
{
    QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrent().pixelLightCount : 0;
}

void QualitySettings_set_pixelLightCount(std::int32_t value)
{
    if (QualitySettings* quality = GetQualitySettings())
        quality->SetPixelLightCount(value);
}

std::int32_t QualitySettings_get_shadowCascades()
{
    QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrent().shadowCascades : 0;
}

void QualitySettings_set_shadowCascades(std::int32_t value)
{
    if (QualitySettings* quality = GetQualitySettings())
        quality->SetShadowCascades(value);
}

float QualitySettings_get_shadowDistance()
{
    QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrent().shadowDistance : 0.0f;
}

void QualitySettings_set_shadowDistance(float value)
{
    if (QualitySettings* quality = GetQualitySettings())
        quality->SetShadowDistance(value);
}

// This limit and the anisotropic mode below are static state of Texture, not of the quality
// manager, so they can be read and written even when no manager exists.
std::int32_t QualitySettings_get_masterTextureLimit()
{
    return Texture::GetMasterTextureLimit();
}

void QualitySettings_set_masterTextureLimit(std::int32_t value)
{
    Texture::SetMasterTextureLimit(value);
}

std::int32_t QualitySettings_get_anisotropicFiltering()
{
    return Texture::GetAnisotropicFilteringMode();
}

void QualitySettings_set_anisotropicFiltering(std::int32_t value)
{
    Texture::SetAnisotropicFilteringMode(value);
}

ScriptBool QualitySettings_get_softVegetation()
{
    QualitySettings* quality = GetQualitySettings();
    return ToScriptBool(quality != nullptr && quality->GetCurrent().softVegetation);
}

void QualitySettings_set_softVegetation(ScriptBool value)
{
    if (QualitySettings* quality = GetQualitySettings())
        quality->SetSoftVegetation(value != 0);
}

// The value lives in the graphics device. Its existence is tested first because GetGfxDevice gives
// a reference, which cannot stand for a missing device. A result of -1 may also be a stored value,
// since the setter allows it.
std::int32_t QualitySettings_get_maxQueuedFrames()
{
    return IsGfxDeviceCreated() ? GetGfxDevice().maxQueuedFrames : kMinQueuedFrames;
}

// Clamped to -1 through 10: 15 stores 10, -5 stores -1 and 3 stays 3. Without a device the value
// is dropped, not kept for a device made later.
void QualitySettings_set_maxQueuedFrames(std::int32_t value)
{
    if (IsGfxDeviceCreated())
        GetGfxDevice().maxQueuedFrames = std::clamp(value, kMinQueuedFrames, kMaxQueuedFrames);
}
} // namespace script_bindings
