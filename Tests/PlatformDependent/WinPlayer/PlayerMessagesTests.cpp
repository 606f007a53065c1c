/*
 * Checks how messages are printed and collected, how a fatal error is reported, when a message box
 * may be shown and how error numbers become text. Where a test uses a child process, the parent
 * judges it by its exit code and by its two output streams. The display tests set the environment
 * variables for one case at a time and ask for the decision without showing a box.
 */
#include "PlatformDependent/WinPlayer/DisplayAvailability.h"
#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "PlatformDependent/WinPlayer/WindowsErrorText.h"

#include "Tests/PlatformDependent/WinPlayer/ChildProcess.h"
#include "Tests/PlatformDependent/WinPlayer/ScopedEnvironment.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace
{
// The collected messages are process-wide, so every test that prints runs in a child.

TEST(PlayerMessages, PrintMessagePrintsEachMessageAndCollectsThemBetweenLineBreaks)
{
    // The collected text exists only in the child, so the comparison is made there and comes back
    // as the exit code: 0 for a match, 2 for a mismatch. Line breaks differ: \r\n goes between
    // collected messages, with none at the end, while the output stream gets \n after each one.
    const ChildResult child = RunInChild([] {
        PrintMessage("first %d", 1);
        PrintMessage("second");
        return GetPrintedMessages() == "first 1\r\nsecond" ? 0 : 2;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "first 1\nsecond\n");
}

TEST(PlayerMessages, PrintMessageCutsOutputAt2047Bytes)
{
    // The cut applies to the message itself, in the collected text as well as on the stream. The
    // line break is added after it, so 2048 bytes come out.
    const std::string longText(3000, 'x');
    const ChildResult child = RunInChild([&] {
        PrintMessage("%s", longText.c_str());
        return GetPrintedMessages() == longText.substr(0, 2047) ? 0 : 2;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, longText.substr(0, 2047) + "\n");
}

TEST(PlayerMessages, FatalErrorWithoutDisplayWritesTheReportToStandardErrorAndExitsWith1)
{
    // The return type is spelled out because the body has no return statement to deduce it from;
    // FatalError has to end the process.
    const ChildResult child = RunInChild([]() -> int {
        ScopedEnvironment environment;
        environment.RemoveDisplay();
        PrintMessage("There should be '%s_Data'\r\nfolder next to the executable", "Game");
        PrintMessage("second line");
        FatalError("Data folder not found");
    });
    ASSERT_TRUE(child.exited) << "the child did not end by itself";
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_EQ(child.output, "There should be 'Game_Data'\r\nfolder next to the executable\nsecond line\n");
    // Each \r\n in the collected text, whether inside a message or between two, becomes \n in the
    // report. The output stream above keeps the \r\n that the message itself contained.
    EXPECT_EQ(child.error, "Error: Data folder not found\n\nDetails:\n"
                           "There should be 'Game_Data'\nfolder next to the executable\nsecond line\n");
}

TEST(PlayerMessages, FatalErrorFallsBackToStandardErrorWhenTheBoxCannotBeShown)
{
    const ChildResult child = RunInChild([]() -> int {
        ScopedEnvironment environment;
        environment.RemoveDisplay();
        // Names a display no server answers on.
        environment.Set("DISPLAY", ":65001");
        FatalError("Failed to load mono");
    });
    ASSERT_TRUE(child.exited) << "the child did not end by itself";
    EXPECT_EQ(child.exitCode, 1);
    // Nothing was printed before the error, so the details are blank. Searching instead of
    // comparing the whole stream leaves room for other text on it.
    EXPECT_NE(child.error.find("Error: Failed to load mono\n\nDetails:\n\n"), std::string::npos) << child.error;
}

// One combination of settings and the expected answer; a null pointer stands for an unset
// variable.
struct DisplayCase
{
    const char* display;
    const char* waylandDisplay;
    const char* videoDriver;
    bool boxesAllowed;
    bool canShowBox;
};

TEST(PlayerMessages, MessageBoxesNeedADisplayAndNoBatchMode)
{
    // An empty variable counts as unset, and either display variable is enough. The offscreen and
    // dummy drivers rule a box out even with a display, in capitals too. The last row has a
    // display but boxes are switched off.
    const DisplayCase cases[] = {
        {nullptr, nullptr, nullptr, true, false},
        {"", "", nullptr, true, false},
        {":0", nullptr, nullptr, true, true},
        {nullptr, "wayland-0", nullptr, true, true},
        {":0", nullptr, "x11", true, true},
        {":0", nullptr, "offscreen", true, false},
        {":0", "wayland-0", "DUMMY", true, false},
        {":0", "wayland-0", nullptr, false, false},
    };
    for (const DisplayCase& c : cases)
    {
        ScopedEnvironment environment;
        environment.Set("DISPLAY", c.display);
        environment.Set("WAYLAND_DISPLAY", c.waylandDisplay);
        environment.Set("SDL_VIDEODRIVER", c.videoDriver);
        SetMessageBoxesAllowed(c.boxesAllowed);
        EXPECT_EQ(CanShowMessageBox(), c.canShowBox)
            << "DISPLAY=" << (c.display ? c.display : "(unset)") << " WAYLAND_DISPLAY="
            << (c.waylandDisplay ? c.waylandDisplay : "(unset)") << " SDL_VIDEODRIVER="
            << (c.videoDriver ? c.videoDriver : "(unset)") << " allowed=" << c.boxesAllowed;
        // Availability does not depend on the switch: the last row expects no box but an available
        // display. The formula holds because the only row with boxes switched off has a display; a
        // row with neither would need its own expected value.
        EXPECT_EQ(IsDisplayAvailable(), c.canShowBox || !c.boxesAllowed);
    }
    // The switch outlives this test, so it is turned back on for those that run after it in the
    // same process.
    SetMessageBoxesAllowed(true);
}

TEST(PlayerMessages, GetWindowsErrorTextNamesKnownAndUnknownErrors)
{
    EXPECT_EQ(GetWindowsErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(GetWindowsErrorText(EEXIST), "File exists");
    EXPECT_EQ(GetWindowsErrorText(99999), "Unknown error [99999]");
    EXPECT_EQ(GetWindowsErrorText(-5), "Unknown error [-5]");
}
} // namespace
