// The game window on a real X server (Xvfb, started here, with a 1280 x 1024 screen)
// toggled with Alt+Enter pressed through xdotool: full screen at the screen's size, then
// back to a window of that size, which the screen cannot hold, so it shrinks to 0.95 of
// the screen; the preferences follow each switch. Every wait is bounded.
//
// Without a window manager nobody acts on SDL's full-screen request, so the X window keeps
// its size while full screen; the game's screen is checked there, the X window's
// placement where the player places it itself (windowed).

#include "PlatformDependent/Win/Registry.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tests/PlatformDependent/WinPlayer/Player/Xdotool.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
using namespace scripted_game;

constexpr std::chrono::seconds kToggleRunLimit(90);
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// The executable's name, which SDL gives its windows as their class.
constexpr const char* kGameName = "Toggle";

struct StoredMode
{
    std::uint32_t width = 0, height = 0, fullScreen = 2;

    bool operator==(const StoredMode& other) const
    {
        return width == other.width && height == other.height && fullScreen == other.fullScreen;
    }
};

std::ostream& operator<<(std::ostream& stream, const StoredMode& mode)
{
    return stream << mode.width << " x " << mode.height << (mode.fullScreen == 1 ? " full screen" : " windowed");
}

// Waits until the preference store holds the mode (the player replaces the file whole at
// the end of a frame); `last` is what it held at the end.
bool WaitForStoredMode(const StoredMode& wanted, StoredMode& last)
{
    const auto deadline = std::chrono::steady_clock::now() + kToggleRunLimit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        RegistryStore store;
        StoredMode read;
        if (store.Open("Quarn Tests", "Scripted Game", kRegistryRead) &&
            store.GetDword("Screenmanager Resolution Width", read.width) &&
            store.GetDword("Screenmanager Resolution Height", read.height) &&
            store.GetDword("Screenmanager Is Fullscreen mode", read.fullScreen))
        {
            last = read;
            if (read == wanted)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The screen reporter's lines in the log, in order ("640 x 480 windowed").
std::vector<std::string> ScreenReports(const std::string& log)
{
    std::vector<std::string> reports;
    const std::string marker = "ScreenReporter: ";
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        const std::string::size_type at = line.find(marker);
        if (at != std::string::npos)
            reports.push_back(line.substr(at + marker.size()));
    }
    return reports;
}

TEST(FullScreenToggle, AltEnterGoesFullScreenAtTheScreenSizeAndBackToTheShrunkWindow)
{
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(kScreenWidth, kScreenHeight, std::chrono::seconds(20), error)) << error;
    RegisterAllClasses();
    PlayerTestGame game(kGameName);
    ScriptedMainData mainData;
    mainData.SetPlayerSettings({{"defaultScreenWidth", 640},
                                {"defaultScreenHeight", 480},
                                {"defaultIsFullScreen", false},
                                {"displayResolutionDialog", 0}});
    mainData.AddScript("ScreenReporter");
    mainData.AddGameObject("Reporter", {"ScreenReporter"});
    ASSERT_TRUE(game.WriteData(Json{{"files", {{"mainData", mainData.ToJson()}}}}, error)) << error;
    InstallTestScripts(game);
    const std::string preferences = game.Folder() + "/config";
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", preferences);

    PlayerProcess player(game.ExecutablePath(), {},
                         {"DISPLAY=" + server.Display(), "XDG_CONFIG_HOME=" + preferences, "LIBGL_ALWAYS_SOFTWARE=1",
                          "LP_NUM_THREADS=2"});
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "ScreenReporter: 640 x 480 windowed", kToggleRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();
    const std::string classPattern = std::string("^") + kGameName + "$";
    const std::string scratch = game.Folder() + "/geometry.txt";
    // The window opens centred at the stored size (there are no borders without a
    // window manager).
    XWindowGeometry window;
    ASSERT_TRUE(GetVisibleWindowGeometry(server.Display(), classPattern, scratch, window, std::chrono::seconds(30)));
    EXPECT_EQ(window.x, 320);
    EXPECT_EQ(window.y, 272);
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);

    // The window has the keyboard; Alt+Enter switches to full screen in the desktop's mode.
    const std::vector<std::string> gameWindow = {"--onlyvisible", "--class", classPattern};
    ASSERT_TRUE(PressKeysInWindow(server.Display(), gameWindow, {"alt+Return"}, kToggleRunLimit)) << player.Errors();
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "ScreenReporter: 1280 x 1024 full screen", kToggleRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();
    StoredMode stored;
    EXPECT_TRUE(WaitForStoredMode({1280, 1024, 1}, stored)) << stored;

    // Back to a window of the full-screen size, which the screen cannot hold: 0.95 of the
    // screen, centred.
    ASSERT_TRUE(PressKeysInWindow(server.Display(), gameWindow, {"alt+Return"}, kToggleRunLimit)) << player.Errors();
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "ScreenReporter: 1215 x 972 windowed", kToggleRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();
    EXPECT_TRUE(WaitForStoredMode({1215, 972, 0}, stored)) << stored;
    ASSERT_TRUE(GetVisibleWindowGeometry(server.Display(), classPattern, scratch, window, std::chrono::seconds(30)));
    EXPECT_EQ(window.x, (kScreenWidth - 1215) / 2);
    EXPECT_EQ(window.y, (kScreenHeight - 972) / 2);
    EXPECT_EQ(window.width, 1215);
    EXPECT_EQ(window.height, 972);

    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitForExit(kToggleRunLimit)) << ReadFileText(game.LogPath());
    EXPECT_EQ(player.ExitCode(), 0) << player.Errors();
    // One switch per press: the game saw exactly these three screens.
    const std::vector<std::string> expected = {"640 x 480 windowed", "1280 x 1024 full screen", "1215 x 972 windowed"};
    EXPECT_EQ(ScreenReports(ReadFileText(game.LogPath())), expected);
    // The quit leaves the last mode stored.
    EXPECT_TRUE(WaitForStoredMode({1215, 972, 0}, stored)) << stored;
}
} // namespace
