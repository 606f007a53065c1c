// Lays arbitrary bytes out as text with a fuzzed small font and fuzzed settings: UTF-8 to
// UTF-16, the text generator's quads and block, and the GUI text cache's mesh, character
// positions and hit tests. Every vertex count, index and character index must stay inside
// what the text allows; nothing may crash, leak or hang.

#include "Fuzz/Runtime/Filters/Misc/Font/TextQuadChecks.h"
#include "Fuzz/Runtime/Gui/Rendering/TextLayoutInput.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/Font/TextGenerator.h"
#include "Runtime/Filters/Misc/Font/UnicodeConversion.h"
#include "Runtime/Gui/Rendering/TextMeshCache.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Builds one font from the parsed input and sends the same text through two layout paths in turn.
// Generate drives a text generator with caller-owned vertex and index buffers, and Cache asks a
// text mesh cache for an entry and probes it with character indices and points. The classes are
// registered once before the first input, because MakeFont creates its font by class ID. Both
// paths borrow the font, which is destroyed after the second returns.
const float kScales[] = {1.0f, 0.1f, 0.5f, 2.0f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), 1e30f};

Font* MakeFont(const TextLayoutInput& input)
{
    Font* font = static_cast<Font*>(CreateObjectOfClass(Font::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    font->Reset();
    font->m_GridFont = (input.flags & 1) != 0;
    font->m_ConvertCase = (input.flags & 4) != 0 ? 1 : 0;
    font->m_LineSpacing = static_cast<float>(input.lineSpacing);
    for (const TextLayoutGlyph& glyph : input.glyphs)
    {
        CharacterInfo info;
        // Codes are taken as they come, so a code listed twice in the input adds two entries.
        info.index = glyph.code;
        info.width = glyph.advance;
        // A width of 10 gives a height of -10 and a width of -10 a height of 10, so flipped and
        // empty quads occur too.
        info.vert = Rectf{static_cast<float>(glyph.x), static_cast<float>(glyph.y), static_cast<float>(glyph.width),
                          -static_cast<float>(glyph.width)};
        info.uv = Rectf{0.0f, 0.0f, 0.5f, 0.5f};
        font->m_CharacterRects.push_back(info);
    }
    for (const TextLayoutPair& pair : input.pairs)
        font->m_KerningValues.push_back({{pair.previous, pair.next}, static_cast<float>(pair.value)});
    font->AwakeAfterLoad(AwakeMode::FromFile);
    return font;
}

void Generate(Font& font, const TextLayoutInput& input)
{
    TextGenerator generator;
    generator.SetFont(&font);
    generator.SetText(input.text);
    generator.anchor = input.anchor;
    generator.alignment = input.alignment;
    // The remainder keeps any byte inside the nine entries: 15 picks entry 6, the NaN.
    generator.scale = kScales[input.scale % (sizeof(kScales) / sizeof(kScales[0]))];
    // Stays at one because the fuzzed spacing is set on the font.
    generator.lineSpacing = 1.0f;
    generator.tabWidth = static_cast<float>(input.tabWidth);
    generator.pixelCorrect = (input.flags & 2) != 0;
    // Sizes both buffers from the generator's own text, as the byte count of the UTF-8 input can
    // differ from its unit count.
    const std::size_t units = generator.GetText().size();
    std::vector<TextVertex> vertices(units * TextGenerator::kVerticesPerUnit);
    std::vector<std::uint16_t> indices(units * TextGenerator::kIndicesPerUnit);
    int vertexCount = -1, indexCount = -1;
    AABB bounds;
    generator.GenerateQuads(vertices.data(), indices.data(), vertexCount, indexCount, bounds);
    CheckTextQuads(units, vertexCount, indexCount, indices);
    float width;
    std::size_t next;
    // Each line starts where the last one ended, so the check that next moves forward also bounds
    // the loop to one round per unit.
    for (std::size_t start = 0; start < units; start = next)
    {
        generator.GetLineWidths(start, width, next);
        FUZZ_CHECK(next > start);
    }
}

void Cache(Font& font, const TextLayoutInput& input)
{
    std::vector<std::uint16_t> units;
    (void)ConvertUTF8ToUTF16(input.text, units);
    // Local to this call, so the cache is gone before the caller destroys the font.
    TextMeshCache cache;
    TextMeshCache::Entry* entry =
        cache.Get(UTF16String(units.data(), static_cast<int>(units.size())), &font, input.alignment,
                  static_cast<float>(input.wrapWidth), static_cast<float>(input.tabWidth));
    FUZZ_CHECK(entry != nullptr && entry->mesh != nullptr);
    // The cache cuts long texts, so the bounds below follow the cut length.
    const int laidOut = std::min(static_cast<int>(units.size()), TextMeshCache::kMaxCharacters);
    FUZZ_CHECK(entry->characterPositions.size() == static_cast<std::size_t>(laidOut) + 1);
    // Three characters give 4 positions and 16 vertices; an empty text still gives 1 and 4.
    FUZZ_CHECK(entry->mesh->m_Vertices.size() == static_cast<std::size_t>(laidOut) * 4 + 4);
    std::vector<std::uint32_t> triangles;
    entry->mesh->GetTriangles(triangles);
    for (std::uint32_t index : triangles)
        FUZZ_CHECK(index < entry->mesh->m_Vertices.size());
    const Rectf rect{3.0f, -7.0f, 200.0f, 100.0f};
    // Probes at most 128 positions: 1000 characters step by 15, and fewer than 128 step by 1. Only
    // the range is checked, since glyphs with zero or negative advance can share a place.
    for (int k = 0; k <= laidOut; k += std::max(1, laidOut / 64))
    {
        const int found = entry->GetCharacterIndex(rect, entry->GetCharacterPosition(rect, k));
        FUZZ_CHECK(found >= 0 && found <= laidOut);
    }
    for (const Vector2f point : {Vector2f{-1e9f, -1e9f}, Vector2f{1e9f, 1e9f}, Vector2f{50.0f, 20.0f}})
    {
        const int found = entry->GetCharacterIndex(rect, point);
        FUZZ_CHECK(found >= 0 && found <= laidOut);
    }
    (void)entry->GetCharacterPosition(rect, -5);
    (void)entry->GetCharacterPosition(rect, laidOut + 5);
    // The same arguments find the entry again (the wildcard alignment too).
    FUZZ_CHECK(cache.Get(UTF16String(units.data(), static_cast<int>(units.size())), &font, input.alignment,
                         static_cast<float>(input.wrapWidth), static_cast<float>(input.tabWidth)) == entry);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterAllClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TextLayoutInput input;
    // Refuses truncated input before a font exists, so there is nothing to release.
    if (!ParseTextLayoutInput(data, size, input))
        return 0;
    Font* font = MakeFont(input);
    Generate(*font, input);
    Cache(*font, input);
    DestroySingleObject(font);
    return 0;
}
