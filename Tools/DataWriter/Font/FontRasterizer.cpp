/*
 * Draws a set of characters from a font face with FreeType and packs them into one alpha atlas.
 * RasterizeFont first renders and copies each glyph, then places them on shelves, which fixes the
 * atlas size, and only then copies pixels and derives the texture and screen rectangles. Kerning
 * comes last, from the same glyph list. Glyphs are handled in the order of the codes given, so the
 * same input on the same face gives the same layout.
 */
#include "Tools/DataWriter/Font/FontRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>

namespace
{
// One texel between glyphs, so bilinear sampling of one never reaches another.
constexpr int kPadding = 1;
// The least width; a glyph too wide for it widens the atlas.
constexpr int kAtlasWidth = 256;

struct LibraryDeleter
{
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter
{
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// A copy of one FreeType glyph. `pixels` holds the rows top first with no gaps; `left` is the
// distance from the pen to the bitmap's left edge and `top` the height of its top row above the
// baseline.
struct RenderedGlyph
{
    std::uint32_t code;
    int width;
    int rows;
    int left;
    int top;
    float advance;
    std::vector<std::uint8_t> pixels;
    int atlasX = 0;
    int atlasY = 0;
};

// The smallest power of two not below the value: 200 gives 256, 256 stays 256, and 0 or 1 gives 1.
int NextPowerOfTwo(int value)
{
    int power = 1;
    while (power < value)
        power *= 2;
    return power;
}
} // namespace

// "ascii" gives 95 codes (32 to 126) and "latin1" adds 96 more (160 to 255), 191 in all; the
// control codes between are left out. An unknown name returns false with the list emptied.
bool CharacterSetCodes(const std::string& name, std::vector<std::uint32_t>& codes)
{
    codes.clear();
    if (name != "ascii" && name != "latin1")
        return false;
    for (std::uint32_t code = 32; code <= 126; ++code)
        codes.push_back(code);
    if (name == "latin1")
        for (std::uint32_t code = 160; code <= 255; ++code)
            codes.push_back(code);
    return true;
}

// On false, `out` may be partly filled and should not be used.
bool RasterizeFont(const std::string& facePath, int pixelSize, const std::vector<std::uint32_t>& codes,
                   RasterizedFont& out, std::string& error)
{
    out = RasterizedFont();
    if (pixelSize < 1 || pixelSize > 512)
    {
        error = "the pixel size is 1 to 512";
        return false;
    }
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0)
    {
        error = "FreeType does not start";
        return false;
    }
    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(library.get(), facePath.c_str(), 0, &rawFace) != 0)
    {
        error = "cannot read the font face " + facePath;
        return false;
    }
    // Declared after the library so that it is destroyed first. Closing the library also frees its
    // faces, so the other order would free this one twice.
    std::unique_ptr<FT_FaceRec_, FaceDeleter> face(rawFace);
    // A width of 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(pixelSize)) != 0)
    {
        error = "the face has no size of " + std::to_string(pixelSize) + " pixels";
        return false;
    }
    // Metrics are 26.6 fixed point.
    const float ascender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
    out.lineSpacing = static_cast<float>(face->size->metrics.height) / 64.0f;

