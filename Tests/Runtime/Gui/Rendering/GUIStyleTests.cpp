// The immediate-mode GUI's native half: control-ID lists, rectangle offsets, the clip
// matrix, the state a style draws in, the fitting of image and text into the content,
// measuring, and where the text cursor and selections go; drawing on the null device.

#include "Runtime/Gui/Rendering/GUIStyle.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Gui/Rendering/GUIClip.h"
#include "Runtime/Gui/Rendering/GUIState.h"
#include "Runtime/Gui/Rendering/IDList.h"
#include "Runtime/Input/TimeManager.h"
#include "Tests/Runtime/Filters/Misc/Font/FontTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace font_test;

namespace
{
// With these metrics a run of text is 10 times its character count wide and 16 high per line,
// which is where the expected numbers below come from.
constexpr float kGlyphAdvance = 10.0f, kGlyphLineSpacing = 16.0f;

UTF16String StyleText(const std::vector<std::uint16_t>& units)
{
    return UTF16String(units.data(), static_cast<int>(units.size()));
}

// For plain ASCII only: where char is signed, a byte above 127 would widen to a wrong unit.
std::vector<std::uint16_t> Units(const char* ascii)
{
    std::vector<std::uint16_t> units;
    for (const char* c = ascii; *c != 0; ++c)
        units.push_back(static_cast<std::uint16_t>(*c));
    return units;
}

// Adds a null graphics device, a time manager and a font of known metrics to the font fixture, and
// resets the global GUI state on both sides of a test so that none inherits another's settings.
class GUIStyleTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        RegisterNullGfxDeviceCreator();
        {
            CapturedOutput quiet;
            GfxDeviceChoice choice;
            choice.rendererSetting = kGfxRendererSettingNull;
            ASSERT_TRUE(CreateGfxDevice(choice));
        }
        m_Time = Create<TimeManager>();
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        std::vector<CharacterInfo> glyphs;
        // Only capitals and the space get a glyph, so test strings are built from those. The space
        // has an advance but no rectangle.
        for (int c = 'A'; c <= 'Z'; ++c)
            glyphs.push_back(Glyph(c, kGlyphAdvance, {0.0f, 0.0f, kGlyphAdvance, -kGlyphLineSpacing}, {}));
        glyphs.push_back(Glyph(' ', kGlyphAdvance));
        m_Font = MakeExplicitFont(glyphs, kGlyphLineSpacing);
        m_Style.m_Font = m_Font->GetInstanceID();
        GetGUIState() = GUIState{};
    }
    void TearDown() override
    {
        // Cached meshes are dropped before the base class tears down, and the device goes last,
        // after everything that was made on it.
        GetTextMeshCache().Clear();
        GetGUIState() = GUIState{};
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        FontTest::TearDown();
        DestroyGfxDevice();
    }

    Texture2D* MakeTexture(int width, int height)
    {
        Texture2D* texture = Create<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32));
        texture->UpdateImageData();
        return texture;
    }

    TimeManager* m_Time = nullptr;
    Font* m_Font = nullptr;
    GUIStyle m_Style;
};
} // namespace

TEST(IDListTest, HintsGiveTheSameIDsAfterAResetAndNewHintsTakeTheNextGlobalID)
{
    // A known starting ID makes the rest predictable: the first two hints take 5 and 6, and the
    // next new hint takes 7.
    GetGUIState().nextControlID = 5;
    IDList list;
    EXPECT_EQ(list.CalculateNextFromHintList(100), 5);
    EXPECT_EQ(list.CalculateNextFromHintList(200), 6);
    list.ResetIndex();
    EXPECT_EQ(list.CalculateNextFromHintList(100), 5);
    EXPECT_EQ(list.CalculateNextFromHintList(200), 6);
    // A hint not seen after the read index appends.
    EXPECT_EQ(list.CalculateNextFromHintList(100), 7);
    // The read index stands one past the entry just used, which is the third.
    EXPECT_EQ(list.readIndex, 3);
    // An entry whose ID is 0 is passed over for a new one.
    list.entries.push_back(IDList::Entry{300, 0});
    // Puts the read index on the entry with ID 0. That entry stays in the list, and the new one
    // with ID 8 is appended after it, giving five entries.
    list.readIndex = 3;
    EXPECT_EQ(list.CalculateNextFromHintList(300), 8);
    EXPECT_EQ(list.entries.size(), 5u);

    // The result is the index of the entry, or the entry count when none is found. The read index
    // is already 5 here, past the entry with ID 6, so the answer is 5.
    EXPECT_EQ(list.SkipToControlID(6), 5) << "searched from the read index on";
    list.ResetIndex();
    EXPECT_EQ(list.SkipToControlID(6), 1);
    // A search that succeeds leaves the read index on the entry found, not one past it; the failed
    // search for 99 then leaves it alone.
    EXPECT_EQ(list.readIndex, 1);
    EXPECT_EQ(list.SkipToControlID(99), 5);
    EXPECT_EQ(list.readIndex, 1);
    // This test has no fixture to reset the global state, so it does so itself.
    GetGUIState() = GUIState{};
}

