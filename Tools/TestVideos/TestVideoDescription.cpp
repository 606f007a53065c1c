/*
 * Fills a movie's settings from a JSON description. The keys are checked first, then the numbers
 * are read one by one over the defaults already in the movie, and last an optional sound is read
 * by the test sound parser.
 */
#include "Tools/TestVideos/TestVideoDescription.h"

#include "Tools/TestSounds/TestSoundDescription.h"

#include <limits>

namespace
{
typedef nlohmann::ordered_json Json;

// A positive int under the key, or the default when the key is missing.
bool ReadPositive(const Json& description, const char* key, int& value, std::string& error)
{
    const Json& given = description.value(key, Json(value));
    // The type is tested before the value is fetched, and the range is compared in 64 bits before
    // narrowing: 3000000000 is refused instead of wrapping to a negative int.
    if (!given.is_number_integer() || given.get<std::int64_t>() <= 0 ||
        given.get<std::int64_t>() > std::numeric_limits<int>::max())
    {
        error = std::string("a test movie's \"") + key + "\" is a positive integer: " + given.dump();
        return false;
    }
    value = given.get<int>();
    return true;
}
} // namespace

bool TestVideoFromJson(const Json& description, TestVideo& video, std::string& error)
{
    if (!description.is_object())
    {
        error = "a test movie is a JSON object";
        return false;
    }
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        const std::string& key = it.key();
        if (key != "width" && key != "height" && key != "framesPerSecond" && key != "frames" && key != "sound")
        {
            error = "a test movie has no key \"" + key + "\"";
            return false;
        }
    }
    // Each value is stored as soon as it is accepted, so after a failure the movie may hold some
    // new values beside old ones.
    if (!ReadPositive(description, "width", video.width, error) ||
        !ReadPositive(description, "height", video.height, error) ||
        !ReadPositive(description, "framesPerSecond", video.framesPerSecond, error) ||
        !ReadPositive(description, "frames", video.frames, error))
        return false;
    if (description.contains("sound"))
    {
        // The tone starts from its own defaults and reaches the movie only when it is valid.
        // Without a "sound" key the movie's sound stays as it was, and an "encoding" key inside it
        // is refused.
        TestTone tone;
        if (!TestToneFromJson(description["sound"], tone, error))
            return false;
        video.sound = tone;
    }
    return true;
}
