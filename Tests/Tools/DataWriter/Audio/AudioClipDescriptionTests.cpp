// Sounds in data descriptions: WAV and Ogg Vorbis files and tones stored whole as the clip's
// data with the kit's type and format of them, test movies made by the writer, and the
// sounds the writer refuses. Every sound is made by the test itself.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKit.h"
#include "Runtime/Audio/openal/PcmDecoder.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"
#include "Tools/DataWriter/Audio/AudioClipDescription.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Video/MovieDescription.h"
#include "Tools/SerializedDump/SerializedDump.h"
#include "Tools/TestSounds/TestSoundWriter.h"

#include <gtest/gtest.h>

#include <fstream>

namespace audio_clip_description_tests
{
using Json = nlohmann::ordered_json;

// A WAV file of 8-bit unsigned samples: a ramp over one channel.
std::vector<std::uint8_t> EightBitWav(int frequency, std::uint32_t samples)
{
    std::vector<std::uint8_t> out;
    // Copies the four characters without the terminating zero, as chunk names are stored.
    auto tag = [&](const char* text) { out.insert(out.end(), text, text + 4); };
    // Shifting out the low byte first gives the little-endian order WAV needs on any host.
    auto u32 = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t value) {
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    tag("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make 36, plus one byte per sample. 400 samples give 436.
    u32(36 + samples);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    // Format 1 is plain PCM, followed by the channel count.
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(frequency));
    // Bytes per second: with one channel of one byte per sample it equals the frequency.
    u32(static_cast<std::uint32_t>(frequency));
    u16(1);
    u16(8);
    tag("data");
    u32(samples);
    // The cast wraps the ramp after 255, so sample 256 is 0 again.
    for (std::uint32_t i = 0; i < samples; ++i)
        out.push_back(static_cast<std::uint8_t>(i));
    return out;
}

// Each test describes an object, has it written to a serialized file in its own temporary folder
// and checks the values dumped from that file, so the assertions see what was stored and not what
// was described.
class AudioClipDescription : public ::testing::Test
{
protected:
    // Runs once before the suite's first test, as the classes and the description keys must be
    // known before anything is written.
    static void SetUpTestSuite()
    {
        AudioClip::RegisterClass();
        MovieTexture::RegisterClass();
        RegisterAudioClipDescription();
        RegisterMovieDescription();
    }

    // The stream closes when it goes out of scope, so the file is complete once the caller has the
    // path. An existing file of that name is replaced.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream out(m_Folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return m_Folder / name;
    }

    // The values of the one object the description writes, as serialized-dump reads them
    // from the file; false with the writer's error.
    bool WriteObject(const Json& object, Json& values, std::string& error)
    {
        Bytes bytes;
        // On refusal the values stay untouched and only the error is set.
        if (!WriteSerializedFileFromJson(Json{{"objects", Json::array({object})}}, bytes, error))
            return false;
        const std::string path = Write("written", bytes);
        Json dump;
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function returning bool.
        EXPECT_TRUE(DumpSerializedFile(path, true, dump, error)) << error;
        values = dump["objects"][0]["values"];
        return true;
    }

    TemporaryFolder m_Folder;
};

// The dump shows the data as an array of numbers, which is turned back into bytes here.
std::vector<std::uint8_t> ClipData(const Json& values)
{
    return values["m_AudioData"]["Array"].get<std::vector<std::uint8_t>>();
}

// Channels, frequency and frames of the bytes as the player's decoders read them.
struct Decoded
{
    int channels = 0;
    int frequency = 0;
    std::int64_t frames = 0;
};

// When no decoder opens, the result stays all zero, so a caller's comparison fails with readable
// numbers instead of a crash.
Decoded Decode(const std::vector<std::uint8_t>& bytes)
{
    AudioCreateSoundInfo info;
    int result = 0;
    std::unique_ptr<PcmDecoder> decoder = OpenMemoryDecoder(bytes.data(), bytes.size(), 0, info, &result);
    Decoded decoded;
    if (decoder == nullptr)
        return decoded;
    decoded.channels = decoder->channels;
    decoded.frequency = decoder->frequency;
    // Room for 1024 frames of interleaved samples: a stereo sound needs 2048 values.
    std::vector<std::int16_t> block(1024 * static_cast<std::size_t>(decoder->channels));
    // Read counts frames, not samples, and a result of zero or less ends the loop. 11025 frames
    // add up from ten full blocks, 10240 frames, and the remaining 785.
    for (long read; (read = decoder->Read(block.data(), 1024)) > 0;)
        decoded.frames += read;
    return decoded;
}

