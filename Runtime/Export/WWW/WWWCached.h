#pragma once
// A cached download: an asset bundle for a URL and a version, taken from the download
// cache when a copy of that version is there, else downloaded into the cache and then
// loaded from it. Its state advances each time IsDone is asked; its data serves only as an
// asset bundle.

#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>
#include <string>

class AssetBundle;
class CacheLoadOperation;

class WWWCached : public WWW
{
public:
    // What GetKind answers for a cached download.
    static constexpr int kKind = 2;

    // Starts the cache load; the caller retains the new download (count 0 before).
    WWWCached(const char* url, int version);

    void Retain() override;
    void Release() override;
    // The data accessors log that only the asset bundle may be read, and give nothing.
    const std::uint8_t* GetData() override;
    int GetSize() override;
    const std::uint8_t* PeekData() override;
    int PeekSize() override;
    double GetTimeRemaining() override;
    void LockData() override {}
    void UnlockData() override {}
    void Cancel() override;
    bool IsDone() override;
    float GetProgress() override;
    float GetUploadProgress() override { return 0.0f; }
    std::string GetError() override;
    const char* GetUrl() override { return m_Url.c_str(); }
    // False, with the reason logged, after an error and while the download is not done: the
    // cache load's last step needs the main thread, so reading the bundle cannot wait there.
    bool CheckDataAccess() override;
    // Main thread: runs the loading thread's main-thread share between its pauses.
    void WaitUntilDone() override;
    int GetKind() override { return kKind; }
    void SetThreadPriority(int priority) override;

    // Waits until done, then the bundle the cache load gave, while it exists.
    AssetBundle* GetAssetBundle();
    // The download filling the cache while it runs; null before and after.
    WWW* GetFallbackDownload() const { return m_Fallback; }

private:
    ~WWWCached() override;
    // Starts a cache load of the URL and version; the error text when none can be made.
    void StartCacheLoad();
    void ReleaseCacheLoad();
    bool CacheLoadHasBundle() const;

    std::string m_Url;
    std::int32_t m_ReferenceCount = 0;
    Mutex m_ReferenceLock;
    bool m_Downloaded = false;
    bool m_Done = false;
    WWW* m_Fallback = nullptr;
    std::string m_Error;
    CacheLoadOperation* m_CacheLoad = nullptr;
};

extern const char kCachedDataError[];
