/*
 * Checks how a clip turns bytes into sound: decoding or streaming, queued PCM, wave and Ogg
 * headers, and audio fed by a movie. The fixture loads a clip as it makes it, so a test can look
 * at the result as soon as MakeClip returns. WavOfSize builds files of an exact byte count to hit
 * the size limit between the loading modes. FakeMovie gives a clip its rate, channel count and
 * duration, and the test queues the samples.
 */
#include "Runtime/Audio/AudioClipMovieSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Tests/Runtime/Audio/AudioSceneFixture.h"
#include "Tools/TestSounds/TestSoundWriter.h"

#include <cstring>
#include <limits>

namespace
{

class AudioClipTest : public AudioSceneTest
{
};

// A WAV file of exactly `bytes` bytes: the 44-byte header and mono 16-bit samples.
std::vector<std::uint8_t> WavOfSize(std::size_t bytes)
{
    // The extra millisecond, about 44 samples, makes the written file longer than needed, so the
    // resize cuts real samples and does not pad with zeros.
    TestTone tone;
    tone.seconds = static_cast<float>((bytes - 44) / 2) / 44100.0f + 0.001f;
    std::vector<std::uint8_t> wav = WriteTestToneWav(tone);
    wav.resize(bytes);
    // The cut leaves both size fields stale. The data size counts what follows the 44-byte header
    // and the RIFF size all but the first 8 bytes, so a file of 180000 bytes holds 179956 and
    // 179992.
    const std::uint32_t dataSize = static_cast<std::uint32_t>(bytes - 44);
    std::memcpy(wav.data() + 40, &dataSize, 4);
    const std::uint32_t riffSize = static_cast<std::uint32_t>(bytes - 8);
    std::memcpy(wav.data() + 4, &riffSize, 4);
    return wav;
}

TEST_F(AudioClipTest, ShortClipsAreDecodedIntoMemoryAndLongOnesStreamedUnlessAskedToDecompress)
{
    struct Case
    {
        std::size_t bytes;
        bool decompressOnLoad;
        bool decoded;
    };
    // The limit lies at 180000 bytes: one byte less is decoded, the limit itself is streamed
    // unless decompressOnLoad is set. 179999 leaves 179955 data bytes, which are 89977 samples and
    // one spare byte that the integer division below drops.
    const Case cases[] = {{179999, false, true}, {180000, false, false}, {180000, true, true}, {400000, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        AudioClip* clip = MakeClip(WavOfSize(c.bytes), false, c.decompressOnLoad);
        EXPECT_TRUE(clip->IsReadyToPlay());
        EXPECT_EQ(clip->IsDecodedInMemory(), c.decoded);
        // A streamed clip already holds one open instance after loading, before a source plays it.
        EXPECT_EQ(clip->GetStreamInstanceCount(), c.decoded ? 0u : 1u);
        EXPECT_EQ(clip->GetChannels(), 1);
        EXPECT_EQ(clip->GetFrequency(), 44100);
        EXPECT_EQ(clip->GetBitsPerSample(), 16);
        EXPECT_EQ(clip->GetSamples(), static_cast<int>((c.bytes - 44) / 2));
        EXPECT_NEAR(clip->GetLength(), static_cast<float>((c.bytes - 44) / 2) / 44100.0f, 0.001f);
    }
}

TEST_F(AudioClipTest, EachConcurrentPlayerOfAStreamedClipGetsItsOwnInstanceReusedOnceEnded)
{
    AudioClip* clip = MakeClip(WavOfSize(200000), false, false);
    AudioSource* first = AddSource(MakeObject("first", Vector3f::zero), clip);
    AudioSource* second = AddSource(MakeObject("second", Vector3f::zero), clip);
    first->Play();
    second->Play();
    EXPECT_EQ(clip->GetStreamInstanceCount(), 2u);
    EXPECT_TRUE(first->IsPlaying());
    EXPECT_TRUE(second->IsPlaying());
    first->Stop();
    AudioSource* third = AddSource(MakeObject("third", Vector3f::zero), clip);
    third->Play();
    // The stopped player's instance went to the third source; without reuse the count would be 3.
    EXPECT_EQ(clip->GetStreamInstanceCount(), 2u);
    EXPECT_TRUE(third->IsPlaying());
    EXPECT_TRUE(second->IsPlaying());
}

TEST_F(AudioClipTest, DataTheKitCannotReadLeavesNoSoundAndLogsWhy)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool decompress;
        const char* error;
    };
    // Far above the 180000-byte limit and without decompression, so this garbage takes the
    // streaming path and gets that path's message.
    std::vector<std::uint8_t> mp3(300000, 0xff);
    const Case cases[] = {
        {"garbage in memory", std::vector<std::uint8_t>(100, 7), true, "Error loading audio data into FMOD"},
        {"garbage streamed", mp3, false,
         "Error loading audio (stream) data into FMOD (Unsupported or damaged sound data.)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioClip* clip = MakeClip(c.bytes, false, c.decompress);
        EXPECT_FALSE(clip->IsReadyToPlay());
        ASSERT_FALSE(Errors().empty());
        EXPECT_EQ(Errors().back(), c.error);
        AudioSource* source = AddSource(MakeObject("speaker", Vector3f::zero), clip);
        source->Play();
        EXPECT_FALSE(source->IsPlaying());
    }
}

TEST_F(AudioClipTest, TheQueueHoldsAtMost65535BytesAndReadsWholeRequestsOnly)
{
    AudioClip* clip = MakeClip({}, false);
    std::vector<std::uint8_t> bytes(65536, 1);
    EXPECT_FALSE(clip->QueueAudioData(bytes.data(), 65536));
    EXPECT_TRUE(clip->QueueAudioData(bytes.data(), 65535));
    EXPECT_FALSE(clip->QueueAudioData(bytes.data(), 1));
    std::vector<std::uint8_t> out(70000);
    // A request for more than is held fails and leaves the data in place, as the next read shows.
    // That read leaves 535 bytes, so 100 more fit.
    EXPECT_FALSE(clip->ReadQueuedAudio(out.data(), 65536));
    EXPECT_TRUE(clip->ReadQueuedAudio(out.data(), 65000));
    EXPECT_TRUE(clip->QueueAudioData(bytes.data(), 100));
    clip->ClearAudioQueue();
    EXPECT_FALSE(clip->ReadQueuedAudio(out.data(), 1));
}

TEST_F(AudioClipTest, OggVorbisHeadersAreRecognisedWithTheirChannelCount)
{
    TestTone tone;
    tone.sineHz = {100, 200, 300};
    tone.seconds = 0.05f;
    const std::vector<std::uint8_t> ogg = WriteTestToneOgg({tone});
    int channels = 0;
    EXPECT_TRUE(IsOggVorbisHeader(ogg.data(), ogg.size(), &channels));
    EXPECT_EQ(channels, 3);
    const std::vector<std::uint8_t> wav = WriteTestToneWav(tone);
    EXPECT_FALSE(IsOggVorbisHeader(wav.data(), wav.size(), &channels));
    EXPECT_FALSE(IsOggVorbisHeader(ogg.data(), 39, &channels));
    std::vector<std::uint8_t> continued = ogg;
    // Byte 5 of an Ogg page holds its flags, and bit 0 marks a packet continued from the page
    // before, which cannot open a stream.
    continued[5] |= 0x01;
    EXPECT_FALSE(IsOggVorbisHeader(continued.data(), continued.size(), &channels));
}

TEST_F(AudioClipTest, RawSamplesAreWrappedInAPcmWaveHeader)
{
    const std::uint8_t samples[4] = {1, 2, 3, 4};
    AudioClip* clip = MakeClip({}, false);
    // Four bytes of 16-bit stereo are one sample frame. With the 44-byte header the file has 48
    // bytes, its RIFF size is 40, and its byte rate is 22050 frames of 4 bytes, 88200.
    clip->ConvertRawToWav(22050, sizeof samples, 2, 16, samples);
    const std::vector<std::uint8_t>& data = clip->GetAudioData();
    ASSERT_EQ(data.size(), 48u);
    auto u32 = [&](std::size_t at) { std::uint32_t v; std::memcpy(&v, data.data() + at, 4); return v; };
    auto u16 = [&](std::size_t at) { std::uint16_t v; std::memcpy(&v, data.data() + at, 2); return v; };
    EXPECT_EQ(std::memcmp(data.data(), "RIFF", 4), 0);
    EXPECT_EQ(u32(4), 40u);
    EXPECT_EQ(std::memcmp(data.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1u);
    EXPECT_EQ(u16(22), 2u);
    EXPECT_EQ(u32(24), 22050u);
    EXPECT_EQ(u32(28), 22050u * 4);
    EXPECT_EQ(u16(32), 4u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(std::memcmp(data.data() + 36, "data", 4), 0);
    EXPECT_EQ(u32(40), 4u);
    EXPECT_EQ(data[47], 4);
    EXPECT_EQ(clip->GetType(), kAudioSoundTypeWav);
    EXPECT_EQ(clip->GetFormat(), kAudioFormatPCM16);
}

// Remembers the channel it is given, so a test can compare it with the source's, and lets the test
// change its duration.
class FakeMovie : public AudioClipMovieSource
{
public:
    int GetMovieAudioChannelCount() const override { return 1; }
    int GetMovieAudioRate() const override { return 48000; }
    double GetMovieDuration() const override { return duration; }
    void SetAudioChannel(AudioChannel value) override { channel = value; }
    void DetachAudioClip(AudioClip*) override {}

    double duration = 10.0;
    AudioChannel channel;
};

TEST_F(AudioClipTest, AMovieStreamPlaysQueuedPcmAndWaitsWhenTheQueueRunsDry)
{
    FakeMovie movie;
    AudioClip* clip = MakeClip({}, false);
    clip->SetMovieSource(&movie);
    EXPECT_EQ(clip->GetSamples(), 480000);
    EXPECT_FLOAT_EQ(clip->GetLength(), 10.0f);
    AudioSource* source = AddSource(MakeObject("screen", Vector3f::zero), clip);
    source->Play();
    ASSERT_TRUE(source->IsPlaying());
    EXPECT_EQ(movie.channel, source->GetMainChannel());

    TestTone tone;
    tone.frequency = 48000;
    tone.sineHz = {750.0f};
    tone.seconds = 2.0f;
    const std::vector<std::int16_t> pcm = TestToneSamples(tone);
    std::size_t fed = 0;
    // Queues up to `bytes` bytes in blocks of at most 4096 and stops at the first refusal. `fed`
    // moves on accepted blocks alone, so the tone goes on without a gap at the next call.
    auto feed = [&](std::size_t bytes) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(pcm.data());
        while (bytes > 0 && clip->QueueAudioData(data + fed, std::min<std::size_t>(bytes, 4096)))
        {
            fed += std::min<std::size_t>(bytes, 4096);
            bytes -= std::min<std::size_t>(bytes, 4096);
        }
    };
    ClearOutput();
    for (int frame = 0; frame < 20; ++frame)
    {
        // One frame lasts 960 mono samples, 1920 bytes, and twice that is offered. Both loops
        // together take at most 153600 of the tone's 192000 bytes, so `pcm` is not overrun.
        feed(48000 / 50 * 2 * 2);
        Frame();
    }
    StereoBlock heard = OutputSince(5);
    EXPECT_NEAR(StrongestOf(heard, 0, kRate, 0, heard.Frames(), 500, 1000, 10), 750.0, 10.0);
    // Nothing queued: the voice starves but lives, and goes on when data comes.
    Frames(10);
    EXPECT_TRUE(source->IsPlaying());
    ClearOutput();
    for (int frame = 0; frame < 20; ++frame)
    {
        feed(48000 / 50 * 2 * 2);
        Frame();
    }
    heard = OutputSince(5);
    EXPECT_GT(GoertzelAmplitude(heard, 0, 750, kRate, 0, heard.Frames()), 0.05);
    // The movie is a local and the clip lives until TearDown, so the link is cut while both exist.
    clip->SetMovieSource(nullptr);
}

TEST_F(AudioClipTest, MovieLengthsSaturateInsteadOfOverflowing)
{
    FakeMovie movie;
    movie.duration = 1e12;
    AudioClip* clip = MakeClip({}, false);
    clip->SetMovieSource(&movie);
    // 1e12 seconds at 48000 Hz are 4.8e16 samples, far beyond an int, so the count stops at the
    // largest value.
    EXPECT_EQ(clip->GetSamples(), std::numeric_limits<int>::max());
    EXPECT_EQ(clip->GetMovieStreamLength(), std::numeric_limits<unsigned>::max());
    // The clip asks the movie again at each call, so the change shows without setting the source
    // anew. A negative duration counts as no samples, yet the stream length stays at its maximum.
    movie.duration = -1.0;
    EXPECT_EQ(clip->GetSamples(), 0);
    EXPECT_EQ(clip->GetMovieStreamLength(), std::numeric_limits<unsigned>::max());
    clip->SetMovieSource(nullptr);
}

} // namespace
