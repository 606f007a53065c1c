#pragma once
// Lays text out into textured quads: lines measured, the block anchored at the origin,
// each line aligned within the block, tab stops, kerning pairs and, for pixel-correct text,
// positions rounded to whole units. A short-lived value that its user fills, then asks for
// the block's bounds or the quads.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class Font;

// One output vertex: position and texture coordinates, 20 bytes.
struct TextVertex
{
    Vector3f position;
    Vector2f uv;
};
static_assert(sizeof(TextVertex) == 20);
// The vertex channels of TextVertex: positions and first texture coordinates.
constexpr int kTextVertexChannelMask = 9;

// The six indices of the two triangles of the quad whose four vertices (top left, top right,
// bottom right, bottom left) start at firstVertex.
inline void WriteQuadIndices(std::uint16_t* out, std::uint16_t firstVertex)
{
    const std::uint16_t n = firstVertex;
    out[0] = static_cast<std::uint16_t>(n + 1);
    out[1] = static_cast<std::uint16_t>(n + 2);
    out[2] = n;
    out[3] = static_cast<std::uint16_t>(n + 2);
    out[4] = static_cast<std::uint16_t>(n + 3);
    out[5] = n;
}

class TextGenerator
{
public:
    // Every UTF-16 unit takes 4 vertices, and 16-bit indices reach 65535: longer texts lay
    // out their first units only.
    static constexpr std::size_t kMaxTextUnits = 16383;
    static constexpr int kVerticesPerUnit = 4;
    static constexpr int kIndicesPerUnit = 6;

    // z of every vertex.
    float z = 0.0f;
    // 0 left, 1 centre, 2 right; other values lay out as 0 (and stay as given).
    std::int16_t alignment = 0;
    // 0 to 8, upper left to lower right: the block's point at the origin; others as 0.
    std::int16_t anchor = 0;
    // Font units to output units.
    float scale = 1.0f;
    // Multiplier of the font's line spacing.
    float lineSpacing = 0.0f;
    // Distance between tab stops in output units; 0 or less leaves the pen at a tab.
    float tabWidth = 0.0f;
    // Rounds positions to whole units (not for grid fonts).
    bool pixelCorrect = false;

    // Null stands for the built-in default font.
    void SetFont(Font* font) { m_Font = font; }
    Font* GetFont() const;
    // Ill-formed UTF-8 lays out as empty text.
    void SetText(const std::string& utf8);
    const std::vector<std::uint16_t>& GetText() const { return m_Text; }

    // Width of the line starting at unit start (spaces and tabs after its last visible
    // character not counted), and where the next line starts.
    void GetLineWidths(std::size_t start, float& width, std::size_t& next) const;
    // The laid-out block's bounds, as GenerateQuads reports them.
    AABB MeasureTextBlock() const;
    // Writes kVerticesPerUnit vertices for every unit and kIndicesPerUnit indices for every
    // visible character; the arrays hold room for every unit. Without a font nothing is written.
    void GenerateQuads(TextVertex* vertices, std::uint16_t* indices, int& vertexCount, int& indexCount,
                       AABB& bounds) const;

private:
    struct Block
    {
        float x0 = 0.0f;
        float y0 = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        float lineHeight = 0.0f;
    };
    // With lineWidths, also the width of every line in order.
    Block MeasureBlock(const Font& font, std::vector<float>* lineWidths = nullptr) const;
    // The pen after a tab at x, stops measured from origin.
    float NextTabStop(float x, float origin) const;

    std::vector<std::uint16_t> m_Text;
    Font* m_Font = nullptr;
    // GenerateQuads' line widths, kept so that a generator used again allocates nothing.
    mutable std::vector<float> m_LineWidths;
};
