// Turns the test sounds a data folder description names into the sound data of its clips:
// each object with a "testSound" key ({"encoding": "wav" or "ogg", "frequency": 44100,
// "sineHz": [440], "seconds": 1, "amplitude": 0.5}) gets that sound as its "m_AudioData"
// and the matching "m_Type", and loses the key. Descriptions keep sounds as parameters;
// the data writer then reads the expanded copy.
// Usage: ExpandTestSounds <description.json> <expanded.json>
#include "Tools/TestSounds/TestSoundWriter.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
typedef nlohmann::ordered_json Json;

// The sound type codes of the audio kit that a clip stores.
constexpr int kOggVorbisType = 14;
constexpr int kWavType = 20;

bool Expand(Json& object, std::string& error)
{
    const Json sound = object["testSound"];
    object.erase("testSound");
    TestTone tone;
    tone.frequency = sound.value("frequency", tone.frequency);
    tone.sineHz = sound.value("sineHz", tone.sineHz);
    tone.seconds = sound.value("seconds", tone.seconds);
    tone.amplitude = sound.value("amplitude", tone.amplitude);
    const std::string encoding = sound.value("encoding", "wav");
    if (tone.frequency <= 0 || tone.sineHz.empty() || tone.seconds <= 0)
    {
        error = "a test sound needs a positive frequency and length and at least one channel";
        return false;
    }
    Json& values = object["values"];
    if (encoding == "wav")
    {
        values["m_AudioData"] = {{"Array", WriteTestToneWav(tone)}};
        values["m_Type"] = kWavType;
    }
    else if (encoding == "ogg")
    {
        values["m_AudioData"] = {{"Array", WriteTestToneOgg({tone})}};
        values["m_Type"] = kOggVorbisType;
    }
    else
    {
        error = "unknown test sound encoding \"" + encoding + "\"";
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: ExpandTestSounds <description.json> <expanded.json>\n");
        return 2;
    }
    Json description;
    try
    {
        std::ifstream in(argv[1]);
        description = Json::parse(in);
    }
    catch (const std::exception& failure)
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], failure.what());
        return 1;
    }
    for (auto& [name, file] : description["files"].items())
        for (Json& object : file["objects"])
            if (object.contains("testSound"))
            {
                std::string error;
                if (!Expand(object, error))
                {
                    std::fprintf(stderr, "%s, %s, path ID %d: %s\n", argv[1], name.c_str(),
                                 object.value("pathID", 0), error.c_str());
                    return 1;
                }
            }
    std::ofstream out(argv[2]);
    out << description.dump() << '\n';
    return out.good() ? 0 : 1;
}
