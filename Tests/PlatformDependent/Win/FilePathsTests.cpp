/*
 * Checks how paths are classified, joined to the base folder, looked up on disk and reported for
 * the running executable. The pure string tests use made-up folders and touch no files, while the
 * lookup test builds files, folders and links in a temporary folder that it also makes the base.
 * Tests that change the base folder do so through a scope object, since that setting is shared.
 */
#include "PlatformDependent/Win/FilePaths.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"

#include <gtest/gtest.h>

TEST(IsAbsolutePath, SlashFirstOrColonSecond)
{
    struct Case
    {
        const char* path;
        bool absolute;
    };
    // Only the first two characters count: "C:" is absolute, ":" has no second character, and in
    // "ab:c" the colon comes third.
    const Case cases[] = {
        {"", false},      {"/", true},        {"\\", true},     {"x", false},      {":", false},
        {"C:/x", true},   {"C:", true},       {"/x/y", true},   {"\\x", true},     {"x/y", false},
        {"ab:c", false},  {"./x", false},     {"../x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << '"' << c.path << '"';
}

TEST(MakeAbsolutePath, JoinsRelativePathsToBaseFolder)
{
    BaseFolderScope base("/games/Demo_Data");
    struct Case
    {
        const char* path;
        const char* absolute;
    };
    // Absolute paths come back unchanged, backslashes included. ".." is kept rather than resolved,
    // and an empty path gives the base folder without a trailing slash.
    const Case cases[] = {
        {"C:/x", "C:/x"},
        {"/x", "/x"},
        {"\\x", "\\x"},
        {"x/y", "/games/Demo_Data/x/y"},
        {"x/../y", "/games/Demo_Data/x/../y"},
        {"", "/games/Demo_Data"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeAbsolutePath(c.path), c.absolute) << '"' << c.path << '"';

    // A base folder that ends in a slash must not produce "/games//x".
    SetBaseFolder("/games/");
    EXPECT_EQ(MakeAbsolutePath("x"), "/games/x");
}

TEST(SetBaseFolder, TurnsBackslashesIntoSlashes)
{
    BaseFolderScope base("C:\\Games\\Demo_Data");
    EXPECT_EQ(GetBaseFolder(), "C:/Games/Demo_Data");
}

TEST(IsExistingFile, RelativePathsResolveAgainstBaseFolder)
{
    TemporaryFolder folder;
    WriteTestFile(folder / "file.txt", "x");
    std::filesystem::create_directory(folder / "dir");
    std::filesystem::create_symlink(folder / "dir", folder / "dirlink");
    std::filesystem::create_symlink(folder / "file.txt", folder / "filelink");
    std::filesystem::create_symlink(folder / "gone", folder / "dangling");
    BaseFolderScope base(folder.Path());

    struct Case
    {
        std::string path;
        bool file;
        bool directory;
    };
    // Links count as what they point to, so "dangling" is neither file nor folder. The empty path
    // is the base folder, and a slash after a file name makes the lookup fail.
    const Case cases[] = {
        {"file.txt", true, false},     {"dir", false, true},         {"missing", false, false},
        {folder / "file.txt", true, false}, {"dirlink", false, true}, {"filelink", true, false},
        {"dangling", false, false},    {"", false, true},            {"file.txt/", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsExistingFile(c.path), c.file) << '"' << c.path << '"';
        EXPECT_EQ(IsExistingDirectory(c.path), c.directory) << '"' << c.path << '"';
    }
}

TEST(GetModulePath, NamesThisExecutable)
{
    const std::string path = GetModulePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // Ties the test to the name of the built executable; renaming that target breaks it.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "PlatformWinTests");
    EXPECT_EQ(GetModuleFolder() + "/PlatformWinTests", path);
    EXPECT_TRUE(IsExistingFile(path));
}
