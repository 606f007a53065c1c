#pragma once
// A bitmap font: a texture holding the glyphs, each glyph's rectangle in that texture and
// on screen, advances, line spacing, optional kerning pairs and the material text is drawn
// with. Grid fonts lay their glyphs out in equal cells over the whole texture; the others
// list a rectangle per character. The player rasterises nothing: everything comes from the
// font's data.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class Material;
class Texture;

// One glyph.
struct CharacterInfo
{
    // Character code minus the font's start offset; -1: the glyph's position in the list.
    int index = -1;
    // The glyph in texture coordinates (v up).
    Rectf uv;
    // The quad relative to the pen at the line's top, in font units (height usually negative).
    Rectf vert;
    // Advance before the font's advance multiplier.
    float width = 0.0f;

    DECLARE_SERIALIZE(CharacterInfo)
};

// The name the built-in default font is found by.
constexpr const char* kDefaultFontName = "Arial Rounded Bold.ttf";

class Font : public NamedObject
{
    DECLARE_OBJECT_CLASS(Font, NamedObject, 128)
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef std::pair<std::uint16_t, std::uint16_t> KerningPair;
    typedef std::vector<std::pair<KerningPair, float>> KerningValues;
    typedef std::vector<std::pair<int, float>> PerCharacterKerning;

    Font(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Font() override;

    void Reset() override;
    // Builds the glyph tables, the advance map and the sorted kerning pairs; on the main
    // thread it then rebuilds every text mesh, which may show this font.
    void AwakeAfterLoad(AwakeMode mode) override;

    // The index the glyph tables know the code by (case folded, start offset subtracted).
    int RemapCharacter(int code) const;
    // The glyph quad relative to the pen and its texture rectangle; zero rectangles for a
    // character the font lacks.
    void GetCharacterRects(int code, Rectf& vert, Rectf& uv) const;
    // The pen advance in font units; 0 for a character the font lacks.
    float GetCharacterAdvance(int code) const;
    // Tab stops are multiples of it: the advance of the tab (grid fonts) or the space.
    float GetTabUnitWidth() const;
    bool HasCharacter(int code) const;
    // Grid fonts: 1 / the pixel width of a cell; other fonts 1. Text divides by it to turn
    // font units into pixels.
    float GetPixelScale() const;
    // The listed glyph of a character, the one GetCharacterRects and GetCharacterAdvance read
    // for fonts that are not grids; null when the font lists none. Codes below 256 come from
    // a table built at awake (while the case conversion and start offset are the ones it was
    // built for), so that text layout finds each glyph with one read.
    const CharacterInfo* FindListedGlyph(int code) const
    {
        if (static_cast<unsigned>(code) < kCodeTableSize && m_CodeTableConvertCase == m_ConvertCase &&
            m_CodeTableStartOffset == m_AsciiStartOffset)
            return m_CodeGlyphs[static_cast<std::size_t>(code)];
        return FindCharacter(RemapCharacter(code));
    }
    // GetCharacterRects and GetCharacterAdvance at once, finding a listed glyph once.
    void GetCharacterRectsAndAdvance(int code, Rectf& vert, Rectf& uv, float& advance) const
    {
        if (m_GridFont)
        {
            GetCharacterRects(code, vert, uv);
            advance = GetCharacterAdvance(code);
            return;
        }
        const CharacterInfo* glyph = FindListedGlyph(code);
        vert = glyph != nullptr ? glyph->vert : Rectf();
        uv = glyph != nullptr ? glyph->uv : Rectf();
        advance = glyph != nullptr ? glyph->width * m_Kerning : 0.0f;
    }
    // The extra advance between two UTF-16 units, when the font has that pair.
    bool GetKerningValue(std::uint16_t previous, std::uint16_t current, float& value) const;
    bool HasKerningPairs() const { return !m_KerningValues.empty(); }

    float GetLineSpacing() const { return m_LineSpacing; }
    bool IsGridFont() const { return m_GridFont; }
    // Changes whenever the glyph tables are built anew (each awake), so that text laid out
    // with the font can be kept while it stays the same.
    std::uint32_t GetGlyphVersion() const { return m_GlyphVersion; }
    PPtr<Material> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<Material> material) { m_DefaultMaterial = material; }
    PPtr<Texture> GetTexture() const { return m_Texture; }
    const Vector2f& GetHackedOffset() const { return m_HackedOffset; }
    void SetHackedOffset(const Vector2f& offset) { m_HackedOffset = offset; }

    // The stored fields, for the writer and for tests that describe fonts in code. Call
    // AwakeAfterLoad after changing them.
    int m_AsciiStartOffset = 0;
    int m_FontCountX = 16;
    int m_FontCountY = 16;
    float m_Kerning = 1.0f;
    float m_LineSpacing = 0.1f;
    PerCharacterKerning m_PerCharacterKerning;
    // 0 none, 1 ASCII letters to upper case, 2 to lower case.
    int m_ConvertCase = 0;
    PPtr<Material> m_DefaultMaterial;
    std::vector<CharacterInfo> m_CharacterRects;
    PPtr<Texture> m_Texture;
    // Sorted by whole 16-bit codes at load; among equal pairs the earlier one stays first.
    KerningValues m_KerningValues;
    bool m_GridFont = true;

private:
    void BuildCharacterCache();
    void BuildPerCharacterAdvances();
    // The glyph of an index, or null when the font has none (non-grid fonts).
    const CharacterInfo* FindCharacter(int index) const;
    // Whether the grid has any cells: counts of 0 or less give no glyphs.
    bool HasGridCells() const { return m_FontCountX > 0 && m_FontCountY > 0; }

    // Indexed by character index 0 to 255.
    std::uint32_t m_GlyphVersion = 0;
    std::vector<CharacterInfo> m_AsciiTable;
    // Indices above 255, sorted, the first of each index kept.
    std::vector<CharacterInfo> m_HighCharacters;
    // m_PerCharacterKerning keyed by character index, sorted, the first of each key kept.
    PerCharacterKerning m_CharacterAdvances;
    // FindCharacter(RemapCharacter(code)) of the codes below kCodeTableSize.
    static constexpr unsigned kCodeTableSize = 256;
    std::array<const CharacterInfo*, kCodeTableSize> m_CodeGlyphs{};
    int m_CodeTableConvertCase = -1;
    int m_CodeTableStartOffset = 0;
    Vector2f m_HackedOffset{0.0f, 0.0f};
};

// Rebuilds every text mesh. Text meshes sit above fonts, so their library registers it.
typedef void (*RebuildTextMeshesFunction)();
void SetRebuildTextMeshesHook(RebuildTextMeshesFunction hook);

// The built-in default font, or null (without a message) when the built-in resources
// hold none.
Font* GetDefaultFont();

template <class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetClassVersion(2);
    transfer.Transfer(index, "index");
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(width, "width");
    // Version 1 stored no advance: the quad's width stands for it.
    if (transfer.StoredVersionIs(1))
        width = vert.width;
}

template <class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(3);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_FontCountX, "m_FontCountX");
    transfer.Transfer(m_FontCountY, "m_FontCountY");
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_PerCharacterKerning, "m_PerCharacterKerning", 0x40000);
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_CharacterRects, "m_CharacterRects", 1);
    transfer.Transfer(m_Texture, "m_Texture", 1);
    transfer.TransferWithTypeString(m_KerningValues, "m_KerningValues", "map", 1);
    transfer.Transfer(m_GridFont, "m_GridFont", 1);
    transfer.Align();
    // Line spacing of version 1 did not include the gap between lines.
    if (transfer.StoredVersionIs(1))
        m_LineSpacing += 1.0f;
}
