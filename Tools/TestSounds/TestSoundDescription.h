#pragma once
// Test sounds described by their tones in JSON, as data descriptions give them:
//   { "encoding": "wav" or "ogg", "frequency": 44100, "sineHz": [440], "seconds": 1,
//     "amplitude": 0.5 }
// Every key may be left out (a 16-bit WAV of one second of 440 Hz at half amplitude); a key
// of another name is an error.

#include "Tools/TestSounds/TestSoundWriter.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The sound type codes of the audio kit that a clip stores for each encoding.
constexpr int kTestSoundOggVorbisType = 14;
constexpr int kTestSoundWavType = 20;

// The tone of a description without "encoding"; false with the reason.
bool TestToneFromJson(const nlohmann::ordered_json& description, TestTone& tone, std::string& error);

// The described sound's file bytes and the sound type code they are; false with the reason.
bool EncodeTestSoundFromJson(const nlohmann::ordered_json& description, std::vector<std::uint8_t>& bytes,
                             int& soundType, std::string& error);
