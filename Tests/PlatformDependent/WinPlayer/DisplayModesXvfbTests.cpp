// Real mode switches of a window on an X server of a known screen size (Xvfb, started
// here): SDL's modes and desktop, the windowed shrink, full screen at the screen's size
// and back. SDL's video runs in a child process, so this process's SDL stays untouched.

#include "PlatformDependent/Win/SdlDisplaySystem.h"
#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/WinPlayer/Shell/DisplayModes.h"
#include "Tests/PlatformDependent/WinPlayer/ChildProcess.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

std::intptr_t IgnoreMessages(void*, unsigned int, std::uintptr_t, std::intptr_t)
{
    return 0;
}

// The X server answers a resize with events: pumps them until the client area has that
// size, for at most two seconds.
bool WaitForClientSize(void* window, int width, int height)
{
    for (int round = 0; round < 200; ++round)
    {
        SDL_PumpEvents();
        int w = 0, h = 0;
        GetMessageWindowClientSize(window, w, h);
        if (w == width && h == height)
            return true;
        SDL_Delay(10);
    }
    int w = 0, h = 0;
    GetMessageWindowClientSize(window, w, h);
    std::fprintf(stderr, "client %dx%d, wanted %dx%d\n", w, h, width, height);
    return false;
}

int SwitchModesOnTheServer()
{
    void* window = CreateMessageWindow("modes", 320, 240, IgnoreMessages);
    CHILD_CHECK(window != nullptr, 10);
    SdlDisplaySystem system;
    DisplayModes modes(system, nullptr);
    modes.AttachWindow(window);
    modes.Enumerate();
    CHILD_CHECK(modes.GetDesktopWidth() == kScreenWidth && modes.GetDesktopHeight() == kScreenHeight, 11);
    CHILD_CHECK(modes.GetVirtualScreen().width == kScreenWidth, 12);
    CHILD_CHECK(!modes.GetResolutions().empty(), 13);

    // Windowed larger than the screen: 1280 x 0.95 and 1024 x 0.95, truncated.
    int width = 1600, height = 1200;
    CHILD_CHECK(modes.SwitchGL(width, height, false, 0), 20);
    CHILD_CHECK(modes.GetClientWidth() == 1215 && modes.GetClientHeight() == 972, 21);
    CHILD_CHECK(WaitForClientSize(window, 1215, 972), 22);

    width = kScreenWidth;
    height = kScreenHeight;
    CHILD_CHECK(modes.SwitchGL(width, height, true, 0), 30);
    CHILD_CHECK(modes.IsFullScreen() && width == kScreenWidth && height == kScreenHeight, 31);
    CHILD_CHECK((SDL_GetWindowFlags(static_cast<SDL_Window*>(GetSdlWindow(window))) & SDL_WINDOW_FULLSCREEN) != 0, 32);
    CHILD_CHECK(WaitForClientSize(window, kScreenWidth, kScreenHeight), 33);

    // Back to the window: the desktop's mode returns, the size shrinks again.
    width = 1600;
    height = 1200;
    CHILD_CHECK(modes.SwitchGL(width, height, false, 0), 40);
    CHILD_CHECK(!modes.IsFullScreen() && !modes.IsModeChanged(), 41);
    CHILD_CHECK((SDL_GetWindowFlags(static_cast<SDL_Window*>(GetSdlWindow(window))) & SDL_WINDOW_FULLSCREEN) == 0, 42);
    CHILD_CHECK(WaitForClientSize(window, 1215, 972), 43);
    DestroyMessageWindow(window);
    return 0;
}

TEST(DisplayModesOnXvfb, WindowedShrinkFullScreenAndBack)
{
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(kScreenWidth, kScreenHeight, std::chrono::seconds(20), error)) << error;
    const std::string display = server.Display();
    const ChildResult result = RunInChild(
        [&display] {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            return SwitchModesOnTheServer();
        },
        std::chrono::seconds(60));
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exited) << result.error;
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
}
} // namespace
