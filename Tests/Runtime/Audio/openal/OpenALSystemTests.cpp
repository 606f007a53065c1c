/*
 * Plays generated tones on the loopback device and checks what comes out: the strongest frequency,
 * amplitude, loudness per side, channel positions and handle states. A table of sound kinds runs
 * the same checks over wav, ogg, raw and streamed data, and KitTest turns a tone into a sound. The
 * usual order is make, play, set properties, render, measure, because properties set before the
 * first render shape the sound from its start. Time passes for a voice as Render asks for frames,
 * so positions can be predicted from the seconds rendered.
 */
#include "Runtime/Audio/openal/OpenALSystem.h"
#include "Tests/Runtime/Audio/openal/LoopbackFixture.h"
#include "Tools/TestSounds/TestSoundWriter.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{

// Frames skipped before measuring: OpenAL Soft ramps gain and pitch changes in.
constexpr std::size_t kSettle = 4800;

// One sine gives a mono file. The default rate of 44100 differs from the device's 48000, so
// playing it at the right pitch also needs resampling.
TestTone Tone(float hz, float seconds = 1.0f, int rate = 44100)
{
    TestTone tone;
    tone.frequency = rate;
    tone.sineHz = {hz};
    tone.seconds = seconds;
    return tone;
}

// The mode bits are added to those a test asks for, so one test body can run over samples and
// streams alike.
struct SoundKind
{
    const char* name;
    std::function<std::vector<std::uint8_t>(const TestTone&)> write;
    unsigned mode;
};

// The first entry, a wav held as a sample, serves the tests that do not care about the kind. The
// stream entries use the same writers as their sample counterparts and differ in the mode alone.
const SoundKind kKinds[] = {
    {"wav", WriteTestToneWav, 0},
    {"ogg", [](const TestTone& t) { return WriteTestToneOgg({t}); }, 0},
    {"raw", WriteTestToneRaw, kAudioModeOpenRaw},
    {"wav stream", WriteTestToneWav, kAudioModeCreateStream},
    {"ogg stream", [](const TestTone& t) { return WriteTestToneOgg({t}); }, kAudioModeCreateStream},
};

class KitTest : public LoopbackFixture
{
protected:
    AudioSound* MakeTone(const SoundKind& kind, const TestTone& tone, unsigned mode = kAudioMode2D)
    {
        // Raw data has to be described by the caller: one channel per sine, the tone's rate and
        // 16-bit samples. The other kinds are handed the same description.
        AudioCreateSoundInfo info;
        info.channelCount = static_cast<int>(tone.sineHz.size());
        info.defaultFrequency = tone.frequency;
        info.format = kAudioFormatPCM16;
        return MakeSound(kind.write(tone), mode | kind.mode, info);
    }

    void ListenFromOrigin(const Vector3f& velocity = Vector3f::zero)
    {
        // The listener faces +z with +y up, which puts +x on its right; the expected sides in the
        // tests below follow from this.
        ASSERT_EQ(m_System->Set3DListenerAttributes(0, Vector3f::zero, velocity, {0, 0, 1}, {0, 1, 0}), kAudioOK);
    }
};

TEST_F(KitTest, EachKindPlaysItsToneAtItsRate)
{
    for (const SoundKind& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        AudioSound* sound = MakeTone(kind, Tone(1000.0f, 0.5f));
        ASSERT_NE(sound, nullptr);
        float frequency = 0;
        m_System->GetSoundDefaults(sound, &frequency);
        EXPECT_EQ(frequency, 44100.0f);
        const AudioChannel channel = Play(sound);
        // 0.3 s stays inside the 0.5 s tone, so the end of the sound never enters the measurement:
        // frames 4800 to 14400 are all tone.
        const StereoBlock block = Render(0.3);
        EXPECT_NEAR(StrongestOf(block, 0, kRate, kSettle, block.Frames(), 500, 2000, 5), 1000.0, 5.0);
        EXPECT_GT(GoertzelAmplitude(block, 0, 1000, kRate, kSettle, block.Frames()), 0.1);
        m_System->ChannelStop(channel);
        m_System->ReleaseSound(sound);
    }
}

