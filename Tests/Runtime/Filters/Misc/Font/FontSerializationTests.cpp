// The stored form of fonts, node by node, their round trip through the readers of both
// byte orders, and older data: glyphs without an advance and fonts of version 1.

#include "Tests/Runtime/Filters/Misc/Font/FontTestSupport.h"

#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <gtest/gtest.h>

using namespace font_test;

namespace
{
// The expected node tree as text. Indentation makes a line the child of the last less indented
// line above it, and version, flags and align are written out only on the nodes that carry them.
// The order of the lines is part of the form, so a field added, moved or renamed in the class has
// to be changed here as well.
const char* const kFontForm = R"(
Font Base version=3
  string m_Name flags=1 align
  int m_AsciiStartOffset
  int m_FontCountX
  int m_FontCountY
  float m_Kerning
  float m_LineSpacing
  vector m_PerCharacterKerning flags=0x40000
    pair data
      int first
      float second
  int m_ConvertCase
  PPtr<Material> m_DefaultMaterial
  vector m_CharacterRects flags=1
    CharacterInfo data version=2
      int index
      Rectf uv version=2
      Rectf vert version=2
      float width
  PPtr<Texture> m_Texture flags=1
  map m_KerningValues flags=1
    pair data
      pair first
        UInt16 first
        UInt16 second
      float second
  bool m_GridFont flags=1 align
)";

TEST_F(FontTest, BuildsTheTreeOfItsStoredForm)
{
    EXPECT_TRUE(NewObjectMatchesTable(Font::kClassID, kFontForm));
}

// Sets values that differ from those Reset gives, such as 7 x 5 cells against 16 x 16 and a case
// mode of 2 against 0, so a field a reader skips does not pass by chance. The material and texture
// references are left alone.
void FillSampleFont(Font& font)
{
    font.SetName("Sample");
    font.m_AsciiStartOffset = 3;
    font.m_FontCountX = 7;
    font.m_FontCountY = 5;
    font.m_Kerning = 1.25f;
    font.m_LineSpacing = 17.0f;
    font.m_PerCharacterKerning = {{'i', 0.5f}, {'m', 1.5f}};
    font.m_ConvertCase = 2;
    font.m_CharacterRects = {Glyph('A', 9.0f, {0, -1, 8, -12}, {0.1f, 0.2f, 0.3f, 0.4f}),
                             Glyph(0x142, 6.0f, {1, 0, 5, -11}, {0.5f, 0.6f, 0.1f, 0.2f})};
    // 0x142 needs the whole 16-bit key: cut to a byte it would come back as 0x42.
    font.m_KerningValues = {{{'A', 'V'}, -1.5f}, {{0x142, 'a'}, 0.75f}};
    font.m_GridFont = false;
}

// Floats are compared exactly, because a round trip copies them and does no arithmetic.
void ExpectSameFont(const Font& read, const Font& written)
{
    EXPECT_STREQ(read.GetName(), written.GetName());
    EXPECT_EQ(read.m_AsciiStartOffset, written.m_AsciiStartOffset);
    EXPECT_EQ(read.m_FontCountX, written.m_FontCountX);
    EXPECT_EQ(read.m_FontCountY, written.m_FontCountY);
    EXPECT_EQ(read.m_Kerning, written.m_Kerning);
    EXPECT_EQ(read.m_LineSpacing, written.m_LineSpacing);
    EXPECT_EQ(read.m_PerCharacterKerning, written.m_PerCharacterKerning);
    EXPECT_EQ(read.m_ConvertCase, written.m_ConvertCase);
    // The sizes must match before the loop, which indexes both lists by the size of the first. A
    // failure leaves this helper only; the calling test goes on.
    ASSERT_EQ(read.m_CharacterRects.size(), written.m_CharacterRects.size());
    for (std::size_t i = 0; i < read.m_CharacterRects.size(); ++i)
    {
        EXPECT_EQ(read.m_CharacterRects[i].index, written.m_CharacterRects[i].index);
        EXPECT_EQ(read.m_CharacterRects[i].uv, written.m_CharacterRects[i].uv);
        EXPECT_EQ(read.m_CharacterRects[i].vert, written.m_CharacterRects[i].vert);
        EXPECT_EQ(read.m_CharacterRects[i].width, written.m_CharacterRects[i].width);
    }
    EXPECT_EQ(read.m_KerningValues, written.m_KerningValues);
    EXPECT_EQ(read.IsGridFont(), written.IsGridFont());
}

