// The player with its game window on SDL's offscreen driver (no display): the window
// opens at the stored size on the OpenGL device, a script's drawing is captured from the
// window's back buffer, and a close request from the system runs the scripts' quit.

#include "PlatformDependent/Win/Registry.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"

#include <gtest/gtest.h>

#include <png.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace
{
using namespace scripted_game;

constexpr std::chrono::seconds kWindowedRunLimit(90);

struct Picture
{
    int width = 0;
    int height = 0;
    // RGB rows from the top.
    std::vector<png_byte> pixels;

    const png_byte* At(int x, int yFromTop) const { return &pixels[(static_cast<size_t>(yFromTop) * width + x) * 3]; }
};

bool ReadPicture(const std::string& path, Picture& picture)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0)
    {
        png_image_free(&image);
        return false;
    }
    return true;
}

// The environment of a headless windowed run, set for the test's duration.
class OffscreenVideo
{
public:
    explicit OffscreenVideo(const std::string& preferenceFolder)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("LP_NUM_THREADS", "2", 1);
        setenv("XDG_CONFIG_HOME", preferenceFolder.c_str(), 1);
    }
    ~OffscreenVideo()
    {
        for (const char* name : {"SDL_VIDEODRIVER", "LIBGL_ALWAYS_SOFTWARE", "LP_NUM_THREADS", "XDG_CONFIG_HOME"})
            unsetenv(name);
    }
};

TEST(WindowedPlayer, DrawsIntoItsWindowCapturesTheFrameAndQuitsOnAClose)
{
    RegisterAllClasses();
    PlayerTestGame game("Windowed");
    ScriptedMainData mainData;
    mainData.SetPlayerSettings({{"defaultScreenWidth", 400},
                                {"defaultScreenHeight", 300},
                                {"defaultIsFullScreen", false},
                                {"displayResolutionDialog", 1}});
    mainData.AddScript("ScreenshotPainter");
    mainData.AddGameObject("Painter", {"ScreenshotPainter"});
    std::string error;
    ASSERT_TRUE(game.WriteData(Json{{"files", {{"mainData", mainData.ToJson()}}}}, error)) << error;
    InstallTestScripts(game);

    const std::string preferences = game.Folder() + "/config";
    OffscreenVideo video(preferences);
    PlayerProcess player(game.ExecutablePath(), {});
    ASSERT_TRUE(player.Started());
    const std::string shot = game.DataFolder() + "/shot.png";
    ASSERT_TRUE(player.WaitForFileText(game.LogPath(), "ScreenshotPainter: captured", kWindowedRunLimit))
        << ReadFileText(game.LogPath()) << player.Errors();

    // The writer thread finishes the file soon after the request.
    Picture picture;
    bool read = false;
    for (int attempt = 0; attempt < 200 && !read; ++attempt)
    {
        read = ReadPicture(shot, picture);
        if (!read)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(read) << shot;

    // The system asks the window to close: the scripts hear of the quit, the player ends.
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitForExit(kWindowedRunLimit)) << ReadFileText(game.LogPath());
    const std::string log = ReadFileText(game.LogPath());
    EXPECT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal() << "\n" << log;
    EXPECT_EQ(player.ExitCode(), 0) << log << player.Errors();
    EXPECT_NE(log.find("ScreenshotPainter: OnApplicationQuit"), std::string::npos) << log;
    // Without a display no dialog waits, whatever the settings ask.
    EXPECT_EQ(log.find("configuration dialog"), std::string::npos) << log;
    EXPECT_NE(log.find("desktop: "), std::string::npos) << log;

    // The window opened at the player settings' default size, stored as the last mode.
    ASSERT_EQ(picture.width, 400);
    ASSERT_EQ(picture.height, 300);
    // The quad covers x 100..299 and y 75..224 (rows counted from the top, as from the
    // bottom: the quad is centred); the clear colour is everywhere else.
    const struct
    {
        int x, y;
        png_byte r, g, b;
    } samples[] = {{200, 150, 255, 0, 0}, {101, 76, 255, 0, 0},  {298, 223, 255, 0, 0},
                   {5, 5, 0, 0, 255},     {395, 295, 0, 0, 255}, {98, 150, 0, 0, 255},
                   {200, 73, 0, 0, 255},  {301, 150, 0, 0, 255}, {200, 226, 0, 0, 255}};
    for (const auto& s : samples)
    {
        const png_byte* pixel = picture.At(s.x, s.y);
        EXPECT_EQ(pixel[0], s.r) << s.x << "," << s.y;
        EXPECT_EQ(pixel[1], s.g) << s.x << "," << s.y;
        EXPECT_EQ(pixel[2], s.b) << s.x << "," << s.y;
    }

    RegistryStore store;
    ASSERT_TRUE(store.Open("Quarn Tests", "Scripted Game", kRegistryRead));
    const struct
    {
        const char* name;
        std::uint32_t value;
    } stored[] = {{"Screenmanager Resolution Width", 400},
                  {"Screenmanager Resolution Height", 300},
                  {"Screenmanager Is Fullscreen mode", 0}};
    for (const auto& s : stored)
    {
        std::uint32_t value = 12345;
        EXPECT_TRUE(store.GetDword(s.name, value)) << s.name;
        EXPECT_EQ(value, s.value) << s.name;
    }
}
} // namespace
