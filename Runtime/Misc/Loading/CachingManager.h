#pragma once
// The download cache: named caches under the user's cache folder, one folder per
// downloaded file in each, with expiry times, a running account of the space used and the
// clean-ups of expired caches and abandoned staging folders. Entries are written by the
// web-data stream's cache writer; this class fixes the layout both sides use.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct CacheIndex
{
    std::string name;
    std::int64_t bytesUsed = 0;
    std::int64_t expires = 0;
};

// The folder of a named cache, or of one URL's entry in it: root, then the cache name, then
// the escaped last part of the URL. Empty without a root, and for a URL whose escaped name
// is empty (it ends in "/" or "?...") or is no plain folder name; with create set, every
// folder along the way is made, readable by the user only.
std::string GetCacheFolderPath(const std::string& root, const std::string& cacheName, const std::string* url,
                               bool create);

class CacheLoadOperation;

class CachingManager
{
public:
    static constexpr std::int32_t kMaxExpirationDelay = 12960000;
    static constexpr std::int64_t kNeverExpires = 2147483647;

    // A manager over the given root (empty: the user's cache folder, found on first use)
    // and cache name (empty: the player settings' company and product).
    explicit CachingManager(const std::string& root = std::string(), const std::string& cacheName = std::string());

    // Deletes expired named caches and abandoned staging folders, then enables the manager.
    void Initialize();

    // Root/"Quarn/Plexon/Cache"; empty while no folder is found (looked for again next time).
    const std::string& GetRoot();
    const std::string& GetCacheName() const { return m_CacheName; }
    std::string GetFolderPath(const std::string* url, bool create);

    // A new load of the URL's entry at the version, queued on the loading thread; returned
    // with the caller's reference. `urlForErrors` stands for the URL in its error texts.
    CacheLoadOperation* LoadFromCacheAsync(const std::string& url, std::int32_t version,
                                           const std::string& urlForErrors);

    // Deletes the named cache with everything in it; space used becomes 0.
    bool CleanCache();
    // Deletes root/name with everything in it. The name must be one plain folder name.
    bool DeleteCacheFolder(const std::string& name);
    // Deletes a URL's entry unless one of its files is open elsewhere.
    bool DeleteFolder(const std::string& url);
    // Clamps, stores and writes the named cache's expiry time.
    bool SetExpiration(std::int32_t seconds);
    bool WriteCacheInfo();
    // Deletes expired named caches and lists the rest, with their sizes when asked.
    void CleanupExpired(std::vector<CacheIndex>* index, bool withSizes);
    void CleanTempFolders();

    std::int32_t GetExpirationDelay() const { return m_ExpirationDelay; }
    std::int64_t GetSizeLimit() const { return m_SizeLimit.load(); }
    void SetSizeLimit(std::int64_t bytes) { m_SizeLimit.store(bytes); }
    std::int64_t GetSpaceUsed() const { return m_SpaceUsed.load(); }
    void AddSpaceUsed(std::int64_t bytes) { m_SpaceUsed.fetch_add(bytes); }
    std::int64_t GetSpaceAvailable() const { return GetSizeLimit() - GetSpaceUsed(); }
    std::int64_t GetExpires() const { return m_Expires; }
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

private:
    std::int32_t m_ExpirationDelay = kMaxExpirationDelay;
    std::atomic<std::int64_t> m_SizeLimit{2147483647};
    std::string m_CacheName;
    std::atomic<std::int64_t> m_SpaceUsed{0};
    std::int64_t m_Expires = kNeverExpires;
    bool m_Enabled = false;
    std::string m_Root;
    bool m_RootGiven;
};

// The one manager, made and started on first use.
CachingManager& GetCachingManager();
// A name the named caches may use: not empty, ".", "..", "Temp", and without "/".
bool IsPlainCacheName(const std::string& name);
// A name an entry's files may have: one plain name inside the entry's folder that is not
// one of the entry's own files ("__info", "__lock").
bool IsPlainCacheEntryFileName(const std::string& name);
// The named cache's default: the player settings' company and product, escaped; never empty.
std::string GetDefaultCacheName();
