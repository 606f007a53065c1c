// Text laid out into quads with a font of known advances: anchors and alignments of a
// two-line block with every quad corner, kerning, tabs, trailing spaces, the vertices of
// spaces and newlines, pixel rounding, and text or settings that are out of range.

#include "Runtime/Filters/Misc/Font/TextGenerator.h"
#include "Tests/Runtime/Filters/Misc/Font/FontTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace font_test;

namespace
{
// The test font: two letters of known rectangles and advances, a space, line spacing 16.
const Rectf kVertA{1.0f, -2.0f, 8.0f, -12.0f}, kUvA{0.1f, 0.2f, 0.3f, 0.4f};
// Heights are negative because y grows upward and a quad extends down from its top edge. The
// letters share no uv and no offset, so swapped glyphs are noticed.
const Rectf kVertB{0.0f, -1.0f, 5.0f, -11.0f}, kUvB{0.5f, 0.6f, 0.2f, 0.3f};
constexpr float kAdvanceA = 10.0f, kAdvanceB = 6.0f, kAdvanceSpace = 4.0f, kLineSpacing = 16.0f;

// The output of one GenerateQuads call, with both arrays cut to the counts it returned.
struct Layout
{
    std::vector<TextVertex> vertices;
    std::vector<std::uint16_t> indices;
    AABB bounds;
};

class TextGeneratorTest : public FontTest
{
protected:
    Font* MakeFont()
    {
        return MakeExplicitFont({Glyph('A', kAdvanceA, kVertA, kUvA), Glyph('B', kAdvanceB, kVertB, kUvB),
                                 Glyph(' ', kAdvanceSpace)},
                                kLineSpacing);
    }

    static Layout Generate(const TextGenerator& generator)
    {
        Layout layout;
        // Buffers are sized from the text the generator holds, not from the string passed in,
        // because long text is cut and ill-formed text is dropped. Four vertices and six indices
        // per unit are the most it can write.
        const std::size_t units = generator.GetText().size();
        layout.vertices.resize(units * 4);
        layout.indices.resize(units * 6);
        // Starting at -1 makes a vertex count that was never set fail the check below.
        int vertexCount = -1, indexCount = -1;
        generator.GenerateQuads(layout.vertices.data(), layout.indices.data(), vertexCount, indexCount, layout.bounds);
        // Every unit gets its four vertices, spaces and newlines included, so unit n starts at
        // vertex 4n. Only the index count depends on what is visible.
        EXPECT_EQ(vertexCount, static_cast<int>(units * 4));
        layout.vertices.resize(static_cast<std::size_t>(vertexCount));
        layout.indices.resize(static_cast<std::size_t>(indexCount));
        return layout;
    }

