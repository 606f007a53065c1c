/*
 * Lays out the download cache on disk and keeps it tidy: a root folder holds the named caches, and
 * inside them lie the folders of single entries. GetCacheFolderPath turns a URL into an entry's
 * folder. Initialize settles the cache name, drops expired caches, then abandoned staging folders,
 * and enables the manager last. Expiry times travel as text: WriteCacheInfo stores one in the
 * named cache's "__info", ReadExpiry reads it back and CleanupExpired compares it with the clock.
 * The account of used space is atomic, so several threads may adjust it.
 */
#include "Runtime/Misc/Loading/CachingManager.h"

#include "PlatformDependent/Win/CacheFileSystem.h"
#include "PlatformDependent/Win/DirectoryOperations.h"
#include "PlatformDependent/Win/File.h"
#include "Runtime/Misc/Loading/CacheLoadOperation.h"
#include "Runtime/Misc/Loading/PlayerSettings.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace
{
// Shares the root with the named caches, so IsPlainCacheName refuses it as a cache name and
// CleanupExpired steps over it.
const char kStagingFolder[] = "Temp";
const char kInfoFile[] = "__info";
const char kLockFile[] = "__lock";

std::int64_t Now()
{
    return std::int64_t(std::time(nullptr));
}

// The expiry time in a named cache's "__info"; the largest 32-bit time when unreadable.
std::int64_t ReadExpiry(const std::string& folder)
{
    std::string text;
    if (!IsRealFile(JoinPaths(folder, kInfoFile)) || !ReadWholeFile(text, JoinPaths(folder, kInfoFile)))
        return CachingManager::kNeverExpires;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll leaves end at the start when it finds no number, as in an empty file; a text such as
    // "1700000000\n" gives 1700000000 and the line end is ignored.
    if (end == text.c_str())
        return CachingManager::kNeverExpires;
    return std::int64_t(value);
}
} // namespace

bool IsPlainCacheName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name != kStagingFolder &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsPlainCacheEntryFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name == kInfoFile || name == kLockFile)
        return false;
    // The cast keeps bytes from 0x80 up out of the control range where char is signed: 0xC3 would
    // otherwise compare as -61, and a UTF-8 name would be refused. A line end has to be refused
    // because an entry's "__info" lists one file name a line.
    return std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || std::uint8_t(c) < 0x20; });
}

std::string GetDefaultCacheName()
{
    const PlayerSettings* settings = GetPlayerSettings();
    const std::string company = settings != nullptr ? settings->companyName : std::string();
    const std::string product = settings != nullptr ? settings->productName : std::string();
    return EscapeNonAlphanumeric(company + "/" + product);
}

std::string GetCacheFolderPath(const std::string& root, const std::string& cacheName, const std::string* url,
                               bool create)
{
    if (root.empty())
        return std::string();
    std::string path = root;
    if (!cacheName.empty())
        path = JoinPaths(path, cacheName);
    if (url != nullptr)
    {
        // Just the last part of the URL picks the folder, so URLs with equal last parts share an
        // entry. The reserved names are refused because entries lie next to the named cache's own
        // "__info".
        const std::string name = EscapeNonAlphanumeric(GetFileNamePart(*url));
        // An empty name would make the named cache itself the entry.
        if (!IsPlainCacheName(name) || name == kInfoFile || name == kLockFile)
            return std::string();
        path = JoinPaths(path, name);
    }
    // Folders are made after the name has passed, so a refused URL leaves nothing on disk.
    if (create && !CreateUserOnlyDirectories(path))
        return std::string();
    return path;
}

CachingManager::CachingManager(const std::string& root, const std::string& cacheName)
    : m_CacheName(cacheName), m_Root(root), m_RootGiven(!root.empty())
{
}

const std::string& CachingManager::GetRoot()
{
    if (m_Root.empty() && !m_RootGiven)
    {
        const std::string folder = GetUserCacheFolder();
        if (!folder.empty())
            m_Root = JoinPaths(folder, "Quarn/Plexon/Cache");
    }
    return m_Root;
}

void CachingManager::Initialize()
{
    m_ExpirationDelay = kMaxExpirationDelay;
    if (m_CacheName.empty() || !IsPlainCacheName(m_CacheName))
        m_CacheName = GetDefaultCacheName();
    m_SpaceUsed.store(0);
    m_Expires = kNeverExpires;
    CleanupExpired(nullptr, false);
    CleanTempFolders();
    m_Enabled = true;
}

std::string CachingManager::GetFolderPath(const std::string* url, bool create)
{
    return GetCacheFolderPath(GetRoot(), m_CacheName, url, create);
}

