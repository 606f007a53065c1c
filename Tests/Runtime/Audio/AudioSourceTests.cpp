/*
 * Plays tones on sources, runs frames and measures the rendered output to check gain, pitch and
 * Doppler shift. Gains are compared as ratios to a reference tone, so the mix's own scale cancels,
 * and pitch is found by scanning frequencies for the strongest one. Other tests read state from
 * the source and from the manager's playing list to check seeking, pausing and the life of voices.
 * Settings reach a playing voice in the manager's updates, so a measured change needs frames
 * between setting and reading.
 */
#include "Runtime/Audio/AudioBodyVelocity.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Tests/Runtime/Audio/AudioSceneFixture.h"
#include "Tools/TestSounds/TestSoundWriter.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{

// Samples skipped at the start of a measured stretch: the kit ramps gain changes in.
constexpr std::size_t kSettle = 2048;

class AudioSourceTest : public AudioSceneTest
{
protected:
    // The 1 kHz amplitude in the left channel over the frames after `fromFrame`.
    double ToneAmplitude(int fromFrame, double hz = 1000.0)
    {
        // The settling stretch is skipped within the block, so the block must be longer than 2048
        // frames: three rendered frames of 960 or more.
        const StereoBlock block = OutputSince(fromFrame);
        return GoertzelAmplitude(block, 0, hz, kRate, kSettle, block.Frames());
    }

    // Plays a tone on a source at `position` heard from the origin, and measures it.
    double Measure(bool is3D, const Vector3f& position, void (*configure)(AudioSource&))
    {
        // Each call adds a new ear and speaker to the scene. The newest listener is the one heard
        // and Stop() silences the old speaker, so repeated calls do not mix.
        GameObject* ear = MakeObject("ear", Vector3f::zero);
        AddListener(ear);
        AudioSource* source = AddSource(MakeObject("speaker", position), MakeToneClip(1000.0f, 2.0f, is3D));
        configure(*source);
        source->Play();
        // Output is counted from the start of playback: ten frames are rendered, two are left out,
        // and of the remaining 7680 samples per channel the first 2048 are settling time.
        ClearOutput();
        Frames(10);
        const double amplitude = ToneAmplitude(2);
        source->Stop();
        return amplitude;
    }
};

TEST_F(AudioSourceTest, TwoDimensionalVolumeIsLimitedByMinimumFirstThenMaximum)
{
    struct Case
    {
        float volume, minVolume, maxVolume;
        double expected;
    };
    // The limits exclude each other: a volume under the minimum becomes the minimum, and the
    // maximum is not applied after it. With limits 0.8 and 0.5, volume 0.3 gives 0.8, while 0.9
    // passes the minimum and is cut to 0.5.
    const Case cases[] = {{0.05f, 0.1f, 1.0f, 0.1}, {0.3f, 0.8f, 0.5f, 0.8}, {0.9f, 0.8f, 0.5f, 0.5},
                          {0.5f, 0.0f, 1.0f, 0.5}};
    // Measure takes a plain function pointer, so the lambda cannot capture; it reads the case from
    // this static.
    static Case current;
    const double reference = Measure(false, Vector3f::zero, [](AudioSource&) {});
    ASSERT_GT(reference, 0.1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.volume);
        current = c;
        const double amplitude = Measure(false, Vector3f::zero, [](AudioSource& source) {
            source.SetVolume(current.volume);
            source.SetMinVolume(current.minVolume);
            source.SetMaxVolume(current.maxVolume);
        });
        EXPECT_NEAR(amplitude / reference, c.expected, 1e-4);
    }
}

TEST_F(AudioSourceTest, ThreeDimensionalGainIsRolloffTimesVolumeTwiceWithinTheLimits)
{
    struct Case
    {
        float distance, rolloff, volume, minVolume, maxVolume;
    };
    // The first case gives 1 / (10 * 0.1 + 1) = 0.5. In the second the volume of 0.5 halves that
    // to 0.25 and again to 0.125. The fourth gives 1 / 3, raised to the minimum of 0.8 although
    // the maximum is 0.5.
    const Case cases[] = {
        {11.0f, 0.1f, 1.0f, 0.0f, 1.0f}, {11.0f, 0.1f, 0.5f, 0.0f, 1.0f}, {30.0f, 0.0f, 0.6f, 0.0f, 1.0f},
        {5.0f, 0.5f, 1.0f, 0.8f, 0.5f},  {4.0f, 1.0f, 1.0f, 0.5f, 1.0f},
    };
    static Case current;
    current = {1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    auto configure = [](AudioSource& source) {
        source.SetRolloffFactor(current.rolloff);
        source.SetVolume(current.volume);
        source.SetMinVolume(current.minVolume);
        source.SetMaxVolume(current.maxVolume);
    };
    const double reference = Measure(true, {0, 0, 1}, configure);
    ASSERT_GT(reference, 0.01);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        current = c;
        double gain = 1.0;
        const double denominator = (c.distance - 1.0) * c.rolloff + 1.0;
        // A zero or negative denominator would leave the gain at 1; the distances and rolloffs
        // here keep it at 1 or more.
        if (denominator > 0.0)
            gain = 1.0 / denominator;
        gain *= c.volume;
        // The minimum is applied last and so wins over a lower maximum.
        gain = std::max<double>(std::min<double>(gain, c.maxVolume), c.minVolume);
        // The channel's volume multiplies the callback's gain, which holds the volume too.
        const double expected = gain * c.volume;
        EXPECT_NEAR(Measure(true, {0, 0, c.distance}, configure) / reference, expected, 1e-4);
    }
}

