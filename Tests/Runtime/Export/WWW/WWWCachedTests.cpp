// Cached downloads: a copy in the cache at the requested version is loaded without any
// request; an outdated or missing copy is downloaded into the cache once and then loaded
// from it; the failures end with their error and no further download. The server's
// records show which downloads happened.

#include "Runtime/Export/WWW/DownloadAssetBundle.h"
#include "Runtime/Export/WWW/WWWCached.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Tests/Runtime/Export/WWW/BundleTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
class WWWCachedTest : public BundleDownloadTest
{
protected:
    // Cached downloads first try a cache load, so the preload manager has to be running before a
    // test creates one.
    void SetUp() override
    {
        BundleDownloadTest::SetUp();
        GetPreloadManager().Start();
    }

    // Returns at once, unlike Download(), so a test can look at the download before it is done. It
    // is retained for the caller, who has to release it.
    static WWWCached* Cached(const std::string& url, int version)
    {
        auto* download = new WWWCached(url.c_str(), version);
        download->Retain();
        return download;
    }

    // Requests the server received for the file.
    static int RequestsFor(const std::string& file)
    {
        int count = 0;
        // The whole path is compared, so files of the same name in different folders are counted
        // apart. A record without a path counts as no match.
        for (const auto& record : Server().Records())
            count += record.value("path", "") == "/files/" + file ? 1 : 0;
        return count;
    }

