/*
 * Turns a font's stored data into lookup tables and answers glyph, advance and kerning queries
 * from them. AwakeAfterLoad builds the tables and must run again after stored fields change. A
 * query first maps the character code to an index by case conversion and start offset; grid fonts
 * then compute a cell from that index, while other fonts look up a listed glyph. The per-code
 * table holds pointers into the two glyph tables, so all three are rebuilt together.
 */
#include "Runtime/Filters/Misc/Font/Font.h"

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(Font)
IMPLEMENT_OBJECT_SERIALIZE(Font)

namespace
{
constexpr int kAsciiTableSize = 256;

// Stays null until a hook is set, and awakening a font then skips the rebuild.
RebuildTextMeshesFunction gRebuildTextMeshes = nullptr;

bool IndexLess(const CharacterInfo& a, const CharacterInfo& b)
{
    return a.index < b.index;
}

bool KeyLess(const std::pair<int, float>& a, const std::pair<int, float>& b)
{
    return a.first < b.first;
}

bool PairLess(const std::pair<Font::KerningPair, float>& a, const std::pair<Font::KerningPair, float>& b)
{
    return a.first < b.first;
}

// Character codes and start offsets come from data: the difference wraps instead of
// overflowing.
int SubtractWrapping(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
} // namespace

void SetRebuildTextMeshesHook(RebuildTextMeshesFunction hook)
{
    gRebuildTextMeshes = hook;
}

Font* GetDefaultFont()
{
    return GetBuiltinResources().GetResource<Font>(kDefaultFontName);
}

Font::Font(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
}

Font::~Font() = default;

// The glyph list, texture, kerning pairs, grid flag and built tables are not touched here.
void Font::Reset()
{
    Super::Reset();
    m_AsciiStartOffset = 0;
    m_FontCountX = 16;
    m_FontCountY = 16;
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_PerCharacterKerning.clear();
    m_ConvertCase = 0;
    m_DefaultMaterial = PPtr<Material>();
}

void Font::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    BuildPerCharacterAdvances();
    BuildCharacterCache();
    // Stored maps are sorted already; pairs made in code may not be.
    std::stable_sort(m_KerningValues.begin(), m_KerningValues.end(), PairLess);
    // Raised after the tables are rebuilt, so text laid out against the old glyphs can tell that
    // it is stale.
    ++m_GlyphVersion;
    if (!HasAwakeMode(mode, AwakeMode::OnLoadThread) && gRebuildTextMeshes != nullptr)
        gRebuildTextMeshes();
}

void Font::BuildCharacterCache()
{
    // Fills the table with blank entries of zero size and width. An index below 256 without a
    // glyph therefore finds a blank entry rather than null, and HasCharacter has to test the
    // width.
    m_AsciiTable.assign(kAsciiTableSize, CharacterInfo());
    m_HighCharacters.clear();
    for (std::size_t position = 0; position < m_CharacterRects.size(); ++position)
    {
        CharacterInfo& info = m_CharacterRects[position];
        // The position is written back to the stored list, so the third glyph gets index 2 and
        // keeps it at later awakes.
        if (info.index == -1)
            info.index = static_cast<int>(position);
        // Other negative indices would land before the table's start: no glyph.
        if (info.index < 0)
            continue;
        // In the table below 256 a later duplicate replaces an earlier one, unlike the high list,
        // where the first is kept.
        if (info.index >= kAsciiTableSize)
            m_HighCharacters.push_back(info);
        else
            m_AsciiTable[info.index] = info;
    }
    // Stable, so the first entry of each index is the one kept. Positional indices come in
    // order already: a long list of them is not sorted again.
    if (!std::is_sorted(m_HighCharacters.begin(), m_HighCharacters.end(), IndexLess))
        std::stable_sort(m_HighCharacters.begin(), m_HighCharacters.end(), IndexLess);
    m_HighCharacters.erase(std::unique(m_HighCharacters.begin(), m_HighCharacters.end(),
                                       [](const CharacterInfo& a, const CharacterInfo& b) { return a.index == b.index; }),
                           m_HighCharacters.end());
    // Must follow the sort and erase above: the pointers refer to elements of both glyph tables,
    // and moving those elements would leave them dangling.
    for (unsigned code = 0; code < kCodeTableSize; ++code)
        m_CodeGlyphs[code] = FindCharacter(RemapCharacter(static_cast<int>(code)));
    // Records the settings the code table was built for; FindListedGlyph bypasses the table when
    // either differs.
    m_CodeTableConvertCase = m_ConvertCase;
    m_CodeTableStartOffset = m_AsciiStartOffset;
}

void Font::BuildPerCharacterAdvances()
{
    m_CharacterAdvances.clear();
    // Stored keys are character codes, while lookups use remapped indices. With a start offset of
    // 32, the entry for code 65 is kept under 33.
    for (const std::pair<int, float>& entry : m_PerCharacterKerning)
        m_CharacterAdvances.emplace_back(SubtractWrapping(entry.first, m_AsciiStartOffset), entry.second);
    std::stable_sort(m_CharacterAdvances.begin(), m_CharacterAdvances.end(), KeyLess);
    m_CharacterAdvances.erase(std::unique(m_CharacterAdvances.begin(), m_CharacterAdvances.end(),
                                          [](const auto& a, const auto& b) { return a.first == b.first; }),
                              m_CharacterAdvances.end());
}