TEST(RectOffsetTest, AddGrowsAndRemoveShrinks)
{
    // The order is left, right, top, bottom. Adding moves x to 10 - 1 = 9 and y to 20 - 3 = 17,
    // and grows the size by 1 + 2 and 3 + 4 to 33 x 47.
    const RectOffset offset{1, 2, 3, 4};
    const Rectf grown = offset.Add(Rectf{10.0f, 20.0f, 30.0f, 40.0f});
    EXPECT_EQ(grown.x, 9.0f);
    EXPECT_EQ(grown.y, 17.0f);
    EXPECT_EQ(grown.width, 33.0f);
    EXPECT_EQ(grown.height, 47.0f);
    const Rectf shrunk = offset.Remove(grown);
    EXPECT_EQ(shrunk.x, 10.0f);
    EXPECT_EQ(shrunk.y, 20.0f);
    EXPECT_EQ(shrunk.width, 30.0f);
    EXPECT_EQ(shrunk.height, 40.0f);
}

TEST(GUIClipTest, TheClipRectangleMapsOntoTheOpaqueInsideAndEmptyOnesClipEverything)
{
    const Matrix4x4f m = GUIClip::CalculateClipMatrix(Rectf{10.0f, 20.0f, 100.0f, 50.0f});
    // Applies the matrix to a point with z = 0, which is why column 2 is left out.
    auto map = [&](float x, float y) {
        return Vector2f{m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3), m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3)};
    };
    // The rectangle spans 0.0625 to 0.9375, a range of 0.875. In x that is a scale of 0.875 / 100
    // = 0.00875 and an offset of 0.0625 - 10 * 0.00875 = -0.025, so x = 110 gives 0.9375.
    EXPECT_FLOAT_EQ(map(10.0f, 20.0f).x, 0.0625f);
    EXPECT_FLOAT_EQ(map(10.0f, 20.0f).y, 0.0625f);
    EXPECT_FLOAT_EQ(map(110.0f, 70.0f).x, 0.9375f);
    EXPECT_FLOAT_EQ(map(110.0f, 70.0f).y, 0.9375f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero width, negative height, not-a-number and infinite width must all be treated as empty.
    for (const Rectf& empty : {Rectf{0.0f, 0.0f, 0.0f, 10.0f}, Rectf{0.0f, 0.0f, 10.0f, -5.0f},
                               Rectf{nan, 0.0f, 10.0f, 10.0f}, Rectf{0.0f, 0.0f, std::numeric_limits<float>::infinity(), 1.0f}})
    {
        const Matrix4x4f e = GUIClip::CalculateClipMatrix(empty);
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(e.Get(row, column), 0.0f) << "every point maps to the transparent border";
        // The last element stays 1, so a transformed point keeps a w of 1 and a divide by it stays
        // defined.
        EXPECT_EQ(e.Get(3, 3), 1.0f);
    }
}

// The arguments are hover, active, on and keyboard focus, in that order. A state is chosen only
// when it has a background, so the test adds and removes backgrounds and watches the choice move
// down the chain.
TEST_F(GUIStyleTest, StatesFallBackToTheOnesWithBackgrounds)
{
    Texture2D* texture = MakeTexture(4, 4);
    const std::int32_t id = texture->GetInstanceID();
    GUIStyle& s = m_Style;
    s.m_Normal.background = id;
    s.m_Active.background = id;
    s.m_OnNormal.background = id;
    s.m_OnHover.background = id;
    // Hover without a background shows normal.
    EXPECT_EQ(s.GetState(true, false, false, false), &s.m_Normal);
    EXPECT_EQ(s.GetState(true, true, false, false), &s.m_Active);
    // Focus without a focused background shows hover when that has one.
    s.m_Hover.background = id;
    EXPECT_EQ(s.GetState(false, false, false, true), &s.m_Hover);
    s.m_Focused.background = id;
    EXPECT_EQ(s.GetState(false, false, false, true), &s.m_Focused);
    EXPECT_EQ(s.GetState(true, false, true, false), &s.m_OnHover);
    // The on-focused state has no background here, so focus falls to on-hover, just as it does on
    // the off side.
    EXPECT_EQ(s.GetState(false, false, true, true), &s.m_OnHover);
    s.m_OnHover.background = 0;
    EXPECT_EQ(s.GetState(true, false, true, true), &s.m_OnNormal);
    SetGUIEnabled(false);
    // A disabled GUI ignores hover, active and focus; only the on flag still chooses between the
    // two normal states.
    EXPECT_EQ(s.GetState(true, true, false, true), &s.m_Normal);
    EXPECT_EQ(s.GetState(true, true, true, true), &s.m_OnNormal);
    SetGUIEnabled(true);
    s.m_OnNormal.background = 0;
    EXPECT_EQ(s.GetState(false, false, true, false), &s.m_Normal);
}

