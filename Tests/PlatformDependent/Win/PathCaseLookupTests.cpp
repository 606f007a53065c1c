/*
 * Builds a folder tree with mixed-case names and checks that paths given in another case lead to
 * the names on disk, first by calling the resolver directly, then through file operations such as
 * opening, listing and deleting. The fixture makes its data folder the base folder, and only paths
 * below that folder are corrected. The last test checks the name comparison alone.
 */
#include "PlatformDependent/Win/DirectoryOperations.h"
#include "PlatformDependent/Win/File.h"
#include "PlatformDependent/Win/PathCaseLookup.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// A data folder written on a system that ignores case, then read here.
class PathCaseLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteTestFile(data + "/Levels/Level1.dat", "level one");
        WriteTestFile(data + "/Textures/Stone.PNG", "stone");
        // Two folders differing in case; only the second holds the wanted file.
        WriteTestFile(data + "/Sounds/other.wav", "other");
        WriteTestFile(data + "/sounds/hit.wav", "hit");
        // Two files differing in case.
        WriteTestFile(data + "/Music/Theme.ogg", "upper");
        WriteTestFile(data + "/Music/theme.ogg", "lower");
        WriteTestFile(data + "/\xC3\xA4rger/Datei.txt", "umlaut");
        WriteTestFile(folder / "Outside/File.txt", "outside");
    }

    // The order of these members matters: data is built from folder and base from data.
    // Destruction runs in reverse, so the base folder scope ends before the temporary folder.
    TemporaryFolder folder;
    std::string data = folder / "Game_Data";
    BaseFolderScope base{data};
};

TEST_F(PathCaseLookup, FindsNamesAsTheyAreOnDisk)
{
    struct Case
    {
        const char* given;
        const char* onDisk;
    };
    // An exact name wins over one that differs in case, as Music/theme.ogg shows. SOUNDS/HIT.WAV
    // has to try both sound folders, since the first match for the folder may lack the file. A
    // missing last name still gets its folders corrected, but when an earlier part is missing or
    // is a file, the whole path comes back as given.
    const Case cases[] = {
        {"levels/level1.DAT", "Levels/Level1.dat"},
        {"Levels/Level1.dat", "Levels/Level1.dat"},
        {"SOUNDS/HIT.WAV", "sounds/hit.wav"},
        {"sounds/OTHER.wav", "Sounds/other.wav"},
        {"music/THEME.ogg", "Music/Theme.ogg"},
        {"Music/theme.ogg", "Music/theme.ogg"},
        {"LEVELS/", "Levels/"},
        {"levels//level1.dat", "Levels/Level1.dat"},
        {"Levels/../textures/stone.png", "Levels/../Textures/Stone.PNG"},
        {"\xC3\x84RGER/datei.TXT", "\xC3\xA4rger/Datei.txt"},
        {"levels/New.bin", "Levels/New.bin"},
        {"nothing/here.bin", "nothing/here.bin"},
        {"levels/level1.dat/x", "levels/level1.dat/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePathCase(data + "/" + c.given), data + "/" + c.onDisk) << c.given;
}

TEST_F(PathCaseLookup, LeavesPathsOutsideTheBaseFolderAlone)
{
    // The folder ending in X begins with the same text as the base folder but lies beside it, so
    // comparing prefixes without a separator would wrongly accept it.
    for (const std::string& path : {folder / "outside/file.txt", data + "X/levels/level1.dat",
                                    std::string("levels/level1.dat"), data})
        EXPECT_EQ(ResolvePathCase(path), path);
    SetBaseFolder("");
    EXPECT_EQ(ResolvePathCase(data + "/levels/level1.dat"), data + "/levels/level1.dat");
}

TEST_F(PathCaseLookup, FileOperationsIgnoreCaseInsideDataFolder)
{
    // Relative names work here because the file operations take them from the base folder, while
    // ResolvePathCase itself leaves them alone.
    EXPECT_TRUE(IsExistingFile("LEVELS/LEVEL1.DAT"));
    EXPECT_TRUE(IsExistingDirectory("textures"));
    // Both theme files hold five bytes, so the size is right whichever one is picked.
    EXPECT_EQ(GetFileSize(data + "/music/THEME.OGG"), 5);

    std::string text;
    EXPECT_TRUE(ReadWholeFile(text, data + "/sounds/Hit.wav"));
    EXPECT_EQ(text, "hit");

    File file;
    ASSERT_TRUE(file.Open(data + "/levels/level1.dat", kReadPermission));
    char buffer[5];
    ASSERT_EQ(file.Read(6, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "one");

    // A new file goes into the folder that exists under another case.
    ASSERT_TRUE(file.Open(data + "/LEVELS/new.bin", kWritePermission));
    EXPECT_TRUE(file.Write(0, "new", 3));
    file.Close();
    EXPECT_EQ(ReadTestFile(data + "/Levels/new.bin"), "new");

    // Listed paths keep the caller's folder and carry the names as on disk.
    std::set<std::string> paths;
    EXPECT_TRUE(ListDirectory(data + "/LEVELS", paths));
    EXPECT_EQ(paths, (std::set<std::string>{data + "/LEVELS/Level1.dat", data + "/LEVELS/new.bin"}));

    EXPECT_TRUE(DeleteFileOrDirectory("textures"));
    EXPECT_FALSE(PathExists(data + "/Textures"));
}

TEST(NamesEqualIgnoringCase, FoldsLettersNotBytes)
{
    struct Case
    {
        const char* first;
        const char* second;
        bool equal;
    };
    // Bytes that are not valid UTF-8 match only themselves, and a cut-off C3 does not match the
    // whole letter that begins with it.
    const Case cases[] = {
        {"Level1.DAT", "level1.dat", true},
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {"\xC3\x84", "\xC3\xA4", true},          // Ä ä
        {"\xCE\xA9mega", "\xCF\x89MEGA", true},  // Ω ω
        {"a\xFF", "A\xFF", true},
        {"\xFF", "\xFE", false},
        {"\xC3", "\xC3\xA4", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NamesEqualIgnoringCase(c.first, c.second), c.equal) << c.first << " / " << c.second;
}
