// Movie textures in the player: writer-built games whose only behaviour is the test build's
// movie probe, which starts a generated movie (and the audio source playing its sound) and
// logs its centre pixel through ExtractImage, with the movie's own clock, whenever it
// changes. The log must show each frame's colour from its time on by that clock, a looping
// movie starting over, a non-looping one stopped on its last frame, and a movie cut in its
// headers logging so while the game runs on. A looping movie with a sine, recorded in step
// with the game's clock, sounds from the play call on through its loops. Everything is
// measured by the game's own clocks, so a loaded machine that stalls the players changes
// nothing the test sees.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Video/YUVToRGB.h"
#include "Tests/PlatformDependent/WinPlayer/Player/MoviePixelProbe.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/WaveRecording.h"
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
constexpr float kToneHz = 600.0f;
constexpr int kWaveRate = 48000;

TestVideo SmallMovie()
{
    TestVideo video;
    video.width = 24;
    video.height = 20;
    video.framesPerSecond = kFramesPerSecond;
    video.frames = kFrames;
    return video;
}

// The same movie with a sine as long as its pictures.
TestVideo SmallMovieWithSound()
{
    TestVideo video = SmallMovie();
    TestTone tone;
    tone.sineHz = {kToneHz};
    tone.seconds = static_cast<float>(kFrames) / kFramesPerSecond;
    tone.amplitude = 0.5f;
    video.sound = tone;
    return video;
}

// "mainData" with the managers the start-up preloads, a movie texture of the given bytes
// and a game object with the movie probe; with sound, an audio manager, the movie's clip
// and an audio source playing it, which the probe starts with the movie.
Json MovieGameData(const std::vector<std::uint8_t>& movieBytes, bool loop, bool sound)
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
    Json movie = {{"m_Name", "Film"}, {"m_Loop", loop}, {"m_MovieData", {{"Array", movieBytes}}}};
    Json components = {{{"first", 4}, {"second", Pointer(102)}},
                       {{"first", MoviePixelProbe::kClassID}, {"second", Pointer(103)}}};
    Json probe = {{"m_GameObject", Pointer(101)}, {"m_Enabled", 1}, {"m_Movie", Pointer(100)},
                  {"m_QuitAfterSeconds", kRunSeconds}};
    if (sound)
    {
        manager(3, "AudioManager", Json::object());
        objects.push_back({{"pathID", 104}, {"class", "AudioClip"}, {"values", {{"m_Name", "FilmSound"}}}});
        objects.push_back({{"pathID", 105},
                           {"class", "AudioSource"},
                           {"values",
                            {{"m_GameObject", Pointer(101)},
                             {"m_Enabled", 1},
                             {"m_audioClip", Pointer(104)},
                             {"m_PlayOnAwake", false}}}});
        movie["m_AudioClip"] = Pointer(104);
        components.push_back({{"first", 82}, {"second", Pointer(105)}});
        probe["m_Sound"] = Pointer(105);
    }
    objects.push_back({{"pathID", 100}, {"class", "MovieTexture"}, {"values", movie}});
    objects.push_back({{"pathID", 101},
                       {"class", "GameObject"},
                       {"values", {{"m_Component", {{"Array", components}}}, {"m_Name", "Screen"}, {"m_IsActive", 1}}}});
    objects.push_back({{"pathID", 102}, {"class", "Transform"}, {"values", {{"m_GameObject", Pointer(101)}}}});
    objects.push_back({{"pathID", 103}, {"class", "MoviePixelProbe"}, {"values", probe}});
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

// The frame due when the movie's clock reads `clock`: the last one whose time has come. The
// clock starts again from 0 when a looping movie starts over, and until its first frame's
// time comes again the movie shows its last frame.
int DueFrame(const std::vector<ExpectedFrame>& frames, double clock, bool startedOver)
{
    int due = startedOver ? static_cast<int>(frames.size()) - 1 : kBlankPicture;
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (frames[k].time <= clock)
            due = static_cast<int>(k);
    return due;
}