// Case is converted before the offset is subtracted. With conversion 1 and offset 32, 'a' goes
// from 97 to 65 and then to index 33. The result is negative for codes below the offset.
int Font::RemapCharacter(int code) const
{
    // Only ASCII letters change case; every other code passes unchanged.
    if (m_ConvertCase == 1 && code >= 'a' && code <= 'z')
        code -= 'a' - 'A';
    else if (m_ConvertCase == 2 && code >= 'A' && code <= 'Z')
        code += 'a' - 'A';
    return SubtractWrapping(code, m_AsciiStartOffset);
}

const CharacterInfo* Font::FindCharacter(int index) const
{
    if (index < 0)
        return nullptr;
    // The size test covers a font that has not been awakened, whose table is still empty.
    if (index < kAsciiTableSize)
        return index < static_cast<int>(m_AsciiTable.size()) ? &m_AsciiTable[index] : nullptr;
    CharacterInfo key;
    key.index = index;
    // The binary search relies on the sorted order that BuildCharacterCache leaves behind.
    auto found = std::lower_bound(m_HighCharacters.begin(), m_HighCharacters.end(), key, IndexLess);
    return found != m_HighCharacters.end() && found->index == index ? &*found : nullptr;
}

void Font::GetCharacterRects(int code, Rectf& vert, Rectf& uv) const
{
    vert = Rectf();
    uv = Rectf();
    if (m_GridFont)
    {
        // Also keeps the divisions by the cell counts below from dividing by zero.
        if (!HasGridCells())
            return;
        const int index = RemapCharacter(code);
        // A unit quad that hangs down from the line's top, hence the negative height.
        vert = Rectf{0.0f, 0.0f, 1.0f, -1.0f};
        // Cells are numbered row by row. In a 16 by 16 grid index 33 is column 1, row 2, so u
        // starts at 0.0625 and v at 1 - 0.125 - 0.0625 = 0.8125.
        const int column = index % m_FontCountX;
        const int row = index / m_FontCountX;
        const float cellWidth = 1.0f / static_cast<float>(m_FontCountX);
        const float cellHeight = 1.0f / static_cast<float>(m_FontCountY);
        // Row 0 is the texture's top row.
        uv = Rectf{static_cast<float>(column) * cellWidth, 1.0f - static_cast<float>(row) * cellHeight - cellHeight,
                   cellWidth, cellHeight};
        return;
    }
    if (const CharacterInfo* info = FindListedGlyph(code))
    {
        vert = info->vert;
        uv = info->uv;
    }
}

float Font::GetCharacterAdvance(int code) const
{
    if (m_GridFont)
    {
        if (!HasGridCells())
            return 0.0f;
        const int index = RemapCharacter(code);
        std::pair<int, float> key(index, 0.0f);
        auto found = std::lower_bound(m_CharacterAdvances.begin(), m_CharacterAdvances.end(), key, KeyLess);
        // An advance listed for the character scales m_Kerning; without one the character advances
        // by m_Kerning itself.
        if (found != m_CharacterAdvances.end() && found->first == index)
            return m_Kerning * found->second;
        return m_Kerning;
    }
    const CharacterInfo* info = FindListedGlyph(code);
    return info != nullptr ? info->width * m_Kerning : 0.0f;
}

float Font::GetTabUnitWidth() const
{
    return GetCharacterAdvance(m_GridFont ? '\t' : ' ');
}

bool Font::HasCharacter(int code) const
{
    const int index = RemapCharacter(code);
    // A code below the font's first character has no glyph, in a grid font too.
    if (index < 0)
        return false;
    // The product is formed in 64 bits so that large cell counts cannot overflow it.
    if (m_GridFont)
        return HasGridCells() && static_cast<std::int64_t>(index) <
                                     static_cast<std::int64_t>(m_FontCountX) * static_cast<std::int64_t>(m_FontCountY);
    if (index < kAsciiTableSize)
    {
        // Entries below 256 exist even without a glyph, so a non-zero width marks a real one.
        // Higher indices are stored only when listed, and being found is enough.
        const CharacterInfo* info = FindCharacter(index);
        return info != nullptr && info->width != 0.0f;
    }
    return FindCharacter(index) != nullptr;
}

float Font::GetPixelScale() const
{
    // The font's own texture comes first, then the main texture of its default material. This
    // lookup precedes the grid test, so a font of either kind reports a missing texture.
    Texture* texture = m_Texture;
    if (texture == nullptr)
    {
        static const FastPropertyName kMainTex("_MainTex");
        Material* material = m_DefaultMaterial;
        texture = material != nullptr ? material->GetTexture(kMainTex.GetIndex()) : nullptr;
        if (texture == nullptr)
        {
            ErrorStringObject("Unable to find texture for font", const_cast<Font*>(this));
            return 1.0f;
        }
    }
    if (!m_GridFont)
        return 1.0f;
    // No cells, or cells narrower than a pixel, would divide by zero.
    if (!HasGridCells())
        return 1.0f;
    // Whole pixels only: a texture 512 wide with 16 columns has 32-pixel cells and gives a scale
    // of 1/32.
    const int cellPixels = texture->GetDataWidth() / m_FontCountX;
    if (cellPixels <= 0)
        return 1.0f;
    return 1.0f / static_cast<float>(cellPixels);
}

bool Font::GetKerningValue(std::uint16_t previous, std::uint16_t current, float& value) const
{
    // PairLess compares only the pair, so the 0 in the key plays no part. The search needs the
    // order set up in AwakeAfterLoad and finds the first of equal pairs; when none matches, value
    // is left unchanged.
    const std::pair<KerningPair, float> key(KerningPair(previous, current), 0.0f);
    auto found = std::lower_bound(m_KerningValues.begin(), m_KerningValues.end(), key, PairLess);
    if (found == m_KerningValues.end() || found->first != key.first)
        return false;
    value = found->second;
    return true;
}
