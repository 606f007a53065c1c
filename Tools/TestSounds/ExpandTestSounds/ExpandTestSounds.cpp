// Writes one test sound, described by its tone ({"encoding": "wav" or "ogg", "frequency":
// 44100, "sineHz": [440], "seconds": 1, "amplitude": 0.5}), as a file of its own: the demo
// serves one for download. (The data writer makes the sounds and movies that descriptions
// name by their tones, "testSound" and "testMovie", itself.)
// Usage: ExpandTestSounds --sound <the sound's parameters as JSON> <file>
#include "Tools/TestSounds/TestSoundDescription.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4 || std::string(argv[1]) != "--sound")
    {
        std::fprintf(stderr, "usage: ExpandTestSounds --sound <sound parameters as JSON> <file>\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    int type = 0;
    std::string error;
    try
    {
        if (!EncodeTestSoundFromJson(nlohmann::ordered_json::parse(argv[2]), bytes, type, error))
        {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
            return 1;
        }
    }
    catch (const std::exception& failure)
    {
        std::fprintf(stderr, "%s: %s\n", argv[2], failure.what());
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good() ? 0 : 1;
}
