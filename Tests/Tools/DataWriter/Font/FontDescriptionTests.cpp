// Fonts the writer makes: a TrueType face rasterised into an atlas whose glyphs stand
// upright under their texture rectangles, the fonts and atlases that descriptions hold as
// the player reads them back, test fonts described by their fields over textures of one
// colour, and the descriptions the writer refuses.

#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"
#include "Tools/DataWriter/Font/FontDescription.h"
#include "Tools/DataWriter/Font/FontRasterizer.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Json = nlohmann::ordered_json;

// The tests rasterise this face from the machine itself, so DejaVu Sans Bold has to be installed
// at exactly this path; without it RasterizeFont fails and the assertions on it stop the test.
const char* const kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Registers the classes and description handlers before each test, then lets a test write a JSON
// description to disk and load single objects back from the written file.
class FontDescriptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Initialising a volatile cannot be optimised away, so the test binary keeps a reference
        // to both RegisterClass functions and the linker has to bring in the code that defines
        // them. Neither function is called here.
        volatile ClassCallback linkFont = &Font::RegisterClass;
        volatile ClassCallback linkTexture = &Texture2D::RegisterClass;
        (void)linkFont;
        (void)linkTexture;
        // SetUp runs before each test, so this call and the two after it are repeated within one
        // process and must tolerate that.
        settings_test::EnsureSettingsClassesRegistered();
        RegisterTextureDescription();
        RegisterFontDescription();
    }

    // Writes the objects into "mainData" and reads the one at the path ID back.
    template <class T>
    settings_test::ObjectHandle<T> WriteAndRead(const Json& objects, int pathID)
    {
        // The whole list goes into the file even though one object is read back, so a font's
        // m_Texture still has its target. Each call writes the same "mainData" again.
        const Json description = {{"files", {{"mainData", {{"objects", objects}}}}}};
        std::string error;
        // A fatal ASSERT needs a function returning void, so a failed write is only recorded here
        // and the read still goes ahead. Callers therefore check the returned handle for null
        // before using it.
        EXPECT_TRUE(WriteDataFolderFromJson(description, m_Folder.Path(), error, nullptr)) << error;
        auto object = settings_test::ReadStoredObject<T>(m_Folder / "mainData", pathID);
        // The object is woken as if loaded from a file before a test queries it. A failed read
        // skips this and returns null.
        if (object != nullptr)
            object->AwakeAfterLoad(AwakeMode::FromFile);
        return object;
    }

    // GoogleTest builds a new fixture for each test, so this object is shared by the writes of one
    // test and not between tests.
    TemporaryFolder m_Folder;
};