TEST_F(KitTest, VolumeAndMasterGroupScaleTheAmplitudeButNotTheIgnoreGroup)
{
    AudioSound* sound = MakeTone(kKinds[0], Tone(1000.0f));
    AudioChannelGroup* ignore = nullptr;
    ASSERT_EQ(m_System->CreateChannelGroup("ignore", &ignore), kAudioOK);
    // The expected value is the channel's volume times its group's: 0.5 * 0.5 gives 0.25. The
    // third case mutes the master and still expects 1.0, because the channel has moved to the
    // ignore group.
    struct Case
    {
        float volume;
        float master;
        bool ignored;
        double expected;
    };
    const Case cases[] = {{0.25f, 1.0f, false, 0.25}, {0.5f, 0.5f, false, 0.25}, {1.0f, 0.0f, true, 1.0},
                          {0.8f, 0.0f, false, 0.0}};
    double reference = 0;
    {
        // Measured at full volume before the master is touched. Dividing by it cancels the tone's
        // own level, leaving the gain alone to compare.
        const AudioChannel channel = Play(sound);
        const StereoBlock block = Render(0.25);
        reference = GoertzelAmplitude(block, 0, 1000, kRate, kSettle, block.Frames());
        m_System->ChannelStop(channel);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.volume);
        m_System->GroupSetVolume(m_Master, c.master);
        const AudioChannel channel = Play(sound);
        // The channel joins the group before anything is rendered, so no frame is mixed under the
        // muted master.
        if (c.ignored)
            m_System->ChannelSetChannelGroup(channel, ignore);
        m_System->ChannelSetVolume(channel, c.volume);
        const StereoBlock block = Render(0.25);
        EXPECT_NEAR(GoertzelAmplitude(block, 0, 1000, kRate, kSettle, block.Frames()) / reference, c.expected, 1e-4);
        m_System->ChannelStop(channel);
    }
}

TEST_F(KitTest, FrequencyOverTheSoundsRateIsThePitch)
{
    AudioSound* sound = MakeTone(kKinds[0], Tone(1000.0f));
    const AudioChannel channel = Play(sound);
    // 1.5 times the sound's rate is 66150, which raises the 1000 Hz tone to 1500 Hz.
    ASSERT_EQ(m_System->ChannelSetFrequency(channel, 44100.0f * 1.5f), kAudioOK);
    const StereoBlock block = Render(0.25);
    EXPECT_NEAR(StrongestOf(block, 0, kRate, kSettle, block.Frames(), 500, 2500, 5), 1500.0, 5.0);
}

TEST_F(KitTest, NonPositiveOrNonFiniteFrequencyLeavesTheVoiceSilentAndStill)
{
    AudioSound* sound = MakeTone(kKinds[0], Tone(1000.0f));
    for (float frequency : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(frequency);
        const AudioChannel channel = Play(sound);
        // Moves the voice off its start, so that a position reset to zero would show up in the
        // comparison below.
        Render(0.1);
        unsigned before = 0;
        m_System->ChannelGetPosition(channel, &before, kAudioTimeUnitPCM);
        // The call itself succeeds for zero, negative and NaN values; their effect is seen in the
        // voice, which halts instead of playing.
        ASSERT_EQ(m_System->ChannelSetFrequency(channel, frequency), kAudioOK);
        const StereoBlock still = Render(0.1);
        unsigned after = 0;
        ASSERT_EQ(m_System->ChannelGetPosition(channel, &after, kAudioTimeUnitPCM), kAudioOK);
        // The first 2048 of the 4800 frames are left out, giving the fade to silence time to
        // finish.
        EXPECT_LT(Rms(still, 0, 2048, still.Frames()), 1e-6);
        EXPECT_NEAR(static_cast<double>(after), static_cast<double>(before), 64.0);
        // The same handle takes a normal frequency again and is heard, so the halt did not end the
        // channel.
        m_System->ChannelSetFrequency(channel, 44100.0f);
        const StereoBlock again = Render(0.1);
        EXPECT_GT(Rms(again, 0, 2048, again.Frames()), 0.05);
        m_System->ChannelStop(channel);
    }
}

