#include "Runtime/Misc/Loading/CacheLoadOperation.h"

#include "PlatformDependent/Win/File.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/PathUtility.h"

#include <cstdlib>

const char kCacheLoadErrorNoFolder[] = "Cannot find cache folder for ";
const char kCacheLoadErrorReadInfo[] = "Cannot read __info file.";
const char kCacheLoadErrorInfoFormat[] = "__info format wrong.";
const char kCacheLoadErrorOutdated[] = "Cached version outdated.";
const char kCacheLoadErrorAlreadyLoaded[] =
    "Cannot load cached AssetBundle. A file of the same name is already loaded from another AssetBundle.";
const char kCacheLoadErrorOpen[] = "Cannot load cached AssetBundle.";

namespace
{
const char kEntryInfoFile[] = "__info";
// The object of the first file that holds a bundle's directory.
constexpr std::int32_t kDirectoryPathID = 1;

// Opens the file with a shared lock and reads it whole through that handle, which stays open.
bool ReadWholeOpenFile(File& file, const std::string& path, std::string& out)
{
    if (!file.Open(path, kReadPermission))
        return false;
    out.resize(static_cast<std::size_t>(file.GetSizeWhenOpened()));
    return out.empty() || file.Read(0, out.data(), static_cast<int>(out.size())) == static_cast<int>(out.size());
}

// The first line as a decimal number; text that is none reads as 0.
std::int32_t ParseVersion(const std::string& line)
{
    return std::int32_t(std::strtol(line.c_str(), nullptr, 10));
}
} // namespace

bool ParseCacheEntryInfo(const std::string& text, std::int32_t& version, std::vector<std::string>& files)
{
    // Non-empty lines: the version first, then one file name a line. The names go straight
    // into the list, each copied once.
    files.clear();
    bool haveVersion = false;
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
        {
            if (!haveVersion)
            {
                version = ParseVersion(text.substr(start, end - start));
                haveVersion = true;
            }
            else
            {
                files.emplace_back(text, start, end - start);
                // Another process may have written the file: every name must stay inside the entry.
                if (!IsPlainCacheEntryFileName(files.back()))
                    return false;
            }
        }
        start = end + 1;
    }
    return !files.empty();
}

CacheLoadOperation::CacheLoadOperation(CachingManager& manager, const std::string& url, std::int32_t version,
                                       const std::string& urlForErrors)
    : m_Manager(manager), m_Url(url), m_UrlForErrors(urlForErrors), m_Version(version)
{
}

void CacheLoadOperation::Fail(const std::string& error)
{
    m_Error = error;
    SetProgress(1.0f);
}

bool CacheLoadOperation::OpenFiles(const std::string& entry, AssetBundleCacheRecord& record)
{
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
    {
        Fail(kCacheLoadErrorOpen);
        return false;
    }
    std::vector<std::string> opened;
    auto failWith = [&](const char* error) {
        // What this load opened closes again, so that a later load of the entry is not
        // taken for a clash with files already loaded.
        for (const std::string& name : opened)
            manager->CloseFile(name);
        record.entryLock.reset();
        Fail(error);
        return false;
    };
    manager->Lock();
    for (const std::string& name : record.files)
    {
        if (manager->HasOpenFile(name))
        {
            m_AlreadyLoaded = true;
            manager->Unlock();
            return failWith(kCacheLoadErrorAlreadyLoaded);
        }
        const std::string path = JoinPaths(entry, name);
        // The entry's lock already keeps the file. The stream takes the handle and reads
        // through it, the header first, until the file is closed: the file opens once.
        auto handle = std::make_unique<File>();
        if (!handle->OpenForReadingWithoutLock(path) || !manager->OpenDiskStream(name, path, std::move(handle)))
        {
            manager->Unlock();
            return failWith(kCacheLoadErrorOpen);
        }
        opened.push_back(name);
    }
    manager->Unlock();
    return true;
}

void CacheLoadOperation::RunOnLoadThread()
{
    const std::string entry = m_Manager.GetFolderPath(&m_Url, false);
    if (entry.empty())
        return Fail(kCacheLoadErrorNoFolder + m_UrlForErrors);
    // "__info" is read through the shared lock that then keeps the entry while the bundle
    // is loaded: one lock for the whole entry, taken before any of it is read.
    auto record = std::make_unique<AssetBundleCacheRecord>();
    record->entryLock = std::make_unique<File>();
    std::string info;
    if (!ReadWholeOpenFile(*record->entryLock, JoinPaths(entry, kEntryInfoFile), info))
        return Fail(kCacheLoadErrorReadInfo);
    if (!ParseCacheEntryInfo(info, record->version, record->files))
        return Fail(kCacheLoadErrorInfoFormat);
    if (record->version != m_Version)
        return Fail(kCacheLoadErrorOutdated);
    if (!OpenFiles(entry, *record))
        return;

    PersistentManager& manager = *GetPersistentManager();
    const std::int32_t instanceID = manager.InstanceIDForPathAndFileID(record->files.front(), kDirectoryPathID);
    AssetBundle* bundle = nullptr;
    if (manager.StoredClassIDOf(instanceID) == AssetBundle::kClassID)
        bundle = dynamic_cast<AssetBundle*>(FindOrLoadObjectThreadSafe(instanceID));
    else
    {
        const ObjectCreationMode mode = IsMainThread() ? ObjectCreationMode::Registered : ObjectCreationMode::Unregistered;
        bundle = static_cast<AssetBundle*>(CreateObjectOfClass(AssetBundle::kClassID, 0, &GetDefaultAllocator(), mode));
    }
    if (bundle == nullptr)
    {
        for (const std::string& name : record->files)
            manager.CloseFile(name);
        return Fail(kCacheLoadErrorOpen);
    }
    bundle->SetCacheRecord(std::move(record));
    SetProgress(1.0f);
    if (bundle->GetInstanceID() != 0)
        m_BundleInstanceID = bundle->GetInstanceID();
    else
        m_LoadedBundle = bundle;
}

void CacheLoadOperation::FinishOnMainThread()
{
    if (m_LoadedBundle != nullptr)
    {
        AllocateInstanceID(m_LoadedBundle);
        m_LoadedBundle->AwakeAfterLoad(AwakeMode::Instantiated);
        m_BundleInstanceID = m_LoadedBundle->GetInstanceID();
        m_LoadedBundle = nullptr;
    }
    if (m_BundleInstanceID != 0)
        m_AssetBundle = dynamic_cast<AssetBundle*>(DereferencePPtr(m_BundleInstanceID));
    SetProgress(1.0f);
    SetDone(true);
}
