/*
 * Turns stored UTF-16 text into positioned quads in two passes. MeasureBlock walks the lines with
 * GetLineWidths and yields the block's size, its anchored corner and, on request, one width per
 * line. GenerateQuads then walks the units again, using those widths to align each line while the
 * pen moves right and down from the corner. MeasureTextBlock runs the first pass alone, so both
 * report the same bounds. The layout fields are read at call time, so they have to be set before
 * either is asked.
 */
#include "Runtime/Filters/Misc/Font/TextGenerator.h"

#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/Font/TextRounding.h"
#include "Runtime/Filters/Misc/Font/UnicodeConversion.h"

#include <cmath>

namespace
{
constexpr std::uint16_t kSpace = 32;
constexpr std::uint16_t kTab = 9;
constexpr std::uint16_t kNewline = 10;

// The block's top-left corner in fractions of (-width, height), by anchor 0 to 8.
constexpr float kAnchorX[9] = {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f};
constexpr float kAnchorY[9] = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};

// The corner is the top left and y grows upwards, so the centre lies below y0. A corner of (-50,
// 20) with size 100 by 40 gives centre (0, 0) and extent (50, 20, 0).
AABB BoundsOf(float x0, float y0, float width, float height, float z)
{
    AABB bounds;
    bounds.m_Center = Vector3f{x0 + width * 0.5f, y0 - height * 0.5f, z};
    bounds.m_Extent = Vector3f{width * 0.5f, height * 0.5f, 0.0f};
    return bounds;
}
} // namespace

Font* TextGenerator::GetFont() const
{
    return m_Font != nullptr ? m_Font : GetDefaultFont();
}

void TextGenerator::SetText(const std::string& utf8)
{
    ConvertUTF8ToUTF16(utf8, m_Text);
    // 16383 units take 65532 vertices, so the highest index is 65531 and still fits 16 bits.
    if (m_Text.size() > kMaxTextUnits)
        m_Text.resize(kMaxTextUnits);
}

float TextGenerator::NextTabStop(float x, float origin) const
{
    // The negated test also catches a NaN width, along with the zero that would break the
    // division.
    if (!(tabWidth > 0.0f))
        return x;
    // The added one moves a pen that is already on a stop to the next: with stops 10 apart from 0,
    // both 23 and 20 go to 30.
    return origin + (std::floor((x - origin) / tabWidth) + 1.0f) * tabWidth;
}

void TextGenerator::GetLineWidths(std::size_t start, float& width, std::size_t& next) const
{
    width = 0.0f;
    // An empty line has width 0 but still moves next forward, which keeps MeasureBlock's loop
    // advancing.
    if (start >= m_Text.size() || m_Text[start] == kNewline)
    {
        next = start + 1;
        return;
    }
    const Font* font = GetFont();
    float pen = 0.0f;
    std::size_t index = start;
    for (; index < m_Text.size() && m_Text[index] != kNewline; ++index)
    {
        const std::uint16_t unit = m_Text[index];
        if (unit == kTab)
            pen = NextTabStop(pen, 0.0f);
        else
        {
            pen += font != nullptr ? font->GetCharacterAdvance(unit) * scale : 0.0f;
            // The pen runs on over spaces and tabs, but the width is taken only at other
            // characters, so inner gaps count and trailing ones do not. With advances of 5 at
            // scale 1, "a b " moves the pen to 20 and leaves the width at 15.
            if (unit != kSpace)
                width = pen;
        }
    }
    next = index + 1;
}

TextGenerator::Block TextGenerator::MeasureBlock(const Font& font, std::vector<float>* lineWidths) const
{
    Block block;
    int lines = 0;
    // A newline ends its line rather than opening another: "a" and a newline count as one line,
    // and empty text as none, with height 0.
    for (std::size_t index = 0; index < m_Text.size();)
    {
        float width;
        std::size_t next;
        GetLineWidths(index, width, next);
        block.width = std::max(block.width, width);
        if (lineWidths != nullptr)
            lineWidths->push_back(width);
        ++lines;
        index = next;
    }
    block.lineHeight = font.GetLineSpacing() * lineSpacing * scale;
    block.height = block.lineHeight * static_cast<float>(lines);
    const int corner = anchor >= 0 && anchor <= 8 ? anchor : 0;
    // Anchor 4 with a 100 by 40 block gives (-50, 20), which puts the block's centre at the
    // origin; anchor 8 gives (-100, 40), which puts its lower right corner there.
    block.x0 = -block.width * kAnchorX[corner];
    block.y0 = block.height * kAnchorY[corner];
    return block;
}

