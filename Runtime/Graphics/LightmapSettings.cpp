/*
 * Keeps the level's lightmap list together with a table of device texture IDs derived from it.
 * Only the list is serialized, so the table is rebuilt in full after loading and whenever the list
 * is replaced.
 */
#include "Runtime/Graphics/LightmapSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(LightmapSettings)
IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

LightmapSettings::LightmapSettings(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode)
{
}

LightmapSettings::~LightmapSettings() = default;

void LightmapSettings::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    RebuildTextureTable();
}

void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    RebuildTextureTable();
}

void LightmapSettings::RebuildTextureTable()
{
    // Sizing the table to the list keeps index i the same lightmap in both; a missing texture
    // keeps its slot with 0 instead of shifting later ones.
    m_TextureTable.assign(m_Lightmaps.size(), 0);
    for (std::size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        Texture2D* texture = m_Lightmaps[i].m_Lightmap;
        m_TextureTable[i] = texture != nullptr ? texture->GetTextureID() : 0;
    }
}

LightmapSettings* GetLightmapSettings()
{
    return static_cast<LightmapSettings*>(GetManagerFromContext(ManagerContext::kLightmapSettings));
}
