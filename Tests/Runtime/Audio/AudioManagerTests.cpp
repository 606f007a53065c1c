#include "Runtime/BaseClasses/ManagerContext.h"
#include "Tests/Runtime/Audio/AudioSceneFixture.h"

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
    DestroySingleObject(source->GetClip());
    m_Manager->SetPause(false);
    EXPECT_EQ(&*m_Manager->GetPausedSources().begin(), source);
}

TEST_F(AudioManagerTest, ListenerVolumeZeroSilencesAllButSourcesThatIgnoreIt)
{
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
    AudioManager::KitStart none;
    none.enabled = false;
    AudioManager::SetKitStart(none);
    auto* silent = static_cast<AudioManager*>(
        CreateObjectOfClass(AudioManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    EXPECT_EQ(silent->GetSystem(), nullptr);
    silent->SetVolume(0.25f);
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
    EXPECT_FALSE(m_Manager->PlaySound(nullptr, true));
    EXPECT_EQ(m_Manager->GetLastErrorCode(), kAudioErrInvalidParam);
    EXPECT_EQ(m_Manager->GetLastErrorText(), AudioErrorText(kAudioErrInvalidParam));
    EXPECT_TRUE(Errors().empty());
}

} // namespace
