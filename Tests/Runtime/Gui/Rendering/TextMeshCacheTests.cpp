// The GUI's text mesh cache: entries found again and evicted after five unused frames,
// the wildcard alignment, whole-pixel layout with y down (wrapping, tabs, centred and
// right-aligned lines, bounds), the cut of long texts, and character positions and hit
// tests that agree with each other over random texts.

#include "Runtime/Gui/Rendering/TextMeshCache.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font/UnicodeConversion.h"
#include "Runtime/Input/TimeManager.h"
#include "Tests/Runtime/Filters/Misc/Font/FontTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>

using namespace font_test;

namespace
{
// Runs a text mesh cache against a real time manager and a three-glyph font, so layout results can
// be worked out by hand from the advances and line spacing below. The fixture's lookup helper
// turns UTF-8 into UTF-16 and hands back an entry the cache owns. Tests then read that entry's
// positions, mesh and bounds, or move the frame counter on and evict. An entry pointer is good
// only until its entry is evicted or the cache is cleared.
constexpr float kAdvanceA = 10.0f, kAdvanceB = 7.0f, kAdvanceSpace = 4.0f, kLineSpacing = 16.0f;
// Glyph rectangles have y up and a negative height, and layout flips them: top at 2, bottom at 2 +
// 12 = 14, right edge at 1 + 8 = 9.
const Rectf kVertA{1.0f, -2.0f, 8.0f, -12.0f};

class TextMeshCacheTest : public FontTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first and the base tear-down last, so this fixture's objects live
        // wholly inside it.
        FontTest::SetUp();
        m_Time = static_cast<TimeManager*>(
            CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        // The manager must be in the context before entries are used, since their age is counted
        // in its frames.
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        m_Font = MakeExplicitFont({Glyph('A', kAdvanceA, kVertA, {0.1f, 0.2f, 0.3f, 0.4f}),
                                   Glyph('B', kAdvanceB, {0.0f, -1.0f, 6.0f, -11.0f}, {}), Glyph(' ', kAdvanceSpace)},
                                  kLineSpacing);
    }
    void TearDown() override
    {
        // Entries take their meshes with them, so they go while the managers still stand. The
        // context pointer is then reset before the time manager is destroyed, so it never dangles.
        m_Cache.Clear();
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        FontTest::TearDown();
    }

    TextMeshCache::Entry* Get(const std::string& utf8, int alignment = 0, float wrapWidth = 0.0f, float tabWidth = 16.0f)
    {
        // These units die on return, so an entry can be found by a later call only if the cache
        // holds its own copy of the text.
        std::vector<std::uint16_t> units;
        EXPECT_TRUE(ConvertUTF8ToUTF16(utf8, units));
        return m_Cache.Get(UTF16String(units.data(), static_cast<int>(units.size())), m_Font, alignment, wrapWidth,
                           tabWidth);
    }

    // Reads a position relative to the text's own origin, before any rectangle is applied. The
    // index is unchecked: a text of n characters has n + 1 positions, the last being the end of
    // the text.
    static Vector2f Position(const TextMeshCache::Entry& entry, int index)
    {
        return entry.characterPositions[static_cast<std::size_t>(index)];
    }

    TimeManager* m_Time = nullptr;
    Font* m_Font = nullptr;
    // Googletest builds a new fixture for each test, so entry counts start from zero.
    TextMeshCache m_Cache;
};

TEST_F(TextMeshCacheTest, EntriesAreFoundAgainAndEvictedOnTheSixthUnusedFrame)
{
    m_Time->Update();
    TextMeshCache::Entry* entry = Get("AB");
    entry->Draw();
    const int usedAt = m_Time->GetFrameCount();
    // Taken now because neither the entry nor its mesh can be read after the eviction.
    const std::int32_t meshID = entry->mesh->GetInstanceID();
    EXPECT_EQ(entry->mesh->GetHideFlags(), 13);
    for (int frame = 1; frame <= 5; ++frame)
    {
        m_Time->Update();
        // Evicting on each frame checks ages 1 to 5 one by one; the entry survives them all and
        // falls at age 6.
        m_Cache.EvictUnused();
        ASSERT_EQ(m_Cache.GetEntryCount(), 1) << "frame " << frame;
    }
    EXPECT_EQ(m_Time->GetFrameCount() - usedAt, 5);
    m_Time->Update();
    m_Cache.EvictUnused();
    EXPECT_EQ(m_Cache.GetEntryCount(), 0);
    EXPECT_EQ(FindLoadedObjectByInstanceID(meshID), nullptr) << "the mesh goes with its entry";

    // A lookup keeps an entry alive as a draw does; the survivors keep their order.
    TextMeshCache::Entry* first = Get("A");
    first->Draw();
    TextMeshCache::Entry* second = Get("B");
    second->Draw();
    for (int frame = 0; frame < 3; ++frame)
        m_Time->Update();
    // This lookup is B's only use since its draw. Three frames later A is six frames old and goes,
    // while B is three frames old and stays.
    EXPECT_EQ(Get("B"), second);
    for (int frame = 0; frame < 3; ++frame)
        m_Time->Update();
    m_Cache.EvictUnused();
    ASSERT_EQ(m_Cache.GetEntryCount(), 1);
    EXPECT_EQ(Get("B"), second);
}

