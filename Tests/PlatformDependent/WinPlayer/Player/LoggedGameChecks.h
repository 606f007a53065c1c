#pragma once
// What the end-to-end tests of logging games share: a fixture that writes the game with
// the test scripts and runs the player to the watcher's closing line, in batch mode or in
// a window under Xvfb; reading the words of the log lines the watcher wrote; and checking
// a screenshot's pixels at points projected through the game's camera.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PngPicture.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace logged_game
{
// Field i as a number; NaN when the line is shorter.
inline float At(const std::vector<std::string>& fields, std::size_t i)
{
    return i < fields.size() ? std::stof(fields[i]) : NAN;
}

// The words after the prefix of the first log line that holds it; a test failure and no
// words when none does.
inline std::vector<std::string> FirstPrefixedLine(const std::string& log, const std::string& prefix)
{
    for (auto& words : PrefixedLines(log, prefix))
        return words;
    ADD_FAILURE() << "no line \"" << prefix << "\" in\n" << log;
    return {};
}

// The rest of the first log line that holds the prefix, as written; a test failure and
// an empty text when none does.
inline std::string RestOfPrefixedLine(const std::string& log, const std::string& prefix)
{
    const std::size_t at = log.find(prefix);
    if (at == std::string::npos)
    {
        ADD_FAILURE() << "no line \"" << prefix << "\" in\n" << log;
        return std::string();
    }
    const std::size_t end = log.find('\n', at);
    return log.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
}

// Runs the player to its own quit within the limit; the log's text. The run must exit 0
// and the log hold the watcher's closing line.
inline std::string RunToQuit(const PlayerTestGame& game, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment, std::chrono::seconds limit,
                             const std::string& closingLine)
{
    PlayerProcess player(game.ExecutablePath(), arguments, environment);
    EXPECT_TRUE(player.Started());
    EXPECT_TRUE(player.WaitForExit(limit)) << ReadFileText(game.LogPath()) << player.Errors();
    const std::string log = ReadFileText(game.LogPath());
    EXPECT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal() << "\n" << log;
    EXPECT_EQ(player.ExitCode(), 0) << log << player.Errors();
    EXPECT_NE(log.find(closingLine), std::string::npos) << log;
    return log;
}

// A game of the test scripts whose watcher logs what the test checks and quits after
// writing its closing line.
class LoggedGameTest : public ::testing::Test
{
protected:
    LoggedGameTest(const std::string& name, std::string closingLine, std::chrono::seconds runLimit)
        : m_Game(name), m_ClosingLine(std::move(closingLine)), m_RunLimit(runLimit)
    {
    }

    // Writes the game's data folder from the description, the test scripts installed.
    void WriteGame(const Json& description)
    {
        RegisterAllClasses();
        scripted_game::InstallTestScripts(m_Game);
        std::string errors;
        ASSERT_TRUE(scripted_game::WriteDataWithScripts(m_Game, description, errors)) << errors;
    }

    std::string RunInBatchMode()
    {
        return RunToQuit(m_Game, {"-batchmode"}, {"XDG_CONFIG_HOME=" + m_Game.Folder() + "/config"}, m_RunLimit,
                         m_ClosingLine);
    }

    // In its window on an Xvfb of its own, drawn by llvmpipe; the log's text, empty when
    // the display could not be had.
    std::string RunInWindow()
    {
        XvfbServer server;
        std::string error;
        if (!server.Start(640, 480, std::chrono::seconds(20), error))
        {
            ADD_FAILURE() << error;
            return std::string();
        }
        return RunToQuit(m_Game, {},
                         {"DISPLAY=" + server.Display(), "XDG_CONFIG_HOME=" + m_Game.Folder() + "/config",
                          "LIBGL_ALWAYS_SOFTWARE=1", "LP_NUM_THREADS=2", "NO_AT_BRIDGE=1"},
                         m_RunLimit, m_ClosingLine);
    }

    PlayerTestGame m_Game;

private:
    std::string m_ClosingLine;
    std::chrono::seconds m_RunLimit;
};

// The screen pixel of a point in view of a camera at the origin looking down +z, of the
// given vertical field of view (degrees) and screen size: column from the left, row from
// the top, not rounded.
inline std::array<float, 2> ProjectFromOrigin(float x, float y, float z, int width, int height, float fieldOfView)
{
    const float focal = static_cast<float>(height) * 0.5f / std::tan(fieldOfView * 3.14159265f / 360.0f);
    return {static_cast<float>(width) * 0.5f + focal * x / z, static_cast<float>(height) * 0.5f - focal * y / z};
}

// The first `channels` channels (red, green, blue) of the pixel at the column and row
// (from the top) are the colour's, each within the tolerance of the 8-bit step nearest to
// the value clamped to [0, 1].
inline void ExpectPixelChannels(const PngPicture& picture, int column, int row, const std::array<double, 3>& colour,
                                int channels, int tolerance, const std::string& what)
{
    ASSERT_TRUE(column >= 0 && column < picture.width && row >= 0 && row < picture.height)
        << what << " at " << column << "," << row;
    const png_byte* pixel = picture.At(column, row);
    for (int channel = 0; channel < channels; ++channel)
        EXPECT_NEAR(pixel[channel], std::lround(std::clamp(colour[channel], 0.0, 1.0) * 255.0), tolerance)
            << what << " at " << column << "," << row << " channel " << channel;
}

// The pixel that holds the point is the colour, ±2 in each channel.
inline void ExpectPixel(const PngPicture& picture, const std::array<float, 2>& at, const std::array<int, 3>& rgb,
                        const std::string& what)
{
    ExpectPixelChannels(picture, static_cast<int>(std::floor(at[0])), static_cast<int>(std::floor(at[1])),
                        {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0}, 3, 2, what);
}
} // namespace logged_game
