#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <vector>

IMPLEMENT_OBJECT_CLASS(TerrainData)
IMPLEMENT_OBJECT_SERIALIZE(TerrainData)

TerrainData::TerrainData(BaseAllocator* allocator, ObjectCreationMode mode)
    : NamedObject(allocator, mode), m_SplatDatabase(this), m_DetailDatabase(this), m_Heightmap(this),
      m_TreeDatabase(this)
{
}

TerrainData::~TerrainData()
{
    // Colliders whose game objects are not users never hear of the destruction: their
    // shapes stand on this heightmap's samples and go first.
    m_Heightmap.CleanupColliders();
    UpdateUsers(kWillBeDestroyed);
}

void TerrainData::AwakeOnLoadThread()
{
    // The blend of every layer is the costly part of a load: it is made here, and the main
    // thread only registers and uploads it.
    m_SplatDatabase.ValidateAfterLoad();
    m_SplatDatabase.RecalculateBaseMap(false);
    m_DetailDatabase.SetPrototypesDirty();
    // The detail atlas is packed here too; the main thread registers and uploads it.
    m_DetailDatabase.PreparePreloadedAtlas();
}

void TerrainData::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // What a file holds is checked before anything reads it.
    m_Heightmap.ValidateAfterLoad();
    m_SplatDatabase.ValidateAfterLoad();
    m_DetailDatabase.ValidateAfterLoad();

    const bool threaded = HasAwakeMode(mode, AwakeMode::OnLoadThread);
    // A file with too few alphamap textures gets new ones on either path; a base map blended
    // on the loading thread without them is blended again.
    const bool alphamapsAdded = m_SplatDatabase.CreateMissingAlphamaps();
    if (!threaded)
        m_SplatDatabase.SetBaseMapDirty();
    m_DetailDatabase.SetPrototypesDirty();
    if (threaded)
        m_DetailDatabase.RefreshPrototypes();
    UpdateUsers(kLoadedMask);
    m_Heightmap.UpdatePhysics();
    if (threaded && !alphamapsAdded && m_SplatDatabase.GetBaseMap() != nullptr)
        m_SplatDatabase.UploadBaseMap();
    else
        m_SplatDatabase.RecalculateBaseMapIfDirty();
    m_TreeDatabase.RefreshTreeInstances();
    m_TreeDatabase.RefreshPrototypes();
}

void TerrainData::Init(int alphamapResolution, int detailResolution, int baseMapResolution)
{
    m_DetailDatabase.ResetPrototypesAndResolution(detailResolution);
    m_SplatDatabase.SetResolutionsUnchecked(alphamapResolution, baseMapResolution);
    m_SplatDatabase.SetBaseMapDirty();
}

void TerrainData::SetLightmap(Texture2D* lightmap)
{
    const std::int32_t instanceID = PPtr<Texture2D>::FromObject(lightmap);
    if (instanceID == m_Lightmap.GetInstanceID())
        return;
    m_Lightmap.SetInstanceID(instanceID);
    SetDirty();
}

void TerrainData::AddUser(GameObject* user)
{
    m_Users.insert(PPtr<GameObject>::FromObject(user));
}

void TerrainData::RemoveUser(GameObject* user)
{
    m_Users.erase(PPtr<GameObject>::FromObject(user));
}

void TerrainData::UpdateUsers(int flags)
{
    // A handler may add or remove users or destroy this object: the walk runs over a copy
    // and touches no member after it starts.
    const std::vector<std::int32_t> users(m_Users.begin(), m_Users.end());
    for (std::int32_t instanceID : users)
    {
        GameObject* user = dynamic_instanceID_cast<GameObject>(instanceID);
        if (user == nullptr)
            continue;
        MessageData data = MessageData::Of(flags, "int");
        user->SendMessageToComponents(kTerrainChanged, data);
    }
}