TEST_F(TextMeshCacheTest, LookupsMatchEveryKeyAndAlignmentNineMatchesAny)
{
    TextMeshCache::Entry* centred = Get("AB", 4);
    TextMeshCache::Entry* right = Get("AB", 2);
    EXPECT_NE(centred, right);
    EXPECT_EQ(Get("AB", 4), centred);
    // The first entry in order, whatever its alignment.
    EXPECT_EQ(Get("AB", TextMeshCache::kAnyAlignment), centred);
    // Only the wrap width differs here, and only the tab width in the next lookup; each is enough
    // to make a separate entry.
    EXPECT_NE(Get("AB", 4, 50.0f), centred);
    EXPECT_NE(Get("AB", 4, 0.0f, 20.0f), centred);
    EXPECT_NE(Get("ABA", 4), centred);
    EXPECT_NE(Get("BA", 4), centred);
    // A new entry asked for with the wildcard stores alignment 0.
    EXPECT_EQ(Get("BBB", TextMeshCache::kAnyAlignment)->alignment, 0);
    // The seven are "AB" centred, right-aligned, wrapped at 50 and with tabs of 20, then "ABA",
    // "BA" and "BBB". The repeated and wildcard lookups of "AB" added none.
    EXPECT_EQ(m_Cache.GetEntryCount(), 7);
}

