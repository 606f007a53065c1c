// Sounds and movies played while they download, against the download tests' own server
// sending them in paced pieces: the clip and the movie are not ready before enough bytes
// have come, play on the loopback device while more arrive, wait where the bytes end
// instead of ending, and end with the download.

#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tests/Runtime/Audio/AudioSceneFixture.h"
#include "Tests/Runtime/Export/WWW/DownloadServer.h"
#include "Tests/TestSupport/ChildProgress.h"
#include "Tools/TestSounds/TestSoundWriter.h"
#include "Tools/TestVideos/TestVideoWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace
{
class DownloadedMediaTest : public AudioSceneTest
{
protected:
    static void SetUpTestSuite() { ClearProxyEnvironment(); }

    void SetUp() override
    {
        AudioSceneTest::SetUp();
        m_Folder = MakeScratchFolder();
        ASSERT_TRUE(RunCommand("mkdir -p '" + m_Folder + "/files'"));
    }
    void TearDown() override
    {
        for (WWW* download : m_Downloads)
            download->Release();
        m_Server.reset();
        RemoveTree(m_Folder);
        AudioSceneTest::TearDown();
    }

    void Serve(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        WriteFile(m_Folder + "/files/" + name, std::string(bytes.begin(), bytes.end()));
    }

    // A retained download of a file the server sends in pieces of `chunk` bytes.
    WWW* Download(const std::string& name, int chunk, double delay)
    {
        if (m_Server == nullptr)
            m_Server = std::make_unique<DownloadServer>(m_Folder + "/files");
        EXPECT_TRUE(m_Server->IsRunning());
        const std::string url =
            m_Server->Url("/paced/" + name + "?chunk=" + std::to_string(chunk) + "&delay=" + std::to_string(delay));
        WWW* download = WWW::Create(url.c_str(), nullptr, -1, WWWHeaders());
        download->Retain();
        m_Downloads.push_back(download);
        return download;
    }

    // Runs frames while the download goes on, each after a short pause, bounded by the
    // server's progress; `each` is called after every frame.
    template <typename Each>
    void FramesWhileDownloading(WWW& download, Each each)
    {
        ChildProgress progress(m_Server->Pid(), std::chrono::seconds(60));
        while (!download.IsDone() && progress.Continues())
        {
            Frame();
            each();
            usleep(5000);
        }
        ASSERT_TRUE(download.IsDone());
    }

    std::string m_Folder;
    std::unique_ptr<DownloadServer> m_Server;
    std::vector<WWW*> m_Downloads;
};

TEST_F(DownloadedMediaTest, AClipPlaysItsDownloadWhileItArrivesAndEndsWithIt)
{
    TestTone tone;
    tone.frequency = 44100;
    tone.sineHz = {660.0f};
    tone.seconds = 3.0f;
    Serve("tone.ogg", WriteTestToneOgg({tone}));
    WWW* download = Download("tone.ogg", 512, 0.05);
    auto* clip = static_cast<AudioClip*>(
        CreateObjectOfClass(AudioClip::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(clip->GetInstanceID());
    clip->SetDownload(download);

    // Not ready while the identification page has not come (58 bytes), ready once it has.
    {
        ChildProgress progress(m_Server->Pid(), std::chrono::seconds(60));
        bool ready = false;
        while (!ready && progress.Continues())
        {
            ready = clip->IsReadyToPlay();
            if (download->PeekSize() < 58)
            {
                EXPECT_FALSE(ready);
            }
            usleep(2000);
        }
        ASSERT_TRUE(ready);
    }
    EXPECT_FALSE(download->IsDone()) << "the server paces the file over seconds";
    EXPECT_EQ(clip->GetChannels(), 1);

    AudioSource* source = AddSource(MakeObject("speaker", Vector3f::zero), clip);
    source->Play();
    ASSERT_TRUE(source->IsPlaying());
    ClearOutput();
    // No early end: the voice waits where the bytes end.
    FramesWhileDownloading(*download, [&] { EXPECT_TRUE(source->IsPlaying()); });
    const StereoBlock whileDownloading = OutputSince(0);
    ASSERT_GT(whileDownloading.Frames(), std::size_t(kRate / 2));
    EXPECT_NEAR(StrongestOf(whileDownloading, 0, kRate, 0, whileDownloading.Frames(), 400, 900, 20), 660.0, 20.0);
    EXPECT_GT(GoertzelAmplitude(whileDownloading, 0, 660, kRate, 0, whileDownloading.Frames()), 0.01);

    // The rest plays, then the sound ends with the file.
    int frames = 0;
    for (; frames < 300 && source->IsPlaying(); ++frames)
        Frame();
    EXPECT_FALSE(source->IsPlaying()) << "after " << frames << " frames";
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DownloadedMediaTest, AnMp3DownloadNeverBecomesPlayable)
{
    std::vector<std::uint8_t> mp3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    mp3.resize(6000, 0x55);
    Serve("song.mp3", mp3);
    WWW* download = Download("song.mp3", 2000, 0.02);
    auto* clip = static_cast<AudioClip*>(
        CreateObjectOfClass(AudioClip::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(clip->GetInstanceID());
    clip->SetDownload(download);
    FramesWhileDownloading(*download, [&] { EXPECT_FALSE(clip->IsReadyToPlay()); });
    EXPECT_FALSE(clip->IsReadyToPlay());
}

TEST_F(DownloadedMediaTest, AMovieWaitsForItsBytesAtTheirEndAndStopsOnceTheDownloadIsDone)
{
    TestVideo video;
    video.hasVideo = false;
    TestTone tone;
    tone.frequency = kRate;
    tone.sineHz = {750.0f};
    tone.seconds = 3.0f;
    video.sound = tone;
    const std::vector<std::uint8_t> bytes = WriteTestVideo(video);
    Serve("movie.ogv", bytes);
    WWW* download = Download("movie.ogv", 1024, 0.05);
    auto* movie = static_cast<MovieTexture*>(
        CreateObjectOfClass(MovieTexture::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(movie->GetInstanceID());
    movie->SetStreamSource(download);
    movie->AwakeAfterLoad(AwakeMode::Instantiated);
    AudioClip* clip = movie->GetAudioClip();
    ASSERT_NE(clip, nullptr);
    m_Objects.push_back(clip->GetInstanceID());

    // Not loaded before 16384 bytes (or the whole of a smaller file) have come.
    {
        ChildProgress progress(m_Server->Pid(), std::chrono::seconds(60));
        while (!movie->GetPlayback().IsLoaded() && progress.Continues())
        {
            const bool done = download->IsDone();
            movie->IsReadyToPlay();
            if (download->PeekSize() < 16384 && !done)
            {
                EXPECT_FALSE(movie->GetPlayback().IsLoaded());
            }
            usleep(2000);
        }
        ASSERT_TRUE(movie->GetPlayback().IsLoaded());
    }
    EXPECT_EQ(clip->GetMovieSource(), &movie->GetPlayback());

    AudioSource* source = AddSource(MakeObject("screen", Vector3f::zero), clip);
    movie->Play();
    source->Play();
    ClearOutput();
    // The data runs out while downloading: the movie waits instead of ending.
    FramesWhileDownloading(*download, [&] {
        movie->UpdateVideoFrame();
        EXPECT_TRUE(movie->IsPlaying());
    });
    EXPECT_TRUE(movie->IsReadyToPlay());
    int frames = 0;
    for (; frames < 400 && movie->IsPlaying(); ++frames)
    {
        movie->UpdateVideoFrame();
        Frame();
    }
    EXPECT_FALSE(movie->IsPlaying()) << "after " << frames << " frames";
    const StereoBlock heard = OutputSince(0);
    ASSERT_GT(heard.Frames(), std::size_t(kRate));
    EXPECT_NEAR(StrongestOf(heard, 0, kRate, 0, heard.Frames(), 500, 1000, 10), 750.0, 10.0);
}
TEST_F(DownloadedMediaTest, AMovieAndAClipPlayingOneDownloadTogetherBothReachItsEnd)
{
    // A sound-only Ogg file is a movie and a clip alike: the movie decodes on the main
    // thread while the kit's thread reads the same download for the clip.
    TestTone tone;
    tone.frequency = kRate;
    tone.sineHz = {500.0f};
    tone.seconds = 2.0f;
    Serve("both.ogg", WriteTestToneOgg({tone}));
    WWW* download = Download("both.ogg", 512, 0.02);
    auto* movie = static_cast<MovieTexture*>(
        CreateObjectOfClass(MovieTexture::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(movie->GetInstanceID());
    movie->SetStreamSource(download);
    movie->AwakeAfterLoad(AwakeMode::Instantiated);
    m_Objects.push_back(movie->GetAudioClip()->GetInstanceID());
    auto* clip = static_cast<AudioClip*>(
        CreateObjectOfClass(AudioClip::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(clip->GetInstanceID());
    clip->SetDownload(download);
    AudioSource* movieSound = AddSource(MakeObject("screen", Vector3f::zero), movie->GetAudioClip());
    AudioSource* clipSound = AddSource(MakeObject("speaker", Vector3f::zero), clip);
    FramesWhileDownloading(*download, [&] {
        if (!movie->IsPlaying() && movie->IsReadyToPlay())
        {
            movie->Play();
            movieSound->Play();
        }
        if (!clipSound->IsPlaying() && clip->IsReadyToPlay())
            clipSound->Play();
        movie->UpdateVideoFrame();
    });
    int frames = 0;
    for (; frames < 300 && (movie->IsPlaying() || clipSound->IsPlaying()); ++frames)
    {
        movie->UpdateVideoFrame();
        Frame();
    }
    EXPECT_FALSE(movie->IsPlaying()) << "after " << frames << " frames";
    EXPECT_FALSE(clipSound->IsPlaying()) << "after " << frames << " frames";
    const StereoBlock heard = OutputSince(0);
    ASSERT_GT(heard.Frames(), std::size_t(kRate));
    EXPECT_NEAR(StrongestOf(heard, 0, kRate, 0, heard.Frames(), 300, 800, 10), 500.0, 10.0);
}
} // namespace
