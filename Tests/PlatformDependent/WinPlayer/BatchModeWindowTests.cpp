/*
 * Drives the batch mode window without a real player. The tests raise real signals in the test
 * process, let ProcessBatchWindowMessages turn them into the exit command, and compare the hook
 * calls that PlayerStandIn recorded. Signal handlers belong to the whole process, so the tests
 * destroy the windows they create, and one test checks that the earlier handlers come back. The
 * remaining tests cover the length limit of the tip and the command that opens the log file.
 */
#include "PlatformDependent/WinPlayer/BatchModeWindow.h"

#include "Tests/PlatformDependent/WinPlayer/RecordingOpener.h"
#include "Tests/PlatformDependent/WinPlayer/ScopedEnvironment.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Stand-ins for the player: what the window asked of it, in order.
struct PlayerStandIn
{
    // Read when the cleanup hook runs, so a test can change the answer while the window exists.
    bool cancelQuit = false;
    std::vector<std::string> calls;

    BatchWindowHooks Hooks(const std::string& logFile = "", const std::string& opener = kDesktopOpener)
    {
        BatchWindowHooks hooks;
        // The call is recorded before the answer is given, so a refused quit still leaves its
        // cleanup entry. Returning false is what cancels the quit.
        hooks.playerCleanup = [this](bool cleanupEngine, bool force) {
            calls.push_back(std::string("cleanup engine=") + (cleanupEngine ? "1" : "0") + " force=" + (force ? "1" : "0"));
            return !cancelQuit;
        };
        hooks.postQuitMessage = [this] { calls.push_back("quit"); };
        hooks.logFilePath = logFile;
        hooks.fileOpener = opener;
        return hooks;
    }
};

TEST(BatchModeWindow, ExitSignalsBecomeTheExitCommandAtTheNextMessagePoll)
{
    for (const int signalNumber : {SIGTERM, SIGINT})
    {
        PlayerStandIn player;
        BatchModeWindow* window = CreateBatchWindow("Demo Game", player.Hooks());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->iconAdded);
        EXPECT_FALSE(window->iconVisible);
        EXPECT_EQ(std::u16string(window->tip), u"Demo Game");
        // With no signal pending a poll reports that nothing was handled.
        EXPECT_FALSE(ProcessBatchWindowMessages(window));

        // raise returns only after the handler has run on this thread, so the next line sees
        // exactly what the handler itself did.
        raise(signalNumber);
        EXPECT_TRUE(player.calls.empty()) << "the handler must only set a flag";
        EXPECT_TRUE(ProcessBatchWindowMessages(window));
        EXPECT_EQ(player.calls, (std::vector<std::string>{"cleanup engine=1 force=0", "quit"})) << signalNumber;
        EXPECT_FALSE(window->windowExists);
        EXPECT_FALSE(window->iconAdded);
        // The quit has closed the window, but the object stays valid for polling until
        // DestroyBatchWindow.
        EXPECT_FALSE(ProcessBatchWindowMessages(window));

        DestroyBatchWindow(window);
        EXPECT_EQ(player.calls.size(), 2u) << "a destroyed window posts no second quit";
    }
}

TEST(BatchModeWindow, ACancelledQuitKeepsTheWindowRunning)
{
    PlayerStandIn player;
    player.cancelQuit = true;
    BatchModeWindow* window = CreateBatchWindow("Demo Game", player.Hooks());
    ASSERT_NE(window, nullptr);
    // The icon is shown first so that the test can tell whether a refused quit leaves it alone.
    ASSERT_TRUE(SetBatchIconVisible(window, true));

    raise(SIGTERM);
    EXPECT_TRUE(ProcessBatchWindowMessages(window));
    EXPECT_EQ(player.calls, std::vector<std::string>{"cleanup engine=1 force=0"});
    EXPECT_TRUE(window->windowExists);
    EXPECT_TRUE(window->iconVisible);

    // A later signal asks again.
    player.cancelQuit = false;
    raise(SIGINT);
    EXPECT_TRUE(ProcessBatchWindowMessages(window));
    // The list still holds the entries of the refused attempt, so only the last one is compared.
    EXPECT_EQ(player.calls.back(), "quit");
    DestroyBatchWindow(window);
}

std::vector<int> gTestHandlerSignals;
// Runs inside raise on the calling thread, so the vector is up to date when raise returns.
void TestHandler(int signalNumber) { gTestHandlerSignals.push_back(signalNumber); }

