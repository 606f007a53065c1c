// The download cache on a scratch root: entry names, expiry, the start's clean-ups, entries
// and staging folders that another process holds, and names that would leave the root.

#include "PlatformDependent/Win/DirectoryOperations.h"
#include "PlatformDependent/Win/File.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Tests/Runtime/Misc/Loading/CacheRootFixture.h"
#include "Tests/TestSupport/ChildProgress.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next line runs. A file that exists is overwritten.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so a comparison with non-empty text
    // also shows that the file is still there.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    struct stat info;
    // Uses lstat, which looks at a link itself and not at its target. With stat, a link left
    // behind without its target would count as gone.
    return lstat(path.c_str(), &info) == 0;
}

// A child process that holds a file open, alone, until the test lets it go.
class FileHolder
{
public:
    // Opens the file in a forked child, so that the cache meets a file held by another process and
    // not by its own. One pipe carries the child's report that the file is open, the other keeps
    // the child waiting. If a pipe or the fork fails, Holding() stays false and the test stops at
    // its check.
    explicit FileHolder(const std::string& path)
    {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            close(ready[0]);
            // The child must close its copy of the write end: its read below ends when no write
            // end is open, and its own copy would keep it waiting for good.
            close(release[1]);
            File file;
            const char opened = file.Open(path, kReadWritePermission) ? 'y' : 'n';
            if (write(ready[1], &opened, 1) != 1)
                _exit(2);
            char ignored;
            // Blocks until the parent closes its end, when read returns 0. A negative result, such
            // as after a signal, is tried again.
            while (read(release[0], &ignored, 1) < 0)
            {
            }
            // Ends the child without running the exit handlers and static destructors it inherited
            // from the test program. The system closes the held file.
            _exit(0);
        }
        // With the parent's copy closed, a child that dies before reporting ends the read below
        // with 0 bytes instead of blocking it.
        close(ready[1]);
        close(release[0]);
        m_Release = release[1];
        char opened = 'n';
        m_Holding = read(ready[0], &opened, 1) == 1 && opened == 'y';
        close(ready[0]);
    }
    ~FileHolder() { Let(); }

    bool Holding() const { return m_Holding; }
    // Lets the child end, waiting (bounded by its progress) until it has.
    void Let()
    {
        // Makes a second call harmless, as when the destructor follows an explicit call; the ID is
        // set to -1 once the child has ended.
        if (m_Pid <= 0)
            return;
        // Closing this end is the signal to the child. It has to come before the wait, or the
        // child would not end.
        close(m_Release);
        int status = 0;
        WaitForChildEnd(m_Pid, std::chrono::seconds(30), status);
        m_Pid = -1;
    }

private:
    pid_t m_Pid = -1;
    int m_Release = -1;
    bool m_Holding = false;
};

class CachingManagerTests : public CacheRootTest
{
protected:
    CachingManagerTests() : CacheRootTest("/tmp/quarn-cache-XXXXXX") {}
};

