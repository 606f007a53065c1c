// Mouse messages to scripts in a full-screen game on a real X server (Xvfb, started here),
// the mouse moved and pressed through xdotool: the boxes under the mouse get enter, over
// and exit; the box pressed gets down, drag while the button is held (also after the
// mouse left it) and up; a camera drawn on top of another in part of the screen is asked
// first there. Every wait is bounded.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tests/PlatformDependent/WinPlayer/Xdotool.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

namespace mouse_message_game
{
using namespace scripted_game;

constexpr std::chrono::seconds kRunLimit(90);
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// The lines the boxes logged, in order, without the log's prefix.
std::vector<std::string> MouseLines(const std::string& log)
{
    const std::string prefix = "MouseLogger: ";
    std::vector<std::string> lines;
    std::istringstream stream(log);
    std::string line;
    while (std::getline(stream, line))
    {
        if (const std::size_t at = line.find(prefix); at != std::string::npos)
            lines.push_back(line.substr(at + prefix.size()));
    }
    return lines;
}

// The column from the left at which the main camera (at the origin, looking down +z, 60
// degrees high, the screen's aspect) shows the point (x, 0, z).
int ScreenColumn(float x, float z)
{
    const float tanHalf = std::tan(3.14159265f / 6.0f);
    const float aspect = static_cast<float>(kScreenWidth) / kScreenHeight;
    return static_cast<int>(std::lround(kScreenWidth * 0.5f * (1.0f + x / (z * tanHalf * aspect))));
}

TEST(MouseMessageGame, TheBoxesUnderAndPressedByTheMouseGetTheirMessagesInOrder)
{
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(kScreenWidth, kScreenHeight, std::chrono::seconds(20), error)) << error;

    RegisterAllClasses();
    PlayerTestGame game("Mouse");
    ScriptedMainData mainData;
    mainData.SetPlayerSettings({{"defaultScreenWidth", kScreenWidth},
                                {"defaultScreenHeight", kScreenHeight},
                                {"defaultIsFullScreen", true},
                                {"displayResolutionDialog", 0}});
    mainData.AddScript("MouseWatcher");
    mainData.AddScript("MouseLogger");
    mainData.AddGameObject("Watcher", {"MouseWatcher"});
    ASSERT_TRUE(game.WriteData(Json{{"files", {{"mainData", mainData.ToJson()}}}}, error)) << error;
    InstallTestScripts(game);

    PlayerProcess player(game.ExecutablePath(), {},
                         {"DISPLAY=" + server.Display(), "XDG_CONFIG_HOME=" + game.Folder() + "/config",
                          "LIBGL_ALWAYS_SOFTWARE=1", "LP_NUM_THREADS=2", "NO_AT_BRIDGE=1"});
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "MouseWatcher: ready", kRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();

    // The full-screen window's client area is the screen. Row 240 runs through the boxes'
    // centres; the left box's centre, the right box's centre, a column inside the right box's
    // near face that the top camera's quarter covers, and the empty middle.
    const std::string row = std::to_string(kScreenHeight / 2);
    const std::string left = std::to_string(ScreenColumn(-1.5f, 5.0f));
    const std::string right = std::to_string(ScreenColumn(1.5f, 5.0f));
    const int overlapColumn = 490;
    ASSERT_GT(overlapColumn, kScreenWidth * 3 / 4);
    ASSERT_LT(overlapColumn, ScreenColumn(2.0f, 4.5f));
    const std::string overlap = std::to_string(overlapColumn);
    const std::string middle = std::to_string(kScreenWidth / 2);

    // Each step waits for the message it causes, so that every step falls in a frame of
    // its own.
    const struct
    {
        std::vector<std::string> command;
        const char* awaited;
    } steps[] = {
        {{"mousemove", left, row}, "OnMouseOver Left"},
        {{"mousedown", "1"}, "OnMouseDrag Left"},
        {{"mousemove", right, row}, "OnMouseOver Right"},
        {{"mouseup", "1"}, "OnMouseUp Left"},
        {{"mousemove", overlap, row}, "OnMouseOver Far"},
        {{"mousemove", middle, row}, "OnMouseExit Far"},
    };
    for (const auto& step : steps)
    {
        Xdotool action(server.Display(), step.command);
        ASSERT_TRUE(action.Succeeded(std::chrono::seconds(10))) << step.command.front();
        ASSERT_TRUE(player.WaitForFileText(game.LogPath(), std::string("MouseLogger: ") + step.awaited, kRunLimit))
            << step.awaited << "\n"
            << ReadFileText(game.LogPath()) << player.Errors();
    }
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitForExit(kRunLimit));
    EXPECT_EQ(player.ExitCode(), 0) << player.Errors();

    // Over and drag runs unbroken from their first frame; the drag went on after the mouse
    // left the box pressed; the top camera's wall, not the right box behind its quarter.
    const std::vector<std::string> expected = {
        "OnMouseEnter Left", "OnMouseOver Left", "OnMouseDown Left",  "OnMouseDrag Left",
        "OnMouseExit Left",  "OnMouseEnter Right", "OnMouseOver Right", "OnMouseUp Left",
        "dragged in the frame before the release True",
        "OnMouseExit Right", "OnMouseEnter Far", "OnMouseOver Far",   "OnMouseExit Far",
    };
    EXPECT_EQ(MouseLines(ReadFileText(game.LogPath())), expected) << ReadFileText(game.LogPath());
}

} // namespace
