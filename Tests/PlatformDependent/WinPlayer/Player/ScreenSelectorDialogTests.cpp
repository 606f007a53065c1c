// The start-up configuration dialog on a real X server (Xvfb, started here), driven by
// key presses through xdotool: held Shift shows it for the "only with a modifier"
// setting, Enter plays with the choices shown and stores them, choices changed with the
// keyboard (a binding among them) are stored and the game runs with them, Escape quits
// before any game window. Every wait is bounded.

#include "PlatformDependent/Win/Registry.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PngPicture.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tests/PlatformDependent/WinPlayer/Xdotool.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

namespace
{
using namespace scripted_game;

constexpr std::chrono::seconds kDialogRunLimit(90);
constexpr const char* kDialogTitle = "Scripted Game Configuration";

bool PressKeysInDialog(const std::string& display, const std::string& titlePattern,
                       const std::vector<std::string>& keys)
{
    return PressKeysInWindow(display, {"--name", titlePattern}, keys, kDialogRunLimit);
}

bool PressKeyInDialog(const std::string& display, const std::string& key)
{
    return PressKeysInDialog(display, kDialogTitle, {key});
}

// True once no window's title matches the pattern, within the limit.
bool WaitForWindowToGo(const std::string& display, const std::string& titlePattern, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        Xdotool search(display, {"search", "--name", titlePattern});
        // xdotool's search fails when it finds nothing.
        if (!search.Succeeded(std::chrono::seconds(10)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class ScreenSelectorDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_Server.Start(1280, 1024, std::chrono::seconds(20), error)) << error;
    }

    void WriteGame(PlayerTestGame& game, int displayResolutionDialog)
    {
        RegisterAllClasses();
        ScriptedMainData mainData;
        mainData.SetPlayerSettings({{"defaultScreenWidth", 640},
                                    {"defaultScreenHeight", 480},
                                    {"defaultIsFullScreen", false},
                                    {"displayResolutionDialog", displayResolutionDialog}});
        mainData.AddScript("ScreenshotPainter");
        mainData.AddScript("ButtonReporter");
        mainData.AddGameObject("Painter", {"ScreenshotPainter", "ButtonReporter"});
        std::string error;
        ASSERT_TRUE(game.WriteData(Json{{"files", {{"mainData", mainData.ToJson()}}}}, error)) << error;
        InstallTestScripts(game);
    }

    std::vector<std::string> Environment(PlayerTestGame& game) const
    {
        return {"DISPLAY=" + m_Server.Display(), "XDG_CONFIG_HOME=" + game.Folder() + "/config",
                "LIBGL_ALWAYS_SOFTWARE=1", "LP_NUM_THREADS=2", "NO_AT_BRIDGE=1"};
    }

    XvfbServer m_Server;
};

TEST_F(ScreenSelectorDialog, HeldShiftShowsItAndEnterPlaysWithTheChoicesStored)
{
    PlayerTestGame game("Windowed");
    WriteGame(game, 2);
    const std::string preferenceFolder = game.Folder() + "/config";
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", preferenceFolder);

    // Shift stays down while xdotool runs; the marker file says it is down.
    const std::string shiftDown = game.Folder() + "/shift-down";
    Xdotool shift(m_Server.Display(),
                  {"keydown", "shift", "exec", "--sync", "sh", "-c", "touch '" + shiftDown + "'; sleep 60"});
    bool held = false;
    for (int attempt = 0; attempt < 500 && !held; ++attempt)
    {
        held = std::filesystem::exists(shiftDown);
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(held);
    PlayerProcess player(game.ExecutablePath(), {}, Environment(game));
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(PressKeyInDialog(m_Server.Display(), "Return")) << player.Errors();
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "ScreenshotPainter: captured", kDialogRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitForExit(kDialogRunLimit));
    EXPECT_EQ(player.ExitCode(), 0) << player.Errors();

    // Play! stored what the dialog showed: the screen's one mode (1280 x 1024), windowed as
    // the defaults say, and a quality level. The start applied it: a window as large as the
    // screen shrinks to 0.95 of it, and that is the last mode stored.
    RegistryStore store;
    ASSERT_TRUE(store.Open("Quarn Tests", "Scripted Game", kRegistryRead));
    const struct
    {
        const char* name;
        std::uint32_t value;
    } stored[] = {{"Screenmanager Resolution Width", 1215},
                  {"Screenmanager Resolution Height", 972},
                  {"Screenmanager Is Fullscreen mode", 0}};
    for (const auto& s : stored)
    {
        std::uint32_t value = 12345;
        EXPECT_TRUE(store.GetDword(s.name, value)) << s.name;
        EXPECT_EQ(value, s.value) << s.name;
    }
    std::uint32_t quality = 12345;
    EXPECT_TRUE(store.GetDword("QuarnGraphicsQuality", quality));
    EXPECT_LT(quality, 6u);
}

TEST_F(ScreenSelectorDialog, ChoicesChangedWithTheKeyboardAreStoredAndTheGameRunsWithThem)
{
    PlayerTestGame game("Windowed");
    WriteGame(game, 1);
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", game.Folder() + "/config");

    PlayerProcess player(game.ExecutablePath(), {}, Environment(game));
    ASSERT_TRUE(player.Started());
    // The resolution list has the focus: the next control is "Windowed", which space
    // clears; then the quality list goes up to its first entry. The Input page's list
    // takes the focus, the focus moves to the first row's "Primary" cell and space edits
    // it, which opens the capture prompt.
    ASSERT_TRUE(PressKeysInDialog(m_Server.Display(), kDialogTitle,
                                  {"Tab", "space", "Tab", "Up", "Up", "Up", "Up", "Up", "Up", "ctrl+Next", "Right",
                                   "space"}))
        << player.Errors();
    // "Horizontal (+)" is bound to J instead of the right arrow.
    ASSERT_TRUE(PressKeysInDialog(m_Server.Display(), "^Input Configuration$", {"j"})) << player.Errors();
    ASSERT_TRUE(WaitForWindowToGo(m_Server.Display(), "^Input Configuration$", std::chrono::seconds(30)));
    ASSERT_TRUE(PressKeyInDialog(m_Server.Display(), "Return")) << player.Errors();

    // The game runs full screen at the screen's one mode; its painter captures a frame.
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "ScreenshotPainter: captured", kDialogRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();
    // The new binding moves the axis in the game. The full-screen window takes the keyboard
    // itself when it opens (xdotool cannot find SDL's windows by name); the key is pressed
    // again until the game reports it, in case a press came before the window had it.
    bool reported = false;
    for (int attempt = 0; attempt < 10 && !reported; ++attempt)
    {
        Xdotool press(m_Server.Display(), {"key", "j"});
        ASSERT_TRUE(press.Succeeded(std::chrono::seconds(10)));
        reported = player.WaitForFileText(game.LogPath(), "ButtonReporter: Horizontal down", std::chrono::seconds(3));
    }
    EXPECT_TRUE(reported) << ReadFileText(game.LogPath());
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitForExit(kDialogRunLimit));
    EXPECT_EQ(player.ExitCode(), 0) << player.Errors();

