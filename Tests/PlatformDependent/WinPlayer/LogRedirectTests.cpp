/*
 * Exercises the log redirection in child processes, since it changes the standard streams and
 * descriptors of a whole process and would otherwise take the test runner's own output with it.
 * Each child redirects, writes a few known lines and returns 0, or another number at the step that
 * went another way. The parent makes the gtest checks afterwards, comparing the exit code, the log
 * files and whatever still reached the child's original output and error.
 */
#include "PlatformDependent/WinPlayer/LogRedirect.h"

#include "Tests/PlatformDependent/WinPlayer/ChildProcess.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
// Writes through both streams and both descriptors, without flushing: only unbuffered
// streams keep this order in the file.
void WriteThroughStreamsAndDescriptors()
{
    std::fputs("stream out\n", stdout);
    // 15 counts the text with its newline but without the terminating zero; a changed text needs a
    // new count, here and for the error line.
    write(STDOUT_FILENO, "descriptor out\n", 15);
    std::fputs("stream err\n", stderr);
    write(STDERR_FILENO, "descriptor err\n", 15);
}

// The order of the writes above when both streams share one file.
const char* const kAllFourLines = "stream out\ndescriptor out\nstream err\ndescriptor err\n";

TEST(LogRedirect, AppendModeKeepsOldTextAndCatchesStreamsAndDescriptorsInOrder)
{
    TemporaryFolder folder;
    const std::string log = folder.File("output_log.txt");
    WriteWholeFile(log, "old\n");

    const ChildResult child = RunInChild([&] {
        // Both streams get the same path, so the expected text comes out only if neither one's
        // writes land on top of the other's.
        if (!RedirectOutputLog(log.c_str(), log.c_str(), true))
            return 2;
        WriteThroughStreamsAndDescriptors();
        return 0;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(ReadWholeFile(log), std::string("old\n") + kAllFourLines);
    // Empty output and error show that nothing leaked past the redirection and that success prints
    // no warning.
    EXPECT_EQ(child.output, "");
    EXPECT_EQ(child.error, "");
}

TEST(LogRedirect, WithoutAppendTheFilesStartEmpty)
{
    TemporaryFolder folder;
    const std::string out = folder.File("out.txt");
    const std::string err = folder.File("err.txt");
    WriteWholeFile(out, "old out\n");
    WriteWholeFile(err, "old err\n");

    const ChildResult child = RunInChild([&] {
        // Two separate paths without append: the old lines must be gone, and each file holds just
        // its own stream's pair of lines.
        if (!RedirectOutputLog(out.c_str(), err.c_str(), false))
            return 2;
        WriteThroughStreamsAndDescriptors();
        return 0;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(ReadWholeFile(out), "stream out\ndescriptor out\n");
    EXPECT_EQ(ReadWholeFile(err), "stream err\ndescriptor err\n");
}

TEST(LogRedirect, WorksWhenTheProcessStartedWithoutStandardDescriptors)
{
    TemporaryFolder folder;
    const std::string log = folder.File("output_log.txt");

    const ChildResult child = RunInChild([&] {
        // open returns the lowest free number, so once these two are closed the log file itself
        // can land on descriptor 1 or 2. Closing a leftover descriptor after duplicating it would
        // then shut the log.
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        if (!RedirectOutputLog(log.c_str(), log.c_str(), true))
            return 2;
        WriteThroughStreamsAndDescriptors();
        return 0;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(ReadWholeFile(log), kAllFourLines);
}

TEST(LogRedirect, AStreamWithoutItsDescriptorIsReplacedByANewStreamOnTheFile)
{
    TemporaryFolder folder;
    const std::string log = folder.File("output_log.txt");

    const ChildResult child = RunInChild([&] {
        // A memory stream has no descriptor, so it cannot be reopened in place.
        static char memory[64];
        // The stream is still open when the lambda returns, so its buffer is static: a late flush
        // into a local array would write to a dead stack frame.
        FILE* original = fmemopen(memory, sizeof(memory), "w");
        stdout = original;
        if (!RedirectOutputLog(log.c_str(), log.c_str(), true))
            return 2;
        // The new stream must also sit on descriptor 1, or text from stdout and from raw writes
        // would go to different places.
        if (stdout == original || fileno(stdout) != STDOUT_FILENO)
            return 3;
        WriteThroughStreamsAndDescriptors();
        return 0;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(ReadWholeFile(log), kAllFourLines);
}

TEST(LogRedirect, WhenTheFileCannotBeOpenedTheOriginalStreamsStayWithAWarning)
{
    TemporaryFolder folder;
    // The parent folder is not created, so opening the log fails with ENOENT, whose text ends both
    // warnings below.
    const std::string log = folder.File("missing-folder/output_log.txt");

    const ChildResult child = RunInChild([&] {
        // Success is the wrong result here, so the test is the reverse of the other children's.
        if (RedirectOutputLog(log.c_str(), log.c_str(), true))
            return 2;
        WriteThroughStreamsAndDescriptors();
        return 0;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "stream out\ndescriptor out\n");
    const std::string warning = "Failed to redirect standard output to \"" + log + "\": No such file or directory\n" +
                                "Failed to redirect standard error to \"" + log + "\": No such file or directory\n";
    EXPECT_EQ(child.error, warning + "stream err\ndescriptor err\n");
}

TEST(LogRedirect, StartOutputLogReplacesTheOldLogUnlessNoLog)
{
    TemporaryFolder folder;
    const std::string log = OutputLogPath(folder.Path());
    EXPECT_EQ(log, folder.Path() + "/output_log.txt");

    // With no log the start returns false, so the child exits with 3, the old text stays and the
    // line reaches the original output. Otherwise it exits with 0 and the log holds just the new
    // line.
    for (const bool isNoLog : {true, false})
    {
        WriteWholeFile(log, "previous run\n");
        const ChildResult child = RunInChild([&] {
            const bool redirected = StartOutputLog(log, isNoLog);
            std::fputs("printed\n", stdout);
            // Without a log stdout keeps its own buffering, so the line is pushed out here instead
            // of depending on how the child ends.
            std::fflush(stdout);
            return redirected ? 0 : 3;
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.exitCode, isNoLog ? 3 : 0);
        EXPECT_EQ(ReadWholeFile(log), isNoLog ? "previous run\n" : "printed\n");
        EXPECT_EQ(child.output, isNoLog ? "printed\n" : "");
    }
}
TEST(LogRedirect, ALogThatAnotherLivePlayerHoldsIsAppendedToNotDeleted)
{
    TemporaryFolder folder;
    const std::string log = OutputLogPath(folder.Path());
    for (const bool heldByAnother : {false, true})
    {
        SCOPED_TRACE(heldByAnother ? "held by another player" : "left by an ended player");
        WriteWholeFile(log, "other player\n");
        // The other player: a shared lock on the log, as StartOutputLog takes one.
        const int other = open(log.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        // The file is open in both rounds and just the lock differs, so it is the lock, not an
        // open descriptor, that decides between appending and starting anew.
        if (heldByAnother)
        {
            ASSERT_EQ(flock(other, LOCK_SH | LOCK_NB), 0);
        }
        const ChildResult child = RunInChild([&] {
            if (!StartOutputLog(log, false))
                return 3;
            std::fputs("this player\n", stdout);
            // This player holds its log now: a third start would not delete it either.
            const int probe = open(log.c_str(), O_RDONLY | O_CLOEXEC);
            // A flock belongs to one opening of the file, so this fresh descriptor conflicts even
            // with a lock held by the same process. The round without another holder is the
            // telling one, as the other player's shared lock would refuse the probe too.
            const bool locked = flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            return locked ? 0 : 4;
        });
        // Closing also drops the lock, so it must wait until the child has ended.
        close(other);
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.exitCode, 0);
        EXPECT_EQ(ReadWholeFile(log), heldByAnother ? "other player\nthis player\n" : "this player\n");
    }
}

TEST(LogRedirect, WriteToTerminalReachesTheOriginalStandardErrorAfterTheLogStarted)
{
    TemporaryFolder folder;
    const std::string log = OutputLogPath(folder.Path());
    const ChildResult child = RunInChild([&] {
        if (!StartOutputLog(log, false) || GetActiveOutputLogPath() != log)
            return 3;
        std::fputs("into the log\n", stderr);
        WriteToTerminal("to the terminal\n");
        return 0;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    // Exact comparisons on both sides show that neither text also went to the other place.
    EXPECT_EQ(child.error, "to the terminal\n");
    EXPECT_EQ(ReadWholeFile(log), "into the log\n");
}
} // namespace
