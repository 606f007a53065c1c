// Movie textures in the player: writer-built games whose only behaviour is the test build's
// movie probe, which starts a generated movie and logs its centre pixel through ExtractImage
// whenever it changes. The log must show each frame's colour from its time on (one frame of
// slack for the player's frame pacing), a looping movie starting over, a non-looping one
// stopped on its last frame, and a movie cut in its headers logging so while the game runs on.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Video/YUVToRGB.h"
#include "Tests/PlatformDependent/WinPlayer/Player/MoviePixelProbe.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tools/TestVideos/TestVideoWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

namespace
{
// Mono's start under the sanitizers takes seconds; this only bounds a hang.
constexpr std::chrono::seconds kMovieRunLimit(90);

constexpr int kFramesPerSecond = 5;
constexpr int kFrames = 5; // one second
constexpr float kRunSeconds = 2.6f;

Json Pointer(int pathID)
{
    return Json{{"m_FileID", 0}, {"m_PathID", pathID}};
}

TestVideo SmallMovie()
{
    TestVideo video;
    video.width = 24;
    video.height = 20;
    video.framesPerSecond = kFramesPerSecond;
    video.frames = kFrames;
    return video;
}

// "mainData" with the managers the start-up preloads, a movie texture of the given bytes
// and a game object with the movie probe.
Json MovieGameData(const std::vector<std::uint8_t>& movieBytes, bool loop)
{
    Json objects = Json::array();
    auto manager = [&](int slot, const char* className, Json values) {
        objects.push_back({{"pathID", slot + 1}, {"class", className}, {"values", std::move(values)}});
    };
    manager(0, "PlayerSettings", {{"companyName", "Quarn Tests"}, {"productName", "Movie Test"}});
    manager(1, "InputManager", Json::object());
    manager(6, "RenderManager", Json::object());
    manager(11, "BuildSettings", {{"levels", {{"Array", {"Assets/Movie.scene"}}}}, {"m_Version", "1.6.0"}});
    manager(13, "QualitySettings", Json::object());
    objects.push_back({{"pathID", 100},
                       {"class", "MovieTexture"},
                       {"values", {{"m_Name", "Film"}, {"m_Loop", loop}, {"m_MovieData", {{"Array", movieBytes}}}}}});
    objects.push_back({{"pathID", 101},
                       {"class", "GameObject"},
                       {"values",
                        {{"m_Component",
                          {{"Array", {{{"first", 4}, {"second", Pointer(102)}},
                                      {{"first", MoviePixelProbe::kClassID}, {"second", Pointer(103)}}}}}},
                         {"m_Name", "Screen"},
                         {"m_IsActive", 1}}}});
    objects.push_back({{"pathID", 102}, {"class", "Transform"}, {"values", {{"m_GameObject", Pointer(101)}}}});
    objects.push_back({{"pathID", 103},
                       {"class", "MoviePixelProbe"},
                       {"values",
                        {{"m_GameObject", Pointer(101)},
                         {"m_Enabled", 1},
                         {"m_Movie", Pointer(100)},
                         {"m_QuitAfterSeconds", kRunSeconds}}}});
    return Json{{"files", {{"mainData", {{"objects", objects}}}}}};
}

// A movie frame as the probe should see it: its centre pixel as the engine converts the
// frame libtheora decodes, and its time (the frame's end, when the player shows it).
struct ExpectedFrame
{
    std::array<int, 3> pixel;
    double time = 0.0;
};

std::vector<ExpectedFrame> ExpectedFrames(const std::vector<std::uint8_t>& movie)
{
    std::vector<ExpectedFrame> frames;
    for (const DecodedTestFrame& frame : DecodeTestVideoFrames(movie))
    {
        YUVPlane planes[3];
        for (int p = 0; p < 3; ++p)
            planes[p] = {frame.planes[p].width, frame.planes[p].height, frame.planes[p].width,
                         frame.planes[p].rows.data()};
        const int width = frame.pictureWidth;
        const int height = frame.pictureHeight;
        std::vector<std::uint8_t> argb(static_cast<std::size_t>(width) * height * 4);
        if (!ConvertYUVPicture(planes, frame.pictureX, frame.pictureY, width, height, argb.data(), width * 4))
            return {};
        const std::uint8_t* centre = &argb[(static_cast<std::size_t>(height / 2) * width + width / 2) * 4];
        frames.push_back({{centre[1], centre[2], centre[3]}, frame.time});
    }
    return frames;
}

constexpr int kBlankPicture = -1;   // the texture before its first frame
constexpr int kUnknownColour = -2;

struct PixelLine
{
    double time = 0.0;
    int frame = kUnknownColour;
    bool playing = false;
};

// The probe's pixel lines, each matched to the movie frame of exactly that colour.
std::vector<PixelLine> ReadPixelLines(const std::string& log, const std::vector<ExpectedFrame>& expected)
{
    std::vector<PixelLine> lines;
    std::istringstream in(log);
    std::string text;
    while (std::getline(in, text))
    {
        const std::size_t at = text.find("movie frame ");
        int gameFrame = 0, r = 0, g = 0, b = 0, playing = 0;
        double time = 0.0;
        if (at == std::string::npos || std::sscanf(text.c_str() + at, "movie frame %d time %lf pixel %d %d %d playing %d",
                                                   &gameFrame, &time, &r, &g, &b, &playing) != 6)
            continue;
        PixelLine line;
        line.time = time;
        line.playing = playing != 0;
        if (r == 0 && g == 0 && b == 0)
            line.frame = kBlankPicture;
        for (std::size_t k = 0; k < expected.size(); ++k)
            if (expected[k].pixel == std::array<int, 3>{r, g, b})
                line.frame = static_cast<int>(k);
        lines.push_back(line);
    }
    return lines;
}

// The frame due at `time` after the play call: the last one whose time has come; a
// looping movie starts over after its last frame (and shows that one until its first
// frame's time comes again).
int DueFrame(const std::vector<ExpectedFrame>& frames, double time, bool loop)
{
    const double length = frames.back().time;
    const double movieTime = loop ? std::fmod(time, length) : time;
    int due = kBlankPicture;
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (frames[k].time <= movieTime)
            due = static_cast<int>(k);
    if (due == kBlankPicture && loop && time >= length)
        due = static_cast<int>(frames.size()) - 1;
    return due;
}

// True when `shown` is the frame due at `time` or at one frame period either side of it.
bool WithinOneFrame(const std::vector<ExpectedFrame>& frames, int shown, double time, bool loop)
{
    for (double slack : {0.0, -1.0 / kFramesPerSecond, 1.0 / kFramesPerSecond})
        if (DueFrame(frames, std::max(0.0, time + slack), loop) == shown)
            return true;
    return false;
}

class MovieGame : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The writer serializes through the engine's own classes, the probe's among them.
        LinkMoviePixelProbe();
        RegisterAllClasses();
    }
};