TEST_F(GUIStyleTest, ImagesFitTheContentByImagePosition)
{
    Texture2D* image = MakeTexture(40, 40);
    const auto units = Units("AAAAAA");
    const UTF16String text = StyleText(units);
    const float tw = GetTextMeshCache().Get(text, m_Font, 0, 0.0f, 16.0f)->bounds.width;
    // Six glyphs of 10 each. The layouts below are worked out from this width, so the test stops
    // here if it is wrong.
    ASSERT_EQ(tw, 60.0f);
    const Rectf rect{0.0f, 0.0f, 100.0f, 20.0f};

    m_Style.m_ImagePosition = GUIStyle::kImageLeft;
    GUIStyle::ContentLayout layout = m_Style.CalcContentLayout(rect, text, image);
    // k = min(20 / 40, (100 - 60) / 40) = 0.5.
    EXPECT_EQ(layout.imageRect.width, 20.0f);
    EXPECT_EQ(layout.imageRect.height, 20.0f);
    // The text starts one pixel past the 20 wide image, while W is 20 + 60 = 80 and leaves that
    // pixel out.
    EXPECT_EQ(layout.textRect.x, 21.0f);
    EXPECT_EQ(layout.W, 80.0f);

    m_Style.m_ImagePosition = GUIStyle::kImageAbove;
    layout = m_Style.CalcContentLayout(Rectf{0.0f, 0.0f, 100.0f, 56.0f}, text, image);
    // k = min(100 / 40, (56 - 16) / 40) = 1; centred over the wider text.
    EXPECT_EQ(layout.imageRect.width, 40.0f);
    // The 60 wide text is the wider of the two, so the image is set in by (60 - 40) / 2 = 10.
    EXPECT_EQ(layout.imageRect.x, 10.0f);
    EXPECT_EQ(layout.textRect.y, 40.0f);

    m_Style.m_ImagePosition = GUIStyle::kImageOnly;
    m_Style.m_Alignment = 4;
    // The image scales by min(100 / 40, 20 / 40) = 0.5 to 20 wide, and alignment 4 puts it at (100
    // - 20) / 2 = 40.
    layout = m_Style.CalcContentLayout(Rectf{0.0f, 0.0f, 100.0f, 20.0f}, text, image);
    EXPECT_EQ(layout.imageRect.width, 20.0f);
    EXPECT_EQ(layout.imageRect.x, 40.0f) << "centred in the content";
    EXPECT_EQ(layout.textRect.width, 0.0f);

    m_Style.m_ImagePosition = GUIStyle::kTextOnly;
    m_Style.m_Alignment = 8;
    m_Style.m_Padding = RectOffset{2, 3, 4, 5};
    // Padding leaves a content of 95 x 31 at (12, 14). Alignment 8 pushes the 60 x 16 text to the
    // lower right, to x = 12 + 35 = 47 and y = 14 + 15 = 29.
    layout = m_Style.CalcContentLayout(Rectf{10.0f, 10.0f, 100.0f, 40.0f}, text, image);
    EXPECT_EQ(layout.imageRect.width, 0.0f);
    EXPECT_EQ(layout.textRect.x, 10.0f + 2.0f + (95.0f - 60.0f));
    EXPECT_EQ(layout.textRect.y, 10.0f + 4.0f + (31.0f - kGlyphLineSpacing));
}

