/*
 * Builds and caches the materials that draw a terrain's splat layers, one set per lighting mode. A
 * mode's shaders are looked up on first use; the splat passes then take one material for every
 * four layers, and a separate material draws the blended base map. Pass materials are kept between
 * calls but get their textures and scales set afresh each time, whereas the base-map material is
 * returned unchanged while it still has its texture. Cleanup destroys the materials and leaves the
 * shaders cached.
 */
#include "Runtime/Terrain/SplatMaterials.h"

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
constexpr int kMaterialHideFlags = 13;

// One row per lighting mode; the columns are base map, first pass and add pass. LoadShaders stores
// them in this order, so the shader indices used on mode.shaders must follow it.
const char* const kShaderNames[SplatMaterials::kLightingModes][3] = {
    {"Hidden/TerrainEngine/Splatmap/VertexLit-BaseMap", "Hidden/TerrainEngine/Splatmap/Vertexlit-FirstPass",
     "Hidden/TerrainEngine/Splatmap/Vertexlit-AddPass"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-BaseMap", "Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass",
     "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"},
    {"Hidden/TerrainEngine/Splatmap/Realtime-BaseMap", "Hidden/TerrainEngine/Splatmap/Realtime-FirstPass",
     "Hidden/TerrainEngine/Splatmap/Realtime-AddPass"},
};

// Like the accessors below, this builds its name on the first call, not during static
// initialisation.
const FastPropertyName& ControlName()
{
    static const FastPropertyName name("_Control");
    return name;
}

const FastPropertyName& BaseMapName()
{
    static const FastPropertyName name("_BaseMap");
    return name;
}

const FastPropertyName& LightMapName()
{
    static const FastPropertyName name("_LightMap");
    return name;
}

const FastPropertyName& RealtimeFadeName()
{
    static const FastPropertyName name("_RealtimeFade");
    return name;
}

// The slot is not checked and must be 0 to 3.
const FastPropertyName& SplatName(int slot)
{
    static const FastPropertyName names[4] = {FastPropertyName("_Splat0"), FastPropertyName("_Splat1"),
                                              FastPropertyName("_Splat2"), FastPropertyName("_Splat3")};
    return names[slot];
}

bool UsesLightmap(int lightingMode)
{
    return lightingMode == 1 || lightingMode == 2;
}

// Per-pixel lights fade out between 80 % of the distance and the distance itself.
ColorRGBAf FadeVector(int lightingMode, float distance)
{
    if (lightingMode != 2)
        return ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f};
    const float fadeStart = 0.8f * distance;
    // At distance 100 the fade starts at 80 and this is (1, 0.01, 0.05, -4): z * d + w is 0 at 80
    // and 1 at 100. The distance must not be 0 in this mode.
    return ColorRGBAf{1.0f, 1.0f / distance, 1.0f / (distance - fadeStart), -fadeStart / (distance - fadeStart)};
}

// Takes the pointer by reference and clears it, so the cache slot reads as empty and the material
// can be made again.
void DestroyMaterial(Material*& material)
{
    if (material != nullptr)
        DestroySingleObject(material);
    material = nullptr;
}
} // namespace

SplatMaterials::~SplatMaterials()
{
    Cleanup();
}

const char* SplatMaterials::GetShaderName(int lightingMode, int kind)
{
    return kShaderNames[Clamp(lightingMode, 0, kLightingModes - 1)][Clamp(kind, 0, 2)];
}

TerrainData* SplatMaterials::GetTerrainData() const
{
    return dynamic_instanceID_cast<TerrainData>(m_TerrainData);
}

// The mode must already be in range; both callers clamp it first.
SplatMaterials::Mode& SplatMaterials::LoadShaders(int lightingMode)
{
    Mode& mode = m_Modes[static_cast<std::size_t>(lightingMode)];
    if (mode.shadersLoaded)
        return mode;
    // Set before the search, so a missing shader is reported once per mode and not looked for on
    // every call.
    mode.shadersLoaded = true;
    ScriptMapper* mapper = GetScriptMapper();
    for (int kind = 0; kind < 3; ++kind)
    {
        Shader* shader = mapper != nullptr ? mapper->FindShader(kShaderNames[lightingMode][kind]) : nullptr;
        if (shader == nullptr)
            ErrorString(FormatString("The terrain shader \"%s\" is missing", kShaderNames[lightingMode][kind]));
        mode.shaders[static_cast<std::size_t>(kind)] = shader;
    }
    return mode;
}