TEST_F(AudioClipDescription, StoresTheSoundFileAsTheClipsData)
{
    TestTone stereo;
    stereo.frequency = 22050;
    // One frequency per channel, so two entries make the tone stereo.
    stereo.sineHz = {440.0f, 660.0f};
    stereo.seconds = 0.5f;
    TestTone mono;
    mono.frequency = 44100;
    mono.seconds = 0.25f;
    // Expected frames are frequency times seconds: 22050 * 0.5 and 44100 * 0.25 both give 11025.
    // The ramp's 400 samples are 400 frames, as it has one channel.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int type;
        int format;
        Decoded decoded;
    } cases[] = {
        {"stereo.wav", WriteTestToneWav(stereo), kAudioSoundTypeWav, kAudioFormatPCM16, {2, 22050, 11025}},
        {"ramp.wav", EightBitWav(8000, 400), kAudioSoundTypeWav, kAudioFormatPCM8, {1, 8000, 400}},
        {"mono.ogg", WriteTestToneOgg({mono}), kAudioSoundTypeOggVorbis, kAudioFormatPCM16, {1, 44100, 11025}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        Json values;
        std::string error;
        ASSERT_TRUE(WriteObject(Json{{"pathID", 3}, {"class", "AudioClip"}, {"sound", {{"file", path}}},
                                     {"values", {{"m_Name", "Bell"}, {"m_3D", false}}}},
                                values, error))
            << error;
        EXPECT_EQ(values["m_Type"], c.type);
        EXPECT_EQ(values["m_Format"], c.format);
        EXPECT_EQ(values["m_Name"], "Bell");
        EXPECT_EQ(values["m_3D"], false);
        const std::vector<std::uint8_t> stored = ClipData(values);
        EXPECT_EQ(stored, c.bytes) << "the whole file is the clip's data";
        const Decoded decoded = Decode(stored);
        EXPECT_EQ(decoded.channels, c.decoded.channels);
        EXPECT_EQ(decoded.frequency, c.decoded.frequency);
        EXPECT_EQ(decoded.frames, c.decoded.frames);
    }
}

// A clip described by its tone holds that tone's samples, not an empty sound.
TEST_F(AudioClipDescription, MakesTheSoundsDescribedByTheirTones)
{
    const struct
    {
        const char* encoding;
        int type;
    } cases[] = {{"wav", kAudioSoundTypeWav}, {"ogg", kAudioSoundTypeOggVorbis}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.encoding);
        Json values;
        std::string error;
        // A channel of 0 Hz still counts, so two channels are expected, and 16000 * 0.5 gives the
        // 8000 frames.
        const Json tone{{"encoding", c.encoding}, {"frequency", 16000}, {"sineHz", {500, 0}}, {"seconds", 0.5}};
        ASSERT_TRUE(WriteObject(Json{{"pathID", 1}, {"class", "AudioClip"}, {"testSound", tone}}, values, error))
            << error;
        EXPECT_EQ(values["m_Type"], c.type);
        EXPECT_EQ(values["m_Format"], kAudioFormatPCM16);
        const Decoded decoded = Decode(ClipData(values));
        EXPECT_EQ(decoded.channels, 2);
        EXPECT_EQ(decoded.frequency, 16000);
        EXPECT_EQ(decoded.frames, 8000);
    }

    Json values;
    std::string error;
    ASSERT_TRUE(WriteObject(Json{{"pathID", 2}, {"class", "MovieTexture"},
                                 {"testMovie", {{"width", 32}, {"height", 16}, {"frames", 3}}},
                                 {"values", {{"m_Loop", true}}}},
                            values, error))
        << error;
    const std::vector<std::uint8_t> movie = values["m_MovieData"]["Array"].get<std::vector<std::uint8_t>>();
    // Guards the four-byte read below against a shorter array.
    ASSERT_GT(movie.size(), 4u);
    // "OggS" is the mark that opens every Ogg page.
    EXPECT_EQ(std::string(movie.begin(), movie.begin() + 4), "OggS");
    EXPECT_EQ(values["m_Loop"], true);
}

