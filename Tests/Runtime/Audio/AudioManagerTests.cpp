/*
 * Drives the audio manager through pausing, volume, error reporting and starting with or without a
 * kit. Two tests start a manager of their own: they set the static kit start first, since a
 * manager takes it up when created, and destroy that manager themselves. The others use the
 * fixture's. Where sound matters, it is judged by Goertzel amplitudes of the rendered output.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Tests/Runtime/Audio/AudioSceneFixture.h"

#include <cmath>

namespace
{

class AudioManagerTest : public AudioSceneTest
{
};

TEST_F(AudioManagerTest, PausingMovesPlayingSourcesAsideAndResumingPlaysThemOn)
{
    AudioClip* clip = MakeToneClip(1000.0f, 5.0f, false);
    AudioSource* playing = AddSource(MakeObject("playing", Vector3f::zero), clip);
    AudioSource* oneShotOnly = AddSource(MakeObject("one-shot", Vector3f::zero), clip);
    playing->Play();
    oneShotOnly->PlayOneShot(*clip, 1.0f);
    Frames(5);
    const float before = playing->GetTime();

    m_Manager->SetPause(true);
    EXPECT_TRUE(m_Manager->GetPause());
    EXPECT_FALSE(playing->IsPlaying());
    EXPECT_EQ(&*m_Manager->GetPausedSources().begin(), playing);
    // Without a main channel it does not count as playing: it stays, and so do its one-shots.
    EXPECT_EQ(&*m_Manager->GetPlayingSources().begin(), oneShotOnly);
    // Starts as true, so a query that writes nothing fails the check.
    bool paused = true;
    Kit().ChannelGetPaused(oneShotOnly->GetOneShots()[0]->channel, &paused);
    EXPECT_FALSE(paused);
    Frames(5);
    EXPECT_FLOAT_EQ(playing->GetTime(), before);

    m_Manager->SetPause(false);
    EXPECT_TRUE(playing->IsPlaying());
    EXPECT_TRUE(m_Manager->GetPausedSources().empty());
    EXPECT_NEAR(playing->GetTime(), before, 0.001f);
}

TEST_F(AudioManagerTest, ResumingLeavesASourceWhoseClipWentAwayPaused)
{
    AudioSource* source = AddSource(MakeObject("speaker", Vector3f::zero), MakeToneClip(1000.0f, 5.0f, false));
    source->Play();
    m_Manager->SetPause(true);
    // With the clip gone there is nothing to resume, so the source must stay in the paused list.
    // TearDown looks objects up by instance ID and passes over the destroyed clip.
    DestroySingleObject(source->GetClip());
    m_Manager->SetPause(false);
    EXPECT_EQ(&*m_Manager->GetPausedSources().begin(), source);
}

TEST_F(AudioManagerTest, ListenerVolumeZeroSilencesAllButSourcesThatIgnoreIt)
{
    // Two pitches let each source be measured apart in one mix. The four measured frames hold 3840
    // samples, exactly 80 cycles of 1000 Hz and 120 of 1500 Hz, so neither tone leaks into the
    // other's reading.
    AudioClip* clip = MakeToneClip(1000.0f, 5.0f, false);
    AudioClip* other = MakeToneClip(1500.0f, 5.0f, false);
    AudioSource* heard = AddSource(MakeObject("heard", Vector3f::zero), clip);
    AudioSource* ignoring = AddSource(MakeObject("ignoring", Vector3f::zero), other);
    ignoring->SetIgnoreListenerVolume(true);
    heard->Play();
    ignoring->Play();
    Frames(5);
    ClearOutput();
    Frames(5);
    const StereoBlock loud = OutputSince(1);
    m_Manager->SetVolume(0.0f);
    EXPECT_EQ(m_Manager->GetVolume(), 0.0f);
    ClearOutput();
    Frames(5);
    const StereoBlock quiet = OutputSince(1);
    EXPECT_LT(GoertzelAmplitude(quiet, 0, 1000, kRate, 0, quiet.Frames()), 1e-6);
    EXPECT_NEAR(GoertzelAmplitude(quiet, 0, 1500, kRate, 0, quiet.Frames()) /
                    GoertzelAmplitude(loud, 0, 1500, kRate, 0, loud.Frames()),
                1.0, 1e-4);
}

TEST_F(AudioManagerTest, WithoutAKitEverythingIsSilentAndTheVolumeStays)
{
    // This affects managers created from here on; the fixture's own keeps its kit, and the next
    // SetUp sets the start options again.
    AudioManager::KitStart none;
    none.enabled = false;
    AudioManager::SetKitStart(none);
    auto* silent = static_cast<AudioManager*>(
        CreateObjectOfClass(AudioManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    EXPECT_EQ(silent->GetSystem(), nullptr);
    silent->SetVolume(0.25f);
    // Without a kit the new volume is dropped, so the getter still gives 1.
    EXPECT_EQ(silent->GetVolume(), 1.0f);
    EXPECT_EQ(silent->CreateSound("x", 1, false, 0, 0, 0, 0, false), nullptr);
    EXPECT_FALSE(silent->PlaySound(nullptr, false));
    silent->Update();
    silent->SetPause(true);
    DestroySingleObject(silent);
}

TEST_F(AudioManagerTest, SettingsApplyAfterLoad)
{
    m_Manager->SetDopplerFactor(0.0f);
    m_Manager->ApplySettings();
    EXPECT_EQ(m_Manager->GetVolume(), 1.0f);
    EXPECT_EQ(m_Manager->GetSpeedOfSound(), 347.0f);
}

TEST_F(AudioManagerTest, PlaySoundFailuresLeaveTheKitsTextForTheCaller)
{
    // The failure is kept in the manager and not logged, so a caller has to ask for it.
    EXPECT_FALSE(m_Manager->PlaySound(nullptr, true));
    EXPECT_EQ(m_Manager->GetLastErrorCode(), kAudioErrInvalidParam);
    EXPECT_EQ(m_Manager->GetLastErrorText(), AudioErrorText(kAudioErrInvalidParam));
    EXPECT_TRUE(Errors().empty());
}

// A manager started with a loopback sink renders, at the end of each frame's update, the
// samples of the game time that frame advanced: frames of no whole number of samples carry
// their fraction on, and a frame longer than the kit's render block comes whole.
TEST_F(AudioManagerTest, ALoopbackSinkGetsEachFramesGameTimeToTheSample)
{
    std::vector<double> times;
    std::vector<int> counts;
    StereoBlock sunk;
    AudioManager::KitStart start = AudioManager::GetKitStart();
    start.loopbackFrameSink = [&](double gameTime, const float* samples, int frames) {
        times.push_back(gameTime);
        counts.push_back(frames);
        sunk.samples.insert(sunk.samples.end(), samples, samples + 2 * frames);
    };
    AudioManager::SetKitStart(start);
    auto* recording = static_cast<AudioManager*>(
        CreateObjectOfClass(AudioManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    ASSERT_NE(recording->GetSystem(), nullptr);
    // Takes the context slot before the scene is built, so the source plays through this manager
    // and its sound reaches the sink.
    SetManagerInContext(ManagerContext::kAudioManager, recording);
    GameObject* speaker = MakeObject("speaker", Vector3f::zero);
    AudioClip* clip = MakeToneClip(1000.0f, 5.0f, false);
    AudioSource* source = AddSource(speaker, clip);
    source->SetLoop(true);
    source->Play();

    TimeManager* time = GetTimeManager();
    const double before = time->GetCurTime();
    for (int framesPerSecond : {60, 7, 3, 44100, 90, 11, 50})
    {
        time->SetCaptureFramerate(framesPerSecond);
        time->Update();
        recording->Update();
    }
    ASSERT_EQ(times.size(), 7u);
    long rendered = 0;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        // The running total is compared, not each count, so a lost fraction shows. The steps at
        // 60, 7, 3, 44100 and 90 per second end at 24191.56 samples; the step at 11 adds 4363.64
        // to reach 28555.2, so it renders 4364.
        rendered += counts[i];
        EXPECT_EQ(rendered, static_cast<long>(std::floor((times[i] - before) * kRate))) << "frame " << i;
    }
    EXPECT_EQ(times.back(), time->GetCurTime());
    // The tone runs on across the frames' seams, undisturbed.
    const double whole = GoertzelAmplitude(sunk, 0, 1000.0, kRate, 0, sunk.Frames());
    EXPECT_GT(whole, 0.25);
    // 480 frames are ten full cycles of 1 kHz, so each window compares directly with the whole. A
    // sample lost or doubled at a seam would disturb its window.
    for (std::size_t at = 0; at + kRate / 100 <= sunk.Frames(); at += kRate / 100)
        EXPECT_NEAR(GoertzelAmplitude(sunk, 0, 1000.0, kRate, at, at + kRate / 100), whole, 0.02 * whole) << at;

    // The scene goes while its manager is still in place. The fixture's manager must be back in
    // the slot before TearDown, which destroys whatever the slot holds.
    DestroySingleObject(speaker);
    DestroySingleObject(clip);
    SetManagerInContext(ManagerContext::kAudioManager, m_Manager);
    DestroySingleObject(recording);
}

} // namespace
