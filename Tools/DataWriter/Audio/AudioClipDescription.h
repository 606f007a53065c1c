#pragma once
// Sounds in data descriptions, stored as an audio clip holds them: the whole sound file as
// the clip's data, with the kit's sound type and format of it.
//
//   { "pathID": 40, "class": "AudioClip", "sound": { "file": "Sounds/Bell.ogg" } }
//
// "file" is a WAV (PCM or float) or Ogg Vorbis file, relative to the writer's working
// folder. A sound may instead be described by its tone, which the writer makes:
//
//   { "pathID": 41, "class": "AudioClip",
//     "testSound": { "encoding": "ogg", "frequency": 44100, "sineHz": [440], "seconds": 1 } }
//
// (Tools/TestSounds/TestSoundDescription.h). Either way the writer decodes the sound as the
// player's audio kit does and refuses one that does not decode or holds no samples. The
// object's "values" then apply on top (its name, "m_3D", "m_DecompressOnLoad").

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The clip's sound type and format for the sound file's bytes, after decoding them whole
// as the player would; false with the reason when they are no sound the player plays.
bool ClipFormatOfSound(const std::vector<std::uint8_t>& bytes, int& soundType, int& soundFormat, std::string& error);

// Lets data descriptions hold sounds as above (the writer reads the "sound" and
// "testSound" keys of AudioClip objects).
void RegisterAudioClipDescription();