// Texel (x, y) of an Alpha8 atlas, row 0 at the bottom.
std::uint8_t AtlasTexel(const std::vector<std::uint8_t>& alpha, int width, int x, int y)
{
    // Rows follow one another without padding: in an atlas 128 wide, texel (3, 2) is at 2 * 128 +
    // 3 = 259. Nothing is checked here, so callers must keep x and y inside the atlas.
    return alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

// Rasterises Latin-1 at 16 pixels, then loads each character again straight from FreeType and
// compares advance, quad, texture rectangle and finally every texel of the bitmap.
TEST_F(FontDescriptionTest, EveryGlyphStandsUprightUnderItsOwnTextureRectangle)
{
    std::vector<std::uint32_t> codes;
    ASSERT_TRUE(CharacterSetCodes("latin1", codes));
    RasterizedFont font;
    std::string error;
    ASSERT_TRUE(RasterizeFont(kFace, 16, codes, font, error)) << error;
    // Glyphs are matched to codes by position in the loop below, so a differing count has to stop
    // the test before font.glyphs[i] is indexed.
    ASSERT_EQ(font.glyphs.size(), codes.size()) << "the face maps every Latin-1 character";
    // One byte per texel; the texel lookups below rely on this size.
    ASSERT_EQ(font.alpha.size(), static_cast<std::size_t>(font.textureWidth * font.textureHeight));

    // The same face, read here, is what the atlas must show.
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, kFace, 0, &face), 0);
    // This must be the size given to RasterizeFont above, or none of the metrics and bitmaps would
    // agree.
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 16), 0);
    // FreeType gives these metrics in 64ths of a pixel, so a value of 960 means 15 pixels. The
    // advance below is converted the same way.
    const float ascender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
    EXPECT_EQ(font.lineSpacing, static_cast<float>(face->size->metrics.height) / 64.0f);

    // Counts, for each atlas texel, how many glyph rectangles have claimed it so far.
    std::vector<std::uint8_t> covered(font.alpha.size(), 0);
    for (std::size_t i = 0; i < codes.size(); ++i)
    {
        const CharacterInfo& glyph = font.glyphs[i];
        SCOPED_TRACE(glyph.index);
        EXPECT_EQ(glyph.index, static_cast<int>(codes[i]));
        // FreeType renders into the face's single glyph slot, so the bitmap referenced below is
        // valid only until the next iteration loads another character.
        ASSERT_EQ(FT_Load_Char(face, codes[i], FT_LOAD_RENDER), 0);
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int width = static_cast<int>(bitmap.width), rows = static_cast<int>(bitmap.rows);
        EXPECT_EQ(glyph.width, static_cast<float>(face->glyph->advance.x) / 64.0f);
        // Characters without ink, such as the space, have an advance but no bitmap. Their
        // rectangles must stay at the default, and there are no texels to compare.
        if (width == 0 || rows == 0)
        {
            EXPECT_EQ(glyph.vert, Rectf());
            EXPECT_EQ(glyph.uv, Rectf());
            continue;
        }
        // The quad hangs from the line's top: its top edge lies ascender - bitmap top below it.
        EXPECT_EQ(glyph.vert, (Rectf{static_cast<float>(face->glyph->bitmap_left),
                                     static_cast<float>(face->glyph->bitmap_top) - ascender, static_cast<float>(width),
                                     -static_cast<float>(rows)}));
        // Texture coordinates are fractions of the atlas size, so multiplying gives texels: 0.25
        // of 128 is 32. Rounding matters because a product such as 36.99999 would truncate to 36
        // instead of 37.
        const int x0 = static_cast<int>(std::lround(glyph.uv.x * static_cast<float>(font.textureWidth)));
        const int y0 = static_cast<int>(std::lround(glyph.uv.y * static_cast<float>(font.textureHeight)));
        EXPECT_FLOAT_EQ(glyph.uv.width * static_cast<float>(font.textureWidth), static_cast<float>(width));
        EXPECT_FLOAT_EQ(glyph.uv.height * static_cast<float>(font.textureHeight), static_cast<float>(rows));
        // These two are fatal because the loops below would otherwise read past the atlas's right
        // or top edge.
        ASSERT_LE(x0 + width, font.textureWidth);
        ASSERT_LE(y0 + rows, font.textureHeight);
        // Differences are counted and reported once, so a misplaced glyph gives one failure rather
        // than one for each texel.
        int mismatches = 0;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < width; ++column)
            {
                // The bitmap's top row is the rectangle's top, at v = uv.y + uv.height.
                const int y = y0 + rows - 1 - row;
                // FreeType's rows run downwards here while the atlas's run upwards. With y0 = 10
                // and 12 rows, bitmap row 0 is compared with atlas row 21 and row 11 with atlas
                // row 10. Bitmap rows are stepped by pitch, which may be larger than the width.
                if (AtlasTexel(font.alpha, font.textureWidth, x0 + column, y) !=
                    bitmap.buffer[row * bitmap.pitch + column])
                    ++mismatches;
                const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(font.textureWidth) +
                                       static_cast<std::size_t>(x0 + column);
                // The increment yields the old count, so the first glyph on a texel sees 0 and
                // passes, and a second one sees 1 and fails.
                EXPECT_EQ(covered[at]++, 0) << "glyph rectangles overlap at " << x0 + column << ", " << y;
            }
        EXPECT_EQ(mismatches, 0);
    }
    // The face goes first, because FT_Done_FreeType destroys any faces still open in the library
    // and the handle would then be dangling.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// Writes a font and its atlas as two objects, reads both back and compares them with a direct
