/*
 * Takes sound files generated in memory, damages them or gives them formats that cannot be played,
 * and checks that MakeSound returns null and leaves an error in m_LastResult. Each damaged case
 * starts from a short tone file written whole, so only the patched or cut bytes can cause the
 * refusal. The refusal test makes every case twice, with and without the stream flag. A
 * counterpart test checks that chained Ogg links sharing one format are still accepted.
 */
#include "Tests/Runtime/Audio/openal/LoopbackFixture.h"
#include "Tools/TestSounds/TestSoundWriter.h"

#include <functional>

namespace
{

TestTone MonoTone()
{
    TestTone tone;
    tone.seconds = 0.1f;
    return tone;
}

// Stores the value low byte first, as RIFF headers do. There is no bounds check, so at + 4 must
// not pass the end of bytes.
void PutU32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutU16At(std::vector<std::uint8_t>& bytes, std::size_t at, unsigned value)
{
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The callback gets the vector itself, so it may shorten the file as well as patch fields.
std::vector<std::uint8_t> Wav(const std::function<void(std::vector<std::uint8_t>&)>& damage)
{
    std::vector<std::uint8_t> bytes = WriteTestToneWav(MonoTone());
    damage(bytes);
    return bytes;
}

struct BadCase
{
    const char* name;
    std::vector<std::uint8_t> bytes;
    unsigned mode;
};

class DecoderBadInputTest : public LoopbackFixture
{
};

// Offsets of the 44-byte header the writer makes: format tag 20, channels 22, rate 24,
// block align 32, bits 34, data size 40.
TEST_F(DecoderBadInputTest, DamagedOrUnsupportedDataMakesNoSound)
{
    TestTone stereoLink;
    stereoLink.frequency = 22050;
    stereoLink.sineHz = {300.0f, 600.0f};
    stereoLink.seconds = 0.1f;
    TestTone nine = MonoTone();
    nine.sineHz.assign(9, 440.0f);
    // The nine-channel WAV also sets block align to 18, nine 16-bit samples, so the two fields
    // agree and only the channel count is left to object to.
    const BadCase cases[] = {
        {"empty", {}, 0},
        {"not a sound", std::vector<std::uint8_t>(64, 0x5a), 0},
        {"wav data size past the end", Wav([](auto& b) { PutU32At(b, 40, 0x7fffffff); }), 0},
        {"wav data size overflowing", Wav([](auto& b) { PutU32At(b, 40, 0xffffffff); }), 0},
        {"wav zero block align", Wav([](auto& b) { PutU16At(b, 32, 0); }), 0},
        {"wav unknown encoding", Wav([](auto& b) { PutU16At(b, 20, 2); }), 0},
        {"wav zero rate", Wav([](auto& b) { PutU32At(b, 24, 0); }), 0},
        {"wav zero channels", Wav([](auto& b) { PutU16At(b, 22, 0); }), 0},
        {"wav nine channels", Wav([](auto& b) { PutU16At(b, 22, 9); PutU16At(b, 32, 18); }), 0},
        {"wav truncated header", Wav([](auto& b) { b.resize(30); }), 0},
        {"ogg links of different formats", WriteTestToneOgg({MonoTone(), stereoLink}), 0},
        {"ogg nine channels", WriteTestToneOgg({nine}), 0},
        {"ogg truncated", [] { auto b = WriteTestToneOgg({MonoTone()}); b.resize(60); return b; }(), 0},
        {"raw without a format", WriteTestToneRaw(MonoTone()), kAudioModeOpenRaw},
    };
    for (const BadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (unsigned stream : {0u, unsigned(kAudioModeCreateStream)})
        {
            AudioCreateSoundInfo info;
            // Raw data has no header, so channel count and rate are supplied here; the sample
            // format stays at its default.
            if (c.mode == kAudioModeOpenRaw)
            {
                info.channelCount = 1;
                info.defaultFrequency = 44100;
            }
            EXPECT_EQ(MakeSound(c.bytes, kAudioMode2D | c.mode | stream, info), nullptr);
            EXPECT_NE(m_LastResult, kAudioOK);
        }
    }
}

TEST_F(DecoderBadInputTest, ChainedLinksOfOneFormatPlayAsOneSound)
{
    TestTone second = MonoTone();
    second.sineHz = {880.0f};
    AudioSound* sound = MakeSound(WriteTestToneOgg({MonoTone(), second}));
    ASSERT_NE(sound, nullptr);
    unsigned frames = 0;
    m_System->GetSoundLength(sound, &frames, kAudioTimeUnitPCM);
    // Each link lasts 0.1 s at 44100 Hz, which is 4410 frames, so the joined sound must report
    // 8820.
    EXPECT_EQ(frames, 2u * 4410u);
}

} // namespace