    PngPicture picture;
    EXPECT_TRUE(ReadPngPicture(game.DataFolder() + "/shot.png", picture));
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 1024);

    RegistryStore store;
    ASSERT_TRUE(store.Open("Quarn Tests", "Scripted Game", kRegistryRead));
    const struct
    {
        const char* name;
        std::uint32_t value;
    } stored[] = {{"Screenmanager Resolution Width", 1280},
                  {"Screenmanager Resolution Height", 1024},
                  {"Screenmanager Is Fullscreen mode", 1},
                  {"QuarnGraphicsQuality", 0}};
    for (const auto& s : stored)
    {
        std::uint32_t value = 12345;
        EXPECT_TRUE(store.GetDword(s.name, value)) << s.name;
        EXPECT_EQ(value, s.value) << s.name;
    }
    std::string key;
    EXPECT_TRUE(store.GetString("__Input Key PosHorizontal", key));
    EXPECT_EQ(key, "j");
}

TEST_F(ScreenSelectorDialog, EscapeQuitsWithoutAGameWindowOrStoredChoices)
{
    PlayerTestGame game("Windowed");
    WriteGame(game, 1);
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", game.Folder() + "/config");

    PlayerProcess player(game.ExecutablePath(), {}, Environment(game));
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(PressKeyInDialog(m_Server.Display(), "Escape")) << player.Errors();
    ASSERT_TRUE(player.WaitForExit(kDialogRunLimit)) << ReadFileText(game.LogPath());
    EXPECT_TRUE(player.Exited());
    EXPECT_EQ(player.ExitCode(), 0) << player.Errors();
    const std::string log = ReadFileText(game.LogPath());
    EXPECT_EQ(log.find("ScreenshotPainter"), std::string::npos) << log;

    RegistryStore store;
    std::uint32_t width = 0;
    EXPECT_FALSE(store.Open("Quarn Tests", "Scripted Game", kRegistryRead) &&
                 store.GetDword("Screenmanager Resolution Width", width));
}
} // namespace
