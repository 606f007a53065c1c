#pragma once
// The asset one terrain is made of: heights, splat layers, details, trees and a lightmap.
// Game objects that use it register as users and hear of every change through the
// "OnTerrainChanged" message, whose argument says what changed.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <cstdint>
#include <set>

class GameObject;

class TerrainData : public NamedObject
{
    DECLARE_OBJECT_CLASS(TerrainData, NamedObject, 156)
    DECLARE_OBJECT_SERIALIZE()

public:
    // Bits of the "OnTerrainChanged" argument.
    enum ChangedFlags
    {
        kHeightmapChanged = 1,
        kTreesOrDetailPrototypesChanged = 2,
        kDetailOrTreeInstancesChanged = 4,
        kSplatPrototypesChanged = 8,
        kAlphamapsChanged = 16,
        kDelayedHeightmapUpdate = 32,
        kLoaded = 64,
        kWillBeDestroyed = 128,
        // What a load announces: everything but the pending heights and the destruction.
        kLoadedMask = kHeightmapChanged | kTreesOrDetailPrototypesChanged | kDetailOrTreeInstancesChanged |
                      kSplatPrototypesChanged | kAlphamapsChanged | kLoaded,
    };

    TerrainData(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TerrainData() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    // Runs on the loading thread right after the object was read.
    void AwakeOnLoadThread() override;

    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    const SplatDatabase& GetSplatDatabase() const { return m_SplatDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    const DetailDatabase& GetDetailDatabase() const { return m_DetailDatabase; }
    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    const TreeDatabase& GetTreeDatabase() const { return m_TreeDatabase; }

    // Forgets the detail prototypes, sets the detail resolution and stores the alphamap and
    // base-map resolutions as given; the base map is to be made anew.
    void Init(int alphamapResolution, int detailResolution, int baseMapResolution);

    Texture2D* GetLightmap() const { return m_Lightmap.Resolve(); }
    void SetLightmap(Texture2D* lightmap);

    void AddUser(GameObject* user);
    void RemoveUser(GameObject* user);
    const std::set<std::int32_t>& GetUsers() const { return m_Users; }
    // Sends "OnTerrainChanged" with the flags to every user, in ascending instance-ID order.
    void UpdateUsers(int flags);

private:
    SplatDatabase m_SplatDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    PPtr<Texture2D> m_Lightmap;
    std::set<std::int32_t> m_Users;
    // Built from the parts above and destroyed before them.
    TreeDatabase m_TreeDatabase;
};

template <class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", 1);
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", 1);
    transfer.Transfer(m_Heightmap, "m_Heightmap", 1);
    transfer.Transfer(m_Lightmap, "m_Lightmap");
}
