/*
 * Exercises folder listing and recursive deletion on real files, each test working in its own
 * temporary folder. The listing tests compare the collected set of full paths, while the deletion
 * tests look at what is left afterwards, both in the deleted tree and around it. A fixture plants
 * symbolic links that lead out of the tree, and two tests change the base folder to see how empty
 * and relative paths resolve.
 */
#include "PlatformDependent/Win/DirectoryOperations.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(ListDirectory, SkipsHiddenVersionControlAndTemporaryEntries)
{
    TemporaryFolder folder;
    // Nothing else creates "sub", so writing "sub/inner.txt" has to make the parent folder as
    // well.
    for (const char* name : {"a.txt", "b.tmp", "c.TMP", "c~", ".hidden", "cvs.txt", "tmp", "x.tmpl", "sub/inner.txt"})
        WriteTestFile(folder / name, "x");
    for (const char* name : {".svn", "CVS", "Cvs2"})
        fs::create_directory(folder / name);

    // Near misses stay listed: "tmp" has no dot, "x.tmpl" goes on after .tmp, and "Cvs2" and
    // "cvs.txt" only begin like CVS. "c.TMP" is missing, so the suffix match ignores case. "sub"
    // appears without "sub/inner.txt" because the listing does not descend.
    const std::set<std::string> expected = {folder / "Cvs2", folder / "a.txt", folder / "cvs.txt",
                                            folder / "sub",  folder / "tmp",   folder / "x.tmpl"};
    // A trailing slash on the given folder must not show up as a double slash in the results, so
    // both spellings share one expected set.
    for (const std::string& given : {folder.Path(), folder.Path() + "/"})
    {
        std::set<std::string> paths;
        EXPECT_TRUE(ListDirectory(given, paths));
        EXPECT_EQ(paths, expected) << given;
    }
}

TEST(ListDirectory, AddsToWhatTheSetHolds)
{
    TemporaryFolder folder;
    WriteTestFile(folder / "a.txt", "x");
    std::set<std::string> paths = {"earlier"};
    EXPECT_TRUE(ListDirectory(folder.Path(), paths));
    EXPECT_EQ(paths, (std::set<std::string>{"earlier", folder / "a.txt"}));
}

TEST(ListDirectory, FailsForWhatIsNoFolder)
{
    TemporaryFolder folder;
    WriteTestFile(folder / "file", "x");
    fs::create_directory(folder / "empty");
    struct Case
    {
        std::string path;
        bool listed;
    };
    // An existing but empty folder adds nothing and still returns true, so only the return value
    // tells it from a failure.
    const Case cases[] = {{"", false}, {folder / "missing", false}, {folder / "file", false}, {folder / "empty", true}};
    for (const Case& c : cases)
    {
        std::set<std::string> paths;
        EXPECT_EQ(ListDirectory(c.path, paths), c.listed) << '"' << c.path << '"';
        EXPECT_TRUE(paths.empty()) << '"' << c.path << '"';
    }
}

TEST(DeleteFileOrDirectory, RemovesWholeTreeWithReadOnlyAndHiddenFiles)
{
    TemporaryFolder folder;
    const std::string tree = folder / "tree";
    for (const char* name : {"a.txt", ".hidden", "sub/b.bin", "sub/deeper/c", "sub/deeper/.d"})
        WriteTestFile(tree + "/" + name, "x");
    fs::create_directory(tree + "/empty");
    // Removing a file on POSIX needs write permission on its folder, not on the file, so mode 0444
    // must not stop the deletion.
    for (const char* name : {"a.txt", "sub/deeper/c"})
        ASSERT_EQ(chmod((tree + "/" + name).c_str(), 0444), 0);

    EXPECT_TRUE(DeleteFileOrDirectory(tree));
    EXPECT_FALSE(PathExists(tree));
    EXPECT_TRUE(PathExists(folder.Path()));
}

TEST(DeleteFileOrDirectory, FilesAndMissingPaths)
{
    TemporaryFolder folder;
    WriteTestFile(folder / "file", "x");
    EXPECT_TRUE(DeleteFileOrDirectory(folder / "file"));
    EXPECT_FALSE(PathExists(folder / "file"));
    EXPECT_FALSE(DeleteFileOrDirectory(folder / "file"));
    EXPECT_FALSE(DeleteFileOrDirectory(folder / "missing/deeper"));
}

