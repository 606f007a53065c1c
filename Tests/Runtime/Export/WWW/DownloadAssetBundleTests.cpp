// Asset bundles of finished downloads: the stream's files opened as memory files, the
// bundle they hold, the stream kept by the bundle beyond the download, and the texts of
// every refusal. The downloads come from the tests' own server and from file URLs.

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Export/WWW/DownloadAssetBundle.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Export/WWW/WWWCurl.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Misc/Loading/TextAsset.h"
#include "Runtime/WebStream/WebStream.h"
#include "Tests/Runtime/Export/WWW/BundleTestSupport.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <gtest/gtest.h>

namespace
{
// The streams are written once for the suite and shared by its tests, so a test must not change a
// served file that another one downloads.
class DownloadAssetBundleTest : public BundleDownloadTest
{
protected:
    // This hides the base class's static function of the same name, and the test framework calls
    // only this one. The base version therefore has to be called here, and first, because Serve
    // needs the folder it prepares.
    static void SetUpTestSuite()
    {
        BundleDownloadTest::SetUpTestSuite();
        Serve("crates.quarn3d", CratesStream("crates"));
        Serve("plain.txt", "just some text");
        // A well-formed stream whose only file has neither the "CustomAssetBundle-" nor the
        // "BuildPlayer-" prefix that the accepted streams here use.
        Serve("stranger.quarn3d", WriteWebStream({{"Stranger-file", "bytes"}}));
        // A well-formed stream with no files at all, which is a different case from bytes that are
        // no stream.
        Serve("empty.quarn3d", WriteWebStream({}));
        // A first file without a directory object at path ID 1: the bundle is a new empty one.
        Serve("loose.quarn3d", FilesStream({{"CustomAssetBundle-loose", {Note(1, "Loose", "no directory")}}}));
        // A level and its shared assets as two files. Path IDs count within a file, so both can
        // use 2, and neither file has an object at path ID 1.
        Serve("castle.quarn3d", FilesStream({{"BuildPlayer-castle", {Note(2, "Hall", "a level")}},
                                             {"BuildPlayer-castle.sharedAssets", {Note(2, "Stone", "shared")}}}));
    }
};

TEST_F(DownloadAssetBundleTest, TheStreamsFilesOpenAndTheirBundleAnswersByName)
{
    // The counts below are compared with this one, so streams left alive elsewhere in the process
    // don't disturb them.
    const std::size_t streamsBefore = WebStream::GetExistingCount();
    WWW* download = Download(Url("crates.quarn3d"));
    // Created after the download has finished, so it holds only what opening the bundle reports.
    ReportRecorder reports;
    AssetBundle* bundle = GetAssetBundleOfDownload(*download);
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(reports.Messages().empty());
    EXPECT_EQ(bundle->GetName(), std::string("crates"));
    EXPECT_TRUE(GetPersistentManager()->HasOpenFile("CustomAssetBundle-crates"));
    // The stream remembers its bundle by instance ID, which is how a second request can be
    // answered without opening the files again.
    EXPECT_EQ(download->GetStream()->GetAssetBundle(), bundle->GetInstanceID());
    // Asked again, the stream gives the same bundle.
    EXPECT_EQ(GetAssetBundleOfDownload(*download), bundle);

    // The download goes; the bundle keeps the stream whose blocks its files read.
    download->Release();
    EXPECT_EQ(WebStream::GetExistingCount(), streamsBefore + 1);
    AssetBundle::Range crate = bundle->FindAssets("Crate");
    ASSERT_NE(crate.first, crate.second);
    auto* note = dynamic_cast<TextAsset*>(DereferencePPtr(crate.first->second.asset.GetInstanceID()));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetScriptText(), "a crate");

    // The bundle was the last holder of the stream, so unloading it has to bring the count back to
    // where it began.
    UnloadResourceFile(*bundle, true);
    EXPECT_EQ(WebStream::GetExistingCount(), streamsBefore);
    EXPECT_FALSE(GetPersistentManager()->HasOpenFile("CustomAssetBundle-crates"));
}

