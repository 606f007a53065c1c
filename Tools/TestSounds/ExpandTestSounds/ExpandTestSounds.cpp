// Turns the test sounds a data folder description names into the sound data of its clips:
// each object with a "testSound" key ({"encoding": "wav" or "ogg", "frequency": 44100,
// "sineHz": [440], "seconds": 1, "amplitude": 0.5}) gets that sound as its "m_AudioData"
// and the matching "m_Type", and loses the key. Likewise each object with a "testMovie"
// key ({"width": 160, "height": 120, "framesPerSecond": 10, "frames": 20, and optionally
// "sound": a test sound's parameters}) gets that Ogg Theora movie as its "m_MovieData".
// Descriptions keep sounds and movies as parameters; the data writer then reads the
// expanded copy.
// Usage: ExpandTestSounds <description.json> <expanded.json>
//        ExpandTestSounds --sound <one sound's parameters as JSON> <file>
#include "Tools/TestSounds/TestSoundWriter.h"
#include "Tools/TestVideos/TestVideoWriter.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
typedef nlohmann::ordered_json Json;

// The sound type codes of the audio kit that a clip stores.
constexpr int kOggVorbisType = 14;
constexpr int kWavType = 20;

bool ReadTone(const Json& sound, TestTone& tone, std::string& error)
{
    tone.frequency = sound.value("frequency", tone.frequency);
    tone.sineHz = sound.value("sineHz", tone.sineHz);
    tone.seconds = sound.value("seconds", tone.seconds);
    tone.amplitude = sound.value("amplitude", tone.amplitude);
    if (tone.frequency <= 0 || tone.sineHz.empty() || tone.seconds <= 0)
    {
        error = "a test sound needs a positive frequency and length and at least one channel";
        return false;
    }
    return true;
}

bool ExpandMovie(Json& object, std::string& error)
{
    const Json movie = object["testMovie"];
    object.erase("testMovie");
    TestVideo video;
    video.width = movie.value("width", video.width);
    video.height = movie.value("height", video.height);
    video.framesPerSecond = movie.value("framesPerSecond", video.framesPerSecond);
    video.frames = movie.value("frames", video.frames);
    if (video.width <= 0 || video.height <= 0 || video.framesPerSecond <= 0 || video.frames <= 0)
    {
        error = "a test movie needs a positive picture size, frame rate and frame count";
        return false;
    }
    if (movie.contains("sound"))
    {
        TestTone tone;
        if (!ReadTone(movie["sound"], tone, error))
            return false;
        video.sound = tone;
    }
    object["values"]["m_MovieData"] = {{"Array", WriteTestVideo(video)}};
    return true;
}

// The sound's bytes in its encoding ("wav" unless named) and the clip type code they are.
bool EncodeTone(const Json& sound, std::vector<std::uint8_t>& bytes, int& type, std::string& error)
{
    TestTone tone;
    if (!ReadTone(sound, tone, error))
        return false;
    const std::string encoding = sound.value("encoding", "wav");
    if (encoding == "wav")
    {
        bytes = WriteTestToneWav(tone);
        type = kWavType;
    }
    else if (encoding == "ogg")
    {
        bytes = WriteTestToneOgg({tone});
        type = kOggVorbisType;
    }
    else
    {
        error = "unknown test sound encoding \"" + encoding + "\"";
        return false;
    }
    return true;
}

bool Expand(Json& object, std::string& error)
{
    const Json sound = object["testSound"];
    object.erase("testSound");
    std::vector<std::uint8_t> bytes;
    int type = 0;
    if (!EncodeTone(sound, bytes, type, error))
        return false;
    Json& values = object["values"];
    values["m_AudioData"] = {{"Array", bytes}};
    values["m_Type"] = type;
    return true;
}

// "--sound <parameters> <file>": the one sound the parameters describe, as a file of its own
// (the demo serves one for download).
int WriteSoundFile(const char* parameters, const char* path)
{
    std::vector<std::uint8_t> bytes;
    int type = 0;
    std::string error;
    try
    {
        if (!EncodeTone(Json::parse(parameters), bytes, type, error))
        {
            std::fprintf(stderr, "%s: %s\n", parameters, error.c_str());
            return 1;
        }
    }
    catch (const std::exception& failure)
    {
        std::fprintf(stderr, "%s: %s\n", parameters, failure.what());
        return 1;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--sound")
        return WriteSoundFile(argv[2], argv[3]);
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: ExpandTestSounds <description.json> <expanded.json>\n"
                             "       ExpandTestSounds --sound <sound parameters as JSON> <file>\n");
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
            if (object.contains("testSound") || object.contains("testMovie"))
            {
                std::string error;
                if (!(object.contains("testSound") ? Expand(object, error) : ExpandMovie(object, error)))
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
