/*
 * Holds a bundle's named assets, main asset and preload table, along with its stream and cached
 * file paths. Changes to the asset data mark the object dirty, while replacing the stream or the
 * paths does not.
 */
#include "Runtime/Misc/AssetBundle.h"

#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/StringUtility.h"

IMPLEMENT_OBJECT_CLASS(AssetBundle)
IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)

AssetBundle::AssetBundle(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
}

AssetBundle::~AssetBundle()
{
    SetStream(nullptr);
}

AssetBundle::Range AssetBundle::FindAssets(const std::string& name) const
{
    // The lower-cased name is the lookup key; one name may cover several entries, and an unknown
    // name gives an empty range.
    return m_Container.equal_range(ToLower(name));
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

void AssetBundle::SetCachedFiles(std::vector<std::string> paths)
{
    m_CachedFiles = std::make_unique<std::vector<std::string>>(std::move(paths));
}
