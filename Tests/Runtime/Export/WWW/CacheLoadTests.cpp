// Bundles loaded from the download cache on the loading thread: the entry's version and
// files checked, the files opened from disk with locks that keep the entry while the
// bundle is loaded, and each error text.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/WWW/DownloadAssetBundle.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/CacheLoadOperation.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Misc/Loading/TextAsset.h"
#include "Tests/Runtime/Export/WWW/BundleTestSupport.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <gtest/gtest.h>

namespace
{
class CacheLoadTest : public BundleDownloadTest
{
protected:
    // The base fixture is set up first, then the preload manager is started. The loads finish only
    // while StepUntil runs frames, so a test that waits in any other way would have to step them
    // itself.
    void SetUp() override
    {
        BundleDownloadTest::SetUp();
        GetPreloadManager().Start();
    }

    // A finished load of the URL at the version.
    CacheLoadOperation* Load(const std::string& url, std::int32_t version)
    {
        // The caller owns the returned operation and has to release it, also after a failed load.
        CacheLoadOperation* operation = GetCachingManager().LoadFromCacheAsync(url, version, url);
        // The expectation doesn't end the test when the wait gives up, so the operation is handed
        // back even if it isn't done. The URL is printed to tell which load hung.
        EXPECT_TRUE(StepUntil([&] { return operation->IsDone(); })) << url;
        return operation;
    }
};

// Follows one entry through its whole life: written, loaded, locked by the loaded bundle, and free
// to delete after the unload.
TEST_F(CacheLoadTest, ACachedBundleLoadsAndItsEntryStaysUntilItIsUnloaded)
{
    const std::string url = "http://example.invalid/bundles/Crates.quarn3d?session=1";
    WriteCacheEntry(url, 3, CratesFiles("cached"));
    CacheLoadOperation* operation = Load(url, 3);
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(operation->GetError(), "");
    AssetBundle* bundle = operation->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    // Released before the bundle is used, so the checks below also show that the bundle outlives
    // the operation that loaded it.
    operation->Release();
    EXPECT_EQ(bundle->GetName(), std::string("cached"));
    ASSERT_NE(bundle->GetCacheRecord(), nullptr);
    EXPECT_EQ(bundle->GetCacheRecord()->version, 3);
    EXPECT_EQ(*bundle->GetCachedFiles(), (std::vector<std::string>{"CustomAssetBundle-cached"}));
    // The asset was written as "Barrel" and is looked up as "BARREL", so the lookup has to ignore
    // case. The cast gives null if the object found is of another type.
    auto* barrel = dynamic_cast<TextAsset*>(DereferencePPtr(bundle->FindAssets("BARREL").first->second.asset.GetInstanceID()));
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(barrel->GetScriptText(), "a barrel");

    // The files' locks keep the entry while the bundle is loaded.
    {
        // The recorder lives only for this block, so the list it is compared with holds just what
        // the refused deletion reported.
        ReportRecorder reports;
        EXPECT_FALSE(GetCachingManager().DeleteFolder(url));
        EXPECT_EQ(reports.Messages(), (std::vector<std::string>{"Cannot delete cache folder, because it is in use."}));
    }
    // Unloading closes the bundle's file and with it gives up the lock. The same DeleteFolder call
    // that failed above now succeeds, and it also clears the entry away.
    UnloadResourceFile(*bundle, false);
    EXPECT_FALSE(GetPersistentManager()->HasOpenFile("CustomAssetBundle-cached"));
    EXPECT_TRUE(GetCachingManager().DeleteFolder(url));
}

TEST_F(CacheLoadTest, EachFailureEndsWithItsTextAndLeavesNothingOpen)
{
    const std::vector<WebStreamFileSource> files = CratesFiles("failing");
    const struct
    {
        const char* what;
        // With null, WriteCacheEntry writes a correct "__info" for the files. Any other text
        // replaces it, while the files on disk stay the same.
        const char* info;
        // The version asked for. Entries are written at version 3, so only the row asking for 4
        // meets an outdated copy.
        std::int32_t version;
        std::string error;
    } rows[] = {
        {"no entry", nullptr, 3, "Cannot read __info file."},
        {"one line", "3\n", 3, "__info format wrong."},
        {"a parent folder", "3\n..\n", 3, "__info format wrong."},
        {"a path", "3\nsub/CustomAssetBundle-failing\n", 3, "__info format wrong."},
        {"the entry's own file", "3\n__info\n", 3, "__info format wrong."},
        {"another version", nullptr, 4, "Cached version outdated."},
        {"a missing file", "3\nCustomAssetBundle-failing\nCustomAssetBundle-gone\n", 3,
         "Cannot load cached AssetBundle."},
    };
    int row = 0;
    for (const auto& test : rows)
    {
        SCOPED_TRACE(test.what);
        // Each row gets a URL of its own, "failing-0", "failing-1" and so on, so no row can find
        // the entry of the one before.
        const std::string url = "http://example.invalid/failing-" + std::to_string(row++);
        // The row is picked out by its description, here and again at the clean-up below, so
        // renaming it means changing all three places.
        if (std::string(test.what) != "no entry")
            WriteCacheEntry(url, 3, files, test.info);
        CacheLoadOperation* operation = Load(url, test.version);
        EXPECT_EQ(operation->GetAssetBundle(), nullptr);
        EXPECT_EQ(operation->GetError(), test.error);
        // False for these failures: the flag is kept for the clash of file names, which the next
        // test produces.
        EXPECT_FALSE(operation->IsAlreadyLoaded());
        EXPECT_EQ(operation->GetProgress(), 1.0f);
        operation->Release();
        // This matters most for the missing file: the first file named there does exist, so a load
        // that opened it has to close it again when the second can't be found.
        EXPECT_FALSE(GetPersistentManager()->HasOpenFile("CustomAssetBundle-failing"));
        if (std::string(test.what) != "no entry")
        {
            // The deletion also proves that the failed load left no lock on the entry.
            EXPECT_TRUE(GetCachingManager().DeleteFolder(url));
        }
    }

    // A URL without a name of its own has no entry at all.
    CacheLoadOperation* nameless = Load("http://example.invalid/folder/", 1);
    EXPECT_EQ(nameless->GetError(), "Cannot find cache folder for http://example.invalid/folder/");
    nameless->Release();
}

// The clash is about the names of the files inside, not about URLs: the stream and the cache entry
// come from different URLs, but both hold "CustomAssetBundle-shared".
TEST_F(CacheLoadTest, FilesOfTheSameNamesAlreadyLoadedMakeTheLoadFail)
{
    Serve("shared.quarn3d", CratesStream("shared"));
    WWW* download = Download(Url("shared.quarn3d"));
    AssetBundle* fromStream = GetAssetBundleOfDownload(*download);
    ASSERT_NE(fromStream, nullptr);
    const std::string url = "http://example.invalid/shared.quarn3d";
    WriteCacheEntry(url, 1, CratesFiles("shared"));

    CacheLoadOperation* operation = Load(url, 1);
    EXPECT_EQ(operation->GetAssetBundle(), nullptr);
    EXPECT_EQ(operation->GetError(),
              "Cannot load cached AssetBundle. A file of the same name is already loaded from another AssetBundle.");
    // The flag lets a caller tell this failure from the others without comparing texts.
    EXPECT_TRUE(operation->IsAlreadyLoaded());
    operation->Release();
    // The other bundle's file stays open, and the entry holds no lock.
    EXPECT_TRUE(GetPersistentManager()->HasOpenFile("CustomAssetBundle-shared"));
    EXPECT_TRUE(GetCachingManager().DeleteFolder(url));
    download->Release();
    UnloadResourceFile(*fromStream, true);
}

TEST(CacheEntryInfo, LinesAreTheVersionThenPlainFileNames)
{
    std::int32_t version = 0;
    std::vector<std::string> files;
    // The version and the list are passed in again for the second text. The list then holds "A"
    // already, and the result {"A", "B-1"} shows that a parse replaces the old content rather than
    // adding to it.
    ASSERT_TRUE(ParseCacheEntryInfo("3\n\nA\n", version, files));
    EXPECT_EQ(version, 3);
    EXPECT_EQ(files, (std::vector<std::string>{"A"}));
    // Empty lines anywhere are skipped, and the last line needs no line end.
    ASSERT_TRUE(ParseCacheEntryInfo("\n7\nA\n\nB-1", version, files));
    EXPECT_EQ(version, 7);
    EXPECT_EQ(files, (std::vector<std::string>{"A", "B-1"}));
    // A version alone is refused, since an entry has to name at least one file.
    EXPECT_FALSE(ParseCacheEntryInfo("3", version, files));
    // In turn: blank lines don't count as a file, the folder itself is no file, one bad name after
    // a good one refuses the whole text, "__lock" is reserved, and a control character is not
    // allowed in a name.
    for (const char* text : {"3\n\n", "3\n.\n", "3\nA\n/\n", "3\n__lock\n", "3\nA\x01\n"})
        EXPECT_FALSE(ParseCacheEntryInfo(text, version, files)) << text;
}
} // namespace
