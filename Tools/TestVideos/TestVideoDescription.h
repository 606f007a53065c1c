#pragma once
// Test movies described in JSON, as data descriptions give them:
//   { "width": 160, "height": 120, "framesPerSecond": 10, "frames": 20,
//     "sound": { ...a test sound's tone (TestSoundDescription.h)... } }
// Every key may be left out; a key of another name is an error.

#include "Tools/TestVideos/TestVideoWriter.h"

#include <nlohmann/json.hpp>

#include <string>

// The described movie; false with the reason.
bool TestVideoFromJson(const nlohmann::ordered_json& description, TestVideo& video, std::string& error);
