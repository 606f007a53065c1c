#pragma once
// Loads an asset bundle from the download cache: on the loading thread the URL's entry is
// checked against the requested version and its files are opened from disk under their own
// names, while a shared lock on the entry's "__info" keeps the entry from being deleted as
// long as the bundle is loaded; the main thread then gives a bundle made on the loading
// thread its instance ID.

#include "Runtime/Misc/Loading/PreloadManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AssetBundle;
struct AssetBundleCacheRecord;
class CachingManager;

class CacheLoadOperation : public PreloadManagerOperation
{
public:
    // `urlForErrors` stands for the URL in error texts (the URL without its password).
    CacheLoadOperation(CachingManager& manager, const std::string& url, std::int32_t version,
                       const std::string& urlForErrors);

    void RunOnLoadThread() override;
    void FinishOnMainThread() override;
    bool NeedsMainThreadFinish() override { return true; }

    // Once done: the bundle, or null with the error text.
    AssetBundle* GetAssetBundle() const { return m_AssetBundle; }
    std::int32_t GetAssetBundleInstanceID() const { return m_AssetBundle != nullptr ? m_BundleInstanceID : 0; }
    const std::string& GetError() const { return m_Error; }
    // The cached files could not be used because files of the same names are loaded.
    bool IsAlreadyLoaded() const { return m_AlreadyLoaded; }

private:
    // Opens the entry's files; false with the error text set, nothing left open.
    bool OpenFiles(const std::string& entry, AssetBundleCacheRecord& record);
    void Fail(const std::string& error);

    CachingManager& m_Manager;
    std::int32_t m_BundleInstanceID = 0;
    AssetBundle* m_LoadedBundle = nullptr;
    AssetBundle* m_AssetBundle = nullptr;
    std::string m_Url;
    std::string m_UrlForErrors;
    std::string m_Error;
    std::int32_t m_Version;
    bool m_AlreadyLoaded = false;
};

// Reads an entry's "__info": the version, then one file name a line (empty lines skipped).
// False for fewer than two lines, or a file name that is not one plain name of the
// entry's folder.
bool ParseCacheEntryInfo(const std::string& text, std::int32_t& version, std::vector<std::string>& files);

extern const char kCacheLoadErrorNoFolder[];
extern const char kCacheLoadErrorReadInfo[];
extern const char kCacheLoadErrorInfoFormat[];
extern const char kCacheLoadErrorOutdated[];
extern const char kCacheLoadErrorAlreadyLoaded[];
extern const char kCacheLoadErrorOpen[];
