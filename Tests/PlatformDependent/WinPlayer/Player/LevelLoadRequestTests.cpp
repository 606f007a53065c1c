/*
 * Sets up a folder of small level files and matching build settings, then drives a load request
 * through its three ways in: by index, by name, and by asking for a level's paths. The fixture
 * swaps the process-wide base folder and build settings for its own and puts them back or clears
 * them afterwards. The tests pin down that a newer request wins, that a refused one leaves the
 * pending one alone, and how a level's index maps to its file names.
 */
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
// A data folder with "mainData", "level0" and "level1" and build settings that list one
// more level than there are files.
class LevelRequestTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
    }

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters in place, so it needs a writable
        // string, which afterwards holds the real folder.
        std::string pattern = (fs::temp_directory_path() / "level-request-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        for (const char* file : {"mainData", "level0", "level1"})
            std::ofstream(m_Folder + "/" + file) << "x";
        // Read before it is replaced, so that TearDown can restore it for tests that follow.
        m_PreviousBaseFolder = GetBaseFolder();
        SetBaseFolder(m_Folder);

        m_Settings = static_cast<BuildSettings*>(CreateObjectOfClass(BuildSettings::kClassID, 0, &GetDefaultAllocator(),
                                                                     ObjectCreationMode::Registered));
        // Index 1 reads "level0", so the level file's number is one behind the index. Index 3,
        // "Sea", would need "level2", which is not written.
        m_Settings->levels = {"Assets/Menu.scene", "Assets/Forest.scene", "Assets/cave.scene", "Assets/Sea.scene"};
        m_Settings->AwakeAfterLoad(AwakeMode::None);
        SetManagerInContext(ManagerContext::kBuildSettings, m_Settings);
    }

    void TearDown() override
    {
        // The context lets go of the settings before they are destroyed, so it is not left with a
        // dangling pointer.
        SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
        DestroySingleObject(m_Settings);
        SetBaseFolder(m_PreviousBaseFolder);
        // With an error code remove_all reports a failure instead of throwing, so leftover files
        // do not fail a test.
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }

    std::string m_Folder;
    std::string m_PreviousBaseFolder;
    BuildSettings* m_Settings = nullptr;
};

TEST_F(LevelRequestTest, ALaterRequestReplacesThePendingOne)
{
    LevelLoadRequest request;
    EXPECT_FALSE(request.IsPending());
    request.RequestByIndex(1, false);
    EXPECT_TRUE(request.IsPending());
    EXPECT_EQ(request.GetRequestedIndex(), 1);
    EXPECT_FALSE(request.IsRequestAdditive());

    // Names match without regard to case.
    request.RequestByName("CAVE", true);
    EXPECT_EQ(request.GetRequestedIndex(), 2);
    EXPECT_TRUE(request.IsRequestAdditive());
    EXPECT_TRUE(request.GetRequestedPath().empty());
}

TEST_F(LevelRequestTest, LevelsWithoutAFileAreReportedAndChangeNothing)
{
    LevelLoadRequest request;
    // An accepted request comes first; its index 0 and additive flag differ from what the refused
    // ones pass, so an overwrite would show.
    request.RequestByIndex(0, true);
    std::string output;
    {
        CapturedOutput captured;
        // "Sea" is listed but has no file; index 7 is not listed at all.
        request.RequestByName("Sea", false);
        request.RequestByIndex(7, false);
        request.RequestByName("Nowhere", false);
        output = captured.Text();
    }
    EXPECT_EQ(request.GetRequestedIndex(), 0);
    EXPECT_TRUE(request.IsRequestAdditive());
    const char* tail = " couldn't be loaded because it is not added to the build settings.\nTo add a level to the "
                       "build settings use the menu File->Build Settings...";
    EXPECT_NE(output.find(std::string("Level Sea") + tail + "\n \n(Filename: ..\\..\\Runtime\\Misc\\Player Line: 243)"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(std::string("Level 7") + tail + "\n \n(Filename: ..\\..\\Runtime\\Misc\\Player Line: 184)"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(std::string("Level Nowhere") + tail), std::string::npos) << output;
}

TEST_F(LevelRequestTest, BackgroundLoadsReadTheLevelAndItsSharedAssets)
{
    LevelLoadRequest request;
    // The starting values are ones no correct answer gives, so the call must have written all
    // three outputs.
    std::string levelPath = "stale";
    std::string sharedAssetsPath = "stale";
    int index = -2;
    ASSERT_TRUE(request.GetLevelPaths("forest", levelPath, sharedAssetsPath, index));
    EXPECT_EQ(levelPath, "level0");
    EXPECT_EQ(sharedAssetsPath, "sharedassets1.assets");
    EXPECT_EQ(index, 1);

    // Both paths still hold the first call's results here, so a failed look-up has to clear them.
    EXPECT_FALSE(request.GetLevelPaths("Nowhere", levelPath, sharedAssetsPath, index));
    EXPECT_TRUE(levelPath.empty());
    EXPECT_TRUE(sharedAssetsPath.empty());
}
} // namespace
