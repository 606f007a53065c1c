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

    explicit SplatDatabase(TerrainData* owner) : m_Owner(owner) {}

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

private:
    TerrainData* m_Owner;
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
