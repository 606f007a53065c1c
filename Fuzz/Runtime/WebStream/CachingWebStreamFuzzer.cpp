// A web-data stream fed in slices into the cache writer under a scratch root: whatever the
// stream holds, nothing may appear outside the root, no staging folder may outlive the
// stream, and an entry holds only its index and the files its directory lists. The first
// input byte picks the slice size; the rest is the stream.
#include "Fuzz/Runtime/WebStream/WebStreamFuzzFeed.h"
#include "PlatformDependent/Win/CacheFileSystem.h"
#include "PlatformDependent/Win/DirectoryOperations.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/WebStream/CachingWebStreamDecoder.h"
#include "Runtime/WebStream/WebStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::string& Scratch()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/quarn-cache-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
            std::abort();
        return std::string(made);
    }();
    return path;
}

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& each : names)
        if (each == name)
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string root = Scratch() + "/root";
    CachingManager manager(root, "game");
    manager.Initialize();
    // Streams announcing more than this fail at their first bytes instead of filling the disk.
    manager.SetSizeLimit(16 << 20);
    WebStream* stream = FeedFuzzedStream(
        data, size, std::make_unique<CachingWebStreamDecoder>(manager, "http://127.0.0.1/level.dat", 3));
    const bool succeeded = !stream->HasError() && stream->IsFinished();
    std::vector<std::string> listed;
    for (const auto& file : stream->GetDecoder().GetFiles())
        listed.push_back(file.first);
    stream->Release();

    Require(ListAllFolderEntries(Scratch()) == std::vector<std::string>{"root"});
    for (const std::string& name : ListAllFolderEntries(root))
        Require(name == "game" || name == "Temp");
    Require(ListAllFolderEntries(root + "/Temp").empty());
    const std::string entry = root + "/game/level_2edat";
    for (const std::string& name : ListAllFolderEntries(root + "/game"))
        Require(name == "level_2edat" && succeeded);
    for (const std::string& name : ListAllFolderEntries(entry))
        Require(IsRealFile(entry + "/" + name) && (name == "__info" || Contains(listed, name)));
    Require(manager.GetSpaceUsed() == (succeeded ? GetTreeFileSize(entry) : 0));
    DeleteFileOrDirectory(root);
    return 0;
}