TEST_F(AudioSourceTest, PitchScalesTheHeardFrequency)
{
    const double amplitude = Measure(false, Vector3f::zero, [](AudioSource& source) { source.SetPitch(1.25f); });
    (void)amplitude;
    // Measure leaves its output in place, so it can be scanned for the pitch; its own 1 kHz
    // reading means nothing here.
    const StereoBlock block = OutputSince(2);
    EXPECT_NEAR(StrongestOf(block, 0, kRate, kSettle, block.Frames(), 1000, 1500, 2), 1250.0, 2.0);
}

// A 3D source moving straight at a listener at a tenth of the speed of sound is heard a
// ninth higher in each frame it moves, whatever else it does in that frame; one that moved
// while it was idle starts from rest.
TEST_F(AudioSourceTest, EachFrameSoundsWithTheSourcesMovementInThatFrame)
{
    // OpenAL's speed of sound, which the kit's Doppler scale refers to.
    constexpr float kStep = 343.3f / 10.0f / kFramesPerSecond;
    // A source coming at a tenth of the speed of sound is raised by 1 / (1 - 0.1), here to about
    // 1111 Hz.
    constexpr double kApproaching = 1000.0 * 10.0 / 9.0;
    typedef std::function<void(AudioSource&, Transform&, int frame, int last)> BeforeFrame;
    auto approach = [](Transform& transform) {
        transform.SetPosition(transform.GetPosition() - Vector3f{0, 0, kStep});
    };
    // At 500 Hz the one-shot stays below the scanned range of 900 to 1250 Hz, even when Doppler
    // lifts it to about 556.
    AudioClip* chime = MakeToneClip(500.0f, 5.0f, true);
    struct Case
    {
        const char* name;
        int frames;
        BeforeFrame beforeFrame;
        double heard;
    };
    const Case cases[] = {
        {"alone", 6,
         [&](AudioSource& source, Transform& transform, int frame, int) {
             frame == 0 ? source.Play() : approach(transform);
         },
         kApproaching},
        {"beside a one-shot", 6,
         [&](AudioSource& source, Transform& transform, int frame, int) {
             if (frame == 0)
             {
                 source.Play();
                 source.PlayOneShot(*chime, 1.0f);
             }
             else
                 approach(transform);
         },
         kApproaching},
        {"restarted after it moved", 6,
         [&](AudioSource& source, Transform& transform, int frame, int last) {
             // In the last frame the source first moves and then restarts: the new voice must
             // still carry that frame's movement.
             if (frame > 0)
                 approach(transform);
             if (frame == 0 || frame == last)
                 source.Play();
         },
         kApproaching},
        {"played after it moved while idle", 2,
         [&](AudioSource& source, Transform& transform, int frame, int) {
             // The jump of 20 units happens while nothing plays. If it counted as movement, the
             // tone begun in the next frame would be shifted.
             frame == 0 ? transform.SetPosition({0, 0, 40}) : source.Play();
         },
         1000.0},
    };
    AddListener(MakeObject("ear", Vector3f::zero));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* speaker = MakeObject("speaker", {0, 0, 20});
        AudioSource* source = AddSource(speaker, MakeToneClip(1000.0f, 5.0f, true));
        ClearOutput();
        for (int frame = 0; frame < c.frames; ++frame)
        {
            c.beforeFrame(*source, TransformOf(speaker), frame, c.frames - 1);
            Frame();
        }
        // The last frame, past the start of a restarted tone.
        const StereoBlock block = OutputSince(c.frames - 1);
        // Silence would still yield a strongest candidate, so sound is required first.
        ASSERT_GT(Rms(block, 0, 0, block.Frames()), 0.01);
        // Skips 5 ms and scans the remaining 15 ms of the frame. So short a stretch gives a broad
        // peak, which the 8 Hz tolerance allows for.
        EXPECT_NEAR(StrongestOf(block, 0, kRate, 240, block.Frames(), 900.0, 1250.0, 1.0), c.heard, 8.0);
        source->Stop();
    }
}

