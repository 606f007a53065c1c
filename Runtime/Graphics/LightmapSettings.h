#pragma once
// The level manager listing the current level's lightmap textures. Renderers name a
// lightmap by index; the render loop looks the index up in the table of device texture
// IDs kept here (0 where the texture is missing; an index past the table installs none).

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"

#include <vector>

struct LightmapData
{
    DECLARE_SERIALIZE(LightmapData)

    PPtr<Texture2D> m_Lightmap;
};

template <class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Lightmap, "m_Lightmap");
}

class LightmapSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager, 157)
    DECLARE_OBJECT_SERIALIZE()

public:
    LightmapSettings(BaseAllocator* allocator, ObjectCreationMode mode);
    ~LightmapSettings() override;

    void AwakeAfterLoad(AwakeMode mode) override;

    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // Replaces the list and rebuilds the table.
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);
    // One device texture ID per lightmap, resolving (and loading) each texture.
    void RebuildTextureTable();

    const std::vector<int>& GetTextureTable() const { return m_TextureTable; }

private:
    std::vector<LightmapData> m_Lightmaps;
    std::vector<int> m_TextureTable;
};

template <class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
}

// The manager of the current level (manager-context slot of the lightmap settings), or null.
LightmapSettings* GetLightmapSettings();
