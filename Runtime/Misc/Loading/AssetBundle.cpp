/*
 * Looks up assets in a bundle's directory, queues their loading and takes the bundle apart again.
 * A load goes from a name to an entry, from there to its slice of the preload table, and ends as
 * an operation in the preload manager's queue. Unloading runs under that manager's integration
 * lock and keeps a fixed order: objects, then the bundle, then its files, then the memory and lock
 * behind them.
 */
#include "Runtime/Misc/Loading/AssetBundle.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Misc/Loading/BackgroundLoadOperation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StringUtility.h"

#include <set>

IMPLEMENT_OBJECT_CLASS(AssetBundle)
IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)

AssetBundle::AssetBundle(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
}

AssetBundle::~AssetBundle()
{
    SetStream(nullptr);
}

// Only the query is lower-cased here, and AddAsset stores names untouched, so an entry added with
// capitals is not found.
AssetBundle::Range AssetBundle::FindAssets(const std::string& name) const
{
    return m_Container.equal_range(ToLower(name));
}

std::vector<std::int32_t> AssetBundle::GetPreloadRange(std::int32_t index, std::int32_t size) const
{
    std::vector<std::int32_t> range;
    const std::int64_t tableSize = static_cast<std::int64_t>(m_PreloadTable.size());
    // Subtracting in 64 bits avoids the overflow that index + size could have with stored values.
    // With 10 entries, index 8 and size 2 give entries 8 and 9, while size 3 exceeds the 2 that
    // are left and gives nothing.
    if (index < 0 || size <= 0 || index > tableSize || size > tableSize - index)
        return range;
    range.reserve(static_cast<std::size_t>(size));
    for (std::int32_t entry = index; entry < index + size; ++entry)
        range.push_back(m_PreloadTable[static_cast<std::size_t>(entry)].GetInstanceID());
    return range;
}

void AssetBundle::AddAsset(const std::string& name, const AssetInfo& info)
{
    m_Container.emplace(name, info);
    SetDirty();
}

void AssetBundle::SetMainAsset(const AssetInfo& info)
{
    m_MainAsset = info;
    SetDirty();
}

void AssetBundle::SetPreloadTable(std::vector<PPtr<Object>> table)
{
    m_PreloadTable = std::move(table);
    SetDirty();
}

void AssetBundle::SetStream(AssetBundleStream* stream)
{
    if (m_Stream != nullptr)
        m_Stream->Release();
    m_Stream = stream;
}

AssetBundleStream* AssetBundle::TakeStream()
{
    AssetBundleStream* stream = m_Stream;
    // Cleared so that the destructor or a later SetStream does not release the reference that the
    // caller now owns.
    m_Stream = nullptr;
    return stream;
}

void AssetBundle::SetCachedFiles(std::vector<std::string> paths)
{
    // Starts a new record with version 0 and no entry lock; a record held before is freed along
    // with its lock.
    m_CacheRecord = std::make_unique<AssetBundleCacheRecord>();
    m_CacheRecord->files = std::move(paths);
}

BackgroundLoadOperation* QueueAssetBundleLoadOperation(const AssetBundle& bundle, const std::string& assetName)
{
    const AssetInfo* asset = &bundle.GetMainAsset();
    if (!assetName.empty())
    {
        const AssetBundle::Range entries = bundle.FindAssets(assetName);
        if (entries.first == entries.second)
            return BackgroundLoadOperation::CreateCompleted();
        asset = &entries.first->second;
    }
    // Only the asset itself is checked: when it is loaded, the other objects of its preload range
    // are not read.
    if (FindLoadedObjectByInstanceIDUnlocked(asset->asset.GetInstanceID()) != nullptr)
        return BackgroundLoadOperation::CreateCompleted();
    const std::vector<std::int32_t> range = bundle.GetPreloadRange(asset->preloadIndex, asset->preloadSize);
    // Entries read from the first stored layout end here as well, since their preload size is 0.
    if (range.empty())
        return BackgroundLoadOperation::CreateCompleted();
    BackgroundLoadOperation* operation = new BackgroundLoadOperation(range);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void UnloadAssetBundle(const std::string& path)
{
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
        return;
    std::set<std::int32_t> loaded;
    manager->LoadedInstanceIDsOfPath(path, loaded);
    EnterObjectLock();
    for (std::int32_t instanceID : loaded)
    {
        // Each ID is looked up again, because an object may have gone since the IDs were
        // collected.
        if (Object* object = FindLoadedObjectByInstanceIDUnlocked(instanceID))
            DeleteObjectWithAllocator(object);
    }
    LeaveObjectLock();
    loaded.clear();
    manager->LoadedInstanceIDsOfPath(path, loaded);
    if (!loaded.empty())
        ErrorString("UnloadAssetBundle failed");
    // Done after the error as well, so that objects which stayed are no longer tied to the file.
    manager->DetachObjectsOfPath(path);
}

void UnloadResourceFile(AssetBundle& bundle, bool unloadAllLoadedObjects)
{
    PreloadManager& loader = GetPreloadManager();
    loader.AcquireIntegrationLock();
    // Copied, because the bundle that owns the list may be deleted before the files are closed.
    std::vector<std::string> paths;
    const AssetBundleStream* stream = bundle.GetStream();
    if (stream != nullptr && !stream->FilesLieInCache())
        paths = stream->GetFileNames();
    else if (bundle.GetCachedFiles() != nullptr)
        paths = *bundle.GetCachedFiles();
    else
    {
        ErrorString("Resource file has already been unloaded.");
        loader.ReleaseIntegrationLock();
        return;
    }

    // With unload all the bundle, an object of its first file, goes with the file's
    // objects: from here on it is named by its ID, never through the reference. The memory
    // files read the stream's blocks in place and the cache entry's lock guards its files,
    // so both are taken from the bundle now and let go only once the files are closed.
    const std::int32_t bundleID = bundle.GetInstanceID();
    AssetBundleStream* heldStream = bundle.TakeStream();
    std::unique_ptr<AssetBundleCacheRecord> heldRecord = bundle.TakeCacheRecord();

    PersistentManager* manager = GetPersistentManager();
    for (const std::string& path : paths)
    {
        if (unloadAllLoadedObjects)
            UnloadAssetBundle(path);
        else if (manager != nullptr)
            manager->DetachObjectsOfPath(path);
    }
    // Without unload all, the loop has only detached objects, so this is the step that removes the
    // bundle.
    UnloadObject(bundleID);
    if (manager != nullptr)
    {
        for (const std::string& path : paths)
            manager->CloseFile(path);
    }
    if (heldStream != nullptr)
        heldStream->Release();
    // Reset by hand so that the entry lock goes while the integration lock is still held; left to
    // the end of the scope, it would go afterwards.
    heldRecord.reset();
    loader.ReleaseIntegrationLock();
}
