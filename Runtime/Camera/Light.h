#pragma once
// The light source component: its stored settings, how it weakens with distance, its
// colour at a point, how it ranks against other lights and what it can reach.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <memory>
#include <vector>

class PropertySheet;
class Texture;
struct VisibleRecord;

enum LightRenderMode
{
    kLightRenderModeAuto = 0,
    kLightRenderModeForcePixel = 1,
    kLightRenderModeForceVertex = 2,
};

// The shader keywords a light selects, in the keyword table's order; "none" is what is
// enabled before any light was drawn.
enum LightKeyword
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4,
    kLightKeywordPointNoAttenuation = 5,
    kLightKeywordNone = 6,
};

// How a light texture's coordinates are made from the object-to-light matrix; see
// Light::GetTextureMatrix. 8 means the light has no such texture.
enum LightTexGenMode
{
    kLightTexGenObjectToLight = 0,
    kLightTexGenSpotProjection = 2,
    kLightTexGenVolume = 3,
    kLightTexGenRadialPlane = 4,
    kLightTexGenRadialDepth = 5,
    kLightTexGenSpotDistance = 6,
    kLightTexGenDirectionalCookie = 7,
    kLightTexGenNone = 8,
};

struct ShadowSettings
{
    int m_Type = 0;
    int m_Resolution = -1;
    float m_Strength = 0.8f;
    int m_Projection = 1;
    float m_ConstantBias = 0.07f;
    float m_ObjectSizeBias = 0.01f;

    static constexpr const char* GetTypeString() { return "ShadowSettings"; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Type, "m_Type", 0x800);
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_Strength, "m_Strength");
        transfer.Transfer(m_Projection, "m_Projection");
        transfer.Transfer(m_ConstantBias, "m_ConstantBias");
        transfer.Transfer(m_ObjectSizeBias, "m_ObjectSizeBias");
    }
};

// 25 / range²: a light weakens as 1 / (1 + QuadraticAttenuationForRange(range) × d²) at
// squared distance d². Finite for any range; 0 for a range of 0, which reaches nothing.
float QuadraticAttenuationForRange(float range);

class Light : public Behaviour
{
    DECLARE_OBJECT_CLASS(Light, Behaviour, 108)
    DECLARE_OBJECT_SERIALIZE()

public:
    Light(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Light() override;
    static void InitializeClass();

    void Reset() override;
    // Drops cookies of the wrong kind and clamps range, spot angle and shadow biases.
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void Activate(int mode) override;
    // Joins and leaves the level's light set instead of an update manager, and keeps or
    // removes the light's halo and flare.
    void AddToManager() override;
    void RemoveFromManager() override;

    // 1 / (1 + 25 d2 / range²) while attenuating, else 1. A light of no range reaches
    // nothing: 0, so that no division by zero reaches the lighting.
    float GetAttenuation(float squaredDistance) const;
    // The colour times intensity, spot and point lights attenuated by the distance to
    // the light; zero for an unknown type and for a spot or point light of no range.
    ColorRGBAf GetColorAtPoint(const Vector3f& point) const;
    // The same, with the light's world position already known.
    ColorRGBAf GetColorAtPoint(const Vector3f& point, const Vector3f& lightPosition) const;
    // How much more a light counts when lights are ranked by brightness.
    float GetImportanceFactor() const;
    // A huge box for a directional light; the range round the position otherwise.
    AABB GetWorldBounds() const;
    Vector3f GetWorldPosition() const;
    // A light-space axis as a world direction; the axis itself without a transform.
    Vector3f GetWorldDirection(const Vector3f& axis) const;
    // The transform's world-to-local matrix without scale; identity without a transform.
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;

    int GetType() const { return m_Type; }
    void SetType(int type);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_Intensity; }
    void SetIntensity(float intensity);
    bool GetAttenuate() const { return m_Attenuate; }
    void SetAttenuate(bool attenuate);
    float GetRange() const { return m_Range; }
    void SetRange(float range);
    float GetSpotAngle() const { return m_SpotAngle; }
    // Runs the consistency check after storing, which clamps the angle to 1..179.
    void SetSpotAngle(float angle);
    // cot(spot angle / 2).
    float GetCotanHalfSpotAngle() const { return m_CotanHalfSpotAngle; }
    // A value outside the known modes acts as Auto.
    int GetRenderMode() const;
    // The mode as stored, for scripts.
    int GetStoredRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode);
    std::uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(std::uint32_t mask);
    const ShadowSettings& GetShadowSettings() const { return m_Shadows; }
    void SetShadowType(int type);
    void SetShadowStrength(float strength);
    void SetShadowConstantBias(float bias);
    void SetShadowObjectSizeBias(float bias);
    Texture* GetCookie() const;
    void SetCookie(Texture* cookie);
    bool GetDrawHalo() const { return m_DrawHalo; }
    // The flare asset; null unless the reference resolves to a flare.
    Object* GetFlare() const;
    // Stores the flare and, while the light is enabled on an active game object, brings
    // its flare registration up to date.
    void SetFlare(Object* flare);

    // While the halo flag is set and the light is enabled on an active game object, the
    // light keeps a halo in the level's halo manager: its position, its colour scaled by
    // the halo strength, its range times that strength as size, and its layer. Otherwise
    // the halo is removed.
    void UpdateHalo();
    // While the flare resolves and the light is enabled on an active game object, the
    // light keeps a flare in the flare manager: its position (its direction for a
    // directional light), the flare strength as brightness, its layer and its colour.
    // Otherwise the flare is removed.
    void UpdateFlare();
    // 0 while the light keeps no halo or no flare.
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

    // The light's textures, texture-coordinate modes, keyword, colours and light matrices
    // into its property sheet; runs after loading, activation, moves and every setter.
    void SetupLightTextures();
    // 0 without light textures, 1 with only _LightTexture0, else 2.
    int GetLightTextureCount() const;
    // index 0: _LightTexture0, 1: _LightTextureB0.
    int GetTexGenMode(int index) const { return m_TexGenModes[index & 1]; }
    int GetKeyword() const { return m_Keyword; }
    // True when the pixel pass's fixed-function record carries no attenuation.
    bool GetPixelPassWithoutAttenuation() const { return m_PixelPassWithoutAttenuation; }
    // The texture matrix of a mode applied to the object-to-light matrix; the identity
    // for mode 8 and unknown modes.
    Matrix4x4f GetTextureMatrix(int mode, const Matrix4x4f& objectToLight) const;
    // Fills the sheet for one object's pixel-lit pass, switches the light keyword and
    // uploads the light into device slot 0.
    void SetupForPixelPass(const VisibleRecord& record, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                           float weight);
    // Uploads the light into a fixed-function slot; only enables the slot when it holds
    // this light unchanged at the same scale. Slots outside the device's records are ignored.
    void SetupVertexLight(int slot, float scale);
    // Whether the device's slot holds this light, unchanged since, at that scale.
    bool HoldsVertexLightSlot(int slot, float scale) const;
    // Shadow map, cascade matrices and split distances into the sheet; shadows fade out
    // over the last fifth of the distance.
    void SetShadowProperties(Texture* shadowMap, const Matrix4x4f matrices[4], const float splits[5],
                             float distance);
    // The light's sheet becomes the shader system's light sheet (global sheet 1).
    void ApplyPropertySheet();
    PropertySheet& GetPropertySheet() const { return *m_PropertySheet; }
    // The light keyword enabled now, kLightKeywordNone before the first pixel pass.
    static int GetEnabledLightKeyword();
    // Disables the enabled light keyword (at shutdown and between tests).
    static void ResetEnabledLightKeyword();

    // Grows whenever what a device light slot holds may have changed.
    int GetChangeCount() const { return m_ChangeCount; }

    void OnTransformChanged(int changes);

    // The lights of the level's light set, in set order, of the type whose culling mask
    // holds the layer; a layer outside 0 to 31 is taken modulo 32.
    static std::vector<Light*> GetLights(int type, int layer);

    // Destroys the cube maps made from point-light cookies; none are made yet.
    static void ClearCookieCubemapCache();

