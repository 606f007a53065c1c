/*
 * Holds a light's settings, computes its colour and bounds, and keeps the light set, the halo and
 * the flare informed of it. AddToManager registers the light with the render settings and then
 * brings halo and flare up to date; RemoveFromManager undoes all three. UpdateHalo and UpdateFlare
 * work from the current state, so one call may add, refresh or remove, and a handle of 0 stands
 * for nothing registered. Most setters store their value and end in Changed or ChangedSettings,
 * which raise the change count; Changed also sets up the light's textures again.
 */
#include "Runtime/Camera/Light.h"

#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/HaloFlareRegistry.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <iterator>

IMPLEMENT_OBJECT_CLASS(Light)
IMPLEMENT_OBJECT_SERIALIZE(Light)

namespace
{
constexpr int kCubemapClassID = 89;
constexpr int kFlareClassID = 121;
constexpr float kDirectionalExtent = 1000000.0f;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// A stored NaN takes the lower bound, so no NaN reaches the lighting.
float ClampFinite(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}
} // namespace

Light::Light(BaseAllocator* allocator, ObjectCreationMode mode)
    : Behaviour(allocator, mode)
{
    // NaN equals nothing, itself included, so an equality test against a scale that was never
    // written cannot succeed.
    std::fill(std::begin(m_VertexLightScales), std::end(m_VertexLightScales), std::nanf(""));
    MakePropertySheet();
    UpdateSpotCotangent();
}

Light::~Light()
{
    // The shader system must not keep drawing with (or later free) a destroyed light's sheet.
    if (GetGlobalPropertySheet(1) == m_PropertySheet.get())
        SetGlobalPropertySheet(1, nullptr);
    // The light set must not keep a pointer to a destroyed light, nor the halo and flare
    // managers a halo or flare that nothing removes any more.
    if (IsAddedToManager())
        Light::RemoveFromManager();
    // Both do nothing when RemoveFromManager has just cleared the handles.
    RemoveHalo();
    RemoveFlare();
}

void Light::InitializeClass()
{
    REGISTER_MESSAGE(Light, kTransformChanged, OnTransformChanged, int);
}

void Light::ClearCookieCubemapCache()
{
}

void Light::Reset()
{
    Super::Reset();
    m_Type = kLightPoint;
    m_Color = ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
    m_Attenuate = true;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_Shadows = ShadowSettings();
    m_DrawHalo = false;
    m_RenderMode = kLightRenderModeAuto;
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    UpdateSpotCotangent();
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    if (Texture* cookie = GetCookie())
    {
        const bool isCube = Object::IsDerivedFromClassID(cookie->GetClassID(), kCubemapClassID);
        // A point light needs a cubemap and the other types need anything but one; a mismatch
        // drops the cookie without a message. A spot light with a cubemap gives false != true and
        // loses it, while a 256 by 128 texture passes this test and fails the square one.
        if ((m_Type == kLightPoint) != isCube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", this);
            m_Cookie = PPtr<Texture>();
        }
    }
    // With no finite upper bound, only negative values and NaN are changed, both to 0.
    m_Range = ClampFinite(m_Range, 0.0f, INFINITY);
    m_SpotAngle = ClampFinite(m_SpotAngle, 1.0f, 179.0f);
    m_Shadows.m_ConstantBias = ClampFinite(m_Shadows.m_ConstantBias, 0.0f, 10.0f);
    m_Shadows.m_ObjectSizeBias = ClampFinite(m_Shadows.m_ObjectSizeBias, 0.0f, 1.0f);
    UpdateSpotCotangent();
}

void Light::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A light coming from a file is left to AddToManager, which registers it and updates halo and
    // flare; other awakes refresh what a live light has registered.
    if (!HasAwakeMode(mode, AwakeMode::FromFile) && IsEnabledOnActiveGameObject())
    {
        if (RenderSettings* settings = GetRenderSettings())
            settings->UpdateLightBounds(*this);
        UpdateHalo();
        UpdateFlare();
    }
    ++m_ChangeCount;
    SetupLightTextures();
}

void Light::Activate(int mode)
{
    Super::Activate(mode);
    ++m_ChangeCount;
    SetupLightTextures();
}

void Light::UpdateSpotCotangent()
{
    // For 30 degrees this is 1 / tan(15°), about 3.73. CheckConsistency keeps the angle within 1
    // to 179, which holds the half angle away from 0, where the division would fail. The result is
    // cached, so code that writes m_SpotAngle has to call this again.
    m_CotanHalfSpotAngle = 1.0f / std::tan(m_SpotAngle * 0.5f * kDegreesToRadians);
}

void Light::Changed()
{
    ChangedSettings();
    SetupLightTextures();
}

// Enough by itself for the render mode, the culling mask and the shadow settings, whose setters
// skip the texture setup.
void Light::ChangedSettings()
{
    SetDirty();
    ++m_ChangeCount;
}

