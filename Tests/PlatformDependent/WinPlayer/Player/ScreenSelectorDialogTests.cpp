// The start-up configuration dialog on a real X server (Xvfb, started here), driven by
// key presses through xdotool: held Shift shows it for the "only with a modifier"
// setting, Enter plays with the choices shown and stores them, Escape quits before any
// game window. Every wait is bounded.

#include "PlatformDependent/Win/Registry.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace scripted_game;

constexpr std::chrono::seconds kDialogRunLimit(90);
constexpr const char* kDialogTitle = "Scripted Game Configuration";

// xdotool on the test's display, as a child that is killed when the object goes (which
// also releases any key it holds down).
class Xdotool
{
public:
    Xdotool(const std::string& display, const std::vector<std::string>& arguments)
    {
        m_Pid = fork();
        if (m_Pid != 0)
            return;
        setenv("DISPLAY", display.c_str(), 1);
        std::vector<std::string> words = arguments;
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("xdotool"));
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp("xdotool", argv.data());
        _exit(127);
    }
    ~Xdotool()
    {
        if (m_Pid <= 0)
            return;
        kill(m_Pid, SIGKILL);
        int status = 0;
        waitpid(m_Pid, &status, 0);
    }
    Xdotool(const Xdotool&) = delete;
    Xdotool& operator=(const Xdotool&) = delete;

    // True when xdotool ended with status 0 within the limit.
    bool Succeeded(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
            {
                m_Pid = -1;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    pid_t m_Pid = -1;
};

// Waits for the dialog's window, gives it the keyboard (there is no window manager) and
// presses the key.
// Tries until the dialog has taken the key or the run's limit has passed: a loaded machine
// can take long to start the player and show the dialog.
bool PressKeyInDialog(const std::string& display, const std::string& key)
{
    const auto deadline = std::chrono::steady_clock::now() + kDialogRunLimit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        Xdotool search(display, {"search", "--name", kDialogTitle, "windowfocus", "--sync", "key", key});
        if (search.Succeeded(std::chrono::seconds(10)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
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
        mainData.AddGameObject("Painter", {"ScreenshotPainter"});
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
