// Glyph lookup, advances, kerning pairs, case conversion and pixel scale of grid fonts and
// fonts of explicit glyphs, with the lookups' tie rules and the handling of bad font data.

#include "Tests/Runtime/Filters/Misc/Font/FontTestSupport.h"

#include "Runtime/Graphics/Texture2D.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace font_test;

namespace
{
// The values are checked straight after Reset, without awakening the font. MakeGridFont and
// several tests below build on them.
TEST_F(FontTest, ResetGivesAGridFontOfSixteenBySixteenCells)
{
    Font* font = Create<Font>();
    font->Reset();
    EXPECT_TRUE(font->IsGridFont());
    EXPECT_EQ(font->m_FontCountX, 16);
    EXPECT_EQ(font->m_FontCountY, 16);
    EXPECT_EQ(font->m_Kerning, 1.0f);
    EXPECT_EQ(font->GetLineSpacing(), 0.1f);
    EXPECT_EQ(font->m_ConvertCase, 0);
}

TEST_F(FontTest, GridGlyphsSitInCellsCountedFromTheTextureTop)
{
    struct Case
    {
        int offset;
        int code;
    };
    // At offset 32, 'z' (122) has index 90, so column 10 and row 5: uv.x is 10/16 and uv.y is 1 -
    // 6/16. Codes 0 and 255 at offset 0 are the first and last cells.
    const Case cases[] = {{32, 'A'}, {32, ' '}, {0, 0}, {0, 255}, {32, 'z'}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        Font* font = MakeGridFont(c.offset);
        Rectf vert, uv;
        font->GetCharacterRects(c.code, vert, uv);
        const int index = c.code - c.offset;
        const float cell = 1.0f / 16.0f;
        // A grid glyph is one unit wide and hangs one unit down from the line top, whatever the
        // texture's size.
        EXPECT_EQ(vert, (Rectf{0.0f, 0.0f, 1.0f, -1.0f}));
        EXPECT_FLOAT_EQ(uv.x, static_cast<float>(index % 16) * cell);
        // uv.y is the lower edge of the cell while rows count from the top, hence the + 1: row 0
        // starts at 15/16 and row 15 at 0.
        EXPECT_FLOAT_EQ(uv.y, 1.0f - static_cast<float>(index / 16 + 1) * cell);
        EXPECT_FLOAT_EQ(uv.width, cell);
        EXPECT_FLOAT_EQ(uv.height, cell);
        EXPECT_TRUE(font->HasCharacter(c.code));
    }
    // Codes before the first cell and past the last have none.
    for (int code : {31, 0, 32 + 256})
        EXPECT_FALSE(MakeGridFont(32)->HasCharacter(code)) << code;
    // The example of "A" at offset 32: index 33, column 1, row 2.
    Rectf vert, uv;
    MakeGridFont(32)->GetCharacterRects('A', vert, uv);
    // Sixteenths are exact in binary floats, so the rectangle can be compared without a tolerance.
    EXPECT_EQ(uv, (Rectf{1.0f / 16.0f, 1.0f - 3.0f / 16.0f, 1.0f / 16.0f, 1.0f / 16.0f}));
}

TEST_F(FontTest, GridAdvancesUseThePerCharacterFactorsKeyedFromTheStartOffset)
{
    Font* font = Create<Font>();
    font->Reset();
    font->m_AsciiStartOffset = 32;
    font->m_Kerning = 0.5f;
    // The first factor of a code wins.
    font->m_PerCharacterKerning = {{'i', 0.25f}, {'W', 1.5f}, {'i', 3.0f}};
    font->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_FLOAT_EQ(font->GetCharacterAdvance('i'), 0.5f * 0.25f);
    EXPECT_FLOAT_EQ(font->GetCharacterAdvance('W'), 0.5f * 1.5f);
    EXPECT_FLOAT_EQ(font->GetCharacterAdvance('A'), 0.5f);
    EXPECT_FLOAT_EQ(font->GetTabUnitWidth(), font->GetCharacterAdvance('\t'));
}

TEST_F(FontTest, ExplicitGlyphTablesKeepTheirTieRules)
{
    // The two rectangles differ in every member and are given to vert and uv in different
    // combinations, so mixing up entries or the two outputs shows.
    const Rectf first{1, 2, 3, -4}, second{5, 6, 7, -8};
    const std::vector<CharacterInfo> glyphs = {
        Glyph('A', 10.0f, first, first),
        // Below 256 the later entry of an index replaces the earlier one.
        Glyph('A', 11.0f, second, second),
        // Above 255 the earlier entry stays.
        Glyph(0x142, 12.0f, first, first),
        Glyph(0x142, 13.0f, second, second),
        // A negative index other than -1 is no glyph.
        Glyph(-5, 15.0f, second, second),
        // -1 takes the entry's position, 5.
        Glyph(-1, 14.0f, second, first),
        Glyph(0x2000, 16.0f, first, second),
    };
    Font* font = MakeExplicitFont(glyphs);
    // Set after awakening and still expected in the advances below, so this factor must be applied
    // at lookup and not be fixed while the tables are built.
    font->m_Kerning = 2.0f;

    struct Case
    {
        int code;
        bool present;
        float width;
        Rectf vert;
        Rectf uv;
    };
    // 0x1FFF is one below a stored code, so a search that ends on the neighbouring entry must
    // still reject it. Codes without a glyph give empty rectangles and no advance.
    const Case cases[] = {
        {'A', true, 11.0f, second, second},
        {0x142, true, 12.0f, first, first},
        {5, true, 14.0f, second, first},
        {0x2000, true, 16.0f, first, second},
        {'B', false, 0.0f, {}, {}},
        {0x1FFF, false, 0.0f, {}, {}},
        {-5, false, 0.0f, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        Rectf vert, uv;
        font->GetCharacterRects(c.code, vert, uv);
        EXPECT_EQ(vert, c.vert);
        EXPECT_EQ(uv, c.uv);
        EXPECT_FLOAT_EQ(font->GetCharacterAdvance(c.code), c.width * font->m_Kerning);
        EXPECT_EQ(font->HasCharacter(c.code), c.present);
    }
    // Positions count every entry of the list, including the replaced 'A' and the ignored -5
    // before this one.
    EXPECT_EQ(font->m_CharacterRects[5].index, 5) << "the stored list itself takes the position";
}

TEST_F(FontTest, TabStopsFollowTheSpaceOfExplicitFonts)
{
    // Without a space glyph the unit is 0, and a tab width computed from it is 0 too; text layout
    // has to cope with that.
    EXPECT_EQ(MakeExplicitFont({Glyph('A', 10.0f)})->GetTabUnitWidth(), 0.0f);
    Font* font = MakeExplicitFont({Glyph(' ', 4.0f)});
    font->m_Kerning = 1.5f;
    EXPECT_FLOAT_EQ(font->GetTabUnitWidth(), 4.0f * 1.5f);
}

TEST_F(FontTest, CaseConversionMapsAsciiLettersOnly)
{
    // Each glyph's advance is its code, so the advance tells which glyph was used.
    std::vector<CharacterInfo> glyphs;
    // Both cases of each pair are present, 0x141 with 0x142 and 0xC9 with 0xE9, so a wrong
    // conversion would find a glyph and show up as a different advance.
    for (int code : std::initializer_list<int>{'A', 'a', 'Z', 'z', '1', 0x41 + 0x80, 0x142, 0x141, 0xE9, 0xC9})
        glyphs.push_back(Glyph(code, static_cast<float>(code)));
    Font* font = MakeExplicitFont(glyphs);

    struct Case
    {
        int mode;
        int code;
        int glyph;
    };
    // The low byte of 0x141 is 'A', so a conversion that looked at the low byte alone would
    // wrongly change it in mode 2.
    const Case cases[] = {
        {1, 'a', 'A'}, {1, 'z', 'Z'}, {1, 'A', 'A'}, {1, '1', '1'},
        // "ł" keeps its own glyph; so do Latin-1 letters.
        {1, 0x142, 0x142}, {1, 0xE9, 0xE9},
        {2, 'A', 'a'}, {2, 'Z', 'z'}, {2, 0x141, 0x141}, {2, 0xC9, 0xC9},
        {0, 'a', 'a'}, {0, 'A', 'A'},
        // Values outside 0 to 2 convert nothing.
        {3, 'a', 'a'}, {-1, 'A', 'A'},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " code " << c.code);
        // The mode changes on a font that is already awake and must take effect at the next
        // lookup.
        font->m_ConvertCase = c.mode;
        EXPECT_EQ(font->GetCharacterAdvance(c.code), static_cast<float>(c.glyph));
        EXPECT_EQ(font->RemapCharacter(c.code), c.glyph);
    }
}

TEST_F(FontTest, KerningPairsCompareWholeSixteenBitCodesInAnyStoredOrder)
{
    Font* font = Create<Font>();
    font->Reset();
    // Unsorted, and three pairs whose codes share their low bytes.
    font->m_KerningValues = {
        {{0x0141, 'V'}, -2.0f}, {{'A', 'V'}, -1.0f}, {{0xE9, 't'}, -3.0f}, {{'A', 0x0156}, -4.0f},
        // A repeated pair: the first one stays.
        {{'A', 'V'}, -9.0f},
    };
    // The pairs are set before awakening, so the lookups below work on data that has been through
    // it.
    font->AwakeAfterLoad(AwakeMode::FromFile);
    ASSERT_TRUE(font->HasKerningPairs());

    struct Case
    {
        std::uint16_t previous;
        std::uint16_t current;
        bool found;
        float value;
    };
    // Cut to low bytes, 0x0141 is 'A', 0x0156 is 'V' and 0x0174 is 't', so each of these would be
    // confused with a plain pair. 0x0241 also ends in the byte of 'A' but is not stored, and {'V',
    // 'A'} shows that the order of the two codes counts.
    const Case cases[] = {
        {'A', 'V', true, -1.0f},  {0x0141, 'V', true, -2.0f}, {0xE9, 't', true, -3.0f},
        {'A', 0x0156, true, -4.0f}, {0x0241, 'V', false, 0.0f}, {'V', 'A', false, 0.0f},
        {0xE9, 0x0174, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.previous << " " << c.current);
        float value = 0.0f;
        EXPECT_EQ(font->GetKerningValue(c.previous, c.current, value), c.found);
        // The output value is checked for found pairs only; the test sets no rule for it
        // otherwise.
        if (c.found)
        {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST_F(FontTest, PixelScaleIsOneOverTheCellWidthAndNeverDividesByZero)
{
    Texture2D* texture = Create<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(256, 128, kTexFormatAlpha8));
    Texture2D* narrow = Create<Texture2D>();
    ASSERT_TRUE(narrow->InitTexture(8, 8, kTexFormatAlpha8));

    struct Case
    {
        const char* name;
        Texture2D* texture;
        bool grid;
        int countX;
        float scale;
    };
    // The cell width is a whole number of pixels: 256 / 10 is 25, giving 0.04 and not 10 / 256. On
    // the narrow texture 8 / 16 is 0, which must lead to the scale 1 instead of a division.
    const Case cases[] = {
        {"grid", texture, true, 16, 1.0f / (256 / 16)},
        {"uneven cells", texture, true, 10, 1.0f / (256 / 10)},
        {"not a grid", texture, false, 16, 1.0f},
        {"no cells", texture, true, 0, 1.0f},
        {"negative cells", texture, true, -3, 1.0f},
        {"cells below a pixel", narrow, true, 16, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Font* font = Create<Font>();
        font->Reset();
        font->m_GridFont = c.grid;
        font->m_FontCountX = c.countX;
        font->m_Texture = PPtr<Texture>(c.texture);
        font->AwakeAfterLoad(AwakeMode::FromFile);
        // Created after awakening, so that it records only what GetPixelScale reports. Unusable
        // counts fall back to 1 silently.
        ReportRecorder reports;
        EXPECT_FLOAT_EQ(font->GetPixelScale(), c.scale);
        EXPECT_TRUE(reports.Get().empty());
    }

    // A grid font without a texture also gives 1, but with exactly one report that names the font.
    Font* font = MakeGridFont(0);
    ReportRecorder reports;
    EXPECT_EQ(font->GetPixelScale(), 1.0f);
    ASSERT_EQ(reports.Get().size(), 1u);
    EXPECT_EQ(reports.Get()[0].message, "Unable to find texture for font");
    EXPECT_EQ(reports.Get()[0].context, font);
}

TEST_F(FontTest, GridCountsOfZeroOrLessGiveNoGlyphs)
{
    const int counts[][2] = {{0, 16}, {16, 0}, {-1, 16}, {16, -4}};
    for (const auto& count : counts)
    {
        SCOPED_TRACE(testing::Message() << count[0] << " x " << count[1]);
        Font* font = MakeGridFont(0);
        // The counts change after awakening, so the lookups themselves have to guard against them.
        font->m_FontCountX = count[0];
        font->m_FontCountY = count[1];
        // Filled with 9 so the test can tell rectangles that were emptied from ones left
        // untouched.
        Rectf vert{9, 9, 9, 9}, uv{9, 9, 9, 9};
        font->GetCharacterRects('A', vert, uv);
        EXPECT_EQ(vert, Rectf());
        EXPECT_EQ(uv, Rectf());
        EXPECT_EQ(font->GetCharacterAdvance('A'), 0.0f);
        EXPECT_FALSE(font->HasCharacter('A'));
    }
}

int gRebuilds = 0;

TEST_F(FontTest, AwakeningOnTheMainThreadRebuildsTextMeshes)
{
    SetRebuildTextMeshesHook([] { ++gRebuilds; });
    Font* font = MakeGridFont(0);
    // MakeGridFont awakens the font itself and may already have called the hook, so counting
    // starts here.
    gRebuilds = 0;
    font->AwakeAfterLoad(AwakeMode::FromFile | AwakeMode::OnLoadThread);
    EXPECT_EQ(gRebuilds, 0);
    font->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(gRebuilds, 1);
    // The hook outlives the test unless cleared, and later awakenings would go on counting. The
    // checks above do not return early, so this line is reached.
    SetRebuildTextMeshesHook(nullptr);
}
} // namespace