// RasterizeFont call using the same settings.
TEST_F(FontDescriptionTest, ADescribedFontAndItsAtlasReadBackAsThePlayerReadsThem)
{
    // Font and texture share this one description, since glyph rectangles fit only an atlas laid
    // out from the same face, size and characters.
    const Json face = {{"face", kFace}, {"pixelSize", 16}, {"characters", "ascii"}};
    const Json objects = Json::array({
        {{"pathID", 2}, {"class", "Font"}, {"font", face},
         {"values", {{"m_Name", "Bold"}, {"m_Texture", {{"m_FileID", 0}, {"m_PathID", 3}}}}}},
        {{"pathID", 3}, {"class", "Texture2D"}, {"image", {{"fontAtlas", face}}}},
    });
    std::vector<std::uint32_t> codes;
    ASSERT_TRUE(CharacterSetCodes("ascii", codes));
    RasterizedFont expected;
    std::string error;
    ASSERT_TRUE(RasterizeFont(kFace, 16, codes, expected, error)) << error;

    auto font = WriteAndRead<Font>(objects, 2);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->GetName(), "Bold");
    EXPECT_FALSE(font->IsGridFont());
    EXPECT_EQ(font->GetLineSpacing(), expected.lineSpacing);
    EXPECT_EQ(font->m_KerningValues, expected.kerning);
    for (const CharacterInfo& glyph : expected.glyphs)
    {
        SCOPED_TRACE(glyph.index);
        Rectf vert, uv;
        // The comparisons are exact: the rectangles and advances have to survive writing and
        // reading without any change in their floats.
        font->GetCharacterRects(glyph.index, vert, uv);
        EXPECT_EQ(vert, glyph.vert);
        EXPECT_EQ(uv, glyph.uv);
        EXPECT_EQ(font->GetCharacterAdvance(glyph.index), glyph.width);
    }
    // 0xE9 is "é", which the face does have, as the Latin-1 test requires. Its absence shows that
    // the "characters" setting limited the font.
    EXPECT_FALSE(font->HasCharacter(0xE9)) << "ASCII only";

    auto texture = WriteAndRead<Texture2D>(objects, 3);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
    // Both dimensions must match before the texels are compared, because std::equal takes its
    // length from the expected atlas and reads that many bytes from the texture's raw pointer.
    ASSERT_EQ(texture->GetDataWidth(), expected.textureWidth);
    ASSERT_EQ(texture->GetDataHeight(), expected.textureHeight);
    EXPECT_TRUE(std::equal(expected.alpha.begin(), expected.alpha.end(), texture->GetRawImageData()));
}

