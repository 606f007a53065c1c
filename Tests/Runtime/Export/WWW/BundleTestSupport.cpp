/*
 * Gives bundle tests a local download server, a scratch folder and a new persistent manager for
 * each test. The folder and the server live in two variables shared by the whole suite, while base
 * folder and manager are set up and put back around each test. The usual path is to write files
 * from a description, wrap them into a stream, serve it and download it by its URL;
 * WriteCacheEntry instead puts the files straight into the download cache.
 */
#include "Tests/Runtime/Export/WWW/BundleTestSupport.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/Export/WWW/WWWCurl.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Misc/Loading/TextAsset.h"
#include "Runtime/WebStream/WebStream.h"
#include "Tools/DataWriter/AssetBundle/AssetBundleDescription.h"
#include "Tools/DataWriter/JsonDescription.h"

namespace
{
std::string gFolder;
std::unique_ptr<DownloadServer> gServer;

const bool gClassesLinked = [] {
    // The volatile stores link the classes' object files, whose registration runs with them.
    volatile ClassCallback bundle = &AssetBundle::RegisterClass;
    volatile ClassCallback text = &TextAsset::RegisterClass;
    (void)bundle;
    (void)text;
    return true;
}();
} // namespace

void BundleDownloadTest::SetUpTestSuite()
{
    (void)gClassesLinked;
    // The suite setup runs once for each fixture class built on this one, but the classes may be
    // registered only once in a process.
    static const bool registered = [] {
        RegisterAllClasses();
        return true;
    }();
    (void)registered;
    // curl takes proxies from the environment, and one set there could draw requests away from the
    // local server.
    ClearProxyEnvironment();
    gFolder = MakeScratchFolder();
    RunCommand("mkdir -p '" + gFolder + "/served' '" + gFolder + "/data'");
    gServer = std::make_unique<DownloadServer>(gFolder + "/served");
    // The download cache of this process lives in the scratch folder.
    setenv("XDG_CACHE_HOME", CacheFolder().c_str(), 1);
}

void BundleDownloadTest::TearDownTestSuite()
{
    // The server goes first, since it serves out of the folder that is removed next.
    gServer.reset();
    RemoveTree(gFolder);
}

void BundleDownloadTest::SetUp()
{
    ASSERT_TRUE(gServer->IsRunning());
    m_PreviousBaseFolder = GetBaseFolder();
    SetBaseFolder(gFolder + "/data");
    m_Manager = std::make_unique<PlayerPersistentManager>();
}

void BundleDownloadTest::TearDown()
{
    // The order matters: loading is stopped and the downloads have run out before the persistent
    // manager is destroyed, so that no background work still needs it.
    GetPreloadManager().Stop();
    ChildProgress progress(gServer->Pid(), std::chrono::seconds(30));
    while (WWWCurl::GetLiveCount() != 0 && progress.Continues())
        usleep(5000);
    EXPECT_EQ(WWWCurl::GetLiveCount(), 0) << "a download was never deleted";
    m_Manager.reset();
    SetBaseFolder(m_PreviousBaseFolder);
}

BundleDownloadTest::Json BundleDownloadTest::Note(std::int32_t pathID, const char* name, const char* text)
{
    return Json{{"pathID", pathID}, {"class", "TextAsset"}, {"values", {{"m_Name", name}, {"m_Script", text}}}};
}

std::string BundleDownloadTest::FilesStream(const FileObjects& files)
{
    std::vector<WebStreamFileSource> sources;
    for (const auto& [name, objects] : files)
    {
        Bytes bytes;
        std::string error;
        // These files have no "assetBundle" part, so the stream holds plain serialized files,
        // unlike that of CratesStream.
        EXPECT_TRUE(WriteSerializedFileFromJson(Json{{"objects", objects}}, bytes, error)) << error;
        sources.push_back({name, std::string(bytes.begin(), bytes.end())});
    }
    return WriteWebStream(sources);
}

std::vector<WebStreamFileSource> BundleDownloadTest::CratesFiles(const std::string& name)
{
    // The path IDs have to match those of the two notes below, 2 for the crate and 3 for the
    // barrel.
    const Json crate{{"m_FileID", 0}, {"m_PathID", 2}};
    const Json barrel{{"m_FileID", 0}, {"m_PathID", 3}};
    const Json description{
        {"files",
         {{"CustomAssetBundle-" + name, {{"objects", {Note(2, "Crate", "a crate"), Note(3, "Barrel", "a barrel")}}}}}},
        {"assetBundle",
         {{"name", name},
          {"assets", Json::array({Json{{"name", "Crate"}, {"asset", crate}}, Json{{"name", "Barrel"}, {"asset", barrel}}})},
          {"mainAsset", crate}}}};
    std::vector<WebStreamFileSource> files;
    std::string error;
    EXPECT_TRUE(WriteAssetBundleFilesFromJson(description, files, error)) << error;
    return files;
}

std::string BundleDownloadTest::CratesStream(const std::string& name)
{
    return WriteWebStream(CratesFiles(name));
}

std::string BundleDownloadTest::WriteCacheEntry(const std::string& url, std::int32_t version,
                                                const std::vector<WebStreamFileSource>& files, const char* info)
{
    const std::string entry = GetCachingManager().GetFolderPath(&url, true);
    EXPECT_FALSE(entry.empty()) << url;
    // The info text is the version followed by the file names, one a line: version 1 with a file
    // "a" gives "1", then "a". A given info replaces it whole, which allows entries whose info
    // does not fit their files.
    std::string text = std::to_string(version) + "\n";
    for (const WebStreamFileSource& file : files)
    {
        WriteFile(entry + "/" + file.name, file.bytes);
        text += file.name + "\n";
    }
    WriteFile(entry + "/__info", info != nullptr ? std::string(info) : text);
    return entry;
}

void BundleDownloadTest::Serve(const std::string& file, const std::string& bytes)
{
    WriteFile(ServedPath(file), bytes);
}

std::string BundleDownloadTest::ServedPath(const std::string& file)
{
    return gFolder + "/served/" + file;
}

std::string BundleDownloadTest::Url(const std::string& file)
{
    return gServer->Url("/files/" + file);
}

DownloadServer& BundleDownloadTest::Server()
{
    return *gServer;
}

std::string BundleDownloadTest::CacheFolder()
{
    return gFolder + "/cache";
}

WWW* BundleDownloadTest::Download(const std::string& url)
{
    WWW* download = WWW::Create(url.c_str(), nullptr, -1, WWWHeaders());
    // The caller owns this reference and has to release it; TearDown fails the test when a
    // download is still alive.
    download->Retain();
    download->WaitUntilDone();
    return download;
}

bool BundleDownloadTest::PollUntilDone(WWW& download)
{
    return StepUntil([&] { return download.IsDone(); });
}

void BundleDownloadTest::StepFrame()
{
    // No player loop runs in these tests, so downloads and queued loads move on only as far as a
    // test steps them.
    WebStream::UpdateAll();
    GetPreloadManager().StepMainThreadLoading();
}
