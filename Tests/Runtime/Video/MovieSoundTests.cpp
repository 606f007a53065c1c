// A movie's Vorbis sound through its audio clip on the loopback device: the clip takes
// the movie's layout, an audio source playing the clip hands the playback its channel,
// the sine is heard while the movie plays, and the end stops both.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tests/Runtime/Audio/AudioSceneFixture.h"
#include "Tools/TestVideos/TestVideoWriter.h"

#include <gtest/gtest.h>

namespace
{
class MovieSoundTest : public AudioSceneTest
{
protected:
    MovieTexture* MakeMovie(const TestVideo& video, AudioClip* clip)
    {
        auto* movie = static_cast<MovieTexture*>(
            CreateObjectOfClass(MovieTexture::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(movie->GetInstanceID());
        movie->SetSerializedFields(WriteTestVideo(video), false, PPtr<AudioClip>(clip));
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
} // namespace