TEST_F(CachingManagerTests, EntriesAreNamedByTheEscapedLastPartOfTheirUrl)
{
    const std::string url = "http://127.0.0.1/bundles/My%20Bundle.dat?x=1";
    // The query is cut off, the last part "My%20Bundle.dat" is decoded to "My Bundle.dat" and
    // lower-cased, and the dot becomes "_2e", its hexadecimal code, which gives "my bundle_2edat".
    EXPECT_EQ(GetCacheFolderPath(m_Root, "game", &url, false), m_Root + "/game/my bundle_2edat");
    EXPECT_EQ(GetCacheFolderPath(m_Root, "game", nullptr, false), m_Root + "/game");
    // Names that would make the named cache itself the entry have no entry path.
    for (const std::string bad : {"http://127.0.0.1/bundles/", "http://127.0.0.1/?x=1", "?x=1"})
        EXPECT_EQ(GetCacheFolderPath(m_Root, "game", &bad, true), "") << bad;
    EXPECT_EQ(GetCacheFolderPath("", "game", &url, true), "");

    const std::string made = GetCacheFolderPath(m_Root, "game", &url, true);
    struct stat info;
    ASSERT_EQ(lstat(made.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. Both the entry and the named
    // cache above it have to be open to the user alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat((m_Root + "/game").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(CachingManagerTests, ExpirationIsClampedAndWrittenToTheIndex)
{
    CachingManager manager(m_Root, "game");
    manager.Initialize();
    ReportRecorder recorder;
    // Taken before the call, so the stored expiry, the later current time plus the delay, cannot
    // be smaller than this value plus the delay.
    const std::int64_t before = std::int64_t(std::time(nullptr));
    // Too large a delay is reported and cut to 12960000 seconds, which is 150 days, but the call
    // still succeeds.
    EXPECT_TRUE(manager.SetExpiration(20000000));
    ASSERT_EQ(recorder.Messages(), std::vector<std::string>{"Cache expiration may not be higher then 12960000"});
    EXPECT_EQ(manager.GetExpirationDelay(), 12960000);
    EXPECT_GE(manager.GetExpires(), before + 12960000);
    EXPECT_EQ(ReadText(m_Root + "/game/__info"), std::to_string(manager.GetExpires()) + "\n");

    EXPECT_TRUE(manager.SetExpiration(60));
    EXPECT_EQ(manager.GetExpirationDelay(), 60);
    // Still the one message from the first call: a delay within the limit is accepted silently.
    EXPECT_EQ(recorder.Messages().size(), 1u);

    // A root that cannot hold folders cannot take the index.
    WriteText(m_Scratch + "/file", "x");
    // The root is a regular file here, so no folder for the cache can be made below it and writing
    // the index fails.
    CachingManager broken(m_Scratch + "/file", "game");
    EXPECT_FALSE(broken.SetExpiration(60));
    EXPECT_EQ(recorder.Messages().back(), "Couldn't write cache index.");
}

TEST_F(CachingManagerTests, StartDeletesExpiredCachesStrayFilesAndLinksOnly)
{
    // The second value is the text of the cache's __info file, and null means that there is none.
    // 1000 is a time in seconds long past, while "soon" is no number at all.
    const struct
    {
        const char* name;
        const char* info;
    } caches[] = {{"expired", "1000\n"}, {"undated", nullptr}, {"current", "2000000000\n"}, {"garbled", "soon\n"},
                  // Names a source listing skips are caches like any other.
                  {".hidden", "1000\n"}, {"cvs", "1000\n"}, {"old~", "1000\n"}, {"x.tmp", "1000\n"}};
    for (const auto& cache : caches)
    {
        mkdir((m_Root + "/" + cache.name).c_str(), 0700);
        WriteText(m_Root + "/" + cache.name + "/data.bin", "12345");
        if (cache.info != nullptr)
            WriteText(m_Root + "/" + cache.name + "/__info", cache.info);
    }
    // These are plain files and not folders. "CVS" lies beside the folder "cvs", so the test needs
    // a file system that tells upper and lower case apart.
    for (const char* stray : {"stray", ".stray", "CVS", "stray.TMP", "stray~"})
        WriteText(m_Root + "/" + stray, "x");
    mkdir((m_Scratch + "/outside").c_str(), 0700);
    WriteText(m_Scratch + "/outside/keep.bin", "keep");
    // The link leads out of the root. The clean-up has to remove the link itself without following
    // it, or keep.bin would be lost.
    ASSERT_EQ(symlink((m_Scratch + "/outside").c_str(), (m_Root + "/link").c_str()), 0);

    CachingManager manager(m_Root, "game");
    manager.Initialize();
    EXPECT_TRUE(manager.IsEnabled());
    for (const char* gone : {"expired", ".hidden", "cvs", "old~", "x.tmp", "stray", ".stray", "CVS", "stray.TMP", "stray~"})
        EXPECT_FALSE(Exists(m_Root + "/" + gone)) << gone;
    EXPECT_FALSE(Exists(m_Root + "/link"));
    EXPECT_EQ(ReadText(m_Scratch + "/outside/keep.bin"), "keep");

    std::vector<CacheIndex> index;
    manager.CleanupExpired(&index, true);
    // Undated, current and garbled are left. A missing or unreadable expiry counts as no expiry,
    // so such a cache is kept.
    ASSERT_EQ(index.size(), 3u);
    // Looks the records up by name, so the checks do not depend on the order in which the folders
    // are listed.
    std::map<std::string, CacheIndex> byName;
    for (const CacheIndex& record : index)
        byName[record.name] = record;
    EXPECT_EQ(byName["undated"].expires, CachingManager::kNeverExpires);
    EXPECT_EQ(byName["undated"].bytesUsed, 5);
    EXPECT_EQ(byName["current"].expires, 2000000000);
    // The index file counts towards the size: 5 bytes of data.bin and 11 of "2000000000" with its
    // line end. The undated cache has no index and stays at 5.
    EXPECT_EQ(byName["current"].bytesUsed, 5 + 11);
    EXPECT_EQ(byName["garbled"].expires, CachingManager::kNeverExpires);
}

TEST_F(CachingManagerTests, AStagingFolderSurvivesWhileItsWriterHoldsItsLock)
{
    // Three staging folders in different states: one whose lock file a live process holds, one
    // whose lock file nobody holds, and one without a lock file.
    const std::string held = m_Root + "/Temp/0123456789abcdef0123456789abcdef";
    const std::string abandoned = m_Root + "/Temp/fedcba9876543210fedcba9876543210";
    const std::string unlocked = m_Root + "/Temp/00000000000000000000000000000000";
    for (const std::string& folder : {held, abandoned, unlocked})
    {
        ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
        WriteText(folder + "/CAB-x", "partial");
    }
    WriteText(held + "/__lock", "");
    WriteText(abandoned + "/__lock", "");
    {
        FileHolder writer(held + "/__lock");
        // The lock has to be held before the manager starts, as the start is what cleans up the
        // staging folders.
        ASSERT_TRUE(writer.Holding());
        CachingManager manager(m_Root, "game");
        manager.Initialize();
        EXPECT_TRUE(Exists(held + "/CAB-x"));
        EXPECT_FALSE(Exists(abandoned));
        EXPECT_FALSE(Exists(unlocked));
    }
    // The writer ended with the block above, so the next start treats its folder like the
    // abandoned one.
    CachingManager later(m_Root, "game");
    later.Initialize();
    EXPECT_FALSE(Exists(held));
}

TEST_F(CachingManagerTests, AnEntryInUseElsewhereIsKeptAndThenDeleted)
{
    CachingManager manager(m_Root, "game");
    manager.Initialize();
    const std::string url = "http://127.0.0.1/bundle.dat";
    // Hidden names and names a source listing skips guard their entry too.
    for (const std::string held : {"CAB-x", ".resS", "CAB-y.tmp", "CAB-z~"})
    {
        // The entry is made anew in each round, because the round before ended by deleting it.
        const std::string entry = manager.GetFolderPath(&url, true);
        ASSERT_FALSE(entry.empty());
        WriteText(entry + "/__info", "1\n" + held + "\n");
        WriteText(entry + "/" + held, "0123456789");
        // What the entry takes up: "1" with its line end is 2 bytes, then the name and its line
        // end, then 10 bytes of data. For "CAB-x" that is 2 + 5 + 1 + 10 = 18, so the used space
        // falls from 100 to 82.
        const std::int64_t size = 2 + std::int64_t(held.size()) + 1 + 10;
        manager.AddSpaceUsed(100);
        ReportRecorder recorder;
        {
            FileHolder reader(entry + "/" + held);
            ASSERT_TRUE(reader.Holding());
            // The refusal must come before anything is removed: the file keeps its content and the
            // used space its value.
            EXPECT_FALSE(manager.DeleteFolder(url));
            EXPECT_EQ(recorder.Messages(), std::vector<std::string>{"Cannot delete cache folder, because it is in use."});
            EXPECT_EQ(ReadText(entry + "/" + held), "0123456789");
            EXPECT_EQ(manager.GetSpaceUsed(), 100);
        }
        EXPECT_TRUE(manager.DeleteFolder(url));
        EXPECT_FALSE(Exists(entry));
        EXPECT_EQ(manager.GetSpaceUsed(), 100 - size);
        // The entry no longer exists, so a second deletion reports failure.
        EXPECT_FALSE(manager.DeleteFolder(url));
        // Brings the count back to 0, since one manager serves all four rounds and each expects to
        // start from 100.
        manager.AddSpaceUsed(-manager.GetSpaceUsed());
    }
}

TEST_F(CachingManagerTests, OnlyPlainNamedCachesAreDeleted)
{
    CachingManager manager(m_Root, "game");
    manager.Initialize();
    // Lies where "../x" leads from the root, so a name that was simply appended to the root would
    // delete this folder.
    mkdir((m_Scratch + "/x").c_str(), 0700);
    WriteText(m_Scratch + "/x/keep", "keep");
    mkdir((m_Root + "/Temp").c_str(), 0700);
    mkdir((m_Root + "/other").c_str(), 0700);
    for (const std::string name : {"../x", "", ".", "..", "Temp", "a/b", "/"})
        EXPECT_FALSE(manager.DeleteCacheFolder(name)) << name;
    EXPECT_EQ(ReadText(m_Scratch + "/x/keep"), "keep");
    // The staging folder does exist, so its refusal comes from its name and not from a missing
    // folder.
    EXPECT_TRUE(Exists(m_Root + "/Temp"));
    EXPECT_TRUE(manager.DeleteCacheFolder("other"));
    EXPECT_FALSE(Exists(m_Root + "/other"));

    manager.AddSpaceUsed(5);
    // Writes the index and thereby creates the folder "game", which gives CleanCache something to
    // delete.
    EXPECT_TRUE(manager.SetExpiration(10));
    EXPECT_TRUE(manager.CleanCache());
    EXPECT_FALSE(Exists(m_Root + "/game"));
    EXPECT_EQ(manager.GetSpaceUsed(), 0);
}

TEST(CachingManagerNames, TheDefaultCacheNameIsNeverEmpty)
{
    EXPECT_EQ(GetDefaultCacheName(), "-");
    // Neither a missing root nor an empty name stops the start. The name falls back to the
    // default, and the size limit is the largest signed 32-bit value.
    CachingManager manager("/nonexistent-root", "");
    manager.Initialize();
    EXPECT_EQ(manager.GetCacheName(), "-");
    EXPECT_EQ(manager.GetSizeLimit(), 2147483647);
}
} // namespace