private:
    // Stores a script-set value's side effects: object changed, change count, and the
    // light's textures and colours set up again.
    void Changed();
    // Object changed and change count only, for values the light's textures do not hold.
    void ChangedSettings();
    bool IsEnabledOnActiveGameObject() const { return GetEnabled() && IsGameObjectActive(); }
    void RemoveHalo();
    void RemoveFlare();
    void UpdateSpotCotangent();
    // The intensity a light really sheds: none for a spot or point light of no range.
    float GetEffectiveIntensity() const;
    // 1 / range (at most the largest float), 0 for a light of no range (whose colour is
    // zero anyway).
    float GetInverseRange() const;
    // 25 / range² for the fixed-function record, finite for any range.
    float GetQuadraticAttenuation() const;
    void MakePropertySheet();

    int m_Type = kLightPoint;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_Attenuate = true;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    ShadowSettings m_Shadows;
    PPtr<Texture> m_Cookie;
    bool m_DrawHalo = false;
    PPtr<Object> m_Flare;
    int m_RenderMode = kLightRenderModeAuto;
    BitField m_CullingMask{0xFFFFFFFFu};

    float m_CotanHalfSpotAngle = 0.0f;
    int m_ChangeCount = 0;
    int m_HaloHandle = 0;
    int m_FlareHandle = 0;

    std::unique_ptr<PropertySheet> m_PropertySheet;
    int m_TexGenModes[2] = {kLightTexGenNone, kLightTexGenNone};
    int m_Keyword = kLightKeywordPoint;
    bool m_PixelPassWithoutAttenuation = true;
    // The scale of the last upload into each fixed-function slot; NaN before the first.
    // Kept per slot: a light may sit in two slots at different scales.
    float m_VertexLightScales[kMaxSupportedVertexLights];
};

template <class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(2);
    transfer.Transfer(m_Type, "m_Type", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_Attenuate, "m_Attenuate");
    transfer.Align();
    transfer.Transfer(m_Intensity, "m_Intensity");
    transfer.Transfer(m_Range, "m_Range", 0x800);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", 0x800);
    transfer.Transfer(m_Shadows, "m_Shadows");
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", 0x800);
    transfer.Align();
    // No flare class has landed; the field keeps its stored type.
    transfer.TransferWithTypeString(m_Flare, "m_Flare", "PPtr<Flare>");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
}
