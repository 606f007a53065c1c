/*
 * Checks where crash reports are kept: how the per-user folder is derived from XDG_STATE_HOME and
 * HOME, how it is created, and how a CrashHandler is pointed at it. The first test only compares
 * strings; the second works in a real scratch folder and asks the file system for the result.
 */
#include "PlatformDependent/WinPlayer/CrashReportFolder.h"

#include "PlatformDependent/WinPlayer/CrashHandler.h"
#include "Tests/PlatformDependent/WinPlayer/ChildProcess.h"
#include "Tests/PlatformDependent/WinPlayer/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
TEST(CrashReportFolder, TheStateFolderHoldsAFolderPerCompanyAndProduct)
{
    struct Case
    {
        const char* what;
        const char* stateHome; // null: unset
        const char* home;
        // The slash inside the product name becomes %2F, so "Rocket /2" stays one folder, while
        // its space is kept.
        std::string expected;
    };
    const Case cases[] = {
        {"state home", "/state/", "/home/u", "/state/Acme/Rocket %2F2"},
        {"relative state home", "state", "/home/u", "/home/u/.local/state/Acme/Rocket %2F2"},
        {"home only", nullptr, "/home/u", "/home/u/.local/state/Acme/Rocket %2F2"},
        {"neither", nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedEnvironment environment;
        environment.Set("XDG_STATE_HOME", c.stateHome);
        environment.Set("HOME", c.home);
        EXPECT_EQ(CrashReportStateFolder("Acme", "Rocket /2"), c.expected);
    }
}

TEST(CrashReportFolder, FoldersAreMadeForTheUserAndReportsMoveThere)
{
    TemporaryFolder scratch;
    EXPECT_TRUE(IsWritableFolder(scratch.Path()));
    EXPECT_FALSE(IsWritableFolder(scratch.File("missing")));

    // Three levels below the scratch folder, none of which exists yet, so the parents must be made
    // too.
    const std::string folder = scratch.File("state/Acme/Rocket");
    ASSERT_TRUE(MakeCrashReportFolders(folder));
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(MakeCrashReportFolders("relative/folder"));

    CrashHandler handler("App", "1.0", "/usr/games", 0);
    // Read before the base changes, to show that only the path in front of the name moves.
    const std::string name = handler.GetFolderName();
    EXPECT_EQ(handler.GetFolderPath(), "/usr/games/" + name + "/");
    handler.SetBasePath(folder.c_str());
    EXPECT_EQ(handler.GetFolderName(), name);
    EXPECT_EQ(handler.GetFolderPath(), folder + "/" + name + "/");
}
} // namespace
