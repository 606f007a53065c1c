// The immediate-mode GUI in a real window on an X server (Xvfb, started here), driven by
// xdotool: a script's "OnGUI" places a button, two text fields, a scroll view and a window
// at fixed rectangles with flat-coloured styles, and a box and a button in the built-in
// skin. Clicks, typed text, Tab, the wheel and a drag of the window's title reach the
// controls, which log what they return; a screenshot shows the backgrounds where the
// rectangles put them, and the built-in skin's box and button as their images and borders
// lay them out. In batch mode the script gets only layout and repaint events. Every wait is
// bounded.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Tests/PlatformDependent/WinPlayer/Player/BuiltinResourcesForGames.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PngPicture.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tests/PlatformDependent/WinPlayer/Xdotool.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <cmath>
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
    // The built-in resource file holds the skin that GUI.skin starts with.
    if (!builtin_resources::WriteGameWithBuiltinResources(game, mainData.ToJson(), error))
        return false;
    InstallTestScripts(game);
    return true;
}

// Each colour channel within 2 of the expected byte.
bool Near(const png_byte* pixel, int r, int g, int b)
{
    return std::abs(pixel[0] - r) <= 2 && std::abs(pixel[1] - g) <= 2 && std::abs(pixel[2] - b) <= 2;
}

// An image of the built-in skin as RGBA rows from the top.
struct SkinImage
{
    int width = 0;
    int height = 0;
    std::vector<png_byte> texels;

    const png_byte* At(int x, int y) const { return &texels[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

bool ReadSkinImage(const std::string& name, SkinImage& image)
{
    const std::string path = builtin_resources::DescriptionFolder() + "/GameSkin/" + name;
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0)
        return false;
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.texels.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.texels.data(), 0, nullptr) != 0)
        return true;
    png_image_free(&png);
    return false;
}

// A screen pixel against a texel drawn over an opaque colour: texel × alpha + under ×
// (1 - alpha).
void ExpectTexelOver(const PngPicture& picture, int x, int y, const png_byte* texel, int r, int g, int b)
{
    const float alpha = texel[3] / 255.0f;
    const auto blend = [&](int channel, int under) {
        return static_cast<int>(std::lround(texel[channel] * alpha + under * (1.0f - alpha)));
    };
    EXPECT_TRUE(Near(picture.At(x, y), blend(0, r), blend(1, g), blend(2, b)))
        << "(" << x << ", " << y << ") is " << int(picture.At(x, y)[0]) << " " << int(picture.At(x, y)[1]) << " "
        << int(picture.At(x, y)[2]);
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
    // GUI.skin is the built-in skin with its styles read back from the resource file.
    EXPECT_TRUE(player.WaitForFileText(game.LogPath(), "GUIWatcher: skin button button hover 6 6 box",
                                       immediate_gui::kGUIRunLimit))
        << ReadFileText(game.LogPath());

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
        // The window's title is its top 20 pixels: pressed at (400, 210) and dragged by
        // (80, 80) within the press, the window lands at (380, 280).
        {{"mousemove", "400", "210"}, nullptr},
        {{"mousedown", "1"}, nullptr},
        {{"mousemove", "480", "290"}, "window 380 280"},
        {{"mouseup", "1"}, nullptr},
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
    // new rectangle (380, 280, 200, 120) only, out to where its old one never reached (no
    // camera clears the screen, so its old place is not checked); the stripes end at the
    // scroll view's edges.
    EXPECT_TRUE(immediate_gui::Near(picture.At(80, 40), 0, 255, 0));
    EXPECT_TRUE(immediate_gui::Near(picture.At(120, 95), 255, 255, 255));
    EXPECT_TRUE(immediate_gui::Near(picture.At(120, 135), 255, 255, 255));
    EXPECT_TRUE(immediate_gui::Near(picture.At(480, 340), 0, 0, 255));
    EXPECT_TRUE(immediate_gui::Near(picture.At(382, 282), 0, 0, 255));
    EXPECT_TRUE(immediate_gui::Near(picture.At(578, 398), 0, 0, 255));
    EXPECT_FALSE(immediate_gui::Near(picture.At(377, 340), 0, 0, 255));

    // The built-in skin's button (460, 100, 160, 40) and box (460, 20, 160, 60, over red):
    // 16 x 16 images with 6-pixel borders, the border cells drawn texel for texel and the
    // middle stretched, each pixel the texel × white over what lies below.
    immediate_gui::SkinImage button, box;
    ASSERT_TRUE(immediate_gui::ReadSkinImage("button.png", button));
    ASSERT_TRUE(immediate_gui::ReadSkinImage("box.png", box));
    ASSERT_EQ(button.width, 16);
    ASSERT_EQ(box.height, 16);
    const struct
    {
        int x, y, texelX, texelY;
    } buttonPixels[] = {
        {460, 120, 0, 8},  // the left rim
        {619, 120, 15, 8}, // the right rim
        {540, 100, 8, 0},  // the top rim
        {540, 101, 8, 1},  // the highlight under it
        {463, 102, 3, 2},  // inside the top-left corner cell
        {540, 120, 8, 8},  // the stretched middle
        {540, 139, 8, 15}, // the bottom rim
    };
    for (const auto& p : buttonPixels)
        immediate_gui::ExpectTexelOver(picture, p.x, p.y, button.At(p.texelX, p.texelY), 0, 0, 0);
    EXPECT_FALSE(immediate_gui::Near(picture.At(540, 101), button.At(8, 8)[0], button.At(8, 8)[1], button.At(8, 8)[2]))
        << "the highlight row is at the top, not stretched away";
    const struct
    {
        int x, y, texelX, texelY;
    } boxPixels[] = {{460, 50, 0, 8}, {540, 50, 8, 8}, {540, 21, 8, 1}, {619, 79, 15, 15}};
    for (const auto& p : boxPixels)
        immediate_gui::ExpectTexelOver(picture, p.x, p.y, box.At(p.texelX, p.texelY), 255, 0, 0);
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