    static std::string EntryInfo(const std::string& url)
    {
        // If there is no "__info", the stream doesn't open and the result is an empty string.
        std::ifstream in(GetCachingManager().GetFolderPath(&url, false) + "/__info");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// The file is never put on the server, so a download could not supply this bundle. Success already
// means that the copy was used, and the request count confirms it.
TEST_F(WWWCachedTest, ACopyAtTheVersionLoadsWithoutARequest)
{
    const std::string url = Url("present.quarn3d");
    WriteCacheEntry(url, 3, CratesFiles("present"));
    WWWCached* download = Cached(url, 3);
    std::string printed;
    bool done = false;
    {
        // The output is captured only while the download runs. The checks come after the block, so
        // that their own messages reach the console.
        CapturedOutput output;
        done = StepUntil([&] { return download->IsDone(); });
        printed = output.Text();
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(download->GetError(), "");
    EXPECT_EQ(download->GetProgress(), 1.0f);
    AssetBundle* bundle = GetAssetBundleOfDownload(*download);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetName(), std::string("present"));
    // Nothing is printed for a copy that is already current; the next test shows the lines that a
    // real download prints.
    EXPECT_EQ(printed, "");
    EXPECT_EQ(RequestsFor("present.quarn3d"), 0);
    download->Release();
    UnloadResourceFile(*bundle, true);
    EXPECT_TRUE(GetCachingManager().DeleteFolder(url));
}

TEST_F(WWWCachedTest, AnOutdatedCopyIsDownloadedIntoTheCacheAndLoadedFromIt)
{
    Serve("crates4.quarn3d", CratesStream("version4"));
    // The password never reaches the console.
    std::string url = Url("crates4.quarn3d");
    url.insert(url.find("://") + 3, "player:secret@");
    // The old and new bundles have different names, "version3" and "version4", so the name of the
    // loaded bundle tells which copy it came from.
    WriteCacheEntry(url, 3, CratesFiles("version3"));
    WWWCached* download = Cached(url, 4);
    // Set before the download starts, the priority still reaches it.
    download->SetThreadPriority(0);
    // Stays -1 if no fallback download was ever seen, which the check for 0 below then reports.
    int fallbackPriority = -1;
    bool done = false;
    std::string printed;
    {
        // Failures are reported after the console is given back.
        CapturedOutput output;
        // Also stops when everything is done, so a load that ends without a download doesn't wait
        // in vain. The pointer is checked again because either condition may have ended the wait.
        if (StepUntil([&] { return download->GetFallbackDownload() != nullptr || download->IsDone(); }) &&
            download->GetFallbackDownload() != nullptr)
            fallbackPriority = download->GetFallbackDownload()->GetThreadPriority();
        done = StepUntil([&] { return download->IsDone(); });
        printed = output.Text();
    }
    EXPECT_EQ(fallbackPriority, 0);
    ASSERT_TRUE(done);
    EXPECT_EQ(download->GetError(), "");
    AssetBundle* bundle = GetAssetBundleOfDownload(*download);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetName(), std::string("version4"));
    const std::string masked = MaskUrlCredentials(url);
    // The exact text fixes the order too: the download starts first, and the load from the cache
    // follows it.
    EXPECT_EQ(printed, "starting www download: " + masked + "\nloading from cache: " + masked + "\n");
    EXPECT_EQ(RequestsFor("crates4.quarn3d"), 1);
    // The new version has replaced the entry as a whole: the old version's file is no longer
    // named.
    EXPECT_EQ(EntryInfo(url), "4\nCustomAssetBundle-version4\n");
    download->Release();
    UnloadResourceFile(*bundle, true);
    EXPECT_TRUE(GetCachingManager().DeleteFolder(url));
}

// The transfer itself succeeds, but the bytes are no stream and leave no entry behind. The load
// that follows finds no "__info", and its error becomes the download's.
TEST_F(WWWCachedTest, PlainDataEndsWithTheSecondLoadsError)
{
    Serve("plain-data.txt", "not a stream");
    WWWCached* download = Cached(Url("plain-data.txt"), 1);
    ASSERT_TRUE(StepUntil([&] { return download->IsDone(); }));
    EXPECT_EQ(download->GetError(), "Cannot read __info file.");
    // One request only: the failed second load must not start another download.
    EXPECT_EQ(RequestsFor("plain-data.txt"), 1);
    ReportRecorder reports;
    EXPECT_EQ(GetAssetBundleOfDownload(*download), nullptr);
    EXPECT_FALSE(download->CheckDataAccess());
    // Both calls above may report, so only the last message is compared, the one from
    // CheckDataAccess.
    EXPECT_EQ(reports.Messages().back(),
              "You are trying to load data from a www stream which had the following error when downloading.\n"
              "Cannot read __info file.");
    download->Release();
}

// Downloading the same files again couldn't cure a clash of names, so this failure ends the load
// at once instead of falling back to the server.
TEST_F(WWWCachedTest, FilesAlreadyLoadedEndWithoutADownload)
{
    Serve("clash.quarn3d", CratesStream("clash"));
    WWW* plain = Download(Url("clash.quarn3d"));
    AssetBundle* fromStream = GetAssetBundleOfDownload(*plain);
    ASSERT_NE(fromStream, nullptr);
    // A separate folder in the URL keeps this file's requests apart from the plain download's,
    // which did reach the server. Nothing is served at this path.
    const std::string url = Url("clash-cached/clash.quarn3d");
    WriteCacheEntry(url, 1, CratesFiles("clash"));
    WWWCached* download = Cached(url, 1);
    ASSERT_TRUE(StepUntil([&] { return download->IsDone(); }));
    EXPECT_EQ(download->GetError(),
              "Cannot load cached AssetBundle. A file of the same name is already loaded from another AssetBundle.");
    EXPECT_EQ(RequestsFor("clash-cached/clash.quarn3d"), 0);
    download->Release();
    plain->Release();
    UnloadResourceFile(*fromStream, true);
    // The deletion succeeds only if the failed load gave up its locks on the entry.
    EXPECT_TRUE(GetCachingManager().DeleteFolder(url));
}

TEST_F(WWWCachedTest, ItsDataServesOnlyAsABundleAndIsRefusedUntilDone)
{
    const std::string url = Url("accessors.quarn3d");
    WriteCacheEntry(url, 2, CratesFiles("accessors"));
    WWWCached* download = Cached(url, 2);
    EXPECT_EQ(download->GetKind(), 2);
    {
        // Nothing has run the loading thread's main-thread share yet: not done, and
        // reading the bundle now is refused rather than waited for.
        ReportRecorder reports;
        EXPECT_FALSE(download->CheckDataAccess());
        EXPECT_EQ(reports.Messages(),
                  (std::vector<std::string>{"You are trying to load data from a www stream which has not completed the "
                                            "download yet.\nYou need to yield the download or wait until isDone "
                                            "returns true."}));
    }
    {
        ReportRecorder reports;
        EXPECT_EQ(download->GetData(), nullptr);
        EXPECT_EQ(download->GetSize(), 0);
        EXPECT_EQ(download->PeekData(), nullptr);
        EXPECT_EQ(download->PeekSize(), 0);
        // One report for each of the four accessors, all with the same text. They refuse even for
        // a healthy download, because the data can be had only as a bundle.
        EXPECT_EQ(reports.Messages(), std::vector<std::string>(4, kCachedDataError));
        // Wrong use is only reported; it doesn't turn into an error of the download, which can
        // still finish.
        EXPECT_EQ(download->GetError(), "");
    }
    // Waiting on the main thread runs the cache load's last step itself.
    AssetBundle* bundle = download->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    // No frame was stepped in this test, so the call for the bundle must itself have brought the
    // load to its end.
    EXPECT_TRUE(download->IsDone());
    EXPECT_TRUE(download->CheckDataAccess());
    download->Release();
    UnloadResourceFile(*bundle, false);
    EXPECT_TRUE(GetCachingManager().DeleteFolder(url));
}
} // namespace
