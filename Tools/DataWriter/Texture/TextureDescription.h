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
//
// In place of "file", an image may be generated: "solid" makes a texture of one colour
// (bytes red, green, blue, alpha; "format" "Alpha8", "RGB24" or "ARGB32", default ARGB32),
//
//   "image": { "solid": { "width": 64, "height": 32, "format": "Alpha8", "color": [0, 0, 0, 255] } }
//
// and other writer libraries register generators of their own under other keys (a font's
// glyph atlas, say).
//
// Cube maps (ARGB32, no mip maps) are described by the solid colour of each face, in face
// order (+X, -X, +Y, -Y, +Z, -Z), as bytes (red, green, blue, alpha):
//
//   { "pathID": 2102, "class": "Cubemap",
//     "faces": { "size": 4, "colors": [[255, 0, 0, 255], ... six ...] } }

#include "Tools/DataWriter/DescriptionKeys.h"

#include <nlohmann/json.hpp>

#include <string>

class Cubemap;
class Texture2D;

// Loads the described file into the texture; false with the reason.
bool LoadTextureFromDescription(const nlohmann::ordered_json& description, Texture2D& texture, std::string& error);

// Makes the described faces; false with the reason.
bool FillCubemapFromDescription(const nlohmann::ordered_json& description, Cubemap& cubemap, std::string& error);

// Fills the texture from the value under the generator's key; false with the reason.
typedef bool (*ImageGenerator)(const nlohmann::ordered_json& value, Texture2D& texture, std::string& error);
// Images that hold the key are made by the generator; `shape` is what the value under the
// key holds (named by the key), checked before the generator reads it. Generators are
// registered once each, before descriptions are written.
void RegisterImageGenerator(const DescriptionKey& shape, ImageGenerator generator);

// Lets data descriptions hold textures as above (the writer reads the "image" key of
// Texture2D objects and the "faces" key of Cubemap objects).
void RegisterTextureDescription();
