/*
 * Compares the memory Vorbis decoder with vorbisfile as the reference, and checks the float to
 * 16-bit conversion on its own. Tones are encoded to Ogg in memory, opened through both decoders
 * and drained by ReadAll, and the sample vectors must match exactly, also after seeks. The
 * fixture's setup cache is passed to each memory decoder that is opened, and one test queries it
 * directly to see that equal headers give the same setup. Chained, cut or non-Ogg data must be
 * turned down with null.
 */
#include "Runtime/Audio/openal/PcmConversion.h"
#include "Runtime/Audio/openal/VorbisMemoryDecoder.h"
#include "Tools/TestSounds/TestSoundWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

TestTone VorbisTone(int frequency, std::vector<float> sineHz, float seconds)
{
    TestTone tone;
    tone.frequency = frequency;
    tone.sineHz = std::move(sineHz);
    tone.seconds = seconds;
    return tone;
}

// The whole sound read in blocks of `block` frames.
std::vector<std::int16_t> ReadAll(PcmDecoder& decoder, long block)
{
    std::vector<std::int16_t> samples;
    // Read counts in frames while the buffer holds interleaved samples, hence the factor of
    // channels here and in the insert below.
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(block * decoder.channels));
    for (;;)
    {
        // A read may return fewer frames than asked for, so only zero or a negative count ends the
        // loop. An error therefore looks like the end of the sound, and callers notice it by
        // comparing the samples.
        const long got = decoder.Read(buffer.data(), block);
        if (got <= 0)
            break;
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + got * decoder.channels);
    }
    return samples;
}

std::unique_ptr<PcmDecoder> Reference(const std::vector<std::uint8_t>& bytes)
{
    int result = 0;
    auto decoder = OpenVorbisFileDecoder(bytes.data(), bytes.size(), &result);
    // The ASSERT macros need a function returning void, so a failed open is only recorded here and
    // the null pointer still goes to the caller.
    EXPECT_NE(decoder, nullptr);
    return decoder;
}

struct FileCase
{
    const char* name;
    TestTone tone;
};

class VorbisMemoryDecoderTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // cache, shared by all decoders opened within it.
    VorbisSetupCache m_Setups;
};

// The decoder gives vorbisfile's samples, length and layout, whatever the block size read.
TEST_F(VorbisMemoryDecoderTest, DecodesWhatVorbisfileDecodes)
{
    const FileCase cases[] = {
        {"mono 44.1 kHz", VorbisTone(44100, {440.0f}, 0.5f)},
        {"stereo 22.05 kHz", VorbisTone(22050, {300.0f, 600.0f}, 0.3f)},
        {"three channels", VorbisTone(44100, {100.0f, 200.0f, 300.0f}, 0.2f)},
        {"shorter than one block", VorbisTone(44100, {1000.0f}, 0.01f)},
    };
    for (const FileCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = WriteTestToneOgg({c.tone});
        auto reference = Reference(bytes);
        auto decoder = OpenVorbisMemoryDecoder(bytes.data(), bytes.size(), m_Setups);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->channels, reference->channels);
        EXPECT_EQ(decoder->frequency, reference->frequency);
        EXPECT_EQ(decoder->totalFrames, reference->totalFrames);
        EXPECT_EQ(decoder->order, ChannelOrder::kVorbis);
        const std::vector<std::int16_t> expected = ReadAll(*reference, 4096);
        // Ties the reference to its own stated length, so that two decoders stopping early at the
        // same place cannot pass as equal.
        EXPECT_EQ(expected.size(), static_cast<std::size_t>(reference->totalFrames * reference->channels));
        // One frame per call, an odd size, and a size above the longest case (0.5 s at 44100 Hz is
        // 22050 frames), which asks for the whole sound at once.
        for (long block : {1L, 333L, 100000L})
        {
            SCOPED_TRACE(block);
            // The same decoder serves all block sizes, and the previous pass left it at the end,
            // so each pass has to rewind first.
            ASSERT_TRUE(decoder->SeekFrame(0));
            EXPECT_EQ(ReadAll(*decoder, block), expected);
        }
    }
}

// A rewind mid-way starts again at the first sample; a seek elsewhere lands where
// vorbisfile lands, and a later rewind comes back to the start.
TEST_F(VorbisMemoryDecoderTest, SeeksAndRewindsMidWay)
{
    const std::vector<std::uint8_t> bytes = WriteTestToneOgg({VorbisTone(44100, {440.0f, 880.0f}, 0.5f)});
    auto decoder = OpenVorbisMemoryDecoder(bytes.data(), bytes.size(), m_Setups);
    ASSERT_NE(decoder, nullptr);
    // The temporary reference decoder lives until the end of this full expression, long enough for
    // ReadAll to drain it.
    const std::vector<std::int16_t> whole = ReadAll(*Reference(bytes), 4096);
    std::vector<std::int16_t> part(2000 * 2);
    // The sound has 22050 frames, so 2000 stops well inside it and the rewind happens with
    // decoding under way.
    ASSERT_EQ(decoder->Read(part.data(), 2000), 2000);
    ASSERT_TRUE(decoder->SeekFrame(0));
    EXPECT_EQ(ReadAll(*decoder, 512), whole);

    auto reference = Reference(bytes);
    ASSERT_TRUE(reference->SeekFrame(12345));
    ASSERT_TRUE(decoder->SeekFrame(12345));
    // Both decoders read from frame 12345 to the end, so a landing point that is off by even one
    // frame changes the length as well as the samples.
    EXPECT_EQ(ReadAll(*decoder, 700), ReadAll(*reference, 700));
    // Frame 441000 lies far past the 22050 frames of the sound, so the seek must be refused.
    EXPECT_FALSE(decoder->SeekFrame(10 * 44100));

    // The rewind must also work after a refused seek and with the decoder drained by the read
    // before it.
    ASSERT_TRUE(decoder->SeekFrame(0));
    EXPECT_EQ(ReadAll(*decoder, 4096), whole);
}