TEST_F(DownloadAssetBundleTest, EachRefusalLogsItsText)
{
    // Bytes that can't be read as a stream get one text. Streams that can be read but hold no
    // bundle get another.
    const struct
    {
        const char* file;
        const char* error;
    } rows[] = {
        {"plain.txt", "Failed to load asset bundle"},
        {"stranger.quarn3d", "The quarn3d file is not a valid asset bundle."},
        {"empty.quarn3d", "The quarn3d file is not a valid asset bundle."},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.file);
        WWW* download = Download(Url(row.file));
        ReportRecorder reports;
        EXPECT_EQ(GetAssetBundleOfDownload(*download), nullptr);
        // The whole list is compared, so a second message for the same refusal would fail the test
        // too.
        EXPECT_EQ(reports.Messages(), (std::vector<std::string>{row.error}));
        download->Release();
    }
    // A refused stream must not leave its file registered, or a later bundle with that file name
    // would be taken for already loaded.
    EXPECT_FALSE(GetPersistentManager()->HasOpenFile("Stranger-file"));
}

TEST_F(DownloadAssetBundleTest, TheSameFilesFromASecondDownloadAreAlreadyLoaded)
{
    WWW* first = Download(Url("crates.quarn3d"));
    AssetBundle* bundle = GetAssetBundleOfDownload(*first);
    ASSERT_NE(bundle, nullptr);
    // The URL's password never reaches the log.
    std::string second = Url("crates.quarn3d");
    second.insert(second.find("://") + 3, "player:secret@");
    WWW* again = Download(second);
    ReportRecorder reports;
    EXPECT_EQ(GetAssetBundleOfDownload(*again), nullptr);
    EXPECT_EQ(reports.Messages(), (std::vector<std::string>{"The asset bundle '" + MaskUrlCredentials(second) +
                                                            "' can't be loaded because another asset bundle with the "
                                                            "same files are already loaded"}));
    // Checked on the raw text, because the comparison above would also pass if MaskUrlCredentials
    // returned the URL unchanged.
    EXPECT_EQ(reports.Messages()[0].find("secret"), std::string::npos);
    // 0 stands for no bundle: the refused stream must not claim the bundle that the first download
    // opened.
    EXPECT_EQ(again->GetStream()->GetAssetBundle(), 0);
    again->Release();
    first->Release();
    UnloadResourceFile(*bundle, true);
}

TEST_F(DownloadAssetBundleTest, AFirstFileWithoutADirectoryGivesANewEmptyBundle)
{
    WWW* download = Download(Url("loose.quarn3d"));
    AssetBundle* bundle = GetAssetBundleOfDownload(*download);
    ASSERT_NE(bundle, nullptr);
    // The bundle was made in memory rather than read from the file, so it doesn't count as
    // persistent.
    EXPECT_FALSE(bundle->IsPersistent());
    EXPECT_EQ(bundle->begin(), bundle->end());
    // The new bundle lists no assets but still stands for the open file, so unloading it is what
    // closes the file below.
    EXPECT_TRUE(GetPersistentManager()->HasOpenFile("CustomAssetBundle-loose"));
    download->Release();
    UnloadResourceFile(*bundle, false);
    EXPECT_FALSE(GetPersistentManager()->HasOpenFile("CustomAssetBundle-loose"));
}

// A level that came in a stream is then requested by its name, at index -1.
TEST_F(DownloadAssetBundleTest, AStreamedLevelIsFoundByItsName)
{
    // A file URL takes the path on disk, so this download goes past the test server while reading
    // the same served bytes.
    WWW* download = Download("file://" + ServedPath("castle.quarn3d"));
    AssetBundle* bundle = GetAssetBundleOfDownload(*download);
    ASSERT_NE(bundle, nullptr);
    LevelLoadRequest request;
    std::string levelPath;
    std::string sharedAssetsPath;
    // Starts at a value other than the expected -1, so the check below shows that the call wrote
    // it.
    int index = 0;
    ASSERT_TRUE(request.GetLevelPaths("castle", levelPath, sharedAssetsPath, index));
    EXPECT_EQ(levelPath, "BuildPlayer-castle");
    EXPECT_EQ(sharedAssetsPath, "BuildPlayer-castle.sharedAssets");
    EXPECT_EQ(index, -1);
    request.RequestByName("castle", false);
    EXPECT_TRUE(request.IsPending());
    EXPECT_EQ(request.GetRequestedPath(), "BuildPlayer-castle");
    EXPECT_EQ(request.GetRequestedIndex(), -1);
    download->Release();
    UnloadResourceFile(*bundle, true);
    // The name is known only while the bundle is loaded. After the unload the same request finds
    // nothing.
    EXPECT_FALSE(request.GetLevelPaths("castle", levelPath, sharedAssetsPath, index));
}
} // namespace