TEST_F(AudioClipDescription, RefusesSoundsItCannotStore)
{
    TestTone tone;
    tone.seconds = 0.1f;
    const std::vector<std::uint8_t> ogg = WriteTestToneOgg({tone});
    // The .wav name does not help: the refusal rests on the content.
    const std::string text = Write("notes.wav", {'n', 'o', 't', 'e', 's'});
    const std::string empty = Write("empty.wav", EightBitWav(8000, 0));
    // 40 bytes keep the opening "OggS" but cut the first page short, since a Vorbis identification
    // page takes 58. The file is thus recognised as Ogg and fails only in decoding.
    const std::string headerOnly = Write("header.ogg", std::vector<std::uint8_t>(ogg.begin(), ogg.begin() + 40));
    // A valid sound, so the cases using it can fail only for their keys.
    const std::string wav = Write("fine.wav", EightBitWav(8000, 10));
    // The errors are fragments searched for in the message; some spell out the object prefix too.
    const struct
    {
        Json object;
        std::string error;
    } cases[] = {
        {Json{{"sound", {{"file", text}}}}, "notes.wav: not a WAV or Ogg Vorbis file"},
        {Json{{"sound", {{"file", empty}}}}, "empty.wav: the sound holds no samples"},
        {Json{{"sound", {{"file", headerOnly}}}}, "header.ogg: an Ogg Vorbis file the player cannot decode"},
        {Json{{"sound", {{"file", m_Folder / "missing.ogg"}}}},
         "cannot open the sound file " + m_Folder / "missing.ogg"},
        {Json{{"sound", {{"file", wav}, {"loop", true}}}}, "object 7 (AudioClip): \"sound\": unknown key \"loop\""},
        {Json{{"sound", wav}}, "one key, \"file\""},
        {Json{{"testSound", {{"frequncy", 8000}}}}, "object 7 (AudioClip): \"testSound\": unknown key \"frequncy\""},
        {Json{{"testSound", {{"frequency", "8000"}}}},
         "object 7 (AudioClip): \"testSound\": \"frequency\" is a whole number: \"8000\""},
        {Json{{"sound", {{"file", 7}}}}, "object 7 (AudioClip): \"sound\": \"file\" is a string: 7"},
        {Json{{"testSound", {{"encoding", "mp3"}}}}, "\"encoding\" is \"wav\" or \"ogg\""},
        {Json{{"testSound", {{"seconds", 0}}}}, "positive frequency and length"},
        {Json{{"testSound", {{"sineHz", "440"}}}}, "\"sineHz\" is a list of numbers"},
        {Json{{"testSound", Json::object()}, {"sound", {{"file", wav}}}}, "describe one object twice"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.object.dump());
        // The table is const and holds only the keys under test, so the path ID and class are
        // added to a copy. They give every message its common "object 7 (AudioClip)" start.
        Json object = c.object;
        object["pathID"] = 7;
        object["class"] = "AudioClip";
        Json values;
        std::string error;
        EXPECT_FALSE(WriteObject(object, values, error));
        // rfind with position 0 matches only at the start, so this checks the prefix.
        EXPECT_EQ(error.rfind("object 7 (AudioClip): \"", 0), 0u) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }

    Json values;
    std::string error;
    // Movies are refused the same way, for a value out of range and then for a misspelled key.
    EXPECT_FALSE(WriteObject(Json{{"pathID", 8}, {"class", "MovieTexture"}, {"testMovie", {{"width", 0}}}}, values,
                             error));
    EXPECT_NE(error.find("object 8 (MovieTexture): \"testMovie\": a test movie's \"width\" is a positive integer"),
              std::string::npos)
        << error;
    EXPECT_FALSE(WriteObject(Json{{"pathID", 8}, {"class", "MovieTexture"}, {"testMovie", {{"widht", 8}}}}, values,
                             error));
    EXPECT_NE(error.find("object 8 (MovieTexture): \"testMovie\": a test movie has no key \"widht\""),
              std::string::npos)
        << error;
}
} // namespace audio_clip_description_tests