// A source whose game object has a body is heard with the body's velocity, even where its
// transform stands still: the body approaches at a tenth of the speed of sound.
TEST_F(AudioSourceTest, ASourceOnABodyIsHeardWithTheBodysVelocity)
{
    // Static so that the hook, a lambda without captures, can see which object has the body.
    static GameObject* gBodyObject = nullptr;
    SetAudioBodyVelocityHook([](GameObject& gameObject, Vector3f& velocity) {
        // False says the object has no body, and its velocity then comes from its own movement.
        if (&gameObject != gBodyObject)
            return false;
        velocity = Vector3f{0, 0, -343.3f / 10.0f};
        return true;
    });
    AddListener(MakeObject("ear", Vector3f::zero));
    const struct
    {
        const char* name;
        bool onBody;
        double heard;
    } cases[] = {{"on a body", true, 1000.0 * 10.0 / 9.0}, {"without a body", false, 1000.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* speaker = MakeObject("speaker", {0, 0, 20});
        gBodyObject = c.onBody ? speaker : nullptr;
        AudioSource* source = AddSource(speaker, MakeToneClip(1000.0f, 5.0f, true));
        source->Play();
        ClearOutput();
        Frames(4);
        const StereoBlock block = OutputSince(3);
        ASSERT_GT(Rms(block, 0, 0, block.Frames()), 0.01);
        EXPECT_NEAR(StrongestOf(block, 0, kRate, 240, block.Frames(), 900.0, 1250.0, 1.0), c.heard, 8.0);
        source->Stop();
    }
    // The hook is global and would carry over into later tests.
    SetAudioBodyVelocityHook(nullptr);
}

TEST_F(AudioSourceTest, TimeAdvancesWithTheFramesAndSeeksTruncatedToMilliseconds)
{
    AudioSource* source = AddSource(MakeObject("speaker", Vector3f::zero), MakeToneClip(1000.0f, 5.0f, false));
    source->Play();
    Frames(25);
    EXPECT_NEAR(source->GetTime(), 0.5f, 0.03f);
    // 1.9999 s is cut to 1999 ms, not rounded to 2000. At 48 samples per millisecond that is
    // sample 95952.
    source->SetTime(1.9999f);
    EXPECT_FLOAT_EQ(source->GetTime(), 1.999f);
    // The seek lands on the first sample at or after the time asked for.
    EXPECT_EQ(source->GetTimeSamples(), 1999 * 48);
    // Not a number, infinite, negative and past the 5-second end: such a seek is ignored and the
    // position stays.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f, 9.0f})
    {
        SCOPED_TRACE(bad);
        source->SetTime(bad);
        EXPECT_FLOAT_EQ(source->GetTime(), 1.999f);
    }
}

TEST_F(AudioSourceTest, PlayRestartsAPlayingSourceAndStopsItsOneShots)
{
    AudioClip* clip = MakeToneClip(1000.0f, 5.0f, false);
    AudioSource* source = AddSource(MakeObject("speaker", Vector3f::zero), clip);
    source->Play();
    source->PlayOneShot(*clip, 1.0f);
    source->PlayOneShot(*clip, 0.5f);
    EXPECT_EQ(source->GetOneShots().size(), 2u);
    Frames(25);
    // Half a second in, Play() starts over from the beginning; a paused source, by contrast, goes
    // on.
    source->Play();
    EXPECT_LT(source->GetTime(), 0.05f);
    EXPECT_TRUE(source->GetOneShots().empty());
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(AudioSourceTest, PlayResumesAPausedSourceWhereItStopped)
{
    AudioSource* source = AddSource(MakeObject("speaker", Vector3f::zero), MakeToneClip(1000.0f, 5.0f, false));
    source->Play();
    Frames(25);
    source->Pause();
    const float paused = source->GetTime();
    EXPECT_FALSE(source->IsPlaying());
    Frames(25);
    EXPECT_FLOAT_EQ(source->GetTime(), paused);
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->GetTime(), paused, 0.001f);
}

TEST_F(AudioSourceTest, OneShotsEndByThemselvesAndTheMainChannelIsForgottenWhenItEnds)
{
    // 0.1 s is five frames, so fifteen are well past the end, and the updates have dropped the
    // ended voices.
    AudioClip* shortClip = MakeToneClip(1000.0f, 0.1f, false);
    AudioSource* source = AddSource(MakeObject("speaker", Vector3f::zero), shortClip);
    source->Play();
    source->PlayOneShot(*shortClip, 1.0f);
    source->PlayOneShot(*shortClip, 1.0f);
    EXPECT_NE(source->GetOneShots()[0]->channel, source->GetOneShots()[1]->channel);
    Frames(15);
    EXPECT_TRUE(source->GetOneShots().empty());
    EXPECT_FALSE(source->GetMainChannel());
    EXPECT_FALSE(source->IsPlaying());
    // It stays in the playing list until stopped.
    EXPECT_FALSE(m_Manager->GetPlayingSources().empty());
    source->Stop();
    EXPECT_TRUE(m_Manager->GetPlayingSources().empty());
}

TEST_F(AudioSourceTest, SettingTheSameClipKeepsPlayingAndAnotherStopsTheMainChannel)
{
    AudioClip* clip = MakeToneClip(1000.0f, 5.0f, false);
    AudioSource* source = AddSource(MakeObject("speaker", Vector3f::zero), clip);
    source->Play();
    source->PlayOneShot(*clip, 1.0f);
    source->SetClip(clip);
    EXPECT_TRUE(source->IsPlaying());
    // The one-shot plays on because it has its own voice, apart from the main channel.
    source->SetClip(nullptr);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->GetOneShots().size(), 1u);
}