TEST_F(TextMeshCacheTest, EvictedEntriesLeaveTheLookupAndEqualWidthsMatch)
{
    m_Time->Update();
    Get("AB", 4);
    for (int frame = 0; frame < 3; ++frame)
        m_Time->Update();
    TextMeshCache::Entry* right = Get("AB", 2);
    for (int frame = 0; frame < 3; ++frame)
        m_Time->Update();
    m_Cache.EvictUnused();
    ASSERT_EQ(m_Cache.GetEntryCount(), 1) << "the centred entry, made six frames ago, is gone";
    // Before the eviction the wildcard would have given the centred entry, which came first; a
    // stale lookup record would show here.
    EXPECT_EQ(Get("AB", TextMeshCache::kAnyAlignment), right);
    TextMeshCache::Entry* again = Get("AB", 4);
    EXPECT_NE(again, right);
    EXPECT_EQ(again->alignment, 4);
    EXPECT_EQ(m_Cache.GetEntryCount(), 2);

    // Zero and minus zero are one width; a NaN width finds its own entry again instead of
    // making one on every lookup.
    EXPECT_EQ(Get("B", 0, -0.0f), Get("B", 0, 0.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares unequal to itself, so a plain float comparison of the keys would miss each
    // time.
    EXPECT_EQ(Get("B", 0, nan), Get("B", 0, nan));
    // The right-aligned and the remade centred "AB", plus "B" at width zero and "B" at NaN.
    EXPECT_EQ(m_Cache.GetEntryCount(), 4);
    m_Cache.Clear();
    EXPECT_EQ(m_Cache.GetEntryCount(), 0);
    EXPECT_EQ(Get("B", 0, nan)->alignment, 0);
}

TEST_F(TextMeshCacheTest, EmptyTextIsOneLineAndLongTextsAreCut)
{
    TextMeshCache::Entry* empty = Get("");
    EXPECT_EQ(empty->bounds, (Rectf{0.0f, 0.0f, 0.0f, kLineSpacing}));
    ASSERT_EQ(empty->characterPositions.size(), 1u);
    EXPECT_EQ(Position(*empty, 0), Vector2f());
    // The mesh holds four vertices per character and four more, so an empty text still has four.
    EXPECT_EQ(empty->mesh->m_Vertices.size(), 4u);

    TextMeshCache::Entry* longText = Get(std::string(20000, 'A'));
    EXPECT_EQ(longText->characterPositions.size(), static_cast<std::size_t>(TextMeshCache::kMaxCharacters) + 1);
    EXPECT_EQ(longText->mesh->m_Vertices.size(), 4u * TextMeshCache::kMaxCharacters + 4);
    EXPECT_EQ(longText->bounds.width, TextMeshCache::kMaxCharacters * kAdvanceA);
    // Clamped to the characters laid out.
    EXPECT_EQ(longText->GetCharacterPosition(Rectf(), 19999), Vector2f(TextMeshCache::kMaxCharacters * kAdvanceA, 0.0f));
}

TEST_F(TextMeshCacheTest, GlyphsArePlacedInWholePixelsWithYDown)
{
    TextMeshCache::Entry* entry = Get("AB\nA");
    const std::vector<Vector3f>& v = entry->mesh->m_Vertices;
    // "A": the quad's top lies 2 pixels below the line's top, its bottom 12 further.
    EXPECT_EQ(v[0], (Vector3f{1.0f, 2.0f, 0.0f}));
    // Vertex 2 is the corner opposite vertex 0.
    EXPECT_EQ(v[2], (Vector3f{9.0f, 14.0f, 0.0f}));
    // Vertex 0 is at the quad's top, and texture v runs upwards, so it takes the far edge: 0.2 +
    // 0.4.
    EXPECT_EQ(entry->mesh->m_UV[0], (Vector2f{0.1f, 0.2f + 0.4f}));
    EXPECT_EQ(Position(*entry, 1), (Vector2f{kAdvanceA, 0.0f}));
    EXPECT_EQ(Position(*entry, 3), (Vector2f{0.0f, kLineSpacing}));
    // Character i starts at vertex 4 * i, and the newline counts: the second "A" is character 3,
    // hence vertex 12.
    EXPECT_EQ(v[12], (Vector3f{1.0f, kLineSpacing + 2.0f, 0.0f}));
    EXPECT_EQ(entry->bounds, (Rectf{0.0f, 0.0f, kAdvanceA + kAdvanceB, 2.0f * kLineSpacing}));
    std::vector<std::uint32_t> triangles;
    entry->mesh->GetTriangles(triangles);
    // The newline's vertices 8 to 11 exist but no triangle uses them.
    EXPECT_EQ(triangles, (std::vector<std::uint32_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4, 13, 14, 12, 14, 15, 12}));
}

TEST_F(TextMeshCacheTest, WrappingBreaksLongWordsAndMovesWholeWords)
{
    {
        SCOPED_TRACE("a word longer than the line breaks before the glyph that crosses it");
        TextMeshCache::Entry* entry = Get(std::string(13, 'A'), 0, 100.0f);
        // The tenth glyph ends exactly at 100 and still fits; the eleventh would end at 110 and
        // wraps.
        EXPECT_EQ(Position(*entry, 9), (Vector2f{90.0f, 0.0f}));
        EXPECT_EQ(Position(*entry, 10), (Vector2f{0.0f, kLineSpacing}));
        EXPECT_EQ(Position(*entry, 12), (Vector2f{20.0f, kLineSpacing}));
        EXPECT_EQ(entry->mesh->m_Vertices[40], (Vector3f{1.0f, kLineSpacing + 2.0f, 0.0f}));
        EXPECT_EQ(entry->bounds, (Rectf{0.0f, 0.0f, 100.0f, 2.0f * kLineSpacing}));
    }
    {
        SCOPED_TRACE("a word after a space moves whole; the line keeps only its own width");
        TextMeshCache::Entry* entry = Get("AAAAA AAAAA", 2, 100.0f);
        // The second word, 10 glyphs wide, would end at 104: it starts the next line.
        EXPECT_EQ(Position(*entry, 6).y, kLineSpacing);
        // Only the last glyph crosses the limit (94 to 104), so a break made just before it would
        // leave character 6 on the first line.
        EXPECT_EQ(Position(*entry, 10).y, kLineSpacing);
        // Right-aligned lines shift by their own widths: 50 each, the space not counted.
        EXPECT_EQ(Position(*entry, 0), (Vector2f{-50.0f, 0.0f}));
        EXPECT_EQ(Position(*entry, 6), (Vector2f{-50.0f, kLineSpacing}));
        EXPECT_EQ(entry->bounds, (Rectf{-50.0f, 0.0f, 50.0f, 2.0f * kLineSpacing}));
    }
    {
        SCOPED_TRACE("a tab past the wrap width breaks the line");
        // The pen at 100: the next stop, 112, lies past 100; the next line starts at the first stop.
        TextMeshCache::Entry* entry = Get("AAAAAAAAAA\tB", 0, 100.0f, 16.0f);
        EXPECT_EQ(Position(*entry, 10), (Vector2f{100.0f, 0.0f}));
        EXPECT_EQ(Position(*entry, 11), (Vector2f{16.0f, kLineSpacing}));
    }
}

TEST_F(TextMeshCacheTest, LinesAlignWithinTheTextAndTabsStopOnTheirGrid)
{
    TextMeshCache::Entry* centred = Get("AAA\nA", 1);
    // Each line shifts by minus half its own width, rounded; the bounds by half the widest.
    EXPECT_EQ(Position(*centred, 0), (Vector2f{-15.0f, 0.0f}));
    EXPECT_EQ(Position(*centred, 4), (Vector2f{-5.0f, kLineSpacing}));
    // Vertex 16 belongs to character 4; the glyph's quad must shift with its pen, to -5 + 1 = -4.
    EXPECT_EQ(centred->mesh->m_Vertices[16].x, -5.0f + kVertA.x);
    EXPECT_EQ(centred->bounds, (Rectf{-15.0f, 0.0f, 30.0f, 2.0f * kLineSpacing}));

    TextMeshCache::Entry* halves = Get("B", 1);
    EXPECT_EQ(Position(*halves, 0).x, -4.0f) << "-3.5 rounds away from zero";

    TextMeshCache::Entry* tabbed = Get("AA\tA", 0, 0.0f, 16.0f);
    EXPECT_EQ(Position(*tabbed, 2), (Vector2f{20.0f, 0.0f}));
    // The pen at 20 moves to the next multiple of 16.
    EXPECT_EQ(Position(*tabbed, 3), (Vector2f{32.0f, 0.0f}));
    // No stops: the pen stays.
    TextMeshCache::Entry* noStops = Get("AA\tA", 0, 0.0f, 0.0f);
    EXPECT_EQ(Position(*noStops, 3), (Vector2f{20.0f, 0.0f}));
}

TEST_F(TextMeshCacheTest, TextPositionsFollowTheAlignmentInsideTheRectangle)
{
    const Rectf rect{10.0f, 20.0f, 101.0f, 50.0f};
    TextMeshCache::Entry* entry = Get("A");
    // Set after the entry was made and still expected below, so the offset is read from the font
    // at each call. Its half pixel shows that it is added after rounding: 60.5 becomes 61, then
    // 61.5.
    m_Font->SetHackedOffset({0.5f, -2.0f});
    for (int alignment = 0; alignment < 9; ++alignment)
    {
        SCOPED_TRACE(alignment);
        entry->alignment = alignment;
        // Column is alignment % 3 and row is alignment / 3; alignment 4 gives x 61 and y 20 + 17 =
        // 37 before the offset.
        const float x[3] = {10.0f, std::round(10.0f + 50.5f), 111.0f};
        const float y[3] = {20.0f, std::round(20.0f + (50.0f - kLineSpacing) * 0.5f), 20.0f + 50.0f - kLineSpacing};
        EXPECT_EQ(entry->GetTextPosition(rect), (Vector2f{x[alignment % 3] + 0.5f, y[alignment / 3] - 2.0f}));
    }
    // Outside 0 to 8 the rectangle is ignored and only the font's offset remains.
    entry->alignment = 12;
    EXPECT_EQ(entry->GetTextPosition(rect), (Vector2f{0.5f, -2.0f}));
}

TEST_F(TextMeshCacheTest, EveryCharacterIsFoundAtItsOwnPosition)
{
    // The seed is fixed, but standard libraries may map its numbers to ranges differently, so the
    // texts can vary between them.
    std::mt19937 random(5);
    const char alphabet[] = {'A', 'A', 'B', 'B', ' ', '\t', '\n'};
    const Rectf rect{3.0f, 7.0f, 300.0f, 200.0f};
    int checked = 0;
    for (int sample = 0; sample < 300; ++sample)
    {
        std::string text(std::uniform_int_distribution<int>(0, 40)(random), 'A');
        for (char& c : text)
            c = alphabet[std::uniform_int_distribution<int>(0, 6)(random)];
        // Widths 0, 30, 60, 90 or 120, where 0 means no wrapping.
        const float wrap = static_cast<float>(std::uniform_int_distribution<int>(0, 4)(random) * 30);
        const int alignment = std::uniform_int_distribution<int>(0, 8)(random);
        TextMeshCache::Entry* entry = Get(text, alignment, wrap);
        std::set<std::pair<float, float>> distinct;
        for (const Vector2f& p : entry->characterPositions)
            distinct.insert({p.x, p.y});
        // Where two characters share a position, a hit test cannot tell which was meant, so the
        // sample is skipped.
        if (distinct.size() != entry->characterPositions.size())
            continue;
        ++checked;
        // Runs through the end position too, one past the last character.
        for (int k = 0; k < static_cast<int>(entry->characterPositions.size()); ++k)
            ASSERT_EQ(entry->GetCharacterIndex(rect, entry->GetCharacterPosition(rect, k)), k)
                << "text \"" << text << "\" wrap " << wrap << " alignment " << alignment;
        m_Cache.Clear();
    }
    // Keeps the test from passing with nearly all samples skipped.
    EXPECT_GT(checked, 150);
}
} // namespace