// True when `shown` is the frame due at the clock reading the probe logged. The decoding
// shows a frame at the first clock reading at or after its time, and the reading the probe
// logs is that one; the probe logs it to the millisecond, so a reading within its rounding
// of a frame's time may be logged on either side of it.
bool ShownOnTime(const std::vector<ExpectedFrame>& frames, int shown, double clock, bool startedOver)
{
    constexpr double kRounding = 0.0005;
    for (double slack : {-kRounding, 0.0, kRounding})
        if (DueFrame(frames, std::max(0.0, clock + slack), startedOver) == shown)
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
    bool sound;
};

// The movie's sine in a player's recording: silence until it begins, then the tone for
// `seconds` in every 50-ms window but where the movie starts over. The pictures keep to the
// sound, so a loop's last picture is shown in the frame that plays out its sound, and the
// start over is decoded right after: its sound follows within the next frame. A silence
// longer than two frames of the recording, or more of them than the movie started over,
// is a fault.
void CheckMovieSound(const std::string& wavePath, double seconds, int startsOver)
{
    StereoBlock block;
    std::vector<RecordedFrame> frames;
    std::string error;
    ASSERT_TRUE(ReadRecording(wavePath, kWaveRate, block, frames, error)) << error;
    constexpr std::size_t kWindow = kWaveRate / 20;
    const std::size_t windows = block.Frames() / kWindow;
    auto tone = [&](std::size_t window) {
        return GoertzelAmplitude(block, 0, kToneHz, kWaveRate, window * kWindow, (window + 1) * kWindow) +
               GoertzelAmplitude(block, 1, kToneHz, kWaveRate, window * kWindow, (window + 1) * kWindow);
    };
    double loudest = 0.0;
    for (std::size_t w = 0; w < windows; ++w)
        loudest = std::max(loudest, tone(w));
    // A centred sine of amplitude 0.5 measures at least 0.25 in each channel.
    ASSERT_GT(loudest, 0.3) << "no tone in " << windows << " windows";
    std::size_t onset = 0;
    while (tone(onset) < 0.5 * loudest)
        ++onset;
    // The window before the onset may hold the tone's first samples.
    if (onset > 1)
    {
        EXPECT_LT(Rms(block, 0, 0, (onset - 1) * kWindow) + Rms(block, 1, 0, (onset - 1) * kWindow), 1e-4)
            << "sound before the play call";
    }
    const std::size_t toneWindows = static_cast<std::size_t>(seconds * 20.0);
    ASSERT_LE(onset + toneWindows, windows) << "the sound lasts " << (windows - onset) / 20.0 << " s";
    // Whether two consecutive frames of the recording span the windows [first, last]: the
    // silence inside them, so each of the two end windows may reach out of those frames.
    auto withinTwoFrames = [&](std::size_t first, std::size_t last) {
        for (std::size_t k = 1; k + 1 < frames.size(); ++k)
            if (frames[k - 1].end <= (first + 1) * kWindow && last * kWindow <= frames[k + 1].end)
                return true;
        return false;
    };
    int silences = 0;
    for (std::size_t w = onset; w < onset + toneWindows; ++w)
    {
        SCOPED_TRACE("window at " + std::to_string(static_cast<double>(w - onset) / 20.0) + " s after the onset");
        if (tone(w) > 0.8 * loudest)
        {
            // The sine runs on unbroken through the loops.
            EXPECT_NEAR(StrongestOf(block, 0, kWaveRate, w * kWindow, (w + 1) * kWindow, kToneHz - 40.0,
                                    kToneHz + 40.0, 1.0),
                        kToneHz, 2.0);
            continue;
        }
        // A start over: the windows it touches, from the last loud one to the next.
        std::size_t last = w;
        while (last + 1 < windows && tone(last + 1) <= 0.8 * loudest)
            ++last;
        EXPECT_TRUE(withinTwoFrames(w, last))
            << "the tone fades from " << (w - onset) / 20.0 << " s to " << (last + 1 - onset) / 20.0 << " s";
        ++silences;
        w = last;
    }
    EXPECT_LE(silences, startsOver);
}