// Answers the mode's own array, of which the first passCount entries belong to this call. An entry
// is null when its shader is missing, and the count is 0 when the terrain data can't be found.
Material* const* SplatMaterials::GetSplatMaterials(int lightingMode, float fadeDistance, int& passCount)
{
    lightingMode = Clamp(lightingMode, 0, kLightingModes - 1);
    Mode& mode = LoadShaders(lightingMode);
    passCount = 0;
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return mode.passes.data();
    SplatDatabase& splats = data->GetSplatDatabase();
    const std::vector<SplatPrototype>& prototypes = splats.GetSplatPrototypes();
    const int n = splats.GetUsableSplatCount();
    const Vector3f size = data->GetHeightmap().GetSize();
    const ColorRGBAf fade = FadeVector(lightingMode, fadeDistance);

    Material* material = nullptr;
    // Five layers run pass 0 with slots 0 to 3 and pass 1 with slot 0, giving a count of 2. No
    // layers still run once, so one pass is drawn with empty textures.
    for (int i = 0; i < std::max(n, 1); ++i)
    {
        const int pass = i / 4;
        const int slot = i % 4;
        if (slot == 0)
        {
            passCount = pass + 1;
            Material*& entry = mode.passes[static_cast<std::size_t>(pass)];
            Shader* shader = (pass == 0 ? mode.shaders[kFirstPassShader] : mode.shaders[kAddPassShader]).Resolve();
            if (entry == nullptr && shader != nullptr)
            {
                entry = Material::CreateWithShader(shader, kMaterialHideFlags);
                // Each pass is queued one place after the one before, which keeps the add passes
                // behind the first pass they build on.
                entry->SetCustomRenderQueue(shader->GetRenderQueue() + pass);
            }
            material = entry;
            if (material == nullptr)
                continue;
            if (UsesLightmap(lightingMode))
                material->SetTexture(LightMapName().GetIndex(), data->GetLightmap());
            if (material->HasProperty(BaseMapName().GetIndex()))
                material->SetTexture(BaseMapName().GetIndex(), splats.GetBaseMap());
            if (lightingMode == 2)
                material->SetColor(RealtimeFadeName().GetIndex(), fade);
            // A shader that blends other than four layers a pass draws this pass alone.
            if (shader == nullptr || shader->GetTag("SplatCount", false, "") != "4")
                return mode.passes.data();
        }
        // The pass has no material, so its remaining slots are passed over too.
        if (material == nullptr)
            continue;
        material->SetTexture(ControlName().GetIndex(), n > 0 ? splats.GetAlphamapTexture(pass) : nullptr);
        const int slotName = SplatName(slot).GetIndex();
        if (i < n)
        {
            const SplatPrototype& prototype = prototypes[static_cast<std::size_t>(i)];
            material->SetTexture(slotName, prototype.texture.Resolve());
            // The scale is the number of repeats over the terrain: a 600-unit side with 15-unit
            // tiles gives 40. The tile's y goes with the terrain's z.
            material->SetTextureScale(slotName, Vector2f{size.x / prototype.tileSize.x, size.z / prototype.tileSize.y});
        }
        else
        {
            // Reached only with no layers at all, since otherwise the loop ends at n.
            material->SetTexture(slotName, nullptr);
        }
    }
    return mode.passes.data();
}

Material* SplatMaterials::GetBaseMapMaterial(int lightingMode)
{
    lightingMode = Clamp(lightingMode, 0, kLightingModes - 1);
    Mode& mode = LoadShaders(lightingMode);
    // A cached material counts as usable only while its base-map texture is there; if that is
    // gone, or was null when the material was made, the material is replaced.
    if (mode.baseMap != nullptr && mode.baseMap->GetTexture(BaseMapName().GetIndex()) != nullptr)
        return mode.baseMap;
    DestroyMaterial(mode.baseMap);

    Shader* shader = mode.shaders[kBaseMapShader].Resolve();
    TerrainData* data = GetTerrainData();
    if (shader == nullptr || data == nullptr)
        return nullptr;
    mode.baseMap = Material::CreateWithShader(shader, kMaterialHideFlags);
    mode.baseMap->SetTexture(BaseMapName().GetIndex(), data->GetSplatDatabase().GetBaseMap());
    // The lightmap is set only when the material is made, unlike in the splat passes, where every
    // call sets it.
    if (UsesLightmap(lightingMode))
        mode.baseMap->SetTexture(LightMapName().GetIndex(), data->GetLightmap());
    return mode.baseMap;
}

// The loaded flags stay set, so the next request makes new materials without searching for shaders
// again. Pointers handed out earlier are no longer valid after this.
void SplatMaterials::Cleanup()
{
    for (Mode& mode : m_Modes)
    {
        for (Material*& material : mode.passes)
            DestroyMaterial(material);
        DestroyMaterial(mode.baseMap);
    }
}