struct MovieRun
{
    const char* name;
    bool loop;
    bool corrupt;
};

TEST_F(MovieGame, PlayersShowTheFramesAtTheirTimesLoopStopOrReportCorruptData)
{
    const std::vector<std::uint8_t> movie = WriteTestVideo(SmallMovie());
    const std::vector<ExpectedFrame> expected = ExpectedFrames(movie);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kFrames));
    // Cut inside its headers.
    const std::vector<std::uint8_t> corrupt(movie.begin(), movie.begin() + 200);

    const MovieRun runs[] = {{"LoopingMovie", true, false}, {"StoppingMovie", false, false}, {"CorruptMovie", false, true}};
    // The three players run side by side: each start of Mono costs seconds.
    std::vector<std::unique_ptr<PlayerTestGame>> games;
    std::vector<std::unique_ptr<PlayerProcess>> players;
    for (const MovieRun& run : runs)
    {
        games.push_back(std::make_unique<PlayerTestGame>(run.name));
        std::string error;
        ASSERT_TRUE(games.back()->WriteData(MovieGameData(run.corrupt ? corrupt : movie, run.loop), error)) << error;
        games.back()->LinkScriptRuntime();
        players.push_back(std::make_unique<PlayerProcess>(games.back()->ExecutablePath(),
                                                          std::vector<std::string>{"-batchmode"}));
        ASSERT_TRUE(players.back()->Started());
    }
    for (std::size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(runs[i].name);
        const MovieRun& run = runs[i];
        ASSERT_TRUE(players[i]->WaitForExit(kMovieRunLimit)) << ReadFileText(games[i]->LogPath());
        const std::string log = ReadFileText(games[i]->LogPath());
        EXPECT_EQ(players[i]->ExitCode(), 0) << log;
        EXPECT_NE(log.find("movie quit frame"), std::string::npos) << log;
        const std::vector<PixelLine> lines = ReadPixelLines(log, expected);
        if (run.corrupt)
        {
            // The game ran on to the probe's quit without a picture.
            EXPECT_TRUE(lines.empty()) << log;
            EXPECT_NE(log.find("movie frame 1 no picture"), std::string::npos) << log;
            EXPECT_NE((log + players[i]->Errors()).find("End of file while searching for codec headers.\n"), std::string::npos)
                << log << players[i]->Errors();
            continue;
        }
        ASSERT_FALSE(lines.empty()) << log;
        // Every frame is shown, in order (a line repeats a frame only when the playing state
        // changes), and the blank picture only before the first.
        int wraps = 0;
        for (std::size_t k = 0; k < lines.size(); ++k)
        {
            ASSERT_NE(lines[k].frame, kUnknownColour) << "an unknown colour at " << lines[k].time << "\n" << log;
            EXPECT_TRUE(WithinOneFrame(expected, lines[k].frame, lines[k].time, run.loop))
                << "frame " << lines[k].frame << " at " << lines[k].time << "\n" << log;
            const int previous = k == 0 ? kBlankPicture : lines[k - 1].frame;
            const bool next = lines[k].frame == (previous + 1) % kFrames;
            const bool stopped = k > 0 && lines[k].frame == previous && lines[k].playing != lines[k - 1].playing;
            EXPECT_TRUE(next || stopped || (k == 0 && lines[k].frame == kBlankPicture))
                << "frame " << lines[k].frame << " after " << previous << "\n" << log;
            if (next && lines[k].frame == 0 && previous == kFrames - 1)
                ++wraps;
        }
        if (run.loop)
        {
            // 2.6 s of a 1-s movie: it starts over twice and still plays.
            EXPECT_EQ(wraps, 2) << log;
            EXPECT_TRUE(lines.back().playing) << log;
        }
        else
        {
            EXPECT_EQ(wraps, 0) << log;
            EXPECT_EQ(lines.back().frame, kFrames - 1) << log;
            EXPECT_FALSE(lines.back().playing) << log;
            EXPECT_LT(lines.back().time, 1.0 + 2.0 / kFramesPerSecond) << log;
        }
    }
}

} // namespace