TEST_F(KitTest, AChannelLivesUntilItsSoundEndsPausedOrNotThenItsHandleIsStale)
{
    AudioSound* sound = MakeTone(kKinds[0], Tone(1000.0f, 0.05f));
    const AudioChannel paused = Play(sound, true);
    const AudioChannel playing = Play(sound);
    // Four times the length of the 0.05 s tone: the playing channel ends by itself with no Update
    // call, while the paused one keeps its place and its handle.
    Render(0.2);
    bool flag = false;
    EXPECT_EQ(m_System->ChannelIsPlaying(playing, &flag), kAudioErrInvalidHandle);
    EXPECT_EQ(m_System->ChannelGetPaused(paused, &flag), kAudioOK);
    EXPECT_TRUE(flag);
    EXPECT_EQ(m_System->ChannelStop(paused), kAudioOK);
    EXPECT_EQ(m_System->ChannelIsPlaying(paused, &flag), kAudioErrInvalidHandle);
    // The slot comes back with a new generation: the old handles never reach it.
    const AudioChannel reused = Play(sound);
    EXPECT_NE(reused, paused);
    EXPECT_NE(reused, playing);
    // A call through a stale handle must fail rather than mute the new channel, which may occupy
    // the same slot.
    EXPECT_EQ(m_System->ChannelSetVolume(paused, 0.0f), kAudioErrInvalidHandle);
    EXPECT_EQ(m_System->ChannelIsPlaying(reused, &flag), kAudioOK);
}

TEST_F(KitTest, AHundredChannelsPlayAndTheNextFindsNoFreeChannel)
{
    AudioSound* sound = MakeTone(kKinds[0], Tone(1000.0f));
    // Paused channels hold their voices too, and being paused none can end and free one before the
    // next request. The fixture initialises the system with 100.
    for (int i = 0; i < 100; ++i)
        Play(sound, true);
    AudioChannel channel;
    EXPECT_EQ(m_System->PlaySound(kAudioChannelFree, sound, true, &channel), kAudioErrNoFreeChannel);
    // A failed play leaves the handle empty, so it tests as false.
    EXPECT_FALSE(channel);
    EXPECT_STREQ(AudioErrorText(kAudioErrNoFreeChannel), "No free channel: every voice is playing.");
    EXPECT_STREQ(AudioErrorText(kAudioOK), "No errors.");
}

TEST_F(KitTest, ASourceAtTheListenersRightIsHeardOnTheRightOnly)
{
    AudioSound* sound = MakeTone(kKinds[0], Tone(1000.0f), kAudioMode3D);
    ListenFromOrigin();
    struct Case
    {
        Vector3f position;
        // Index of the output channel expected to be loud, 0 for left and 1 for right; 1 - loud is
        // then the other side.
        int loud;
    };
    for (const Case& c : {Case{{5, 0, 0}, 1}, Case{{-5, 0, 0}, 0}})
    {
        const AudioChannel channel = Play(sound);
        m_System->ChannelSet3DAttributes(channel, &c.position, nullptr);
        const StereoBlock block = Render(0.2);
        const double loud = Rms(block, c.loud, kSettle, block.Frames());
        const double quiet = Rms(block, 1 - c.loud, kSettle, block.Frames());
        EXPECT_GT(loud, 0.1);
        // The far side has to be at least 60 dB below the near one, a factor of 1000.
        EXPECT_LT(quiet, loud * 1e-3);
        m_System->ChannelStop(channel);
    }
}