// Covers fonts given field by field, with no face to rasterise: a grid font and a font with its
// own glyph and kerning entries, along with an Alpha8 and a colour texture.
TEST_F(FontDescriptionTest, TestFontsAreTheirFieldsOverATextureOfOneColour)
{
    const Json texturePointer = {{"m_FileID", 0}, {"m_PathID", 3}};
    // The fractions here are exact in binary, so they can be compared for equality after the round
    // trip.
    const Json glyph = {{"index", 65},
                        {"uv", {{"x", 0.5}, {"y", 0.25}, {"width", 0.125}, {"height", 0.5}}},
                        {"vert", {{"x", 1}, {"y", -2}, {"width", 6}, {"height", -9}}},
                        {"width", 7.5}};
    // The first code, 0x142, does not fit in a byte, so the pair would be lost if character codes
    // were narrowed to eight bits.
    const Json pair = {{"first", {{"first", 0x142}, {"second", 65}}}, {"second", -1.5}};
    Json gridValues = {{"m_AsciiStartOffset", 32}, {"m_FontCountX", 8}, {"m_FontCountY", 8}, {"m_GridFont", true}};
    gridValues["m_Texture"] = texturePointer;
    Json glyphValues = {{"m_GridFont", false}};
    glyphValues["m_CharacterRects"] = {{"Array", Json::array({glyph})}};
    glyphValues["m_KerningValues"] = {{"Array", Json::array({pair})}};
    // Alpha8 keeps only the fourth component. The other three differ from 200, so taking the wrong
    // one would show.
    const Json alphaImage = {{"width", 64}, {"height", 32}, {"format", "Alpha8"}, {"color", {1, 2, 3, 200}}};
    // No format is given, and the texture is expected to read back as ARGB32.
    const Json colorImage = {{"width", 4}, {"height", 2}, {"color", {10, 20, 30, 40}}};
    Json objects = Json::array();
    objects.push_back({{"pathID", 2}, {"class", "Font"}, {"values", gridValues}});
    objects.push_back({{"pathID", 3}, {"class", "Texture2D"}, {"image", {{"solid", alphaImage}}}});
    objects.push_back({{"pathID", 4}, {"class", "Font"}, {"values", glyphValues}});
    objects.push_back({{"pathID", 5}, {"class", "Texture2D"}, {"image", {{"solid", colorImage}}}});

    auto grid = WriteAndRead<Font>(objects, 2);
    ASSERT_NE(grid, nullptr);
    Rectf vert, uv;
    // 'A' is 65, and 65 less the start offset of 32 is 33, or 4 * 8 + 1. Cell rows count from the
    // top but v grows from the bottom, so the cell's lower edge is at 1 - 4/8 - 1/8 = 0.375.
    grid->GetCharacterRects('A', vert, uv);
    // Index 33 in a grid of 8 x 8 cells: column 1, row 4 from the top.
    EXPECT_EQ(uv, (Rectf{1.0f / 8.0f, 1.0f - 4.0f / 8.0f - 1.0f / 8.0f, 1.0f / 8.0f, 1.0f / 8.0f}));

    auto alpha = WriteAndRead<Texture2D>(objects, 3);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(alpha->GetDataWidth(), 64);
    const std::uint8_t* texels = alpha->GetRawImageData();
    EXPECT_TRUE(std::all_of(texels, texels + 64 * 32, [](std::uint8_t a) { return a == 200; }));

    auto glyphs = WriteAndRead<Font>(objects, 4);
    ASSERT_NE(glyphs, nullptr);
    glyphs->GetCharacterRects('A', vert, uv);
    EXPECT_EQ(vert, (Rectf{1, -2, 6, -9}));
    EXPECT_EQ(uv, (Rectf{0.5f, 0.25f, 0.125f, 0.5f}));
    EXPECT_EQ(glyphs->GetCharacterAdvance('A'), 7.5f);
    float kerning = 0.0f;
    // The order of the two codes follows the described pair, and kerning starts at 0 so that -1.5
    // can only come from the lookup.
    EXPECT_TRUE(glyphs->GetKerningValue(0x142, 'A', kerning));
    EXPECT_EQ(kerning, -1.5f);

    auto color = WriteAndRead<Texture2D>(objects, 5);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->GetTextureFormat(), kTexFormatARGB32);
    // Column 3 and row 1 are the last of the 4 x 2 texture. The description lists red, green,
    // blue, alpha, and four different values reveal any swapped channels.
    const ColorRGBAf texel = color->GetPixel(0, 3, 1);
    EXPECT_NEAR(texel.r, 10.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(texel.g, 20.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(texel.b, 30.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(texel.a, 40.0f / 255.0f, 1e-6f);
}

// Each case is a single broken object that the writer must refuse with a message that tells the
// user what is wrong.
TEST_F(FontDescriptionTest, RefusesWhatItCannotMake)
{
    const struct
    {
        const char* name;
        Json object;
        // Text that must occur somewhere in the message. Short entries check only the key word;
        // the long ones also fix the object, its class and the offending key or value.
        const char* error;
    } cases[] = {
        {"missing face", {{"class", "Font"}, {"font", {{"face", "/no/such/face.ttf"}}}}, "cannot read the font face"},
        {"unknown set", {{"class", "Font"}, {"font", {{"face", kFace}, {"characters", "greek"}}}}, "\"characters\""},
        {"no size", {{"class", "Font"}, {"font", {{"face", kFace}, {"pixelSize", 0}}}}, "pixel size"},
        {"no face key", {{"class", "Texture2D"}, {"image", {{"fontAtlas", {{"pixelSize", 16}}}}}}, "\"face\""},
        {"solid format", {{"class", "Texture2D"}, {"image", {{"solid", {{"width", 4}, {"height", 4}, {"format", "DXT1"}, {"color", {0, 0, 0, 0}}}}}}}, "\"format\""},
        {"solid colour", {{"class", "Texture2D"}, {"image", {{"solid", {{"width", 4}, {"height", 4}, {"color", {0, 300, 0, 0}}}}}}}, "\"color\""},
        {"solid size", {{"class", "Texture2D"}, {"image", {{"solid", {{"width", 0}, {"height", 4}, {"color", {0, 0, 0, 0}}}}}}}, "wide and high"},
        // Keys the descriptions do not read, and values of the wrong kind, named with the object.
        {"font key of no name", {{"class", "Font"}, {"font", {{"face", kFace}, {"pixelsize", 16}}}},
         "object 2 (Font): \"font\": unknown key \"pixelsize\""},
        {"pixel size of text", {{"class", "Font"}, {"font", {{"face", kFace}, {"pixelSize", "16"}}}},
         "object 2 (Font): \"font\": \"pixelSize\" is a whole number: \"16\""},
        {"face of a number", {{"class", "Font"}, {"font", {{"face", 7}}}},
         "object 2 (Font): \"font\": \"face\" is a string: 7"},
        {"atlas key of no name", {{"class", "Texture2D"}, {"image", {{"fontAtlas", {{"face", kFace}, {"size", 16}}}}}},
         "object 2 (Texture2D): \"image\": unknown key \"fontAtlas.size\""},
        {"solid width of text", {{"class", "Texture2D"}, {"image", {{"solid", {{"width", "4"}, {"height", 4}, {"color", {0, 0, 0, 0}}}}}}},
         "object 2 (Texture2D): \"image\": \"solid.width\" is a whole number: \"4\""},
        {"image key of no name", {{"class", "Texture2D"}, {"image", {{"fiel", "Crate.png"}}}},
         "object 2 (Texture2D): \"image\": unknown key \"fiel\""},
        {"image file of a number", {{"class", "Texture2D"}, {"image", {{"file", 3}}}},
         "object 2 (Texture2D): \"image\": \"file\" is a string: 3"},
        {"a generated image with a file's key", {{"class", "Texture2D"}, {"image", {{"solid", {{"width", 4}, {"height", 4}, {"color", {0, 0, 0, 0}}}}, {"mipMaps", true}}}},
         "object 2 (Texture2D): \"image\": \"solid\" makes the image alone; \"mipMaps\" is not read with it"},
        {"mip maps of a number", {{"class", "Texture2D"}, {"image", {{"file", "Crate.png"}, {"mipMaps", 1}}}},
         "object 2 (Texture2D): \"image\": \"mipMaps\" is true or false: 1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Json object = c.object;
        // The path ID is added here for all cases, which is why the expected messages say "object
        // 2".
        object["pathID"] = 2;
        const Json description = {{"files", {{"mainData", {{"objects", Json::array({object})}}}}}};
        std::string error;
        // Neither check is fatal, so one wrong case does not hide the results of those after it.
        EXPECT_FALSE(WriteDataFolderFromJson(description, m_Folder.Path(), error, nullptr));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}
} // namespace
