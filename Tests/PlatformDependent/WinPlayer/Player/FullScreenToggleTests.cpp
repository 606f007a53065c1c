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
#include "Tests/PlatformDependent/WinPlayer/ServerPixels.h"
#include "Tests/PlatformDependent/WinPlayer/Xdotool.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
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
constexpr const char* kGameClassPattern = "^Toggle$";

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

// The game window's placement as the X server has it, read until it is the wanted one
// (the server may not have handled the player's last requests yet) or the limit has
// passed; the last one read.
XWindowGeometry WaitForWindowPlacement(const std::string& display, const std::string& scratchPath,
                                       const XWindowGeometry& wanted)
{
    XWindowGeometry read;
    const auto deadline = std::chrono::steady_clock::now() + kToggleRunLimit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (GetVisibleWindowGeometry(display, kGameClassPattern, scratchPath, read, std::chrono::seconds(10)) &&
            read.x == wanted.x && read.y == wanted.y && read.width == wanted.width && read.height == wanted.height)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return read;
}

void ExpectPlacement(const XWindowGeometry& window, const XWindowGeometry& wanted)
{
    EXPECT_EQ(window.x, wanted.x);
    EXPECT_EQ(window.y, wanted.y);
    EXPECT_EQ(window.width, wanted.width);
    EXPECT_EQ(window.height, wanted.height);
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

// The window shows the camera's clear colour (0.2, 0.4, 0.6) at its centre, as the X server
// has it (within 2/255 per channel), within the limit: the device draws and presents frames in the window's mode.
bool WaitForClearColourShown(const std::string& display, const XWindowGeometry& window)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    bool shown = false;
    if (xcb_connection_has_error(connection) == 0)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const long clear = (51L << 16) | (102L << 8) | 153L;
        const auto deadline = std::chrono::steady_clock::now() + kToggleRunLimit;
        long pixel = -1;
        while (!shown && std::chrono::steady_clock::now() < deadline)
        {
            pixel = ShownPixel(connection, root, window.x + window.width / 2, window.y + window.height / 2);
            shown = pixel >= 0;
            for (int shift = 0; shift < 24; shift += 8)
                shown = shown && std::abs(((pixel >> shift) & 0xff) - ((clear >> shift) & 0xff)) <= 2;
            if (!shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!shown)
            std::fprintf(stderr, "the window shows %06lx, not the clear colour\n", pixel);
    }
    xcb_disconnect(connection);
    return shown;
}

// Runs the toggle on the device the arguments choose, with the preferences in a folder of
// the run's own.
// The run's log goes to `log`.
void ToggleFullScreenTwice(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                           std::string& log)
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

    std::vector<std::string> childEnvironment = {"DISPLAY=" + server.Display(), "XDG_CONFIG_HOME=" + preferences,
                                                 "LIBGL_ALWAYS_SOFTWARE=1", "LP_NUM_THREADS=2"};
    childEnvironment.insert(childEnvironment.end(), environment.begin(), environment.end());
    PlayerProcess player(game.ExecutablePath(), arguments, childEnvironment);
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "ScreenReporter: 640 x 480 windowed", kToggleRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();
    const std::string scratch = game.Folder() + "/geometry.txt";
    // The window opens centred at the stored size (there are no borders without a
    // window manager).
    const XWindowGeometry opened = {(kScreenWidth - 640) / 2, (kScreenHeight - 480) / 2, 640, 480};
    ExpectPlacement(WaitForWindowPlacement(server.Display(), scratch, opened), opened);
    EXPECT_TRUE(WaitForClearColourShown(server.Display(), opened));

    // The window has the keyboard; Alt+Enter switches to full screen in the desktop's mode.
    const std::vector<std::string> gameWindow = {"--onlyvisible", "--class", kGameClassPattern};
    ASSERT_TRUE(PressKeysInWindow(server.Display(), gameWindow, {"alt+Return"}, kToggleRunLimit)) << player.Errors();
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "ScreenReporter: 1280 x 1024 full screen", kToggleRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();
    StoredMode stored;
    EXPECT_TRUE(WaitForStoredMode({1280, 1024, 1}, stored)) << stored;
    // Nobody resizes the X window (no window manager): the frames show in it as it is.
    EXPECT_TRUE(WaitForClearColourShown(server.Display(), opened));

    // Back to a window of the full-screen size, which the screen cannot hold: 0.95 of the
    // screen, centred.
    ASSERT_TRUE(PressKeysInWindow(server.Display(), gameWindow, {"alt+Return"}, kToggleRunLimit)) << player.Errors();
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "ScreenReporter: 1215 x 972 windowed", kToggleRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();
    EXPECT_TRUE(WaitForStoredMode({1215, 972, 0}, stored)) << stored;
    const XWindowGeometry shrunk = {(kScreenWidth - 1215) / 2, (kScreenHeight - 972) / 2, 1215, 972};
    ExpectPlacement(WaitForWindowPlacement(server.Display(), scratch, shrunk), shrunk);
    EXPECT_TRUE(WaitForClearColourShown(server.Display(), shrunk));

    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitForExit(kToggleRunLimit)) << ReadFileText(game.LogPath());
    EXPECT_EQ(player.ExitCode(), 0) << player.Errors();
    // One switch per press: the game saw exactly these three screens.
    log = ReadFileText(game.LogPath());
    const std::vector<std::string> expected = {"640 x 480 windowed", "1280 x 1024 full screen", "1215 x 972 windowed"};
    EXPECT_EQ(ScreenReports(log), expected);
    // The quit leaves the last mode stored.
    EXPECT_TRUE(WaitForStoredMode({1215, 972, 0}, stored)) << stored;
}

TEST(FullScreenToggle, AltEnterGoesFullScreenAtTheScreenSizeAndBackToTheShrunkWindow)
{
    std::string log;
    ToggleFullScreenTwice({}, {}, log);
}

// The same on the reference Direct3D 9 device: each switch resets the device, which goes on
// presenting into the window; the stand-in's count at the release says it presented after
// the last reset.
TEST(FullScreenToggle, OnTheReferenceDirect3D9DeviceAltEnterKeepsTheWindowDrawn)
{
    std::string log;
    ToggleFullScreenTwice({"-force-d3d9-ref"}, {"QUARN_D3D9_STANDIN_REPORT=1"}, log);
    EXPECT_NE(log.find("    Renderer: REF on Quarn Direct3D 9 stand-in"), std::string::npos) << log;
    EXPECT_EQ(log.find("d3d stand-in: "), std::string::npos) << log;
    const std::size_t at = log.find("Direct3D 9 stand-in at release: ");
    ASSERT_NE(at, std::string::npos) << log;
    int frames = -1, draws = -1, refused = -1, alive = -1, resets = -1, sinceReset = -1;
    ASSERT_EQ(std::sscanf(log.c_str() + at,
                          "Direct3D 9 stand-in at release: %d frames presented, %d draws, %d refused calls, %d objects "
                          "alive, %d resets, %d frames presented since the last reset",
                          &frames, &draws, &refused, &alive, &resets, &sinceReset),
              6)
        << log;
    EXPECT_EQ(resets, 2) << log;
    EXPECT_GT(sinceReset, 0) << log;
    EXPECT_EQ(refused, 0) << log;
}
} // namespace