TEST_F(AudioSourceTest, SettersClampVolumesOnlyAndLeavePitchAndRolloffAsGiven)
{
    AudioSource* source = AddSource(MakeObject("speaker", Vector3f::zero), nullptr);
    source->SetVolume(2.0f);
    source->SetMinVolume(-1.0f);
    source->SetMaxVolume(1.5f);
    source->SetPitch(-3.0f);
    source->SetRolloffFactor(-0.5f);
    EXPECT_EQ(source->GetVolume(), 1.0f);
    EXPECT_EQ(source->GetMinVolume(), 0.0f);
    EXPECT_EQ(source->GetMaxVolume(), 1.0f);
    EXPECT_EQ(source->GetPitch(), -3.0f);
    EXPECT_EQ(source->GetRolloffFactor(), -0.5f);
}

TEST_F(AudioSourceTest, NegativePitchLeavesTheVoiceSilentAndStill)
{
    AudioSource* source = AddSource(MakeObject("speaker", Vector3f::zero), MakeToneClip(1000.0f, 5.0f, false));
    source->SetPitch(-1.0f);
    source->Play();
    ClearOutput();
    Frames(10);
    EXPECT_LT(Rms(OutputSince(0), 0, 0, OutputSince(0).Frames()), 1e-6);
    EXPECT_FLOAT_EQ(source->GetTime(), 0.0f);
}

TEST_F(AudioSourceTest, FixedStepModeUpdatesOnlyInFixedSteps)
{
    AudioSource* source = AddSource(MakeObject("speaker", Vector3f::zero), MakeToneClip(1000.0f, 5.0f, false));
    source->m_VelocityUpdateMode = AudioManager::kVelocityUpdateFixed;
    source->Play();
    Frame(1);
    // The voice already has the old volume from the fixed step before. The frames without a fixed
    // step must leave it so; the one after them brings the new volume in.
    source->SetVolume(0.25f);
    ClearOutput();
    for (int i = 0; i < 6; ++i)
        Frame(0);
    const double unchanged = ToneAmplitude(1);
    Frame(1);
    for (int i = 0; i < 6; ++i)
        Frame(0);
    // Frames 8 to 12, five like those of the first measurement, all come after the fixed step at
    // frame 6.
    EXPECT_NEAR(ToneAmplitude(8) / unchanged, 0.25, 1e-4);
}

TEST_F(AudioSourceTest, DeactivationForALevelLoadKeepsPlayingAnyOtherStops)
{
    AudioSource* source = AddSource(MakeObject("speaker", Vector3f::zero), MakeToneClip(1000.0f, 5.0f, false));
    source->Play();
    // One, for a level load, keeps the voice; zero stops it.
    source->Deactivate(1);
    EXPECT_TRUE(source->IsPlaying());
    source->Deactivate(0);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsAtTheNextDelayedCallPass)
{
    GameObject* speaker = MakeObject("speaker", Vector3f::zero);
    // Built by hand because AddSource turns play on awake off.
    auto* source = static_cast<AudioSource*>(
        CreateObjectOfClass(AudioSource::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    source->SetClip(MakeToneClip(1000.0f, 5.0f, false));
    speaker->AddComponentInternal(source);
    // Joining the object schedules the start; the delayed call pass carries it out.
    EXPECT_FALSE(source->IsPlaying());
    GetDelayedCallManager()->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_TRUE(source->IsPlaying());
}

} // namespace
