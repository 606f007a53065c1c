/*
 * Makes AudioClip objects from a sound file or from a described test tone. Both writers end in
 * WriteClip, which has ClipFormatOfSound decode the bytes to their end before it stores them whole
 * in a clip with default values. A sound that does not decode is therefore refused while the data
 * is written. RegisterAudioClipDescription ties the two JSON keys to their writers and has to run
 * before descriptions can use them.
 */
#include "Tools/DataWriter/Audio/AudioClipDescription.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKit.h"
#include "Runtime/Audio/openal/PcmDecoder.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/StoredValueJson.h"
#include "Tools/TestSounds/TestSoundDescription.h"

#include <fstream>
#include <iterator>
#include <memory>

namespace
{
typedef nlohmann::ordered_json Json;

// The clip's defaults with the sound as its data.
bool WriteClip(const std::vector<std::uint8_t>& bytes, TypeTree& tree, Bytes& native, std::string& error)
{
    // The type and format are read from the sound itself, so a description cannot contradict its
    // bytes.
    int soundType = 0;
    int soundFormat = 0;
    if (!ClipFormatOfSound(bytes, soundType, soundFormat, error))
        return false;
    Json values;
    if (!DefaultsOfClass(AudioClip::kClassID, tree, values, error))
        return false;
    // The encoded file goes in unchanged, header included; the decoded samples serve only as a
    // check.
    values["m_AudioData"] = Json{{"Array", bytes}};
    values["m_Type"] = soundType;
    values["m_Format"] = soundFormat;
    return EncodeStoredValues(tree, values, native, error);
}

bool WriteSoundFile(const Json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    // Exactly one key is accepted, so a misspelled or additional key is reported instead of being
    // ignored.
    if (!description.is_object() || description.size() != 1 || !description.contains("file") ||
        !description["file"].is_string())
    {
        error = "a sound is a JSON object with one key, \"file\", naming a WAV or Ogg Vorbis file";
        return false;
    }
    const std::string path = description["file"].get<std::string>();
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
    {
        error = "cannot open the sound file " + path;
        return false;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    if (!file.good() && !file.eof())
    {
        error = "cannot read the sound file " + path;
        return false;
    }
    if (bytes.empty())
    {
        error = "the sound file " + path + " is missing or empty";
        return false;
    }
    // The path is put in front here because WriteClip sees only bytes and cannot name the file.
    if (!WriteClip(bytes, tree, native, error))
    {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool WriteTestSound(const Json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    // A generated sound passes through the same decoding check as one from a file. The type the
    // encoder reports is dropped, since WriteClip finds it again from the bytes.
    std::vector<std::uint8_t> bytes;
    int soundType = 0;
    return EncodeTestSoundFromJson(description, bytes, soundType, error) && WriteClip(bytes, tree, native, error);
}
} // namespace

bool ClipFormatOfSound(const std::vector<std::uint8_t>& bytes, int& soundType, int& soundFormat, std::string& error)
{
    // Tested first and remembered, because it later chooses the error text, the sound type and the
    // format.
    const bool wav = LooksLikeWav(bytes.data(), bytes.size());
    if (!wav && !LooksLikeOgg(bytes.data(), bytes.size()))
    {
        error = "not a WAV or Ogg Vorbis file";
        return false;
    }
    AudioCreateSoundInfo info;
    info.length = static_cast<unsigned>(bytes.size());
    int result = kAudioOK;
    // A null decoder means failure, with the reason left in result.
    std::unique_ptr<PcmDecoder> decoder = OpenMemoryDecoder(bytes.data(), bytes.size(), 0, info, &result);
    if (decoder == nullptr)
    {
        error = std::string(wav ? "a WAV" : "an Ogg Vorbis") + " file the player cannot decode: " +
                AudioErrorText(result);
        return false;
    }
    // Checked before the channel count sizes the block below; a count under 1 would give no usable
    // buffer.
    if (decoder->channels < 1 || decoder->channels > kMaxSoundChannels || decoder->frequency <= 0)
    {
        error = "a sound of " + std::to_string(decoder->channels) + " channels at " +
                std::to_string(decoder->frequency) + " Hz";
        return false;
    }
    // Decoded to the end: damage past the headers would only show when the clip plays.
    std::vector<std::int16_t> block(4096 * static_cast<std::size_t>(decoder->channels));
    // Counts frames, not samples: a stereo block of 4096 frames holds 8192 samples.
    std::int64_t frames = 0;
    for (;;)
    {
        const long read = decoder->Read(block.data(), 4096);
        // Zero is the end of the sound and a negative count a decoding error.
        if (read == 0)
            break;
        if (read < 0)
        {
            error = "the sound does not decode after " + std::to_string(frames) + " frames";
            return false;
        }
        frames += read;
    }
    // A file can have a valid header and still carry no audio.
    if (frames == 0)
    {
        error = "the sound holds no samples";
        return false;
    }
    // The format below follows from this: Ogg Vorbis and 16-bit WAV give PCM16, 8-bit WAV gives
    // PCM8, and a 24-bit WAV gives none.
    soundType = wav ? kAudioSoundTypeWav : kAudioSoundTypeOggVorbis;
    // The kit's formats name 8- and 16-bit PCM; other WAV samples (24 and 32 bits, float)
    // are left for the kit to read from the file's header.
    if (!wav || decoder->bits == 16)
        soundFormat = kAudioFormatPCM16;
    else
        soundFormat = decoder->bits == 8 ? kAudioFormatPCM8 : kAudioFormatNone;
    return true;
}

void RegisterAudioClipDescription()
{
    using Kind = DescriptionValueKind;
    // Static, so the key tables outlive this call, whatever the registry keeps of them.
    static constexpr DescriptionKey kSoundKeys[] = {
        {"file", Kind::kString, "a WAV or Ogg Vorbis file, relative to the folder the writer runs in, stored whole"},
    };
    static constexpr DescriptionKey kTestSoundKeys[] = {
        {"frequency", Kind::kInteger, "samples a second (44100)"},
        {"sineHz", Kind::kNumbers, "one sine frequency a channel, in Hz; 0 is a silent channel ([440])"},
        {"seconds", Kind::kNumber, "the length (1)"},
        {"amplitude", Kind::kNumber, "the sines' amplitude, 0 to 1 (0.5)"},
        {"encoding", Kind::kString, "\"wav\" or \"ogg\" (wav)"},
    };
    // The key that appears in an AudioClip object selects the writer: "sound" reads a file,
    // "testSound" generates the tone.
    RegisterCompactObjectWriter(AudioClip::kClassID, "sound", &WriteSoundFile,
                                {"sound", Kind::kObject, "a clip's sound from a file", kSoundKeys});
    RegisterCompactObjectWriter(AudioClip::kClassID, "testSound", &WriteTestSound,
                                {"testSound", Kind::kObject, "a clip's sound made by the writer from sine tones",
                                 kTestSoundKeys});
}