    std::vector<RenderedGlyph> rendered;
    std::vector<FT_UInt> glyphIndices;
    for (std::uint32_t code : codes)
    {
        const FT_UInt glyphIndex = FT_Get_Char_Index(face.get(), code);
        // Index 0 is FreeType's "no such glyph". The character is skipped, so the font may hold
        // fewer glyphs than codes asked for.
        if (glyphIndex == 0)
            continue;
        if (FT_Load_Glyph(face.get(), glyphIndex, FT_LOAD_RENDER) != 0)
        {
            error = "the face cannot render character " + std::to_string(code);
            return false;
        }
        // The next FT_Load_Glyph reuses this slot, so the metrics and pixels are copied out now.
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        RenderedGlyph glyph{code,
                            static_cast<int>(bitmap.width),
                            static_cast<int>(bitmap.rows),
                            slot->bitmap_left,
                            slot->bitmap_top,
                            static_cast<float>(slot->advance.x) / 64.0f,
                            {}};
        glyph.pixels.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.rows));
        for (int row = 0; row < glyph.rows; ++row)
        {
            // Rows are `pitch` bytes apart, which can be more than the width, so each row is
            // copied by itself.
            const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            std::copy(source, source + glyph.width, glyph.pixels.begin() + static_cast<std::ptrdiff_t>(row) * glyph.width);
        }
        // The two lists grow together: the kerning loop relies on the same position meaning the
        // same glyph in both.
        rendered.push_back(std::move(glyph));
        glyphIndices.push_back(glyphIndex);
    }

    // Shelves from the bottom row up, glyphs in code order.
    int width = kAtlasWidth;
    // A glyph 300 wide needs 302 with padding on both sides, so the atlas becomes 512 wide. This
    // guarantees that every glyph fits on an empty shelf.
    for (const RenderedGlyph& glyph : rendered)
        width = std::max(width, NextPowerOfTwo(glyph.width + 2 * kPadding));
    int x = kPadding, y = kPadding, shelfHeight = 0;
    for (RenderedGlyph& glyph : rendered)
    {
        // At x = 200 in a 256 atlas, a glyph 60 wide would end at 261 with its padding, so it
        // starts a new shelf at x = 1, above the tallest glyph of the current one plus a texel.
        if (x + glyph.width + kPadding > width)
        {
            x = kPadding;
            y += shelfHeight + kPadding;
            shelfHeight = 0;
        }
        glyph.atlasX = x;
        glyph.atlasY = y;
        x += glyph.width + kPadding;
        shelfHeight = std::max(shelfHeight, glyph.rows);
    }
    out.textureWidth = width;
    // One shelf of 20 rows gives 1 + 20 + 1 = 22, rounded up to 32.
    out.textureHeight = NextPowerOfTwo(y + shelfHeight + kPadding);
    out.alpha.assign(static_cast<std::size_t>(out.textureWidth) * static_cast<std::size_t>(out.textureHeight), 0);

    const float texelU = 1.0f / static_cast<float>(out.textureWidth);
    const float texelV = 1.0f / static_cast<float>(out.textureHeight);
    out.glyphs.clear();
    for (const RenderedGlyph& glyph : rendered)
    {
        // The bitmap's top row goes to the highest texture row: v grows upward.
        for (int row = 0; row < glyph.rows; ++row)
        {
            // With atlasY 1 and 10 rows, bitmap row 0 goes to texture row 10 and row 9 to texture
            // row 1.
            const int textureRow = glyph.atlasY + glyph.rows - 1 - row;
            std::copy_n(glyph.pixels.begin() + static_cast<std::ptrdiff_t>(row) * glyph.width, glyph.width,
                        out.alpha.begin() + static_cast<std::ptrdiff_t>(textureRow) * out.textureWidth + glyph.atlasX);
        }
        CharacterInfo info;
        info.index = static_cast<int>(glyph.code);
        info.width = glyph.advance;
        // A blank glyph such as the space has no pixels to show; it keeps its advance and leaves
        // both rectangles as CharacterInfo starts them.
        if (glyph.width > 0 && glyph.rows > 0)
        {
            info.uv = Rectf{static_cast<float>(glyph.atlasX) * texelU, static_cast<float>(glyph.atlasY) * texelV,
                            static_cast<float>(glyph.width) * texelU, static_cast<float>(glyph.rows) * texelV};
            // Measured from the top of the line, y up. With an ascender of 15, a glyph with top 12
            // and 12 rows starts at -3 and its negative height takes it down to -15, the baseline.
            info.vert = Rectf{static_cast<float>(glyph.left), static_cast<float>(glyph.top) - ascender,
                              static_cast<float>(glyph.width), -static_cast<float>(glyph.rows)};
        }
        out.glyphs.push_back(info);
    }

    if (FT_HAS_KERNING(face.get()))
    {
        // Tries each ordered pair, as "AV" and "VA" can differ; 191 glyphs make 36481 lookups.
        // Pairs that fail or have no adjustment are left out.
        for (std::size_t first = 0; first < rendered.size(); ++first)
            for (std::size_t second = 0; second < rendered.size(); ++second)
            {
                FT_Vector delta;
                if (FT_Get_Kerning(face.get(), glyphIndices[first], glyphIndices[second], FT_KERNING_DEFAULT, &delta) != 0 ||
                    delta.x == 0)
                    continue;
                // Pairs hold 16-bit codes, so codes passed in must stay below 65536; those of
                // CharacterSetCodes end at 255. The adjustment is 26.6 fixed point too: -64 is one
                // pixel closer.
                out.kerning.push_back({{static_cast<std::uint16_t>(rendered[first].code),
                                        static_cast<std::uint16_t>(rendered[second].code)},
                                       static_cast<float>(delta.x) / 64.0f});
            }
        // Puts the pairs in order of their codes, whatever order the characters were given in.
        std::sort(out.kerning.begin(), out.kerning.end());
    }
    return true;
}
