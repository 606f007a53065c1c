/*
 * Turns a JSON description into a tone and, for whole sounds, into encoded file bytes. ReadTone
 * does the checking for both public functions, and a flag tells it whether "encoding" is an
 * allowed key. EncodeTestSoundFromJson then picks the writer and the type code that match the
 * encoding.
 */
#include "Tools/TestSounds/TestSoundDescription.h"

namespace
{
typedef nlohmann::ordered_json Json;

// Missing keys keep the value that tone holds on entry, so the caller's tone supplies the
// defaults. After a failure tone may be partly overwritten and should not be used.
bool ReadTone(const Json& description, bool withEncoding, TestTone& tone, std::string& error)
{
    if (!description.is_object())
    {
        error = "a test sound is a JSON object";
        return false;
    }
    // Unknown keys are refused first, so that a misspelt key is reported instead of silently
    // giving the default.
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        const std::string& key = it.key();
        if (key != "frequency" && key != "sineHz" && key != "seconds" && key != "amplitude" &&
            !(withEncoding && key == "encoding"))
        {
            error = "a test sound has no key \"" + key + "\"";
            return false;
        }
    }
    const Json& frequency = description.value("frequency", Json(tone.frequency));
    const Json& sineHz = description.value("sineHz", Json(tone.sineHz));
    const Json& seconds = description.value("seconds", Json(tone.seconds));
    const Json& amplitude = description.value("amplitude", Json(tone.amplitude));
    // The frequency must be written as an integer: 44100 passes, 44100.0 does not.
    if (!frequency.is_number_integer() || !seconds.is_number() || !amplitude.is_number() || !sineHz.is_array())
    {
        error = "a test sound's \"frequency\" is an integer, \"seconds\" and \"amplitude\" are numbers and "
                "\"sineHz\" is a list of numbers";
        return false;
    }
    // The tone arrives with its default channel; without the clear, a description of [220, 330]
    // would give three channels instead of two.
    tone.sineHz.clear();
    for (const Json& hz : sineHz)
    {
        if (!hz.is_number())
        {
            error = "a test sound's \"sineHz\" is a list of numbers";
            return false;
        }
        tone.sineHz.push_back(hz.get<float>());
    }
    const std::int64_t rate = frequency.get<std::int64_t>();
    tone.seconds = seconds.get<float>();
    tone.amplitude = amplitude.get<float>();
    // The rate is compared as a 64-bit number before it is narrowed to int below. The negated
    // comparison also turns away a length that is not a number.
    if (rate <= 0 || rate > 1000000 || tone.sineHz.empty() || !(tone.seconds > 0))
    {
        error = "a test sound needs a positive frequency and length and at least one channel";
        return false;
    }
    tone.frequency = static_cast<int>(rate);
    return true;
}
} // namespace

bool TestToneFromJson(const Json& description, TestTone& tone, std::string& error)
{
    return ReadTone(description, false, tone, error);
}

bool EncodeTestSoundFromJson(const Json& description, std::vector<std::uint8_t>& bytes, int& soundType,
                             std::string& error)
{
    TestTone tone;
    if (!ReadTone(description, true, tone, error))
        return false;
    const Json encoding = description.value("encoding", Json("wav"));
    // An encoding that is not a string matches neither name and so ends in the error branch, which
    // prints it as JSON.
    const std::string name = encoding.is_string() ? encoding.get<std::string>() : std::string();
    if (name == "wav")
    {
        bytes = WriteTestToneWav(tone);
        soundType = kTestSoundWavType;
    }
    else if (name == "ogg")
    {
        bytes = WriteTestToneOgg({tone});
        soundType = kTestSoundOggVorbisType;
    }
    else
    {
        error = "a test sound's \"encoding\" is \"wav\" or \"ogg\": " + encoding.dump();
        return false;
    }
    return true;
}
