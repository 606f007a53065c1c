#pragma once
// The built-in shaders in a game's table of shaders by name. The player finds shaders by
// name only through the script mapper of "mainData" (scripts' Shader.Find, fall-backs,
// use-passes, the terrain's own shaders), and adds no name itself; so a game's main data
// lists every shader of the built-in resource file under the name its text declares, or
// the built-in "Diffuse" could not fall back to "VertexLit".
//
// A game's main data is a "mainData" that holds the player settings. Its script mapper
// (path ID 5, its manager slot plus one) is made when the description has none; the
// entries described stay as given and come first, a built-in shader they list keeping the
// name they give it. A game's own shader of a built-in name still wins, as the player
// prefers a data file's shader over a built-in one. The built-in resource file
// ("Library/quarn default resources") joins the externals when it is not one yet.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>

struct BuiltinShaderName
{
    std::int32_t fileID; // the shader's path ID in the built-in resource file
    const char* name;    // the name its text declares
};

// Every shader of the built-in resource file.
std::span<const BuiltinShaderName> GetBuiltinShaderNames();

// The description with the built-in shaders added to its game's script mapper; a
// description without a game's main data is left as it is.
bool AddBuiltinShaderNamesToGame(nlohmann::ordered_json& description, std::string& error);