CacheLoadOperation* CachingManager::LoadFromCacheAsync(const std::string& url, std::int32_t version,
                                                      const std::string& urlForErrors)
{
    // The operation keeps a reference to this manager, which must therefore outlive it.
    auto* operation = new CacheLoadOperation(*this, url, version, urlForErrors);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

bool CachingManager::CleanCache()
{
    const bool deleted = DeleteCacheFolder(m_CacheName);
    m_SpaceUsed.store(0);
    return deleted;
}

bool CachingManager::DeleteCacheFolder(const std::string& name)
{
    if (GetRoot().empty() || !IsPlainCacheName(name))
        return false;
    const std::string folder = JoinPaths(GetRoot(), name);
    if (!IsRealDirectory(folder))
        return false;
    return DeleteFileOrDirectory(folder);
}

bool CachingManager::DeleteFolder(const std::string& url)
{
    const std::string folder = GetFolderPath(&url, false);
    if (folder.empty() || !IsRealDirectory(folder))
        return false;
    // Every file held alone while the folder goes: one open elsewhere keeps the entry.
    std::vector<std::unique_ptr<File>> held;
    for (const std::string& name : ListAllFolderEntries(folder))
    {
        const std::string path = JoinPaths(folder, name);
        if (!IsRealFile(path))
            continue;
        held.push_back(std::make_unique<File>());
        // Opening fails while the file is held elsewhere, for instance by a loaded bundle with its
        // shared lock on "__info"; the method then gives up before anything is deleted.
        if (!held.back()->Open(path, kReadWritePermission))
        {
            ErrorString("Cannot delete cache folder, because it is in use.");
            return false;
        }
    }
    // Measured before the deletion, since nothing is left to measure afterwards; the account
    // changes once the folder is really gone.
    const std::int64_t size = GetTreeFileSize(folder);
    if (!DeleteFileOrDirectory(folder))
        return false;
    m_SpaceUsed.fetch_sub(size);
    return true;
}

bool CachingManager::SetExpiration(std::int32_t seconds)
{
    m_ExpirationDelay = seconds;
    // 12960000 seconds are 150 days. A request for 13000000 is logged, cut to 12960000 and still
    // written, so the result tells whether the write worked, not whether the value was accepted.
    if (seconds > kMaxExpirationDelay)
    {
        ErrorString(FormatString("Cache expiration may not be higher then %d", kMaxExpirationDelay));
        m_ExpirationDelay = kMaxExpirationDelay;
    }
    return WriteCacheInfo();
}

bool CachingManager::WriteCacheInfo()
{
    m_Expires = Now() + m_ExpirationDelay;
    const std::string folder = GetFolderPath(nullptr, true);
    char text[32];
    const int length = std::snprintf(text, sizeof(text), "%d\n", std::int32_t(std::uint32_t(m_Expires)));
    File file;
    if (folder.empty() || !file.Open(JoinPaths(folder, kInfoFile), kWritePermission) || !file.Write(text, length))
    {
        ErrorString("Couldn't write cache index.");
        return false;
    }
    return true;
}

void CachingManager::CleanupExpired(std::vector<CacheIndex>* index, bool withSizes)
{
    if (index != nullptr)
        index->clear();
    if (GetRoot().empty())
        return;
    const std::int64_t now = Now();
    for (const std::string& name : ListAllFolderEntries(GetRoot()))
    {
        if (name == kStagingFolder)
            continue;
        const std::string folder = JoinPaths(GetRoot(), name);
        // Only folders are named caches: stray files and links are removed, never followed.
        if (!IsRealDirectory(folder))
        {
            DeleteFileOrDirectory(folder);
            continue;
        }
        CacheIndex record;
        record.name = name;
        record.expires = ReadExpiry(folder);
        // A cache whose time equals the current second is kept: with now at 1000, an expiry of 999
        // goes and 1000 stays. A folder without a readable "__info" counts as kNeverExpires, not
        // as expired.
        if (record.expires < now)
        {
            DeleteFileOrDirectory(folder);
            continue;
        }
        if (withSizes)
            record.bytesUsed = GetTreeFileSize(folder);
        if (index != nullptr)
            index->push_back(record);
    }
}

void CachingManager::CleanTempFolders()
{
    if (GetRoot().empty())
        return;
    const std::string staging = JoinPaths(GetRoot(), kStagingFolder);
    for (const std::string& name : ListAllFolderEntries(staging))
    {
        const std::string folder = JoinPaths(staging, name);
        const std::string lockPath = JoinPaths(folder, kLockFile);
        File lock;
        // A staging folder whose writer still holds its lock is in use.
        if (IsRealDirectory(folder) && IsRealFile(lockPath) && !lock.Open(lockPath, kReadWritePermission))
            continue;
        // Reached for strays that are no folder, for folders without a lock file, and for folders
        // whose lock could be opened because no writer holds it.
        DeleteFileOrDirectory(folder);
    }
}

CachingManager& GetCachingManager()
{
    static CachingManager* manager = [] {
        CachingManager* made = new CachingManager();
        // Runs inside the static's initialiser, so other threads wait until it is done, and
        // Initialize must not call GetCachingManager itself. The manager is not deleted, so it
        // stays usable while other statics are destroyed at exit.
        made->Initialize();
        return made;
    }();
    return *manager;
}
