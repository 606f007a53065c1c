#pragma once
// A set of data files downloaded or cached together, whose first file holds this
// directory: lower-case asset names mapped to the assets, and for each asset the range of
// its preload table listing the objects that must be read together with it.

#include "PlatformDependent/Win/File.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/Loading/AssetBundleStream.h"
#include "Runtime/Serialize/AlignedNamePair.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class BackgroundLoadOperation;

// What a bundle opened from the download cache keeps of its entry: the version, the names
// its files are open under, and the entry's "__info" open with a shared lock, which keeps
// the entry from being deleted while the bundle is loaded (a deletion must hold every file
// of the entry alone).
struct AssetBundleCacheRecord
{
    std::int32_t version = 0;
    std::vector<std::string> files;
    std::unique_ptr<File> entryLock;
};

// One asset of a bundle: its preload range and the asset itself.
struct AssetInfo
{
    std::int32_t preloadIndex = 0;
    std::int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

// The first stored layout of a bundle: names mapped straight to the assets, the main
// asset a pointer. Bundles still read it; the data writer writes it on request.
struct AssetBundleFirstLayout
{
    typedef std::vector<AlignedNamePair<PPtr<Object>>> Container;

    std::string name;
    Container container;
    PPtr<Object> mainAsset;

    static const char* GetTypeString() { return "AssetBundle"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name", 1);
        transfer.Align();
        TransferFields(transfer, container, mainAsset);
    }
    // The fields after the name.
    template <class TransferFunction>
    static void TransferFields(TransferFunction& transfer, Container& container, PPtr<Object>& mainAsset)
    {
        transfer.TransferWithTypeString(container, "m_Container", "map");
        transfer.Transfer(mainAsset, "m_MainAsset");
    }
};

class AssetBundle : public NamedObject
{
    DECLARE_OBJECT_CLASS(AssetBundle, NamedObject, 142)
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int kClassVersion = 2;

    // Several assets may share one name. Data stores names lower-cased; queries are
    // lower-cased and compared exactly.
    typedef std::multimap<std::string, AssetInfo> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    AssetBundle(BaseAllocator* allocator, ObjectCreationMode mode);
    // Releases the stream reference and frees the file list.
    ~AssetBundle() override;

    // Every bundle is a root when unreferenced assets are unloaded, but what it names
    // stays loaded only while something else refers to it.
    bool HoldsNoReferences() const override { return true; }

    // The entries stored under the lower-cased name; an empty range when none.
    Range FindAssets(const std::string& name) const;
    // In name order.
    Container::const_iterator begin() const { return m_Container.begin(); }
    Container::const_iterator end() const { return m_Container.end(); }

    const AssetInfo& GetMainAsset() const { return m_MainAsset; }
    // The instance IDs of the preload table's entries in [index, index + size); empty when
    // the range is empty or does not lie within the table, which data from outside may ask.
    std::vector<std::int32_t> GetPreloadRange(std::int32_t index, std::int32_t size) const;
    const std::vector<PPtr<Object>>& GetPreloadTable() const { return m_PreloadTable; }

    // For building data: the name is stored as given.
    void AddAsset(const std::string& name, const AssetInfo& info);
    void SetMainAsset(const AssetInfo& info);
    void SetPreloadTable(std::vector<PPtr<Object>> table);

    // Takes over one reference to the stream (null for none), releasing any held before.
    void SetStream(AssetBundleStream* stream);
    AssetBundleStream* GetStream() const { return m_Stream; }
    // Hands the stream's reference to the caller; the bundle holds none afterwards.
    AssetBundleStream* TakeStream();
    // The paths of the bundle's files when it was opened from the download cache.
    void SetCachedFiles(std::vector<std::string> paths);
    const std::vector<std::string>* GetCachedFiles() const
    {
        return m_CacheRecord != nullptr ? &m_CacheRecord->files : nullptr;
    }
    void SetCacheRecord(std::unique_ptr<AssetBundleCacheRecord> record) { m_CacheRecord = std::move(record); }
    const AssetBundleCacheRecord* GetCacheRecord() const { return m_CacheRecord.get(); }
    std::unique_ptr<AssetBundleCacheRecord> TakeCacheRecord() { return std::move(m_CacheRecord); }

private:
    template <class TransferFunction>
    void TransferCurrentLayout(TransferFunction& transfer);
    // Every asset of the first layout becomes an entry with an empty preload range.
    template <class TransferFunction>
    void TransferVersion1(TransferFunction& transfer);

    std::vector<PPtr<Object>> m_PreloadTable;
    Container m_Container;
    AssetInfo m_MainAsset;
    AssetBundleStream* m_Stream = nullptr;
    std::unique_ptr<AssetBundleCacheRecord> m_CacheRecord;
};

template <class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(kClassVersion);
    if (transfer.StoredVersionIs(1))
        TransferVersion1(transfer);
    else
        TransferCurrentLayout(transfer);
}

template <class TransferFunction>
void AssetBundle::TransferCurrentLayout(TransferFunction& transfer)
{
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    std::vector<AlignedNamePair<AssetInfo>> entries;
    entries.reserve(m_Container.size());
    for (const auto& [name, info] : m_Container)
        entries.push_back({name, info});
    transfer.TransferWithTypeString(entries, "m_Container", "map");
    if (transfer.IsReading() || transfer.IsRemappingPPtrs())
    {
        m_Container.clear();
        for (auto& entry : entries)
            m_Container.emplace(std::move(entry.first), entry.second);
    }
    transfer.Transfer(m_MainAsset, "m_MainAsset");
}

template <class TransferFunction>
void AssetBundle::TransferVersion1(TransferFunction& transfer)
{
    AssetBundleFirstLayout::Container entries;
    PPtr<Object> mainAsset;
    AssetBundleFirstLayout::TransferFields(transfer, entries, mainAsset);
    if (!transfer.IsReading())
        return;
    m_PreloadTable.clear();
    m_Container.clear();
    for (auto& entry : entries)
        m_Container.emplace(std::move(entry.first), AssetInfo{0, 0, entry.second});
    m_MainAsset = AssetInfo{0, 0, mainAsset};
}

// The asynchronous load of the named asset (the first entry of the name), or of the main
// asset when the name is empty: the asset's preload range, read on the loading thread and
// integrated by the main thread. An operation that is done at creation when there is
// nothing to read: no entry of the name, an asset already loaded, an empty range.
// Returned with the caller's reference.
BackgroundLoadOperation* QueueAssetBundleLoadOperation(const AssetBundle& bundle, const std::string& assetName);

// Unloads the bundle under the preload manager's integration lock: the objects of its
// files are deleted (unload all) or detached from their files, so that loaded assets stay
// as run-time objects and are never read again; then the bundle itself goes and its files
// close; only then are the stream's memory and the cache entry's lock let go. A bundle
// that holds neither its stream's files in memory nor a file list logs
// "Resource file has already been unloaded." and stays.
void UnloadResourceFile(AssetBundle& bundle, bool unloadAllLoadedObjects);
// Deletes every loaded object of the file ("UnloadAssetBundle failed" when one stays) and
// detaches the file's objects from it.
void UnloadAssetBundle(const std::string& path);