AABB TextGenerator::MeasureTextBlock() const
{
    const Font* font = GetFont();
    if (font == nullptr)
        return BoundsOf(0.0f, 0.0f, 0.0f, 0.0f, z);
    const Block block = MeasureBlock(*font);
    return BoundsOf(block.x0, block.y0, block.width, block.height, z);
}

void TextGenerator::GenerateQuads(TextVertex* vertices, std::uint16_t* indices, int& vertexCount, int& indexCount,
                                  AABB& bounds) const
{
    vertexCount = 0;
    indexCount = 0;
    const Font* font = GetFont();
    if (font == nullptr)
    {
        bounds = BoundsOf(0.0f, 0.0f, 0.0f, 0.0f, z);
        return;
    }
    // Lines start where the block's measure started them: each is aligned by its width.
    std::vector<float>& lineWidths = m_LineWidths;
    // This const method rewrites a member, so one generator can serve only one call at a time.
    lineWidths.clear();
    const Block block = MeasureBlock(*font, &lineWidths);
    bounds = BoundsOf(block.x0, block.y0, block.width, block.height, z);

    const bool pixel = pixelCorrect && !font->IsGridFont();
    const int lineAlignment = alignment >= 0 && alignment <= 2 ? alignment : 0;
    const bool kerning = font->HasKerningPairs();
    const float spaceAdvance = font->GetCharacterAdvance(kSpace);
    auto put = [&](int at, float x, float y, float u, float v) {
        TextVertex& vertex = vertices[at];
        vertex.position = Vector3f{pixel ? RoundTextPosition(x) : x, pixel ? RoundTextPosition(y) : y, z};
        vertex.uv = Vector2f{u, v};
    };
    // Spaces, tabs and newlines get four coincident vertices and no indices, so unit i keeps its
    // vertices at 4 × i although nothing is drawn for it.
    auto putAtPen = [&](float x, float y) {
        for (int corner = 0; corner < 4; ++corner)
            put(vertexCount + corner, x, y, 0.0f, 0.0f);
    };

    Vector2f pen{block.x0, block.y0};
    bool lineStart = true;
    std::size_t line = 0;
    for (std::size_t index = 0; index < m_Text.size(); ++index)
    {
        const std::uint16_t unit = m_Text[index];
        if (lineStart)
        {
            // Read at the first unit of a line, so a trailing newline asks for no width, just as
            // MeasureBlock pushed none. In a block 100 wide, a line of 60 shifts by 20 when
            // centred and by 40 when right-aligned.
            const float width = lineWidths[line++];
            if (lineAlignment == 1)
                pen.x += (block.width - width) * 0.5f;
            else if (lineAlignment == 2)
                pen.x += block.width - width;
            lineStart = false;
        }
        if (unit == kSpace)
        {
            putAtPen(pen.x, pen.y);
            pen.x += spaceAdvance * scale;
        }
        else if (unit == kTab)
        {
            pen.x = NextTabStop(pen.x, block.x0);
            putAtPen(pen.x, pen.y);
        }
        else if (unit == kNewline)
        {
            pen.y -= block.lineHeight;
            pen.x = block.x0;
            lineStart = true;
            putAtPen(pen.x, pen.y);
        }
        else
        {
            Rectf vert, uv;
            float advance;
            font->GetCharacterRectsAndAdvance(unit, vert, uv, advance);
            vert.x *= scale;
            vert.y *= scale;
            vert.width *= scale;
            vert.height *= scale;
            float pair;
            // The index test has to come before the read of the preceding unit, and pair is used
            // only when the lookup succeeds.
            if (index > 0 && kerning && font->GetKerningValue(m_Text[index - 1], unit, pair))
                pen.x += pair * scale;
            const float left = pen.x + vert.x, right = left + vert.width;
            const float top = pen.y + vert.y, bottom = top + vert.height;
            put(vertexCount, left, top, uv.x, uv.y + uv.height);
            put(vertexCount + 1, right, top, uv.x + uv.width, uv.y + uv.height);
            put(vertexCount + 2, right, bottom, uv.x + uv.width, uv.y);
            put(vertexCount + 3, left, bottom, uv.x, uv.y);
            WriteQuadIndices(indices + indexCount, static_cast<std::uint16_t>(vertexCount));
            indexCount += 6;
            pen.x += advance * scale;
            // Rounding the pen as well keeps fractions from adding up between characters: 7.4
            // becomes 7 before the next one is placed.
            if (pixel)
                pen.x = RoundTextPosition(pen.x);
        }
        vertexCount += 4;
    }
}
