// A download-cache entry from mutated bytes, loaded as a bundle the way a cached download
// loads it: the bytes up to the first zero byte are the entry's "__info", the rest its file
// "CustomAssetBundle-fuzz". Whatever the entry holds, the load ends with a bundle or an
// error text, a failed load leaves no file open, the bundle's assets load, and unloading
// everything closes its files and lets the entry be deleted.
#include "PlatformDependent/Win/CacheFileSystem.h"
#include "PlatformDependent/Win/File.h"
#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/CacheLoadOperation.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/Misc/Loading/TextAsset.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char kUrl[] = "http://127.0.0.1/fuzz.quarn3d";
const char kFile[] = "CustomAssetBundle-fuzz";

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Setup
{
    Setup()
    {
        volatile ClassCallback bundle = &AssetBundle::RegisterClass;
        volatile ClassCallback text = &TextAsset::RegisterClass;
        (void)bundle;
        (void)text;
        RegisterAllClasses();
        char pattern[] = "/tmp/quarn-cache-load-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
            std::abort();
        scratch = made;
        Require(CreateUserOnlyDirectories(scratch + "/data"));
        SetBaseFolder(scratch + "/data");
        files = std::make_unique<PlayerPersistentManager>();
        cache = std::make_unique<CachingManager>(scratch + "/root", "game");
        cache->Initialize();
    }

    std::string scratch;
    std::unique_ptr<PlayerPersistentManager> files;
    std::unique_ptr<CachingManager> cache;
};

Setup& GetSetup()
{
    static Setup* setup = new Setup;
    return *setup;
}

void WriteBytes(const std::string& path, const std::uint8_t* bytes, std::size_t count)
{
    File file;
    Require(file.Open(path, kWritePermission));
    Require(count == 0 || file.Write(0, bytes, int(count)));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    if (zero == nullptr || size > (1 << 20))
        return 0;
    Setup& setup = GetSetup();
    const std::string url = kUrl;
    const std::string entry = setup.cache->GetFolderPath(&url, true);
    Require(!entry.empty());
    WriteBytes(entry + "/__info", data, std::size_t(zero - data));
    WriteBytes(entry + "/" + kFile, zero + 1, size - std::size_t(zero - data) - 1);

    auto* operation = new CacheLoadOperation(*setup.cache, url, 3, url);
    operation->RunOnLoadThread();
    operation->FinishOnMainThread();
    Require(operation->IsDone());
    if (AssetBundle* bundle = operation->GetAssetBundle())
    {
        std::vector<std::int32_t> assets;
        for (const auto& [name, info] : *bundle)
            assets.push_back(info.asset.GetInstanceID());
        assets.push_back(bundle->GetMainAsset().asset.GetInstanceID());
        for (std::int32_t asset : assets)
            DereferencePPtr(asset);
        const std::vector<std::string> names = *bundle->GetCachedFiles();
        UnloadResourceFile(*bundle, true);
        for (const std::string& name : names)
            Require(!setup.files->HasOpenFile(name));
    }
    else
    {
        Require(!operation->GetError().empty());
        Require(!setup.files->HasOpenFile(kFile));
    }
    operation->Release();
    // Nothing holds the entry's files any more.
    Require(setup.cache->DeleteFolder(url));
    return 0;
}
