// Ogg Vorbis read through the file callbacks while its bytes still arrive: the test holds
// the file and lets its bytes in step by step, as a download does.
#include "Tests/Runtime/Audio/openal/GrowingFile.h"
#include "Tests/Runtime/Audio/openal/LoopbackFixture.h"
#include "Tools/TestSounds/TestSoundWriter.h"

namespace
{
struct OggPage
{
    std::size_t offset;
    std::int64_t granule;
};

// The pages of an Ogg file: where each starts and the sample position it ends at.
std::vector<OggPage> PagesOf(const std::vector<std::uint8_t>& bytes)
{
    std::vector<OggPage> pages;
    for (std::size_t at = 0; at + 27 <= bytes.size();)
    {
        std::int64_t granule = 0;
        for (int i = 7; i >= 0; --i)
            granule = (granule << 8) | bytes[at + 6 + std::size_t(i)];
        std::size_t length = 27 + bytes[at + 26];
        for (int i = 0; i < bytes[at + 26]; ++i)
            length += bytes[at + 27 + std::size_t(i)];
        pages.push_back({at, granule});
        at += length;
    }
    return pages;
}

class VorbisStreamTest : public LoopbackFixture
{
protected:
    int MakeStream(GrowingFile& file, AudioSound** sound)
    {
        return m_System->CreateSound(&file, kAudioModeCreateStream | kAudioModeSoftware | kAudioMode2D, file.Info(),
                                     sound);
    }

    bool Alive(AudioChannel channel)
    {
        bool playing = false;
        return m_System->ChannelIsPlaying(channel, &playing) == kAudioOK;
    }
};

TEST_F(VorbisStreamTest, ASoundPlaysWhileItsBytesArriveAndWaitsSilentWhereTheyEnd)
{
    TestTone tone;
    tone.frequency = 44100;
    tone.sineHz = {660.0f};
    tone.seconds = 12.0f;
    GrowingFile file;
    file.bytes = WriteTestToneOgg({tone});

    // Before the identification page is whole there is no sound to make.
    AudioSound* sound = nullptr;
    file.arrived = 20;
    EXPECT_EQ(MakeStream(file, &sound), kAudioErrNotReady);
    file.arrived = 50;
    EXPECT_EQ(MakeStream(file, &sound), kAudioErrNotReady);
    EXPECT_EQ(file.opens, file.closes);
    file.arrived = 58;
    ASSERT_EQ(MakeStream(file, &sound), kAudioOK);
    ASSERT_NE(sound, nullptr);
    int channels = 0;
    int bits = 0;
    EXPECT_EQ(m_System->GetSoundFormat(sound, &channels, &bits), kAudioOK);
    EXPECT_EQ(channels, 1);

    // The other headers have not come: the voice waits silent and stays.
    const AudioChannel channel = Play(sound);
    const StereoBlock waiting = Render(0.2);
    m_System->Update();
    EXPECT_LT(Rms(waiting, 0, 0, waiting.Frames()), 1e-4);
    EXPECT_TRUE(Alive(channel));

    // About half the pages: the sound plays at its frequency, then the voice waits at the
    // end of the bytes instead of ending.
    const std::vector<OggPage> pages = PagesOf(file.bytes);
    ASSERT_GT(pages.size(), 6u);
    const std::size_t half = pages.size() / 2;
    file.arrived = pages[half].offset;
    const double heard = double(pages[half - 1].granule) / tone.frequency;
    ASSERT_GT(heard, 1.0);
    const StereoBlock first = Render(heard + 0.5);
    m_System->Update();
    EXPECT_NEAR(StrongestOf(first, 0, kRate, 4800, 4800 + kRate / 2, 400.0, 900.0, 20.0), 660.0, 20.0);
    EXPECT_GT(Rms(first, 0, 4800, 4800 + kRate / 2), 0.1);
    EXPECT_LT(Rms(first, 0, first.Frames() - 4800, first.Frames()), 1e-4);
    EXPECT_TRUE(Alive(channel));

    // The rest comes: the sound resumes, and ends with the file.
    file.arrived = file.bytes.size();
    file.complete = true;
    const StereoBlock rest = Render(0.5);
    m_System->Update();
    EXPECT_NEAR(StrongestOf(rest, 0, kRate, 4800, rest.Frames(), 400.0, 900.0, 20.0), 660.0, 20.0);
    Render(tone.seconds - heard + 0.5);
    m_System->Update();
    EXPECT_FALSE(Alive(channel));
    EXPECT_EQ(m_System->ReleaseSound(sound), kAudioOK);
    EXPECT_EQ(file.opens, file.closes);
}

TEST_F(VorbisStreamTest, FilesThatAreNoVorbisAreRefused)
{
    TestTone tone;
    GrowingFile wave;
    wave.bytes = WriteTestToneWav(tone);
    wave.arrived = wave.bytes.size();
    wave.complete = true;
    AudioSound* sound = nullptr;
    EXPECT_EQ(MakeStream(wave, &sound), kAudioErrFormat);

    // A complete file that ends inside its identification page.
    GrowingFile cut;
    cut.bytes = WriteTestToneOgg({tone});
    cut.bytes.resize(45);
    cut.arrived = cut.bytes.size();
    cut.complete = true;
    EXPECT_EQ(MakeStream(cut, &sound), kAudioErrFormat);
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(wave.opens, wave.closes);
    EXPECT_EQ(cut.opens, cut.closes);
}
} // namespace