TEST_F(GUIStyleTest, MeasuresFollowTheImagePositionAndPadding)
{
    Texture2D* image = MakeTexture(40, 30);
    const auto units = Units("AAAAAA AAAAAA");
    const UTF16String text = StyleText(units);
    // Thirteen characters with the space, at 10 each, make 130 on one line.
    const float tw = 130.0f, th = kGlyphLineSpacing;
    m_Style.m_Padding = RectOffset{1, 2, 3, 4};
    struct Case
    {
        int position;
        Vector2f size;
        float minWidth, maxWidth;
    };
    // Beside the text, widths add up and the greater height counts; above it, heights add up and
    // the greater width counts. Without wrapping the minimum and maximum widths are equal.
    const Case cases[] = {{GUIStyle::kImageLeft, {40.0f + tw, 30.0f}, 40.0f + tw, 40.0f + tw},
                          {GUIStyle::kImageAbove, {tw, 30.0f + th}, tw, tw},
                          {GUIStyle::kImageOnly, {40.0f, 30.0f}, 40.0f, 40.0f},
                          {GUIStyle::kTextOnly, {tw, th}, tw, tw}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        m_Style.m_ImagePosition = c.position;
        const Vector2f size = m_Style.CalcSize(text, image);
        // The padding adds 1 + 2 = 3 across and 3 + 4 = 7 down to each measure.
        EXPECT_EQ(size.x, c.size.x + 3.0f);
        EXPECT_EQ(size.y, c.size.y + 7.0f);
        float minWidth = 0.0f, maxWidth = 0.0f;
        m_Style.CalcMinMaxWidth(text, image, minWidth, maxWidth);
        EXPECT_EQ(minWidth, c.minWidth + 3.0f);
        EXPECT_EQ(maxWidth, c.maxWidth + 3.0f);
    }
    // Wrapping: measured unwrapped, at most 32 wide at least, and taller in a narrow width.
    m_Style.m_ImagePosition = GUIStyle::kTextOnly;
    m_Style.m_WordWrap = true;
    EXPECT_EQ(m_Style.CalcSize(text, nullptr).x, tw + 3.0f);
    float minWidth = 0.0f, maxWidth = 0.0f;
    m_Style.CalcMinMaxWidth(text, nullptr, minWidth, maxWidth);
    EXPECT_EQ(minWidth, 32.0f + 3.0f);
    EXPECT_EQ(m_Style.CalcHeight(text, nullptr, 200.0f), th + 7.0f);
    // A width of 80 leaves 77 inside the padding: one word of 60 fits but the whole 130 does not,
    // so there are two lines. At 200 the inner 197 holds everything on one line.
    EXPECT_EQ(m_Style.CalcHeight(text, nullptr, 80.0f), 2.0f * th + 7.0f);
    // Neither text nor image: one line high.
    EXPECT_EQ(m_Style.CalcSize(UTF16String(), nullptr).y, kGlyphLineSpacing + 7.0f);
    m_Style.m_FixedWidth = 50.0f;
    m_Style.m_FixedHeight = 9.0f;
    // A fixed size is the final size: the padding is not added, and the image and the given width
    // no longer matter.
    EXPECT_EQ(m_Style.CalcSize(text, image).x, 50.0f);
    EXPECT_EQ(m_Style.CalcHeight(text, image, 10.0f), 9.0f);
}

TEST_F(GUIStyleTest, CursorsAndSelectionsSitAtTheCharacterPositions)
{
    const auto units = Units("AAAA AAAA AAAA");
    const UTF16String text = StyleText(units);
    m_Style.m_Padding = RectOffset{4, 4, 2, 2};
    const Rectf rect{10.0f, 20.0f, 200.0f, 30.0f};
    Rectf cursor;
    ASSERT_TRUE(m_Style.CalcCursorRect(rect, text, nullptr, 0, cursor));
    EXPECT_EQ(cursor.x, 14.0f) << "at the content's left edge: p.x";
    EXPECT_EQ(cursor.y, 22.0f);
    EXPECT_EQ(cursor.width, 1.0f);
    EXPECT_EQ(cursor.height, kGlyphLineSpacing);
    ASSERT_TRUE(m_Style.CalcCursorRect(rect, text, nullptr, 2, cursor));
    // The cursor stands one pixel left of the character boundary, at 14 + 20 - 1 = 33. At index 0
    // above it stays on the content edge instead of moving out to 13.
    EXPECT_EQ(cursor.x, 14.0f + 2.0f * kGlyphAdvance - 1.0f);

    Rectf rects[3];
    const Rectf content = m_Style.m_Padding.Remove(rect);
    // The two ends are given in reverse order and must select the same characters as 1 to 3. The
    // rectangle is one pixel wider than the two glyphs.
    ASSERT_EQ(m_Style.CalcSelectionRects(rect, text, nullptr, 3, 1, content, rects), 1);
    EXPECT_EQ(rects[0].x, 14.0f + kGlyphAdvance);
    EXPECT_EQ(rects[0].width, 2.0f * kGlyphAdvance + 1.0f);

    // Over three lines wrapped at 50 pixels: first line to the right edge, the middle line
    // whole, the last line from the left edge.
    m_Style.m_WordWrap = true;
    // The padding of 4 on each side leaves 50, which is exactly four letters and a space, so the
    // lines start at characters 0, 5 and 10.
    const Rectf narrow{10.0f, 20.0f, 58.0f, 60.0f};
    const Rectf c = m_Style.m_Padding.Remove(narrow);
    // Character 2 lies in the first line and 12 is two characters into the third. The first
    // rectangle runs from 34 to the edge at 64, and the last one is 2 * 10 + 1 = 21 wide.
    ASSERT_EQ(m_Style.CalcSelectionRects(narrow, text, nullptr, 2, 12, c, rects), 3);
    EXPECT_EQ(rects[0].x, 14.0f + 2.0f * kGlyphAdvance);
    EXPECT_EQ(rects[0].width, c.x + c.width - rects[0].x);
    EXPECT_EQ(rects[1].y, 22.0f + kGlyphLineSpacing);
    EXPECT_EQ(rects[1].height, kGlyphLineSpacing);
    EXPECT_EQ(rects[2].y, 22.0f + 2.0f * kGlyphLineSpacing);
    EXPECT_EQ(rects[2].width, 2.0f * kGlyphAdvance + 1.0f);
}