// Chained links and data that is no Vorbis stream are left to vorbisfile and the other
// readers.
TEST_F(VorbisMemoryDecoderTest, LeavesChainedAndDamagedDataToVorbisfile)
{
    const TestTone link = VorbisTone(44100, {440.0f}, 0.1f);
    std::vector<std::uint8_t> truncatedHeaders = WriteTestToneOgg({link});
    truncatedHeaders.resize(60);
    const std::vector<std::uint8_t> cases[] = {
        WriteTestToneOgg({link, VorbisTone(44100, {880.0f}, 0.1f)}),
        truncatedHeaders,
        WriteTestToneWav(link),
        {},
    };
    // The last case is an empty vector, whose data() may be null, so opening has to cope with a
    // size of zero.
    for (const auto& bytes : cases)
        EXPECT_EQ(OpenVorbisMemoryDecoder(bytes.data(), bytes.size(), m_Setups), nullptr);
}

// Decoders of equal header bytes share one setup, wherever the bytes are; it lives while
// a decoder uses it.
TEST_F(VorbisMemoryDecoderTest, EqualHeadersShareOneSetup)
{
    const std::vector<std::uint8_t> first = WriteTestToneOgg({VorbisTone(44100, {440.0f}, 0.1f)});
    const std::vector<std::uint8_t> copy = first;
    const std::vector<std::uint8_t> other = WriteTestToneOgg({VorbisTone(22050, {440.0f, 660.0f}, 0.1f)});
    auto setup = m_Setups.Find(first.data(), first.size());
    ASSERT_NE(setup, nullptr);
    // This compares pointers: the copy has equal bytes at another address, so a match shows that
    // the lookup goes by content. The setup held above keeps the shared object alive meanwhile.
    EXPECT_EQ(m_Setups.Find(copy.data(), copy.size()), setup);
    EXPECT_NE(m_Setups.Find(other.data(), other.size()), setup);
    // Forty bytes end inside the first Ogg page, so no header can be read in full and there is no
    // setup to return.
    EXPECT_EQ(m_Setups.Find(first.data(), 40), nullptr);
}

TEST(InterleaveToPcm16Test, RoundsToNearestEvenAndSaturates)
{
    // One step of the 16-bit output. Halves go to the even neighbour, so 1.5 and 2.5 steps both
    // give 2 and 0.5 gives 0. Full scale 1.0 would be 32768, one above the largest value, and
    // saturates to 32767, while -1.0 fits exactly. NaN is pinned to the minimum.
    constexpr float kStep = 1.0f / 32768.0f;
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float in;
        std::int16_t out;
    } cases[] = {
        {0.0f, 0},
        {0.5f * kStep, 0},
        {1.5f * kStep, 2},
        {-1.5f * kStep, -2},
        {2.5f * kStep, 2},
        {0.6f * kStep, 1},
        {-0.6f * kStep, -1},
        {0.5f, 16384},
        {1.0f, 32767},
        {-1.0f, -32768},
        {3.0f, 32767},
        {-3.0f, -32768},
        {infinity, 32767},
        {-infinity, -32768},
        {std::numeric_limits<float>::quiet_NaN(), -32768},
    };
    // Each value in every channel of 1, 2 and 3-channel layouts, with the other channels
    // holding other values so that a mixed-up channel shows.
    for (int channels = 1; channels <= 3; ++channels)
    {
        SCOPED_TRACE(channels);
        const long frames = static_cast<long>(std::size(cases));
        std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels));
        std::vector<const float*> pointers;
        for (int channel = 0; channel < channels; ++channel)
        {
            // Each channel is the case list shifted by its own index. With 15 cases and three
            // channels, frame 14 holds cases 14, 0 and 1.
            for (long i = 0; i < frames; ++i)
                planes[channel].push_back(cases[(i + channel) % frames].in);
            // The address is taken only once the plane is full, because push_back may move its
            // storage.
            pointers.push_back(planes[channel].data());
        }
        // Prefilled with 1 so that a sample left unwritten shows up where another value, such as
        // 0, is expected.
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames * channels), 1);
        InterleaveToPcm16(pointers.data(), channels, frames, out.data());
        for (long i = 0; i < frames; ++i)
            for (int channel = 0; channel < channels; ++channel)
                EXPECT_EQ(out[static_cast<std::size_t>(i * channels + channel)], cases[(i + channel) % frames].out)
                    << "frame " << i << " channel " << channel;
    }
}

} // namespace
