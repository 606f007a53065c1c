#pragma once
// Fonts in data descriptions, rasterised from a TrueType face at a pixel size:
//
//   { "pathID": 10102, "class": "Font",
//     "font": { "face": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
//               "pixelSize": 16, "characters": "latin1" },
//     "values": { "m_Name": "...", "m_Texture": { "m_FileID": 0, "m_PathID": 10103 } } }
//   { "pathID": 10103, "class": "Texture2D",
//     "image": { "fontAtlas": { ...the same "face", "pixelSize" and "characters"... } } }
//
// The font gets the glyphs' rectangles (start offset 0, not a grid font), advances, line
// spacing and the face's kerning pairs; the texture the Alpha8 atlas they point into. The
// same face, size and characters always give the same atlas. "characters" is "ascii" or
// "latin1". The font's "values" set its texture and material.
//
// Test fonts need no face: a grid font is the font's own fields in "values" over a texture
// of one colour ("image": { "solid": ... }), and explicit glyphs, advances and pairs are
// "m_CharacterRects" and "m_KerningValues" in "values".

#include <nlohmann/json.hpp>

#include <string>

class Font;
class Texture2D;

bool FillFontFromDescription(const nlohmann::ordered_json& description, Font& font, std::string& error);
bool FillFontAtlasFromDescription(const nlohmann::ordered_json& description, Texture2D& texture, std::string& error);

// Lets descriptions hold fonts (the "font" key of Font objects) and their atlases (the
// "fontAtlas" image of Texture2D objects). Needs the texture description registered too.
void RegisterFontDescription();