float Light::GetAttenuation(float squaredDistance) const
{
    if (!m_Attenuate)
        return 1.0f;
    // Written as a negated comparison so that NaN also counts as no range. SetRange stores its
    // value as given, so the test is needed here.
    if (!(m_Range > 0.0f))
        return 0.0f;
    // The factor is 1 at distance 0. Working on the squared distance spares the callers a square
    // root.
    return 1.0f / (1.0f + QuadraticAttenuationForRange(m_Range) * squaredDistance);
}

Vector3f Light::GetWorldPosition() const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}

Vector3f Light::GetWorldDirection(const Vector3f& axis) const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->TransformDirection(axis) : axis;
}

Matrix4x4f Light::GetWorldToLocalMatrixNoScale() const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (transform != nullptr)
        return transform->GetWorldToLocalMatrixNoScale();
    Matrix4x4f identity;
    return identity.SetIdentity();
}

ColorRGBAf Light::GetColorAtPoint(const Vector3f& point) const
{
    // A directional light shines alike everywhere, so its position is not looked up.
    return GetColorAtPoint(point, m_Type == kLightDirectional ? Vector3f::zero : GetWorldPosition());
}

ColorRGBAf Light::GetColorAtPoint(const Vector3f& point, const Vector3f& lightPosition) const
{
    // The scale stays 0 for any other type, which gives black with alpha 0. A spot light is
    // treated like a point light: its cone is not taken into account.
    float scale = 0.0f;
    switch (m_Type)
    {
    case kLightDirectional:
        scale = m_Intensity;
        break;
    case kLightSpot:
    case kLightPoint:
        if (m_Range > 0.0f)
            scale = m_Intensity * GetAttenuation(SquaredLength(point - lightPosition));
        break;
    default:
        break;
    }
    return ColorRGBAf{m_Color.r * scale, m_Color.g * scale, m_Color.b * scale, m_Color.a * scale};
}

float Light::GetImportanceFactor() const
{
    const bool hasCookie = !m_Cookie.IsNull();
    switch (m_Type)
    {
    // A cookie lifts directional and point lights to the 2.0 that a spot light has with or without
    // one.
    case kLightSpot:
        return 2.0f;
    case kLightDirectional:
        return hasCookie ? 2.0f : 1.4f;
    case kLightPoint:
        return hasCookie ? 2.0f : 1.0f;
    default:
        return 1.0f;
    }
}

AABB Light::GetWorldBounds() const
{
    // A directional light has no place, so it gets a very large box around the origin. A spot
    // light takes the same box as a point light of its range, whichever way it points.
    if (m_Type == kLightDirectional)
        return AABB{Vector3f::zero, Vector3f{kDirectionalExtent, kDirectionalExtent, kDirectionalExtent}};
    return AABB{GetWorldPosition(), Vector3f{m_Range, m_Range, m_Range}};
}

void Light::SetType(int type)
{
    m_Type = type;
    Changed();
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    Changed();
}

void Light::SetIntensity(float intensity)
{
    m_Intensity = intensity;
    Changed();
}

void Light::SetAttenuate(bool attenuate)
{
    m_Attenuate = attenuate;
    Changed();
}

void Light::SetRange(float range)
{
    m_Range = range;
    Changed();
}

void Light::SetSpotAngle(float angle)
{
    m_SpotAngle = angle;
    // Clamps the angle and renews the cotangent before Changed sets up the textures; 200 becomes
    // 179.
    CheckConsistency();
    Changed();
}

int Light::GetRenderMode() const
{
    // A stored value outside the known modes reads as automatic; the field itself keeps it.
    return m_RenderMode >= kLightRenderModeAuto && m_RenderMode <= kLightRenderModeForceVertex ? m_RenderMode
                                                                                              : kLightRenderModeAuto;
}

void Light::SetRenderMode(int mode)
{
    m_RenderMode = mode;
    ChangedSettings();
}

void Light::SetCullingMask(std::uint32_t mask)
{
    m_CullingMask.m_Bits = mask;
    ChangedSettings();
}

void Light::SetShadowType(int type)
{
    m_Shadows.m_Type = type;
    ChangedSettings();
}

void Light::SetShadowStrength(float strength)
{
    m_Shadows.m_Strength = strength;
    ChangedSettings();
}

void Light::SetShadowConstantBias(float bias)
{
    m_Shadows.m_ConstantBias = bias;
    ChangedSettings();
}

void Light::SetShadowObjectSizeBias(float bias)
{
    m_Shadows.m_ObjectSizeBias = bias;
    ChangedSettings();
}

Texture* Light::GetCookie() const
{
    return m_Cookie.Resolve();
}

void Light::SetCookie(Texture* cookie)
{
    if (PPtr<Texture>(cookie) == m_Cookie)
        return;
    m_Cookie = PPtr<Texture>(cookie);
    // Runs on the newly stored cookie and may clear it again, for example a cubemap given to a
    // spot light.
    CheckConsistency();
    Changed();
}

