#pragma once
// The engine's built-in resource file for test games: its description with the image and
// shader files it names made absolute, and the writing of a game's data with shaders
// parsed on the null device and the game skin's styles stored.

#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"

#include <nlohmann/json.hpp>

#include <string>

namespace builtin_resources
{
// The folder of the built-in resource file's description (its images lie below it).
std::string DescriptionFolder();
// The description of the built-in resource file, its image and shader files named from
// its own folder.
bool ReadBuiltinResources(nlohmann::ordered_json& description, std::string& error);
// Writes the game's data folder; shaders are parsed while they are written, on the null
// device, which is gone again afterwards.
bool WriteWithShaders(PlayerTestGame& game, const nlohmann::ordered_json& description, std::string& error);
// Writes the game's "mainData" from its description together with the built-in resource
// file, and links the script runtime's own files into the "quarn" folder beside it.
bool WriteGameWithBuiltinResources(PlayerTestGame& game, const nlohmann::ordered_json& mainData, std::string& error);
} // namespace builtin_resources