TEST_F(GUIStyleTest, DrawingSendsBackgroundTextAndCursorToTheDevice)
{
    InitializeBuiltinTextures();
    Texture2D* background = MakeTexture(8, 8);
    m_Style.m_Normal.background = background->GetInstanceID();
    m_Style.m_Border = RectOffset{2, 2, 2, 2};
    const auto units = Units("AB");
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    vbo.vertexCount = -1;
    m_Style.Draw(Rectf{0.0f, 0.0f, 100.0f, 20.0f}, StyleText(units), nullptr, false, false, false, false);
    // Read after the whole draw, text included, so drawing the text may not leave a count of its
    // own here.
    EXPECT_EQ(vbo.vertexCount, 16) << "the nine-slice background";
    vbo.vertexCount = -1;
    m_Style.DrawCursor(Rectf{0.0f, 0.0f, 100.0f, 20.0f}, StyleText(units), nullptr, 1, ColorRGBAf{1, 1, 1, 1});
    EXPECT_EQ(vbo.vertexCount, 4);
    // Disabled: no cursor; not-a-number rectangles draw nothing and do not fail.
    SetGUIEnabled(false);
    vbo.vertexCount = -1;
    m_Style.DrawCursor(Rectf{0.0f, 0.0f, 100.0f, 20.0f}, StyleText(units), nullptr, 1, ColorRGBAf{1, 1, 1, 1});
    EXPECT_EQ(vbo.vertexCount, -1);
    SetGUIEnabled(true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m_Style.m_WordWrap = true;
    // Nothing is asserted for these two draws: the test passes when they return.
    m_Style.Draw(Rectf{nan, nan, nan, 1.0e30f}, StyleText(units), background, true, true, true, true);
    m_Style.DrawWithTextSelection(Rectf{0.0f, 0.0f, -5.0f, -5.0f}, StyleText(units), background, false, false, false,
                                  true, 0, 2, ColorRGBAf{}, ColorRGBAf{});
}

TEST_F(GUIStyleTest, WithoutAnyFontTextMeasuresNothing)
{
    m_Style.m_Font = 0;
    // Clearing the style's font and the state's default still leaves a possible built-in font, and
    // with one the zero measures below would not hold, hence the skip.
    GetGUIState().defaultFont = 0;
    if (GetDefaultFont() != nullptr)
        GTEST_SKIP() << "the built-in resources hold a default font here";
    const auto units = Units("AB");
    EXPECT_EQ(m_Style.GetTextMesh(Rectf{0, 0, 10, 10}, StyleText(units), nullptr), nullptr);
    EXPECT_EQ(m_Style.CalcSize(StyleText(units), nullptr).x, 0.0f);
    EXPECT_EQ(m_Style.GetLineHeight(), 0.0f);
    Rectf cursor;
    EXPECT_FALSE(m_Style.CalcCursorRect(Rectf{0, 0, 10, 10}, StyleText(units), nullptr, 1, cursor));
    // With no text mesh and no background to show, the draw only has to return.
    m_Style.Draw(Rectf{0, 0, 10, 10}, StyleText(units), nullptr, false, false, false, false);
}
