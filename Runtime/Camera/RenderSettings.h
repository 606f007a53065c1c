#pragma once
// A level's fog, ambient light, skybox and halo settings, the set of active lights, and
// the selection of the lights that affect one visible object: which are drawn per pixel,
// which go into the vertex lights and which are folded into the object's ambient colour.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <cstdint>
#include <vector>

class Light;
class Material;
class Texture;
struct VisibleRecord;

struct ObjectLightEntry
{
    Light* light = nullptr;
    // 0 forced per pixel, 1 automatic, 2 forced per vertex.
    int modeKey = 1;
    // 0 pixel light, 1 vertex light; the render loop ORs its own flags in.
    int vertexFlags = 0;
    float importance = 0.0f;
    // How much of the light this entry carries, 0 to 1.
    float weight = 0.0f;
};

struct ObjectLightListHeader
{
    // The colour, at the object, of the lights that got no slot.
    ColorRGBAf ambientAddition;
    int pixelCount = 0;
    int vertexCount = 0;
};

// One object's selection: the pixel lights, then the vertex lights. Its storage is
// reused from object to object.
struct ObjectLightList
{
    ObjectLightListHeader header;
    std::vector<ObjectLightEntry> entries;
};

// What the selection needs of an object.
struct ObjectLightQuery
{
    AABB worldBounds;
    // In the space of objectMatrix.
    AABB localBounds;
    Matrix4x4f objectMatrix;
    // Whether objectMatrix holds a rotation and a position only, as a renderer's world
    // matrix does, so that its inverse is its transpose.
    bool rigidMatrix = false;
    // 1 << the object's layer.
    std::uint32_t layerBit = 1;
};

class RenderSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager, 104)
    DECLARE_OBJECT_SERIALIZE()

public:
    RenderSettings(BaseAllocator* allocator, ObjectCreationMode mode);
    ~RenderSettings() override;
    static void InitializeClass();

    void Reset() override;
    // Keeps the fog density and the halo strength within 0 to 1.
    void CheckConsistency() override;

    bool GetFog() const { return m_Fog; }
    void SetFog(bool fog);
    // 3 (exponential squared) while fog is on, else 0.
    int GetFogMode() const { return m_Fog ? 3 : 0; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBAf& color);
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density);
    float GetFogStart() const { return 0.0f; }
    float GetFogEnd() const { return 1000.0f; }
    const ColorRGBAf& GetAmbientLight() const { return m_AmbientLight; }
    void SetAmbientLight(const ColorRGBAf& color);
    // What a level without saved settings has.
    static constexpr float kDefaultHaloStrength = 0.5f;
    static constexpr float kDefaultFlareStrength = 1.0f;
    float GetHaloStrength() const { return m_HaloStrength; }
    // The strength setters bring every light's halo and flare up to date.
    void SetHaloStrength(float strength);
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float strength);
    // Every light's halo and flare upkeep.
    static void RefreshAllLights();
    Material* GetSkyboxMaterial() const;
    void SetSkybox(Material* material);
    // Fog and ambient into the global shader properties.
    void ApplyFogAndAmbient() const;
    // The halo texture, else the built-in radial falloff, as the global "_HaloFalloff".
    void ApplyHaloTexture() const;
    // The object's ambient: the scene ambient plus a quarter of the colour of the lights
    // that got no slot, into the global properties and the device.
    void SetupObjectAmbient(const ColorRGBAf& ambientAddition, const ColorRGBAf& modelColor) const;
    void AwakeAfterLoad(AwakeMode mode) override;
    // The cookie of spot lights without one: m_SpotCookie, else the built-in "Soft.psd",
    // looked up once; null when neither exists.
    Texture* GetDefaultSpotCookie();

    // 1 − e^−(density·distance)² with fog on, else 0.
    float GetFogAmount(float distance) const;

    // The set of active lights with their bounds, kept by the lights.
    void AddLight(Light& light);
    void RemoveLight(Light& light);
    void UpdateLightBounds(Light& light);
    int GetLightCount() const { return static_cast<int>(m_Lights.size()); }
    // The lights in set order.
    std::vector<Light*> GetLights() const;

    // Appends the object's candidate lights to candidates, sorted by mode key, then by
    // importance (greater first), then by instance ID; returns how many.
    int CullLights(const ObjectLightQuery& object, std::vector<ObjectLightEntry>& candidates) const;
    // Builds the object's list with at most pixelLimit pixel lights and vertexSlots
    // vertex lights; the rest goes into the ambient addition.
    void CollectObjectLights(const ObjectLightQuery& object, int pixelLimit, bool pixelLit, int vertexSlots,
                             ObjectLightList& list, std::vector<ObjectLightEntry>& scratch) const;
    // The same for a visible record, with the device's number of light slots.
    void CollectObjectLights(const VisibleRecord& record, int pixelLimit, bool pixelLit, ObjectLightList& list,
                             std::vector<ObjectLightEntry>& scratch) const;

private:
    struct LightSetEntry
    {
        Light* light;
        AABB bounds;
        // The light's world position, taken with the bounds, so that selecting the lights
        // of an object does not walk each light's components and hierarchy again.
        Vector3f position;
    };
    // Ordered by the light's address.
    std::vector<LightSetEntry> m_Lights;

    bool m_Fog = false;
    ColorRGBAf m_FogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float m_FogDensity = 0.01f;
    ColorRGBAf m_AmbientLight{0.2f, 0.2f, 0.2f, 1.0f};
    PPtr<Material> m_SkyboxMaterial;
    float m_HaloStrength = kDefaultHaloStrength;
    float m_FlareStrength = kDefaultFlareStrength;
    // Two-dimensional textures; no class of their own has landed yet.
    PPtr<Texture> m_HaloTexture;
    PPtr<Texture> m_SpotCookie;
    // The built-in default cookie, once looked up.
    bool m_DefaultSpotCookieLookedUp = false;
    std::int32_t m_DefaultSpotCookieID = 0;
};

// The RenderSettings of its slot; null while there is none.
RenderSettings* GetRenderSettings();

template <class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Fog, "m_Fog", 0x800);
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", 0x800);
    transfer.Transfer(m_FogDensity, "m_FogDensity", 0x800);
    transfer.Transfer(m_AmbientLight, "m_AmbientLight", 0x800);
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", 0x800);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.TransferWithTypeString(m_HaloTexture, "m_HaloTexture", "PPtr<Texture2D>");
    transfer.TransferWithTypeString(m_SpotCookie, "m_SpotCookie", "PPtr<Texture2D>");
}
