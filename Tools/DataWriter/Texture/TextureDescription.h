#pragma once
// Textures from image files, for tests and the demo, decoded by the engine's own loader:
//
//   { "pathID": 2100, "class": "Texture2D",
//     "image": { "file": "Textures/Checker.png", "mipMaps": true, "compression": 0 } }
//
// "file" is a PNG or JPEG file, relative to the writer's working folder; "mipMaps"
// (false by default) gives the texture a mip chain; "compression" is the loader's mode
// (0 plain, 1 DXT, 2 DXT with dithering). The object's "values" then apply on top
// (its name, "m_IsReadable", its settings).

#include <nlohmann/json.hpp>

#include <string>

class Texture2D;

// Loads the described file into the texture; false with the reason.
bool LoadTextureFromDescription(const nlohmann::ordered_json& description, Texture2D& texture, std::string& error);

// Lets data descriptions hold textures as above (the writer reads the "image" key of
// Texture2D objects).
void RegisterTextureDescription();