TEST_F(KitTest, AVoiceMovedBetweenBlocksIsHeardWhereItNowIs)
{
    // Position changes reach the mixer before the next rendered block, whether or not a
    // kit update came between; a looping voice moved about keeps playing.
    AudioSound* sound = MakeTone(kKinds[0], Tone(1000.0f, 0.25f), kAudioMode3D | kAudioModeLoopNormal);
    ListenFromOrigin();
    const AudioChannel channel = Play(sound);
    struct Step
    {
        Vector3f position;
        // The steps change sides both with and without a kit update, so a move that waited for
        // Update would be heard on the old side.
        bool update;
        int loud;
    };
    const Step steps[] = {{{5, 0, 0}, false, 1}, {{-5, 0, 0}, false, 0}, {{5, 0, 0}, true, 1},
                          {{-5, 0, 0}, true, 0},  {{5, 0, 0}, false, 1}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "x " << step.position.x << (step.update ? ", updated" : ""));
        ASSERT_EQ(m_System->ChannelSet3DAttributes(channel, &step.position, nullptr), kAudioOK);
        if (step.update)
        {
            ASSERT_EQ(m_System->Update(), kAudioOK);
        }
        const StereoBlock block = Render(0.2);
        // The first 4800 of the 9600 frames are skipped, as the voice still fades from its
        // previous side in them.
        const double loud = Rms(block, step.loud, kSettle, block.Frames());
        const double quiet = Rms(block, 1 - step.loud, kSettle, block.Frames());
        EXPECT_GT(loud, 0.1);
        EXPECT_LT(quiet, loud * 1e-3);
    }
    // The five steps render 1.0 s from a 0.25 s sound, so the channel is alive here because it
    // loops.
    bool playing = false;
    EXPECT_EQ(m_System->ChannelIsPlaying(channel, &playing), kAudioOK);
    EXPECT_TRUE(playing);

    // With its looping switched off, the voice ends with its sound.
    ASSERT_EQ(m_System->ChannelSetMode(channel, kAudioModeLoopOff), kAudioOK);
    // 0.3 s is longer than one whole pass of 0.25 s, so the end is reached wherever in the loop
    // the voice stood.
    Render(0.3);
    ASSERT_EQ(m_System->Update(), kAudioOK);
    EXPECT_EQ(m_System->ChannelIsPlaying(channel, &playing), kAudioErrInvalidHandle);
}

TEST_F(KitTest, TheOutputOpensWithTheFirstSoundAndTakesTheSettingsMadeBefore)
{
    // Whether the output is open can be asked of the concrete class alone. The cast to a reference
    // throws if the fixture's system is of another type.
    const auto& kit = dynamic_cast<const OpenALSystem&>(*m_System);
    // Doppler off, and a listener that turned round (facing -z) and moves toward the source:
    // a kit that dropped these would shift the tone or put it on the right.
    ASSERT_EQ(m_System->Set3DSettings(0.0f, 1.0f, 1.0f), kAudioOK);
    ASSERT_EQ(m_System->Set3DListenerAttributes(0, Vector3f::zero, {0, 0, 40}, {0, 0, -1}, {0, 1, 0}), kAudioOK);
    ASSERT_EQ(m_System->Update(), kAudioOK);
    // Neither the settings nor an update opens the output; the first sound made below does.
    EXPECT_FALSE(kit.IsOutputOpen());

    AudioSound* sound = MakeTone(kKinds[0], Tone(1000.0f), kAudioMode3D);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(kit.IsOutputOpen());
    const AudioChannel channel = Play(sound);
    // On the right for a listener facing +z, but this one faces -z, so the source is behind it and
    // on its left. Its speed of 40 along z has a part of about 28 toward the source; with Doppler
    // on, the tone would rise to roughly 1082 Hz, well inside the scanned range.
    const Vector3f aheadOnTheRight{10, 0, 10};
    m_System->ChannelSet3DAttributes(channel, &aheadOnTheRight, nullptr);
    const StereoBlock block = Render(0.5);
    const double left = Rms(block, 0, kSettle, block.Frames());
    const double right = Rms(block, 1, kSettle, block.Frames());
    EXPECT_GT(left, 2.0 * right);
    EXPECT_NEAR(StrongestOf(block, 0, kRate, kSettle, block.Frames(), 900, 1200, 0.5), 1000.0, 1.0);
}

// Ignores the distance, so a gain of 0.5 in the output can have come from the callback alone.
float HalfGain(AudioChannel, float)
{
    return 0.5f;
}

