/*
 * Checks the path helpers with tables of inputs and expected strings. The helpers treat a path as
 * bytes: "/" is the separator unless JoinPathsWithSeparator is given another, and non-ASCII bytes
 * come through unchanged. Inputs of 20000 characters and more show that joining and splitting have
 * no short fixed limit.
 */
#include "Runtime/Utilities/PathUtility.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

TEST(PathUtility, JoinPathsAddsOrRemovesOneSeparator)
{
    struct Case
    {
        std::string first, second, joined;
    };
    // With two non-empty sides, one separator is dropped if both bring one, added if neither does,
    // and kept if only one does. An empty side adds nothing, so the other comes back as it is.
    const Case cases[] = {
        {"a/", "/b", "a/b"},
        {"a", "b", "a/b"},
        {"", "b", "b"},
        {"a", "", "a"},
        {"", "", ""},
        {"a/", "b", "a/b"},
        {"a", "/b", "a/b"},
        {"/", "/", "/"},
        {"", "/", "/"},
        {"/", "", "/"},
        // Only one separator is removed or added; doubled ones inside stay.
        {"a//", "//b", "a///b"},
        {"a//b", "c", "a//b/c"},
        {"a", "b/", "a/b/"},
        {"C:\\Data", "x", "C:\\Data/x"},
        {"caf\xc3\xa9", "\xff", "caf\xc3\xa9/\xff"},
        {std::string(20000, 'x'), std::string(20000, 'y'), std::string(20000, 'x') + "/" + std::string(20000, 'y')},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(JoinPaths(c.first, c.second), c.joined) << c.first << " + " << c.second;
        EXPECT_EQ(JoinPathsWithSeparator(c.first, c.second, '/'), c.joined);
    }
    EXPECT_EQ(JoinPathsWithSeparator("a\\", "\\b", '\\'), "a\\b");
    EXPECT_EQ(JoinPathsWithSeparator("a", "b", '\\'), "a\\b");
    // With a backslash as the separator, "/" is an ordinary character, so "a/" still gets one
    // added.
    EXPECT_EQ(JoinPathsWithSeparator("a/", "b", '\\'), "a/\\b");
}

TEST(PathUtility, PartsOfAPath)
{
    struct Case
    {
        std::string path, withoutExtension, directory, fileName;
    };
    // The extension runs from the last dot of the file name, so "a/b.c.d" loses only ".d" and the
    // dot in "dir.old" does not count. The last "/" belongs to neither the directory nor the file
    // name: "a//b" splits into "a/" and "b", and "/root.cfg" has an empty directory.
    const Case cases[] = {
        {"a/b.c.d", "a/b.c", "a", "b.c.d"},
        {"dir.old/file", "dir.old/file", "dir.old", "file"},
        {"name", "name", "", "name"},
        {"name.txt", "name", "", "name.txt"},
        {"", "", "", ""},
        {"/", "/", "", ""},
        {"a/b/", "a/b/", "a/b", ""},
        {"a//b", "a//b", "a/", "b"},
        {"/root.cfg", "/root", "", "root.cfg"},
        {".hidden", "", "", ".hidden"},
        {"file.", "file", "", "file."},
        {"a/.b", "a/", "a", ".b"},
        // Backslashes are no separators here.
        {"C:\\dir\\f.x", "C:\\dir\\f", "", "C:\\dir\\f.x"},
        {"d\xc3\xa9j\xc3\xa0/vu.\xff", "d\xc3\xa9j\xc3\xa0/vu", "d\xc3\xa9j\xc3\xa0", "vu.\xff"},
        {std::string(30000, 'p') + "/q.r", std::string(30000, 'p') + "/q", std::string(30000, 'p'), "q.r"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(StripFileExtension(c.path), c.withoutExtension) << c.path;
        EXPECT_EQ(GetDirectoryPart(c.path), c.directory) << c.path;
        EXPECT_EQ(GetFileNamePart(c.path), c.fileName) << c.path;
    }
}

TEST(PathUtility, AppendWithSeparator)
{
    EXPECT_EQ(AppendWithSeparator("scene", "unity"), "scene.unity");
    // An empty extension adds no dot, whereas an empty name still gets one; dots already present
    // are not merged.
    EXPECT_EQ(AppendWithSeparator("scene", ""), "scene");
    EXPECT_EQ(AppendWithSeparator("", "txt"), ".txt");
    EXPECT_EQ(AppendWithSeparator("a.", ".b"), "a...b");
}

TEST(PathUtility, ConvertToForwardSlashes)
{
    // Each backslash is replaced by one slash, so the doubled one stays doubled and the length
    // does not change.
    std::string path = "C:\\Games\\My Game\\\\Data\\";
    ConvertToForwardSlashes(path);
    EXPECT_EQ(path, "C:/Games/My Game//Data/");
    std::string high = "\xff\\\xc3\xa9";
    ConvertToForwardSlashes(high);
    EXPECT_EQ(high, "\xff/\xc3\xa9");
}

TEST(PathUtility, PathStartsWithFolderIgnoreCase)
{
    struct Case
    {
        std::string path, folder;
        bool result;
    };
    // The folder must be followed by "/" or by the end of the path, which is why "sounds/gun" does
    // not contain "Sounds/Guns/shot". An empty folder contains every path.
    const Case cases[] = {
        {"Sounds/shot", "sounds", true},
        {"SoundsX/shot", "sounds", false},
        {"sounds", "SOUNDS", true},
        {"anything", "", true},
        {"", "", true},
        {"", "a", false},
        {"So", "sounds", false},
        {"Sounds/Guns/shot", "sounds/guns", true},
        {"Sounds/Guns/shot", "sounds/gun", false},
        // The folder given with its trailing "/" must be followed by another one.
        {"Sounds/shot", "sounds/", false},
        {"Sounds//shot", "sounds/", true},
        // Only ASCII letters fold.
        {"\xc3\x89t\xc3\xa9/x", "\xc3\xa9t\xc3\xa9", false},
        {"\xc3\xa9t\xc3\xa9/x", "\xc3\xa9T\xc3\xa9", true},
    };
    // In the last two cases T and t match, but bytes 0x89 and 0xa9, the upper and lower case of
    // one accented letter, do not.
    for (const Case& c : cases)
        EXPECT_EQ(PathStartsWithFolderIgnoreCase(c.path, c.folder), c.result) << c.path << " in " << c.folder;
}