TEST(DeleteFileOrDirectory, EmptyPathNeverMeansTheBaseFolder)
{
    TemporaryFolder folder;
    WriteTestFile(folder / "keep.txt", "x");
    // An empty path joined to the base folder gives the base folder itself. Without a check of its
    // own, deleting "" would therefore wipe this folder and keep.txt with it.
    BaseFolderScope base(folder.Path());
    EXPECT_FALSE(DeleteFileOrDirectory(""));
    EXPECT_TRUE(PathExists(folder / "keep.txt"));
}

// Symbolic links inside the tree point at things outside it that must survive.
class DeleteSymbolicLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteTestFile(folder / "outside/dir/precious.txt", "keep");
        WriteTestFile(folder / "outside/file.txt", "keep");
        WriteTestFile(tree + "/own.txt", "x");
        // create_directory makes one level only, so this relies on the write of own.txt having
        // already created the tree folder.
        fs::create_directory(tree + "/sub");
        fs::create_directory_symlink(folder / "outside/dir", tree + "/sub/dirlink");
        fs::create_symlink(folder / "outside/file.txt", tree + "/filelink");
        // The target is never created. An existence test that follows links would take this entry
        // for missing, leave it behind and so keep the tree folder from being removed.
        fs::create_symlink(folder / "outside/nothing", tree + "/dangling");
        // A link to the tree's own parent would make a follower delete everything.
        fs::create_directory_symlink(folder.Path(), tree + "/sub/parentlink");
    }

    void ExpectOutsideIntact()
    {
        EXPECT_EQ(ReadTestFile(folder / "outside/dir/precious.txt"), "keep");
        EXPECT_EQ(ReadTestFile(folder / "outside/file.txt"), "keep");
    }

    TemporaryFolder folder;
    // Built from folder, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string tree = folder / "tree";
};

TEST_F(DeleteSymbolicLinks, LinksInsideTreeAreRemovedNotFollowed)
{
    EXPECT_TRUE(DeleteFileOrDirectory(tree));
    EXPECT_FALSE(PathExists(tree));
    ExpectOutsideIntact();
}

TEST_F(DeleteSymbolicLinks, LinkGivenItselfIsRemovedNotFollowed)
{
    const std::string link = folder / "toplink";
    fs::create_directory_symlink(folder / "outside/dir", link);
    EXPECT_TRUE(DeleteFileOrDirectory(link));
    EXPECT_FALSE(PathExists(link));
    ExpectOutsideIntact();
}

TEST_F(DeleteSymbolicLinks, TrailingSlashAsksForRealFolder)
{
    const std::string link = folder / "toplink";
    fs::create_directory_symlink(folder / "outside/dir", link);
    // With a trailing slash the system resolves the link to its target folder, so going ahead here
    // would reach outside/dir. The call must refuse and leave both the link and the target in
    // place.
    EXPECT_FALSE(DeleteFileOrDirectory(link + "/"));
    EXPECT_TRUE(PathExists(link));
    EXPECT_FALSE(DeleteFileOrDirectory(folder / "outside/file.txt/"));
    ExpectOutsideIntact();

    EXPECT_TRUE(DeleteFileOrDirectory(tree + "/"));
    EXPECT_FALSE(PathExists(tree));
    ExpectOutsideIntact();
}

// A relative path is tested against the base folder; the same absolute path is deleted,
// never its namesake in the working folder.
TEST(DeleteFileOrDirectory, RelativePathDeletesWhatWasTested)
{
    TemporaryFolder folder;
    WriteTestFile(folder / "data/sub/in-data.txt", "x");
    WriteTestFile(folder / "cwd/sub/in-cwd.txt", "keep");
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir((folder / "cwd").c_str()), 0);
    {
        BaseFolderScope base(folder / "data");
        // An EXPECT rather than an ASSERT: a failure must not return from the test before the
        // working folder is restored below.
        EXPECT_TRUE(DeleteFileOrDirectory("sub"));
    }
    // The working folder belongs to the whole process, so it is put back before anything else
    // runs.
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_FALSE(PathExists(folder / "data/sub"));
    EXPECT_EQ(ReadTestFile(folder / "cwd/sub/in-cwd.txt"), "keep");
}