// At the test's distance of 4 this gives 0.25. The distance must not be zero.
float DistanceGain(AudioChannel, float distance)
{
    return 1.0f / distance;
}

TEST_F(KitTest, The3DGainIsTheVolumeTimesTheRolloffCallback)
{
    AudioSound* plain = MakeTone(kKinds[0], Tone(1000.0f), kAudioMode3D);
    AudioSound* custom = MakeTone(kKinds[0], Tone(1000.0f), kAudioMode3D | kAudioModeCustomRolloff);
    ListenFromOrigin();
    const Vector3f ahead{0, 0, 4};
    // Each measurement uses the same position straight ahead, so panning is equal in all of them
    // and cancels in the ratios.
    auto measure = [&](AudioSound* sound, float volume) {
        const AudioChannel channel = Play(sound);
        m_System->ChannelSet3DAttributes(channel, &ahead, nullptr);
        m_System->ChannelSetVolume(channel, volume);
        const StereoBlock block = Render(0.2);
        m_System->ChannelStop(channel);
        return GoertzelAmplitude(block, 0, 1000, kRate, kSettle, block.Frames());
    };
    // Taken before a callback is set. The plain sound must measure the same afterwards, since the
    // callback applies to sounds made with the custom rolloff mode.
    const double reference = measure(plain, 1.0f);
    m_System->Set3DRolloffCallback(&HalfGain);
    EXPECT_NEAR(measure(plain, 1.0f) / reference, 1.0, 1e-4);
    // Volume 0.5 times the callback's 0.5 gives 0.25.
    EXPECT_NEAR(measure(custom, 0.5f) / reference, 0.25, 1e-4);
    m_System->Set3DRolloffCallback(&DistanceGain);
    EXPECT_NEAR(measure(custom, 1.0f) / reference, 0.25, 1e-4);
}

// The rolloff callback receives a channel and a distance but no system, so the test passes the
// system through this pointer.
AudioSystem* gStoppingSystem = nullptr;

// A rolloff callback that ends the channel it is asked about, as an engine callback may
// when the channel's sound ended while the device rendered on its own.
float StopTheChannel(AudioChannel channel, float)
{
    gStoppingSystem->ChannelStop(channel);
    return 1.0f;
}

TEST_F(KitTest, AChannelEndedFromTheRolloffCallbackIsLeftAlone)
{
    AudioSound* custom = MakeTone(kKinds[0], Tone(1000.0f), kAudioMode3D | kAudioModeCustomRolloff);
    ListenFromOrigin();
    const AudioChannel channel = Play(custom);
    gStoppingSystem = m_System.get();
    m_System->Set3DRolloffCallback(&StopTheChannel);
    const Vector3f ahead{0, 0, 4};
    // Stopping the channel from inside the callback must not turn this call or the update after it
    // into an error; the handle simply becomes stale.
    EXPECT_EQ(m_System->ChannelSet3DAttributes(channel, &ahead, nullptr), kAudioOK);
    EXPECT_EQ(m_System->Update(), kAudioOK);
    bool playing = true;
    EXPECT_EQ(m_System->ChannelIsPlaying(channel, &playing), kAudioErrInvalidHandle);
    // The callback goes first: once the pointer is null, a further call to StopTheChannel would go
    // through a null system.
    m_System->Set3DRolloffCallback(nullptr);
    gStoppingSystem = nullptr;
}