TEST(BatchModeWindow, ThePreviousSignalHandlersReturnWhenTheLastWindowIsDestroyed)
{
    struct sigaction test = {};
    test.sa_handler = TestHandler;
    sigemptyset(&test.sa_mask);
    struct sigaction savedTerm, savedInt;
    // The test handlers go in before the first window is created, which makes them the previous
    // handlers that the windows have to bring back.
    ASSERT_EQ(sigaction(SIGTERM, &test, &savedTerm), 0);
    ASSERT_EQ(sigaction(SIGINT, &test, &savedInt), 0);
    gTestHandlerSignals.clear();

    PlayerStandIn player;
    BatchModeWindow* first = CreateBatchWindow("first", player.Hooks());
    BatchModeWindow* second = CreateBatchWindow("second", player.Hooks());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    DestroyBatchWindow(first);
    raise(SIGTERM);
    // The window code must still own SIGTERM here. The poll that follows shows that the signal
    // reached the surviving window, and it uses the signal up.
    EXPECT_TRUE(gTestHandlerSignals.empty()) << "the handlers went with a window that was not the last";
    EXPECT_TRUE(ProcessBatchWindowMessages(second));

    DestroyBatchWindow(second);
    raise(SIGTERM);
    raise(SIGINT);
    EXPECT_EQ(gTestHandlerSignals, (std::vector<int>{SIGTERM, SIGINT}));

    // Puts back what was installed before the test, since later tests share the process.
    sigaction(SIGTERM, &savedTerm, nullptr);
    sigaction(SIGINT, &savedInt, nullptr);
}

TEST(BatchModeWindow, ATitleLongerThanTheTipFailsTheCreation)
{
    PlayerStandIn player;
    // Tip length is counted in UTF-16 units: "é" is one, a character outside the basic plane two.
    std::string fits;
    // 127 characters of two bytes make 254 bytes but 127 UTF-16 units, the longest title that
    // fits; a limit counted in bytes would refuse it.
    for (int i = 0; i < 127; ++i)
        fits += "\xC3\xA9";
    BatchModeWindow* window = CreateBatchWindow(fits.c_str(), player.Hooks());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(std::u16string(window->tip), std::u16string(127, u'\u00E9'));
    DestroyBatchWindow(window);

    struct sigaction before = {};
    // A null new action only reads the current handler, for comparison after the failed creation.
    sigaction(SIGTERM, nullptr, &before);

    // 126 letters plus a surrogate pair make 128 units, one too many, although there are only 127
    // characters.
    const std::string tooLong = std::string(126, 'a') + "\xF0\x9F\x98\x80";
    CapturedOutput output(stdout);
    EXPECT_EQ(CreateBatchWindow(tooLong.c_str(), player.Hooks()), nullptr);
    // 105 is ENOBUFS on Linux, whose error text ends the last message. The second message has no
    // line break, so the third follows it directly.
    EXPECT_EQ(output.Text(), "Failed to copy notify icon tip: 105\n"
                             "Failed to initialize batch mode window."
                             "Failed to create batch mode window: No buffer space available");

    struct sigaction after = {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "the failed creation kept its signal handlers";
}

TEST(BatchModeWindow, ViewLogOpensTheLogFileOnlyWhenADisplayExists)
{
    RecordingOpener opener;
    PlayerStandIn player;
    const std::string logFile = "/data/Game_Data/output_log.txt";
    BatchModeWindow* window = CreateBatchWindow("Demo Game", player.Hooks(logFile, opener.Program()));
    ASSERT_NE(window, nullptr);
    {
        ScopedEnvironment environment;
        environment.RemoveDisplay();
        RunBatchWindowCommand(window, kBatchCommandViewLog);
        // Absence can only be shown by waiting, so a short limit keeps the test quick.
        EXPECT_FALSE(opener.WaitForArguments(std::chrono::milliseconds(300)).has_value());
    }
    {
        ScopedEnvironment environment;
        environment.RemoveDisplay();
        // Starting from no display at all, DISPLAY alone must be enough to allow the opener.
        environment.Set("DISPLAY", ":0");
        RunBatchWindowCommand(window, kBatchCommandViewLog);
        const auto arguments = opener.WaitForArguments();
        ASSERT_TRUE(arguments.has_value());
        EXPECT_EQ(*arguments, std::vector<std::string>{logFile});

        // The hook is replaced on the live window because the opener is looked up when the command
        // runs. The 2 in the message is ENOENT.
        window->hooks.fileOpener = "/nonexistent/opener";
        CapturedOutput output(stdout);
        RunBatchWindowCommand(window, kBatchCommandViewLog);
        EXPECT_EQ(output.Text(), "Failed to open log file (2).");
    }
    EXPECT_TRUE(window->windowExists);
    EXPECT_TRUE(player.calls.empty());
    DestroyBatchWindow(window);
}
} // namespace