    // Line spacing 1 multiplies the font's, so lines lie kLineSpacing apart at scale 1. The other
    // settings keep their defaults, and tests that leave them alone expect an unscaled block with
    // its upper left corner at the origin.
    TextGenerator MakeGenerator(Font* font, const std::string& text)
    {
        TextGenerator generator;
        generator.SetFont(font);
        generator.SetText(text);
        generator.lineSpacing = 1.0f;
        return generator;
    }
};

// The quad of a glyph whose pen is at (x, y): corners and texture coordinates in order.
void ExpectQuad(const Layout& layout, int unit, float x, float y, const Rectf& vert, const Rectf& uv, float scale = 1.0f)
{
    SCOPED_TRACE(testing::Message() << "unit " << unit);
    const float left = x + vert.x * scale, right = left + vert.width * scale;
    // vert.height is negative, so bottom lies below top: an 'A' with its pen at y 0 runs from -2
    // to -14.
    const float top = y + vert.y * scale, bottom = top + vert.height * scale;
    // Corners go clockwise from the upper left. Texture v grows upward, so the two top corners
    // take uv.y + uv.height.
    const Vector2f corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const Vector2f uvs[4] = {{uv.x, uv.y + uv.height}, {uv.x + uv.width, uv.y + uv.height}, {uv.x + uv.width, uv.y},
                             {uv.x, uv.y}};
    for (int corner = 0; corner < 4; ++corner)
    {
        const TextVertex& vertex = layout.vertices[static_cast<std::size_t>(unit * 4 + corner)];
        EXPECT_FLOAT_EQ(vertex.position.x, corners[corner].x) << "corner " << corner;
        EXPECT_FLOAT_EQ(vertex.position.y, corners[corner].y) << "corner " << corner;
        EXPECT_EQ(vertex.uv, uvs[corner]) << "corner " << corner;
    }
}

// For units without a visible glyph: all four vertices fall on the pen. Their texture coordinates
// are not checked.
void ExpectAtPen(const Layout& layout, int unit, float x, float y)
{
    for (int corner = 0; corner < 4; ++corner)
    {
        const TextVertex& vertex = layout.vertices[static_cast<std::size_t>(unit * 4 + corner)];
        EXPECT_FLOAT_EQ(vertex.position.x, x) << "unit " << unit << " corner " << corner;
        EXPECT_FLOAT_EQ(vertex.position.y, y) << "unit " << unit << " corner " << corner;
    }
}

// Takes the upper left corner and a positive height, and converts from centre and extent. With y0
// 16 and height 32 the box runs from -16 to 16.
void ExpectBounds(const AABB& bounds, float x0, float y0, float width, float height)
{
    EXPECT_FLOAT_EQ(bounds.m_Center.x - bounds.m_Extent.x, x0);
    EXPECT_FLOAT_EQ(bounds.m_Center.x + bounds.m_Extent.x, x0 + width);
    EXPECT_FLOAT_EQ(bounds.m_Center.y - bounds.m_Extent.y, y0 - height);
    EXPECT_FLOAT_EQ(bounds.m_Center.y + bounds.m_Extent.y, y0);
}

TEST_F(TextGeneratorTest, EveryAnchorAndAlignmentPlacesTheBlockAndItsLines)
{
    Font* font = MakeFont();
    // Line 1 "AB", line 2 "A".
    const float width1 = kAdvanceA + kAdvanceB, width2 = kAdvanceA;
    // The block is as wide as its widest line, 16 here, and two lines of 16 high.
    const float W = std::max(width1, width2), H = 2.0f * kLineSpacing;
    for (int anchor = 0; anchor < 9; ++anchor)
        for (int alignment = 0; alignment < 3; ++alignment)
        {
            SCOPED_TRACE(testing::Message() << "anchor " << anchor << " alignment " << alignment);
            TextGenerator generator = MakeGenerator(font, "AB\nA");
            generator.anchor = static_cast<std::int16_t>(anchor);
            generator.alignment = static_cast<std::int16_t>(alignment);
            // Columns left, centre, right; rows upper, middle, lower.
            const float x0 = -W * 0.5f * static_cast<float>(anchor % 3);
            // The block hangs down from y0, so lower anchors raise it: y0 is 0, 16 or 32 for the
            // three rows. Anchor 4 puts the upper left corner at (-8, 16).
            const float y0 = H * 0.5f * static_cast<float>(anchor / 3);
            const float shift = 0.5f * static_cast<float>(alignment);
            const Layout layout = Generate(generator);
            ExpectBounds(layout.bounds, x0, y0, W, H);
            // Measuring alone has to agree with the bounds that come out of generating the quads.
            ExpectBounds(generator.MeasureTextBlock(), x0, y0, W, H);
            ASSERT_EQ(layout.vertices.size(), 16u);
            // Three letters with six indices each; the newline has vertices but no triangles.
            ASSERT_EQ(layout.indices.size(), 18u);
            // Lines shift within the block, by the room they leave. At anchor 4 and alignment 2
            // the second line starts at -8 + (16 - 10) = -2.
            const float line1 = x0 + (W - width1) * shift, line2 = x0 + (W - width2) * shift;
            ExpectQuad(layout, 0, line1, y0, kVertA, kUvA);
            ExpectQuad(layout, 1, line1 + kAdvanceA, y0, kVertB, kUvB);
            // The newline's vertices stand at the block's left edge on the next line, not at the
            // aligned start of that line.
            ExpectAtPen(layout, 2, x0, y0 - kLineSpacing);
            ExpectQuad(layout, 3, line2, y0 - kLineSpacing, kVertA, kUvA);
        }
}

TEST_F(TextGeneratorTest, QuadsAreTwoTrianglesAndOnlyVisibleCharactersHaveThem)
{
    TextGenerator generator = MakeGenerator(MakeFont(), "A B");
    const Layout layout = Generate(generator);
    ASSERT_EQ(layout.vertices.size(), 12u);
    // The second quad starts at vertex 8 because the space between keeps vertices 4 to 7, though
    // no index refers to them.
    EXPECT_EQ(layout.indices, (std::vector<std::uint16_t>{1, 2, 0, 2, 3, 0, 9, 10, 8, 10, 11, 8}));
    ExpectAtPen(layout, 1, kAdvanceA, 0.0f);
    ExpectQuad(layout, 2, kAdvanceA + kAdvanceSpace, 0.0f, kVertB, kUvB);

    // A text ending with a newline has one line; the newline's vertices open the next.
    TextGenerator trailing = MakeGenerator(MakeFont(), "AB\n");
    const Layout ended = Generate(trailing);
    ExpectBounds(ended.bounds, 0.0f, 0.0f, kAdvanceA + kAdvanceB, kLineSpacing);
    ExpectAtPen(ended, 2, 0.0f, -kLineSpacing);
}

TEST_F(TextGeneratorTest, LineWidthsLeaveOutTrailingSpacesAndFollowTabStops)
{
    Font* font = MakeFont();
    // Chosen so that "AB", 16 wide, ends at 1.5 tab widths, clearly between two stops.
    const float tab = (kAdvanceA + kAdvanceB) / 1.5f;
    struct Case
    {
        const char* text;
        float width;
        std::size_t next;
    };
    // The third value is where the next line starts: one past the newline, or one past the text's
    // size on the last line. So "AB  " gives 5 and an empty text 1. A trailing tab is left out of
    // the width just as spaces are.
    const Case cases[] = {
        {"AB  ", kAdvanceA + kAdvanceB, 5},
        {"AB  \nA", kAdvanceA + kAdvanceB, 5},
        {"A B", kAdvanceA + kAdvanceSpace + kAdvanceB, 4},
        // The pen at 1.5 tab widths moves to 2.
        {"AB\tA", 2.0f * tab + kAdvanceA, 5},
        {"AB\t", kAdvanceA + kAdvanceB, 4},
        {"\nA", 0.0f, 1},
        {"", 0.0f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TextGenerator generator = MakeGenerator(font, c.text);
        generator.tabWidth = tab;
        float width = -1.0f;
        std::size_t next = 0;
        generator.GetLineWidths(0, width, next);
        EXPECT_FLOAT_EQ(width, c.width);
        EXPECT_EQ(next, c.next);
    }

    // Tab stops count from the block's left edge, also on an aligned line.
    TextGenerator generator = MakeGenerator(font, "AB\tA\nA");
    generator.tabWidth = tab;
    generator.alignment = 2;
    const Layout layout = Generate(generator);
    // A tab's vertices stand where the pen arrives, whereas those of a space stand where the pen
    // was before its advance.
    ExpectAtPen(layout, 2, 2.0f * tab, 0.0f);
    ExpectQuad(layout, 3, 2.0f * tab, 0.0f, kVertA, kUvA);
    // The second line, right-aligned in a block as wide as the first line.
    const float blockWidth = 2.0f * tab + kAdvanceA;
    // The block is about 31.33 wide, 21.33 to the second stop plus 10, so the second line's 'A'
    // starts at 21.33.
    ExpectQuad(layout, 5, blockWidth - kAdvanceA, -kLineSpacing, kVertA, kUvA);
}

TEST_F(TextGeneratorTest, KerningPairsMoveThePenByTheirScaledValue)
{
    Font* font = MakeFont();
    font->m_KerningValues = {{{'A', 'B'}, -3.0f}, {{'B', 'A'}, 2.0f}};
    // MakeFont has already awoken the font, so it is awoken again now that the pairs are in place.
    font->AwakeAfterLoad(AwakeMode::FromFile);
    TextGenerator generator = MakeGenerator(font, "ABA");
    generator.scale = 0.5f;
    const Layout layout = Generate(generator);
    float pen = 0.0f;
    ExpectQuad(layout, 0, pen, 0.0f, kVertA, kUvA, 0.5f);
    pen += (kAdvanceA - 3.0f) * 0.5f;
    ExpectQuad(layout, 1, pen, 0.0f, kVertB, kUvB, 0.5f);
    // The pens are 0, 3.5 and 7.5. After the last 'A' the pen would be at 12.5, while the block
    // below is 13 wide.
    pen += (kAdvanceB + 2.0f) * 0.5f;
    ExpectQuad(layout, 2, pen, 0.0f, kVertA, kUvA, 0.5f);
    // The block's width does not take the pairs.
    ExpectBounds(layout.bounds, 0.0f, 0.0f, (2.0f * kAdvanceA + kAdvanceB) * 0.5f, kLineSpacing * 0.5f);
}

TEST_F(TextGeneratorTest, PixelCorrectTextRoundsHalvesAwayFromZero)
{
    // Advances of 1.5 units, quads starting at the pen; the block right-anchored, so the
    // pen starts at -4.5.
    Font* font = MakeExplicitFont({Glyph('B', 10.0f, {0.0f, -1.0f, 5.0f, -10.0f}, kUvB)}, kLineSpacing);
    const float scale = 0.15f;
    TextGenerator generator = MakeGenerator(font, "BBB");
    generator.scale = scale;
    generator.anchor = 2;
    generator.pixelCorrect = true;
    const Layout layout = Generate(generator);
    // The starting pen stays unrounded. Rounded to -5 first, the next pen would be -3.5 and go to
    // -4 instead of -3.
    float pen = -3.0f * 10.0f * scale;
    for (int unit = 0; unit < 3; ++unit)
    {
        SCOPED_TRACE(unit);
        const TextVertex& topLeft = layout.vertices[static_cast<std::size_t>(unit * 4)];
        EXPECT_EQ(topLeft.position.x, std::round(pen));
        EXPECT_EQ(topLeft.position.y, std::round(-1.0f * scale));
        // The bottom corner is rounded by itself: -11 x 0.15 is -1.65, giving -2.
        EXPECT_EQ(layout.vertices[static_cast<std::size_t>(unit * 4 + 2)].position.y, std::round(-11.0f * scale));
        // The pen is rounded after each advance and the next one builds on the result: -4.5, then
        // -3, then -1.5 rounded to -2. The quads therefore start at -5, -3 and -2.
        pen = std::round(pen + 10.0f * scale);
    }
    EXPECT_EQ(layout.vertices[0].position.x, -5.0f) << "-4.5 rounds away from zero";

    // Grid fonts are never rounded.
    TextGenerator grid = MakeGenerator(MakeGridFont(0), "BB");
    grid.scale = 0.3f;
    grid.pixelCorrect = true;
    const Layout unrounded = Generate(grid);
    // The second glyph's left edge, after one advance of 1 x 0.3; rounding would have put it at 0.
    EXPECT_FLOAT_EQ(unrounded.vertices[4].position.x, 0.3f);
}

TEST_F(TextGeneratorTest, OutOfRangeSettingsAndTextLayOutSafely)
{
    Font* font = MakeFont();
    {
        SCOPED_TRACE("tab width 0 leaves the pen");
        TextGenerator generator = MakeGenerator(font, "A\tB");
        generator.tabWidth = 0.0f;
        const Layout layout = Generate(generator);
        // A width of 0 has no next stop to move to, so the tab adds nothing to the pen or to the
        // block's width.
        ExpectAtPen(layout, 1, kAdvanceA, 0.0f);
        ExpectQuad(layout, 2, kAdvanceA, 0.0f, kVertB, kUvB);
        ExpectBounds(layout.bounds, 0.0f, 0.0f, kAdvanceA + kAdvanceB, kLineSpacing);
    }
    {
        SCOPED_TRACE("a font without a space: tab unit width 0");
        Font* noSpace = MakeExplicitFont({Glyph('A', kAdvanceA, kVertA, kUvA)}, kLineSpacing);
        TextGenerator generator = MakeGenerator(noSpace, "\tA");
        // The unit is 0, so the tab width is 0 as well and the 'A' stays at the origin.
        generator.tabWidth = noSpace->GetTabUnitWidth() * 4.0f;
        const Layout layout = Generate(generator);
        ExpectQuad(layout, 1, 0.0f, 0.0f, kVertA, kUvA);
    }
    // Anchors outside 0 to 8 and alignments outside 0 to 2 lay out as 0.
    const std::int16_t anchors[] = {9, -1, 300};
    const std::int16_t alignments[] = {3, -2, 7};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(testing::Message() << "anchor " << anchors[i] << " alignment " << alignments[i]);
        TextGenerator generator = MakeGenerator(font, "AB\nA");
        generator.anchor = anchors[i];
        generator.alignment = alignments[i];
        const Layout layout = Generate(generator);
        ExpectBounds(layout.bounds, 0.0f, 0.0f, kAdvanceA + kAdvanceB, 2.0f * kLineSpacing);
        ExpectQuad(layout, 3, 0.0f, -kLineSpacing, kVertA, kUvA);
    }
    {
        SCOPED_TRACE("ill-formed UTF-8 is empty text");
        // 0xC0 0x80 is an overlong encoding, which UTF-8 forbids. It empties the whole text,
        // including the valid "AB" before it.
        TextGenerator generator = MakeGenerator(font, "AB\xC0\x80");
        EXPECT_TRUE(generator.GetText().empty());
        const Layout layout = Generate(generator);
        EXPECT_TRUE(layout.vertices.empty());
        // Empty text has no height either, not that of one line.
        ExpectBounds(layout.bounds, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    {
        SCOPED_TRACE("a character the font lacks: a degenerate quad and no advance");
        TextGenerator generator = MakeGenerator(font, "AZB");
        const Layout layout = Generate(generator);
        // Unlike a space, the unknown character keeps its six indices; its quad has no area
        // because its rectangle is empty.
        EXPECT_EQ(layout.indices.size(), 18u);
        ExpectQuad(layout, 1, kAdvanceA, 0.0f, Rectf(), Rectf());
        ExpectQuad(layout, 2, kAdvanceA, 0.0f, kVertB, kUvB);
    }
    {
        SCOPED_TRACE("NaN and infinite scales stay finite in count");
        for (float scale : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        {
            TextGenerator generator = MakeGenerator(font, "A\tB");
            generator.scale = scale;
            generator.tabWidth = scale;
            generator.pixelCorrect = true;
            // Two letters with six indices each. Positions are not checked, since they cannot be
            // meaningful at such scales; what counts is that layout ends with the usual number of
            // quads.
            EXPECT_EQ(Generate(generator).indices.size(), 12u);
        }
    }
}

TEST_F(TextGeneratorTest, LongTextsLayOutTheirFirst16383Units)
{
    TextGenerator generator = MakeGenerator(MakeFont(), std::string(20000, 'A'));
    // The limit keeps vertex numbers within 16-bit indices: 16383 units have 65532 vertices, the
    // highest being 65531, while all 20000 would need 80000.
    ASSERT_EQ(generator.GetText().size(), TextGenerator::kMaxTextUnits);
    const Layout layout = Generate(generator);
    EXPECT_EQ(layout.vertices.size(), 4 * TextGenerator::kMaxTextUnits);
    EXPECT_EQ(*std::max_element(layout.indices.begin(), layout.indices.end()), 4 * TextGenerator::kMaxTextUnits - 1);
    // The last unit kept stands after 16382 advances of 10, at 163820, a whole number that a float
    // still holds exactly.
    ExpectQuad(layout, 16382, 16382.0f * kAdvanceA, 0.0f, kVertA, kUvA);
}
} // namespace
