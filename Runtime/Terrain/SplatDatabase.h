#pragma once
// The splat part of a terrain: the textures blended over the ground, the alphamap
// textures that hold their weights, and the resolutions of the alphamaps and the base map.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <vector>

class TerrainData;

struct SplatPrototype
{
    DECLARE_SERIALIZE(SplatPrototype)

    PPtr<Texture2D> texture;
    Vector2f tileSize = {15.0f, 15.0f};
};

template <class TransferFunction>
void SplatPrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(tileSize, "tileSize");
}

class SplatDatabase
{
public:
    DECLARE_SERIALIZE(SplatDatabase)

    // Alphamap and base-map resolutions are kept inside this range.
    static constexpr int kMinimumResolution = 16;
    static constexpr int kMaximumResolution = 2048;

    // Splat layers past this many are neither blended into the base map nor drawn: four
    // layers make one pass and a renderer draws at most 32 passes.
    static constexpr int kMaximumSplats = 128;

    explicit SplatDatabase(TerrainData* owner) : m_Owner(owner) {}
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    const std::vector<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    std::vector<SplatPrototype>& GetSplatPrototypes() { return m_Splats; }
    const std::vector<PPtr<Texture2D>>& GetAlphaTextures() const { return m_AlphaTextures; }
    std::vector<PPtr<Texture2D>>& GetAlphaTextures() { return m_AlphaTextures; }
    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    // Stored as given, unclamped (terrain initialisation).
    void SetResolutionsUnchecked(int alphamapResolution, int baseMapResolution);

    bool IsBaseMapDirty() const { return m_BaseMapDirty; }
    void SetBaseMapDirty() { m_BaseMapDirty = true; }

    // After loading: resolutions from a file outside 16 to 2048 are clamped into it.
    void ValidateAfterLoad();

    // Replaces the layers; alphamap textures are added (the very first one full of layer 0)
    // or destroyed to match the usable layers, the base map is recomputed and the users
    // hear of it.
    void SetSplatPrototypes(const std::vector<SplatPrototype>& prototypes);
    // Blocks of weights, per texel one float per layer in layer order, rows from y.
    void GetAlphamaps(int x, int y, int width, int height, float* weights) const;
    void SetAlphamaps(int x, int y, int width, int height, const float* weights);
    // Both clamp into 16..2048. A new alphamap resolution resets every weight to layer 0.
    void SetAlphamapResolution(int resolution);
    void SetBaseMapResolution(int resolution);
    bool RecalculateBaseMapIfDirty();

    // Null for an index outside the list or a reference that does not resolve.
    Texture2D* GetAlphamapTexture(int index) const;
    Texture2D* GetBaseMap() const { return m_BaseMap; }
    // Layers that take part in drawing and in the base map.
    int GetUsableSplatCount() const;

    // Makes an alphamap texture for every layer group whose reference is none or does not
    // resolve, extending a list that is too short. Answers whether it made any.
    bool CreateMissingAlphamaps();
    // Blends the layers into the base map; with upload the texture gets an instance ID
    // when it has none and goes to the device. Safe on the loading thread without upload.
    void RecalculateBaseMap(bool upload);
    // Gives a base map computed on the loading thread its instance ID and uploads it.
    void UploadBaseMap();

private:
    Texture2D* CreateAlphamapTexture(int index, const ColorRGBA32& fill);

    TerrainData* m_Owner;
    Texture2D* m_BaseMap = nullptr;
    std::vector<SplatPrototype> m_Splats;
    std::vector<PPtr<Texture2D>> m_AlphaTextures;
    int m_AlphamapResolution = 512;
    int m_BaseMapResolution = 512;
    bool m_BaseMapDirty = true;
};

template <class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
}
