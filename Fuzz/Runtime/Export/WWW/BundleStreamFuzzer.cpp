// A web-data stream from mutated bytes, finished as a download's stream in memory, made into
// an asset bundle as a script's WWW.assetBundle makes it. Whatever the stream holds, the
// call gives a bundle or logs why not, and leaves no file open when it fails; the bundle's
// assets all load (as AssetBundle.LoadAll loads them), and unloading everything closes the
// stream's files and lets the stream go. The input is the stream fuzzers' (the first byte
// picks the slice size, the rest is the stream).
#include "Fuzz/Runtime/WebStream/WebStreamFuzzFeed.h"
#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/WWW/DownloadAssetBundle.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/WebStream/MemoryWebStreamDecoder.h"
#include "Runtime/WebStream/WebStream.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A download that finished with the given stream, as a plain download ends.
class FinishedDownload : public WWW
{
public:
    explicit FinishedDownload(WebStream* stream) : WWW(false, 0) { m_Stream = stream; }

    void Retain() override { ++m_References; }
    void Release() override
    {
        if (--m_References == 0)
            delete this;
    }
    const std::uint8_t* GetData() override { return nullptr; }
    int GetSize() override { return 0; }
    const std::uint8_t* PeekData() override { return nullptr; }
    int PeekSize() override { return 0; }
    double GetTimeRemaining() override { return 0.0; }
    void LockData() override {}
    void UnlockData() override {}
    void Cancel() override {}
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }
    float GetUploadProgress() override { return 1.0f; }
    std::string GetError() override { return std::string(); }
    const char* GetUrl() override { return "http://127.0.0.1/fuzz.quarn3d"; }
    bool CheckDataAccess() override { return true; }
    void WaitUntilDone() override {}
    int GetKind() override { return 0; }

private:
    ~FinishedDownload() override
    {
        if (m_Stream != nullptr)
            m_Stream->Release();
    }

    int m_References = 0;
};

struct Setup
{
    Setup()
    {
        RegisterAllClasses();
        char pattern[] = "/tmp/quarn-bundle-stream-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        FUZZ_CHECK(made != nullptr);
        SetBaseFolder(made);
        files = std::make_unique<PlayerPersistentManager>();
    }

    std::unique_ptr<PlayerPersistentManager> files;
};

Setup& GetSetup()
{
    static Setup* setup = new Setup;
    return *setup;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    Setup& setup = GetSetup();
    const std::size_t streamsBefore = WebStream::GetExistingCount();
    WebStream* stream = FeedFuzzedStream(data, size, std::make_unique<MemoryWebStreamDecoder>());
    if (stream == nullptr)
        return 0;
    std::vector<std::string> names;
    for (const auto& [name, file] : static_cast<MemoryWebStreamDecoder&>(stream->GetDecoder()).GetFiles())
    {
        (void)file;
        names.push_back(name);
    }
    auto* download = new FinishedDownload(stream);
    download->Retain();
    AssetBundle* bundle = GetAssetBundleOfDownload(*download);
    // A second call gives the same bundle, or refuses again.
    FUZZ_CHECK(GetAssetBundleOfDownload(*download) == bundle);
    download->Release();
    if (bundle == nullptr)
    {
        for (const std::string& name : names)
            FUZZ_CHECK(!setup.files->HasOpenFile(name));
        FUZZ_CHECK(WebStream::GetExistingCount() == streamsBefore);
        return 0;
    }
    FUZZ_CHECK(bundle->GetStream() == stream);

    std::vector<std::int32_t> assets;
    for (const auto& [name, info] : *bundle)
    {
        const AssetBundle::Range range = bundle->FindAssets(name);
        FUZZ_CHECK(range.first != range.second);
        assets.push_back(info.asset.GetInstanceID());
    }
    assets.push_back(bundle->GetMainAsset().asset.GetInstanceID());
    for (std::int32_t asset : assets)
    {
        if (Object* object = DereferencePPtr(asset))
            object->GetName();
    }

    const std::int32_t bundleID = bundle->GetInstanceID();
    UnloadResourceFile(*bundle, true);
    FUZZ_CHECK(FindLoadedObjectByInstanceIDUnlocked(bundleID) == nullptr);
    for (const std::string& name : names)
        FUZZ_CHECK(!setup.files->HasOpenFile(name));
    FUZZ_CHECK(WebStream::GetExistingCount() == streamsBefore);
    return 0;
}