TEST_F(MovieGame, PlayersShowTheFramesAtTheirTimesLoopStopOrReportCorruptData)
{
    const std::vector<std::uint8_t> movie = WriteTestVideo(SmallMovie());
    const std::vector<std::uint8_t> movieWithSound = WriteTestVideo(SmallMovieWithSound());
    const std::vector<ExpectedFrame> expected = ExpectedFrames(movie);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kFrames));
    // Cut inside its headers.
    const std::vector<std::uint8_t> corrupt(movie.begin(), movie.begin() + 200);

    const MovieRun runs[] = {{"LoopingMovie", true, false, false},
                             {"StoppingMovie", false, false, false},
                             {"CorruptMovie", false, true, false},
                             {"SoundMovie", true, false, true}};
    // The players run side by side: each start of Mono costs seconds.
    std::vector<std::unique_ptr<PlayerTestGame>> games;
    std::vector<std::unique_ptr<PlayerProcess>> players;
    std::vector<std::string> recordings;
    for (const MovieRun& run : runs)
    {
        games.push_back(std::make_unique<PlayerTestGame>(run.name));
        std::string error;
        const std::vector<std::uint8_t>& bytes = run.corrupt ? corrupt : run.sound ? movieWithSound : movie;
        ASSERT_TRUE(games.back()->WriteData(MovieGameData(bytes, run.loop, run.sound), error)) << error;
        games.back()->LinkScriptRuntime();
        const WaveRecording recording(games.back()->Folder(), "movie.wav", kWaveRate);
        recordings.push_back(run.sound ? recording.WavePath() : "");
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
        // The games have no scripts: the frame's mouse dispatch has nothing to call.
        EXPECT_EQ(log.find("Couldn't call method"), std::string::npos) << log;
        EXPECT_NE(log.find("movie quit frame"), std::string::npos) << log;
        // The sound changes no picture: the frames of both movies are the same.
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
        // changes), and the blank picture only before the first, each when the movie's clock
        // reached its time. With sound the clock is what the channel played: a game frame
        // longer than a movie frame plays more than a frame's sound, so a frame waiting
        // through it is shown late and one the clock passed meanwhile is left out; no frame
        // is shown before its time or out of order.
        int wraps = 0;
        for (std::size_t k = 0; k < lines.size(); ++k)
        {
            ASSERT_NE(lines[k].frame, kUnknownColour) << "an unknown colour at " << lines[k].time << "\n" << log;
            const int previous = k == 0 ? kBlankPicture : lines[k - 1].frame;
            const bool next = lines[k].frame == (previous + 1) % kFrames;
            const bool startedOver = previous != kBlankPicture && lines[k].frame < previous;
            const bool stopped = k > 0 && lines[k].frame == previous && lines[k].playing != lines[k - 1].playing;
            const bool passed = run.sound && previous != kBlankPicture && lines[k].frame > previous;
            EXPECT_TRUE(next || passed || stopped || (k == 0 && lines[k].frame == kBlankPicture))
                << "frame " << lines[k].frame << " after " << previous << "\n" << log;
            if (startedOver && next)
                ++wraps;
            if (!run.sound)
            {
                EXPECT_TRUE(ShownOnTime(expected, lines[k].frame, lines[k].time, wraps > 0))
                    << "frame " << lines[k].frame << " at " << lines[k].time << "\n" << log;
            }
            else if (lines[k].frame >= 0)
            {
                EXPECT_LE(expected[static_cast<std::size_t>(lines[k].frame)].time, lines[k].time + 0.0005)
                    << "frame " << lines[k].frame << " before its time, at " << lines[k].time << "\n" << log;
            }
        }
        if (run.sound)
        {
            // 2.6 s of a 1-s movie: it starts over at least twice, still plays, and its sine
            // sounds from the play call on, through the loops, until the player quits.
            EXPECT_GE(wraps, 2) << log;
            EXPECT_TRUE(lines.back().playing) << log;
            CheckMovieSound(recordings[i], kRunSeconds - 0.3, wraps);
        }
        else if (run.loop)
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