TEST_F(KitTest, DopplerShiftsByTheSpeedsAlongTheLine)
{
    // The speed of sound the expected values are built on. An approach at 50 gives 1000 * 343.3 /
    // 293.3, about 1170.5 Hz, and receding at 50 gives about 872.9 Hz.
    constexpr double c = 343.3;
    AudioSound* sound = MakeTone(kKinds[0], Tone(1000.0f, 2.0f), kAudioMode3D);
    struct Case
    {
        const char* name;
        Vector3f sourceVelocity;
        // The source's speed divides and the listener's multiplies: moving at 40 toward the source
        // gives 1000 * 383.3 / 343.3, about 1116.5 Hz. Motion across the line between them changes
        // nothing.
        Vector3f listenerVelocity;
        double expected;
    };
    // The source sits 10 units ahead; velocities toward the listener are along -z.
    const Case cases[] = {
        {"source approaching", {0, 0, -50}, {0, 0, 0}, 1000.0 * c / (c - 50)},
        {"source receding", {0, 0, 50}, {0, 0, 0}, 1000.0 * c / (c + 50)},
        {"listener approaching", {0, 0, 0}, {0, 0, 40}, 1000.0 * (c + 40) / c},
        {"sideways", {30, 0, 0}, {0, 0, 0}, 1000.0},
    };
    m_System->Set3DSettings(1.0f, 1.0f, 1.0f);
    const Vector3f ahead{0, 0, 10};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        ListenFromOrigin(k.listenerVelocity);
        const AudioChannel channel = Play(sound);
        m_System->ChannelSet3DAttributes(channel, &ahead, &k.sourceVelocity);
        const StereoBlock block = Render(0.5);
        // The scan covers 20 Hz either side of the expected value in steps of 0.5, fine enough for
        // the 1 Hz tolerance.
        EXPECT_NEAR(StrongestOf(block, 0, kRate, kSettle, block.Frames(), k.expected - 20, k.expected + 20, 0.5),
                    k.expected, 1.0);
        m_System->ChannelStop(channel);
    }
    // With the Doppler factor at 0, the approaching source of the first case keeps its 1000 Hz.
    m_System->Set3DSettings(0.0f, 1.0f, 1.0f);
    ListenFromOrigin();
    const AudioChannel channel = Play(sound);
    m_System->ChannelSet3DAttributes(channel, &ahead, &cases[0].sourceVelocity);
    const StereoBlock block = Render(0.5);
    EXPECT_NEAR(StrongestOf(block, 0, kRate, kSettle, block.Frames(), 980, 1020, 0.5), 1000.0, 1.0);
}

TEST_F(KitTest, PositionsSeekAndAdvanceInEveryKind)
{
    for (const SoundKind& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        AudioSound* sound = MakeTone(kind, Tone(1000.0f, 3.0f));
        const AudioChannel channel = Play(sound);
        ASSERT_EQ(m_System->ChannelSetPosition(channel, 1999, kAudioTimeUnitMilliseconds), kAudioOK);
        Render(0.5);
        unsigned ms = 0;
        ASSERT_EQ(m_System->ChannelGetPosition(channel, &ms, kAudioTimeUnitMilliseconds), kAudioOK);
        // 1999 ms plus the 500 ms rendered is 2499. The 25 ms of slack allows for positions that
        // advance in coarser steps than single frames.
        EXPECT_NEAR(ms, 2499.0, 25.0);
        unsigned length = 0;
        m_System->GetSoundLength(sound, &length, kAudioTimeUnitPCM);
        EXPECT_EQ(length, 3u * 44100u);
        // Valid positions lie below the length, 132300 frames here, so seeking to the length
        // itself is refused.
        EXPECT_EQ(m_System->ChannelSetPosition(channel, length, kAudioTimeUnitPCM), kAudioErrInvalidParam);
        m_System->ChannelStop(channel);
        m_System->ReleaseSound(sound);
    }
}

TEST_F(KitTest, LoopingStreamsAndSamplesPlayOnPastTheirEnd)
{
    for (const SoundKind& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        AudioSound* sound = MakeTone(kind, Tone(1000.0f, 0.1f));
        // Started paused so that looping is on before the first frame of this 0.1 s sound is
        // played.
        const AudioChannel channel = Play(sound, true);
        m_System->ChannelSetMode(channel, kAudioModeLoopNormal);
        m_System->ChannelSetPaused(channel, false);
        const StereoBlock block = Render(0.5);
        bool playing = false;
        EXPECT_EQ(m_System->ChannelIsPlaying(channel, &playing), kAudioOK);
        // The last 4800 frames are the final 0.1 s of a 0.5 s render, long after a sound that did
        // not loop would have ended.
        EXPECT_GT(Rms(block, 0, block.Frames() - 4800, block.Frames()), 0.05);
        m_System->ChannelSetMode(channel, kAudioModeLoopOff);
        // 0.4 s is four lengths of the sound: the channel has to be gone by then, not at the very
        // end of its current pass.
        Render(0.4);
        EXPECT_EQ(m_System->ChannelIsPlaying(channel, &playing), kAudioErrInvalidHandle);
    }
}

