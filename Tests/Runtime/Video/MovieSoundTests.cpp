// A movie's Vorbis sound through its audio clip on the loopback device: the clip takes
// the movie's layout, an audio source playing the clip hands the playback its channel,
// the sine is heard while the movie plays, and the end stops both. Also how decoded
// samples become 16-bit ones, and a frame waiting on the sound clock with nothing left
// to decode.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Video/MovieSoundSamples.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tests/Runtime/Audio/AudioSceneFixture.h"
#include "Tools/TestVideos/TestVideoWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A real-time clock that stands still for a number of queries and then runs 0.01 s a
// query, so that a loop waiting on it ends either way; the tests count its queries.
int gClockQueries = 0;
int gStillQueries = 0;
double StillThenRunningClock()
{
    ++gClockQueries;
    return 50.0 + 0.01 * std::max(gClockQueries - gStillQueries, 0);
}

class MovieSoundTest : public AudioSceneTest
{
protected:
    MovieTexture* MakeMovie(const TestVideo& video, AudioClip* clip, bool loop = false)
    {
        auto* movie = static_cast<MovieTexture*>(
            CreateObjectOfClass(MovieTexture::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(movie->GetInstanceID());
        movie->SetSerializedFields(WriteTestVideo(video), loop, PPtr<AudioClip>(clip));
        movie->AwakeAfterLoad(AwakeMode::FromFile);
        return movie;
    }
};

TEST_F(MovieSoundTest, TheSoundPlaysThroughTheClipWhileTheMovieRunsAndStopsAtItsEnd)
{
    TestVideo video;
    video.hasVideo = false;
    TestTone tone;
    tone.frequency = kRate;
    tone.sineHz = {750.0f};
    tone.seconds = 2.0f;
    video.sound = tone;
    AudioClip* clip = MakeClip({}, false);
    MovieTexture* movie = MakeMovie(video, clip);
    ASSERT_TRUE(movie->GetPlayback().IsLoaded());
    // The clip plays the movie's sound: its rate and channels, 16-bit samples.
    EXPECT_EQ(clip->GetMovieSource(), &movie->GetPlayback());
    EXPECT_EQ(clip->GetFrequency(), kRate);
    EXPECT_EQ(clip->GetChannels(), 1);
    EXPECT_EQ(clip->GetBitsPerSample(), 16);
    EXPECT_EQ(movie->GetImageBuffer(), nullptr) << "no video memory without video";
    EXPECT_TRUE(movie->IsReadyToPlay());

    AudioSource* source = AddSource(MakeObject("screen", Vector3f::zero), clip);
    movie->Play();
    source->Play();
    ASSERT_TRUE(source->IsPlaying());
    EXPECT_EQ(movie->GetPlayback().GetAudioChannel(), source->GetMainChannel());

    ClearOutput();
    int frames = 0;
    // Bounded: 4 s of frames for a 2-s movie.
    for (; frames < 200 && movie->IsPlaying(); ++frames)
    {
        movie->UpdateVideoFrame();
        Frame();
    }
    ASSERT_GT(frames, 25);
    const StereoBlock heard = OutputSince(5);
    const std::size_t quarter = static_cast<std::size_t>(kRate) / 4;
    ASSERT_GT(heard.Frames(), 2 * quarter);
    EXPECT_NEAR(StrongestOf(heard, 0, kRate, quarter, 2 * quarter, 500, 1000, 10), 750.0, 10.0);
    EXPECT_GT(GoertzelAmplitude(heard, 0, 750, kRate, quarter, 2 * quarter), 0.05);

    // At the end: stopped, the channel paused at the start.
    EXPECT_FALSE(movie->IsPlaying()) << "after " << frames << " frames";
    bool paused = false;
    EXPECT_EQ(Kit().ChannelGetPaused(source->GetMainChannel(), &paused), kAudioOK);
    EXPECT_TRUE(paused);
    // Destroying the movie lets go of the clip.
    DestroySingleObject(movie);
    EXPECT_EQ(clip->GetMovieSource(), nullptr);
}

TEST_F(MovieSoundTest, ALoopingMoviesSoundRunsOnUnbrokenWhereTheMovieStartsOver)
{
    // 150 periods of a sine in each loop of the sound: looped whole, it is one unbroken
    // sine. Cut short at each start over, its phase jumps there.
    TestVideo video;
    video.hasVideo = false;
    TestTone tone;
    tone.frequency = kRate;
    tone.sineHz = {500.0f};
    tone.seconds = 0.3f;
    video.sound = tone;
    AudioClip* clip = MakeClip({}, false);
    MovieTexture* movie = MakeMovie(video, clip, true);
    AudioSource* source = AddSource(MakeObject("screen", Vector3f::zero), clip);
    movie->Play();
    source->Play();
    ClearOutput();
    // 1.6 s: the sound starts over five times.
    for (int frame = 0; frame < 80; ++frame)
    {
        movie->UpdateVideoFrame();
        Frame();
    }
    EXPECT_TRUE(movie->IsPlaying());
    const StereoBlock heard = OutputSince(0);
    std::size_t onset = 0;
    while (onset < heard.Frames() && std::fabs(heard.samples[2 * onset]) < 0.05f)
        ++onset;
    const std::size_t tenth = kRate / 10;
    ASSERT_LE(onset + 13 * tenth, heard.Frames()) << "the sound begins at sample " << onset;
    // The sine's amplitude within the first loop, and across four starts over.
    const double inOneLoop = GoertzelAmplitude(heard, 0, 500.0, kRate, onset + tenth / 2, onset + 5 * tenth / 2);
    const double acrossLoops = GoertzelAmplitude(heard, 0, 500.0, kRate, onset + tenth / 2, onset + 25 * tenth / 2);
    ASSERT_GT(inOneLoop, 0.1);
    EXPECT_NEAR(acrossLoops / inOneLoop, 1.0, 0.05);
}

TEST_F(MovieSoundTest, AFrameWaitingOnTheSoundClockReturnsInsteadOfSpinning)
{
    // Two frames a second apart and a fifth of a second of sound: the data is read
    // quickly, and while no sound is heard (no frame renders it) the first frame waits on
    // the sound's clock, with the real clock standing still.
    TestVideo video;
    video.frames = 2;
    video.framesPerSecond = 1;
    TestTone tone;
    tone.frequency = kRate;
    tone.sineHz = {440.0f};
    tone.seconds = 0.2f;
    video.sound = tone;
    const std::vector<std::uint8_t> bytes = WriteTestVideo(video);
    AudioClip* clip = MakeClip({}, false);
    MoviePlayback playback;
    playback.SetAudioClip(clip);
    ASSERT_TRUE(playback.LoadMovieData(bytes.data(), bytes.size()));
    AudioSource* source = AddSource(MakeObject("screen", Vector3f::zero), clip);
    playback.Play();
    source->Play();
    ASSERT_EQ(playback.GetAudioChannel(), source->GetMainChannel());

    gClockQueries = 0;
    gStillQueries = 100000;
    GetTimeManager()->SetRealtimeClock(&StillThenRunningClock);
    bool shown = false;
    for (int update = 0; update < 5; ++update)
        shown = playback.Update() || shown;
    // Each update returned after a few passes, not once the clock moved on.
    EXPECT_LT(gClockQueries, 1000);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(playback.IsPlaying());

    // While the sound plays, the movie's clock is what the channel played of it.
    Frames(5);
    EXPECT_NEAR(playback.GetMovieTime(), 5.0 / kFramesPerSecond, 1e-9);
    EXPECT_FALSE(playback.Update());
    // Once the sound has all been heard, the clock runs on by the real one from its end,
    // and the waiting frame is shown when that reaches its time, a second.
    gStillQueries = 0;
    for (int update = 0; update < 200 && !shown; ++update)
    {
        Frame();
        shown = playback.Update();
    }
    EXPECT_TRUE(shown);
    EXPECT_GE(playback.GetLastMovieTime(), 1.0);
    EXPECT_LT(playback.GetLastMovieTime(), 1.05);
    playback.SetAudioClip(nullptr);
}

TEST_F(MovieSoundTest, DecodedSamplesAreScaledRoundedHalfAwayFromZeroAndClamped)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float sample;
        int pcm;
    } cases[] = {
        {0.0f, 0},
        // Scaled exactly to halves: away from zero, also where the even neighbour is nearer zero.
        {2.5f / 32767.0f, 3},
        {-2.5f / 32767.0f, -3},
        {4.5f / 32767.0f, 5},
        {0.5f, 16384},
        {-0.5f, -16384},
        {0.25f, 8192},
        {32766.5f / 32767.0f, 32767},
        {-32766.5f / 32767.0f, -32767},
        // Full scale and beyond: clamped to the 16-bit range.
        {1.0f, 32767},
        {-1.0f, -32767},
        {1.5f, 32767},
        {-1.5f, -32768},
        {infinity, 32767},
        {-infinity, -32768},
        {std::nanf(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MovieSampleToPcm16(c.sample), c.pcm) << "sample " << c.sample;
}
} // namespace
