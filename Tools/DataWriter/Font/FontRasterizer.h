#pragma once
// Rasterises a TrueType face at a pixel size into what a font asset holds: an Alpha8 atlas
// of the glyphs and each glyph's rectangles in the font's conventions (the quad relative to
// the pen at the line's top, extending down, so its height is negative; the texture
// rectangle with v up), advances, the line spacing and the face's kerning pairs.

#include "Runtime/Filters/Misc/Font/Font.h"

#include <cstdint>
#include <string>
#include <vector>

struct RasterizedFont
{
    // Alpha8 texels, row 0 at the bottom (v = 0).
    int textureWidth = 0;
    int textureHeight = 0;
    std::vector<std::uint8_t> alpha;
    // Indexed by character code (start offset 0).
    std::vector<CharacterInfo> glyphs;
    float lineSpacing = 0.0f;
    Font::KerningValues kerning;
};

// The codes of a character set by name: "ascii" (32 to 126) or "latin1" (that and 160 to 255).
bool CharacterSetCodes(const std::string& name, std::vector<std::uint32_t>& codes);

// False with the reason when the face cannot be read or a code has no glyph to render.
// Codes the face does not map are left out. The atlas is 256 texels wide (wider when a
// glyph needs it) and its height the next power of two that holds every glyph.
bool RasterizeFont(const std::string& facePath, int pixelSize, const std::vector<std::uint32_t>& codes,
                   RasterizedFont& out, std::string& error);