// Every kind loops over its whole length with no gap and reports its position within the
// loop; streams go back to their start over a loop longer than their queue of buffers, and
// do so on a voice whose source looped a sample just before.
TEST_F(KitTest, LoopsPlayTheWholeSoundWithoutAGapAndKeepTheirPosition)
{
    AudioSound* sample = MakeTone(kKinds[0], Tone(500.0f, 0.2f));
    for (const SoundKind& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        // The sample loops on the voice that the sound then takes (the first free one).
        const AudioChannel before = Play(sample);
        m_System->ChannelSetMode(before, kAudioModeLoopNormal);
        Render(0.05);
        m_System->ChannelStop(before);

        AudioSound* sound = MakeTone(kind, Tone(1000.0f, 1.0f));
        const AudioChannel channel = Play(sound, true);
        m_System->ChannelSetMode(channel, kAudioModeLoopNormal);
        m_System->ChannelSetPaused(channel, false);
        // 2.3 s runs through the 1 s sound twice and 300 ms into a third pass, which crosses the
        // loop point two times.
        const StereoBlock block = Render(2.3);
        // 10 ms windows over the block, past the start's ramp: none falls silent.
        const std::size_t window = kRate / 100;
        // Keeps the lowest level over the 480-frame windows. Each window holds ten periods of the
        // 1000 Hz tone, so a steady tone gives an even level and a gap at the loop point pulls its
        // window down.
        double quietest = 1.0;
        for (std::size_t at = kSettle; at + window <= block.Frames(); at += window)
            quietest = std::min(quietest, Rms(block, 0, at, at + window));
        EXPECT_GT(quietest, 0.05);
        unsigned ms = 0;
        ASSERT_EQ(m_System->ChannelGetPosition(channel, &ms, kAudioTimeUnitMilliseconds), kAudioOK);
        // The position counts within the loop: 2300 ms played is reported as about 300.
        EXPECT_NEAR(ms, 300.0, 25.0);
        m_System->ChannelStop(channel);
        m_System->ReleaseSound(sound);
    }
}

TEST_F(KitTest, MultichannelFilesReachTheirSpeakersInEitherOrder)
{
    TestTone three;
    // One frequency per channel in file order, so the tone heard on a side tells which channel of
    // the file was sent there.
    three.sineHz = {500.0f, 1000.0f, 1500.0f};
    three.seconds = 0.5f;
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        double left;
        double right;
    };
    // Vorbis orders three channels left, centre, right; WAV left, right, centre.
    const Case cases[] = {{"ogg", WriteTestToneOgg({three}), 500, 1500}, {"wav", WriteTestToneWav(three), 500, 1000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioSound* sound = MakeSound(c.bytes);
        ASSERT_NE(sound, nullptr);
        int channels = 0;
        m_System->GetSoundFormat(sound, &channels, nullptr);
        EXPECT_EQ(channels, 3);
        const AudioChannel channel = Play(sound);
        const StereoBlock block = Render(0.3);
        // Steps of 50 from 400 land exactly on 500, 1000 and 1500, so the tolerance of 1 Hz
        // accepts one candidate. The scan picks the strongest, which leaves room for a weaker
        // share of the centre channel on both sides.
        EXPECT_NEAR(StrongestOf(block, 0, kRate, kSettle, block.Frames(), 400, 1600, 50), c.left, 1.0);
        EXPECT_NEAR(StrongestOf(block, 1, kRate, kSettle, block.Frames(), 400, 1600, 50), c.right, 1.0);
        m_System->ChannelStop(channel);
    }
}

} // namespace