TEST_F(FontTest, EveryReaderGetsBackWhatWasWritten)
{
    Font* written = Create<Font>();
    FillSampleFont(*written);
    const Bytes native = WriteObjectNative(*written);
    const TypeTree tree = ObjectTreeOf(*written);

    Font* fast = Create<Font>();
    // The byte count returned shows that the reader consumed the whole object, which equal field
    // values alone would not prove.
    EXPECT_EQ(ReadObjectStreamed<FastBinaryRead>(native, *fast), static_cast<std::int64_t>(native.size()));
    ExpectSameFont(*fast, *written);

    Font* swapped = Create<Font>();
    // Swapping needs the tree, since the bytes alone do not tell a UInt16 from a float. It
    // reorders bytes within values, so the size to be consumed stays that of the native data.
    EXPECT_EQ(ReadObjectStreamed<FastBinaryReadSwapped>(SwapStoredBytes(tree, native), *swapped),
              static_cast<std::int64_t>(native.size()));
    ExpectSameFont(*swapped, *written);

    Font* safe = Create<Font>();
    // This reader is given the tree along with the bytes. Here the tree is that of the current
    // form, so nothing has to be converted.
    ReadObjectSafe(tree, native, *safe, 0);
    ExpectSameFont(*safe, *written);
}

// A glyph as version 1 stored it: no advance.
struct StoredCharacterInfoVersion1
{
    int index = 7;
    Rectf uv{0.25f, 0.5f, 0.125f, 0.0625f};
    // The width 9.5 occurs nowhere else in the glyph, so an advance taken from another member
    // would be noticed.
    Rectf vert{1.0f, -2.0f, 9.5f, -12.0f};

    static constexpr const char* GetTypeString() { return "CharacterInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The real class is at version 2, as the form above shows; the lower number marks this
        // data as older.
        transfer.SetClassVersion(1);
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
    }
};

// A font as version 1 stored it, reduced to the fields the test reads.
struct StoredFontVersion1
{
    std::string name = "Old";
    float lineSpacing = 0.6f;
    std::vector<StoredCharacterInfoVersion1> glyphs{StoredCharacterInfoVersion1()};

    static constexpr const char* GetTypeString() { return "Font"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The font itself is at version 3, so reading this data goes through its conversion too.
        transfer.SetClassVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(glyphs, "m_CharacterRects");
    }
};

TEST_F(FontTest, OlderDataTakesTheQuadWidthAsAdvanceAndAddsTheLineGap)
{
    StoredCharacterInfoVersion1 storedGlyph;
    CharacterInfo glyph;
    ReadSafe(TreeOf<StoredCharacterInfoVersion1>(), WriteNative(storedGlyph), glyph);
    EXPECT_EQ(glyph.index, storedGlyph.index);
    EXPECT_EQ(glyph.uv, storedGlyph.uv);
    EXPECT_EQ(glyph.vert, storedGlyph.vert);
    EXPECT_EQ(glyph.width, storedGlyph.vert.width);

    StoredFontVersion1 stored;
    Font* font = Create<Font>();
    // Ten of the thirteen fields of a font do not occur in the version 1 data, so the font starts
    // from its Reset values.
    font->Reset();
    ReadObjectSafe(TreeOf<StoredFontVersion1>(), WriteNative(stored), *font, 0);
    EXPECT_STREQ(font->GetName(), "Old");
    // A stored 0.6 reads as 1.6.
    EXPECT_FLOAT_EQ(font->GetLineSpacing(), stored.lineSpacing + 1.0f);
    ASSERT_EQ(font->m_CharacterRects.size(), 1u);
    // The glyph conversion also has to run for elements nested in a font's list, not just for a
    // glyph read alone as above.
    EXPECT_EQ(font->m_CharacterRects[0].width, stored.glyphs[0].vert.width);

    // Current data keeps its spacing.
    Font* current = Create<Font>();
    FillSampleFont(*current);
    Font* read = Create<Font>();
    ReadObjectSafe(ObjectTreeOf(*current), WriteObjectNative(*current), *read, 0);
    // The sample's 17 must stay 17; the added line of 1 belongs to older data only.
    EXPECT_EQ(read->GetLineSpacing(), current->GetLineSpacing());
}
} // namespace
