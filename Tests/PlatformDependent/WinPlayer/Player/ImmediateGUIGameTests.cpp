// The immediate-mode GUI in a real window on an X server (Xvfb, started here), driven by
// xdotool: a script's "OnGUI" places a button, two text fields, a scroll view and a window
// at fixed rectangles with flat-coloured styles. Clicks, typed text, Tab and the wheel reach
// the controls, which log what they return; a screenshot shows the backgrounds where the
// rectangles put them. In batch mode the script gets only layout and repaint events. Every
// wait is bounded.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PngPicture.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tests/PlatformDependent/WinPlayer/Xdotool.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace scripted_game;

namespace immediate_gui
{
constexpr std::chrono::seconds kGUIRunLimit(90);
constexpr int kGUIScreenWidth = 640;
constexpr int kGUIScreenHeight = 480;

bool WriteGUIGame(PlayerTestGame& game, std::string& error)
{
    RegisterAllClasses();
    ScriptedMainData mainData;
    mainData.SetPlayerSettings({{"defaultScreenWidth", immediate_gui::kGUIScreenWidth},
                                {"defaultScreenHeight", immediate_gui::kGUIScreenHeight},
                                {"defaultIsFullScreen", true},
                                {"displayResolutionDialog", 0}});
    mainData.AddScript("GUIWatcher");
    mainData.AddGameObject("Watcher", {"GUIWatcher"});
    if (!game.WriteData(Json{{"files", {{"mainData", mainData.ToJson()}}}}, error))
        return false;
    InstallTestScripts(game);
    return true;
}

// Each colour channel within 2 of the expected byte.
bool Near(const png_byte* pixel, int r, int g, int b)
{
    return std::abs(pixel[0] - r) <= 2 && std::abs(pixel[1] - g) <= 2 && std::abs(pixel[2] - b) <= 2;
}
} // namespace immediate_gui

TEST(ImmediateGUIGame, ClicksTypingTabAndTheWheelReachTheControls)
{
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(immediate_gui::kGUIScreenWidth, immediate_gui::kGUIScreenHeight, std::chrono::seconds(20), error)) << error;
    PlayerTestGame game("ImmediateGUI");
    ASSERT_TRUE(immediate_gui::WriteGUIGame(game, error)) << error;

    PlayerProcess player(game.ExecutablePath(), {},
                         {"DISPLAY=" + server.Display(), "XDG_CONFIG_HOME=" + game.Folder() + "/config",
                          "LIBGL_ALWAYS_SOFTWARE=1", "LP_NUM_THREADS=2", "NO_AT_BRIDGE=1"});
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "GUIWatcher: ready", immediate_gui::kGUIRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();

    // Each step waits for the line it causes, so that every step falls in a frame of its own.
    const struct
    {
        std::vector<std::string> command;
        const char* awaited;
    } steps[] = {
        {{"mousemove", "80", "40"}, nullptr},
        {{"click", "1"}, "clicked 1"},
        {{"mousemove", "120", "95"}, nullptr},
        {{"click", "1"}, "focus name"},
        {{"type", "Ann"}, "name Ann"},
        {{"key", "Tab"}, "focus other"},
        {{"type", "Bo"}, "other Bo"},
        {{"mousemove", "90", "220"}, nullptr},
        {{"click", "5"}, "scroll "},
        {{"key", "F1"}, "screenshot"},
    };
    for (const auto& step : steps)
    {
        Xdotool action(server.Display(), step.command);
        ASSERT_TRUE(action.Succeeded(std::chrono::seconds(10))) << step.command.front();
        if (step.awaited != nullptr)
        {
            ASSERT_TRUE(player.WaitForFileText(game.LogPath(), std::string("GUIWatcher: ") + step.awaited, immediate_gui::kGUIRunLimit))
                << step.awaited << "\n"
                << ReadFileText(game.LogPath()) << player.Errors();
        }
    }
    PngPicture picture;
    ASSERT_TRUE(WaitForPngPicture(game.DataFolder() + "/gui.png", picture));
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitForExit(immediate_gui::kGUIRunLimit));
    EXPECT_EQ(player.ExitCode(), 0) << player.Errors();

    ASSERT_EQ(picture.width, immediate_gui::kGUIScreenWidth);
    ASSERT_EQ(picture.height, immediate_gui::kGUIScreenHeight);
    // The clicked button turned green; the fields are white; the window is blue inside its
    // rectangle only; the stripes end at the scroll view's edges.
    EXPECT_TRUE(immediate_gui::Near(picture.At(80, 40), 0, 255, 0));
    EXPECT_TRUE(immediate_gui::Near(picture.At(120, 95), 255, 255, 255));
    EXPECT_TRUE(immediate_gui::Near(picture.At(120, 135), 255, 255, 255));
    EXPECT_TRUE(immediate_gui::Near(picture.At(400, 260), 0, 0, 255));
    EXPECT_TRUE(immediate_gui::Near(picture.At(302, 202), 0, 0, 255));
    EXPECT_FALSE(immediate_gui::Near(picture.At(297, 260), 0, 0, 255));
    EXPECT_FALSE(immediate_gui::Near(picture.At(90, 272), 255, 255, 0));
    EXPECT_FALSE(immediate_gui::Near(picture.At(175, 180), 255, 255, 0)) << "cut at the view's right edge";
}

TEST(ImmediateGUIGame, InBatchModeOnGUIGetsOnlyLayoutAndRepaint)
{
    PlayerTestGame game("ImmediateGUIBatch");
    std::string error;
    ASSERT_TRUE(immediate_gui::WriteGUIGame(game, error)) << error;
    PlayerProcess player(game.ExecutablePath(), {"-batchmode"}, {"XDG_CONFIG_HOME=" + game.Folder() + "/config"});
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "GUIWatcher: ready, saw 8 7 8 7 8 7", immediate_gui::kGUIRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitForExit(immediate_gui::kGUIRunLimit));
    EXPECT_EQ(player.ExitCode(), 0) << player.Errors();
}
} // namespace
