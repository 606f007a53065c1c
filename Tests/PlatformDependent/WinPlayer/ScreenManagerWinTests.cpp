/*
 * Drives ScreenManagerWin against a table display system, whose modes, window placement and mouse
 * state the tests set and whose call counters they read back. The fixture wires the two together
 * and records the size of each reported mode change. Requests and imposed sizes take effect when a
 * test calls ApplyPendingResolution, which stands for the end of a frame, so the checks before and
 * after that call differ.
 */
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"

#include "PlatformDependent/WinPlayer/Shell/DisplayModes.h"
#include "Tests/PlatformDependent/WinPlayer/TableDisplaySystem.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

namespace
{
class ScreenManagerWinTest : public testing::Test
{
protected:
    void SetUp() override
    {
        system.modes = {{640, 480, 60, 32}, {800, 600, 60, 32}, {800, 600, 75, 32}, {1280, 1024, 60, 32}};
        system.desktop = {1280, 1024, 60, 32};
        ScreenGraphicsHooks hooks;
        // The hook keeps a pointer to the fixture, which owns both the screen and the list it
        // appends to.
        hooks.afterModeChange = [this](int width, int height, const ScreenSurfaceValues&) { modeChanges.emplace_back(width, height); };
        screen.SetGraphicsHooks(hooks);
        screen.SetDisplaySystem(&system);
    }

    // Declared before the screen, so it is destroyed after the screen that was given its address.
    TableDisplaySystem system;
    ScreenManagerWin screen;
    std::vector<std::pair<int, int>> modeChanges;
    // Only the address of this variable matters: it serves as a non-null window handle.
    int windowToken = 0;
    void* window = &windowToken;
};

TEST_F(ScreenManagerWinTest, TheCursorFollowsTheRequestTheMouseAndTheFocus)
{
    system.placement.width = 320;
    system.placement.height = 240;
    screen.SetGameWindow(window);
    // In a window with the mouse outside, hiding leaves the cursor visible.
    screen.ShowCursor(false);
    EXPECT_TRUE(screen.IsCursorShown());
    EXPECT_EQ(system.cursorHides, 0);

    // The frame finds the mouse inside: the cursor hides, once.
    screen.UpdateMousePositionInWindow(10.0f, 10.0f);
    screen.UpdateMousePositionInWindow(20.0f, 20.0f);
    EXPECT_TRUE(screen.IsMouseInside());
    EXPECT_FALSE(screen.IsCursorShown());
    EXPECT_EQ(system.cursorHides, 1);

    // Outside the client area, or with another window under the cursor, it is out.
    screen.UpdateMousePositionInWindow(10.0f, 10000.0f);
    // A y of 10000 lies far below the 240 rows of the client area, so the hidden cursor is shown
    // again.
    EXPECT_FALSE(screen.IsMouseInside());
    EXPECT_EQ(system.cursorShows, 1);
    system.mouseOver = false;
    // The same point counted as inside above; only the mouseOver answer has changed.
    screen.UpdateMousePositionInWindow(10.0f, 10.0f);
    EXPECT_FALSE(screen.IsMouseInside());

    // Locking needs the focus.
    screen.LockCursor(true);
    EXPECT_FALSE(screen.IsCursorLocked());
    EXPECT_EQ(system.locks, 0);
    screen.SetWindowFocused(true);
    screen.LockCursor(true);
    // Locking while already locked must not reach the display system again, so the count stays at
    // 1.
    screen.LockCursor(true);
    EXPECT_TRUE(screen.IsCursorLocked());
    EXPECT_EQ(system.locks, 1);
    screen.LoseFocus();
    EXPECT_FALSE(screen.IsCursorLocked());
    EXPECT_EQ(system.unlocks, 1);
}

TEST_F(ScreenManagerWinTest, ASizeTheWindowManagerImposedBecomesTheClientSizeAtTheFramesEnd)
{
    system.placement.width = 320;
    system.placement.height = 240;
    screen.SetGameWindow(window);
    EXPECT_EQ(screen.GetWidth(), 320);
    EXPECT_EQ(screen.GetHeight(), 240);

    system.imposedWidth = 500;
    system.imposedHeight = 400;
    // The new size is not visible yet: the old one is reported until the pending state is applied.
    EXPECT_EQ(screen.GetWidth(), 320);
    screen.ApplyPendingResolution();
    EXPECT_EQ(screen.GetWidth(), 500);
    EXPECT_EQ(screen.GetHeight(), 400);
    ASSERT_EQ(modeChanges.size(), 1u);
    EXPECT_EQ(modeChanges[0], std::make_pair(500, 400));
    // Unchanged: nothing more.
    screen.ApplyPendingResolution();
    EXPECT_EQ(modeChanges.size(), 1u);

    // Without a window the width is 0, and applying afterwards must not report that as a mode
    // change.
    screen.SetGameWindow(nullptr);
    EXPECT_EQ(screen.GetWidth(), 0);
    screen.ApplyPendingResolution();
    EXPECT_EQ(modeChanges.size(), 1u);
}

TEST_F(ScreenManagerWinTest, ResolutionsCarryTheirChosenRefreshRate)
{
    CapturedOutput output;
    const std::vector<ScreenResolution> listed = screen.GetResolutions(75);
    // Four modes give three entries because 800 x 600 is listed once. It takes the requested 75,
    // while the other two sizes exist only at 60 and keep that rate.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].width, 640);
    EXPECT_EQ(listed[0].refreshRate, 60);
    EXPECT_EQ(listed[1].width, 800);
    EXPECT_EQ(listed[1].refreshRate, 75);
    EXPECT_EQ(listed[2].refreshRate, 60);
    // With a requested rate of 0, the 800 x 600 entry gets 60 instead of 75.
    EXPECT_EQ(screen.GetResolutions(0)[1].refreshRate, 60);

    // In a window the current resolution is the desktop's.
    const ScreenResolution current = screen.GetCurrentResolution();
    EXPECT_EQ(current.width, 1280);
    EXPECT_EQ(current.height, 1024);
    EXPECT_EQ(current.refreshRate, 60);
    EXPECT_EQ(screen.FindClosestResolution(1280, 1024, false), 1);
}

TEST_F(ScreenManagerWinTest, PendingRequestsEndWithTheFrameWithoutAWindow)
{
    // Both kinds of request are queued with no game window set. Applying must drop them, not keep
    // them for a later window: the toggle returns to -1, its value for no request, and no mode
    // switch reaches the display system.
    screen.RequestResolution(800, 600, true, 0);
    screen.RequestFullscreenToggle(true);
    screen.ApplyPendingResolution();
    EXPECT_FALSE(screen.HasPendingResolution());
    EXPECT_EQ(screen.GetPendingFullscreenToggle(), -1);
    EXPECT_FALSE(screen.IsFullScreen());
    EXPECT_TRUE(system.switches.empty());
}
} // namespace