std::vector<Light*> Light::GetLights(int type, int layer)
{
    std::vector<Light*> found;
    RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return found;
    // A layer from a script indexes the mask's bits: wrapped, never shifted past them.
    const std::uint32_t layerBit = 1u << (static_cast<std::uint32_t>(layer) & 31u);
    // A light needs both the exact type and the layer's bit in its mask. Layer 33 wraps to bit 1,
    // so it finds the same lights as layer 1.
    for (Light* light : settings->GetLights())
        if (light->GetType() == type && (light->GetCullingMask() & layerBit) != 0)
            found.push_back(light);
    return found;
}

void Light::AddToManager()
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->AddLight(*this);
    UpdateHalo();
    UpdateFlare();
}

void Light::RemoveFromManager()
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->RemoveLight(*this);
    RemoveHalo();
    RemoveFlare();
}

Object* Light::GetFlare() const
{
    Object* flare = m_Flare.Resolve();
    // The reference can hold any object, so its class is checked before it is handed out as a
    // flare.
    return flare != nullptr && flare->IsDerivedFrom(kFlareClassID) ? flare : nullptr;
}

void Light::SetFlare(Object* flare)
{
    if (PPtr<Object>(flare) == m_Flare)
        return;
    m_Flare = PPtr<Object>(flare);
    // A disabled light just stores the reference; AddToManager brings the flare up to date later.
    if (IsEnabledOnActiveGameObject())
        UpdateFlare();
}

void Light::UpdateHalo()
{
    // A halo that is switched off, a disabled light and a level without a halo manager all end as
    // null here, and a halo registered earlier is then removed.
    HaloRegistry* halos = m_DrawHalo && IsEnabledOnActiveGameObject() ? GetHaloRegistry() : nullptr;
    if (halos == nullptr)
    {
        RemoveHalo();
        return;
    }
    if (m_HaloHandle == 0)
        m_HaloHandle = halos->AddHalo();
    // The manager could not add a halo. The handle stays 0, so the next call tries again.
    if (m_HaloHandle == 0)
        return;
    RenderSettings* settings = GetRenderSettings();
    const float strength = settings != nullptr ? settings->GetHaloStrength() : RenderSettings::kDefaultHaloStrength;
    // Alpha enters twice, once in the scale and once as the colour's own alpha. With strength 0.5,
    // intensity 1 and white at alpha 0.5, the scale is 0.25, giving 0.25 for red, green and blue
    // and 0.125 for alpha; a range of 10 gives size 5.
    const float scale = strength * m_Intensity * m_Color.a;
    ColorRGBA32 color;
    color.FromColorRGBAf(ColorRGBAf{m_Color.r * scale, m_Color.g * scale, m_Color.b * scale, m_Color.a * scale});
    halos->UpdateHalo(m_HaloHandle, GetWorldPosition(), color, m_Range * strength, 1u << GetGameObject()->GetLayer());
}

void Light::UpdateFlare()
{
    // A disabled light or a missing flare skips the registry lookup and ends in RemoveFlare, just
    // like a missing flare manager.
    Object* flare = IsEnabledOnActiveGameObject() ? GetFlare() : nullptr;
    FlareRegistry* flares = flare != nullptr ? GetFlareRegistry() : nullptr;
    if (flares == nullptr)
    {
        RemoveFlare();
        return;
    }
    if (m_FlareHandle == 0)
        m_FlareHandle = flares->AddFlare();
    if (m_FlareHandle == 0)
        return;
    const bool directional = m_Type == kLightDirectional;
    // For a directional light the registry expects a world direction in the position, here the
    // light's forward axis.
    const Vector3f position = directional ? GetWorldDirection(Vector3f{0.0f, 0.0f, 1.0f}) : GetWorldPosition();
    RenderSettings* settings = GetRenderSettings();
    // The brightness comes from the scene's flare strength alone; the light's intensity goes into
    // the colour below instead.
    const float brightness = settings != nullptr ? settings->GetFlareStrength() : RenderSettings::kDefaultFlareStrength;
    // The flare is drawn in the colour a vertex colour can hold.
    ColorRGBA32 quantized;
    quantized.FromColorRGBAf(ColorRGBAf{m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity,
                                        m_Color.a * m_Intensity});
    flares->UpdateFlare(m_FlareHandle, flare->GetInstanceID(), position, directional, brightness,
                        1u << GetGameObject()->GetLayer(), quantized.ToColorRGBAf());
}

void Light::RemoveHalo()
{
    if (m_HaloHandle == 0)
        return;
    if (HaloRegistry* halos = GetHaloRegistry())
        halos->RemoveHalo(m_HaloHandle);
    // Cleared even when the manager is already gone, so that a later UpdateHalo asks for a new
    // handle and does not reuse a stale one.
    m_HaloHandle = 0;
}

void Light::RemoveFlare()
{
    if (m_FlareHandle == 0)
        return;
    if (FlareRegistry* flares = GetFlareRegistry())
        flares->RemoveFlare(m_FlareHandle);
    m_FlareHandle = 0;
}

void Light::OnTransformChanged(int)
{
    // The light set is told of the move only while the light is in it; the change count goes up
    // either way.
    if (IsAddedToManager())
        if (RenderSettings* settings = GetRenderSettings())
            settings->UpdateLightBounds(*this);
    ++m_ChangeCount;
    SetupLightTextures();
}
