// GUI styles drawn on Mesa's software rasterizer in the GUI's pixel space (y down over the
// 64 x 64 window): a nine-sliced flat-coloured background in GUI colour × background
// colour × texel, the same background cut exactly at the clip rectangle, a text cursor and
// a selection over a font whose characters advance 10 pixels, a block font's glyphs at the
// text cache's character positions, and gathered draws in their order. Each channel within
// 2/255; pixels within one pixel of an edge are not judged.

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Gui/Rendering/GUIClip.h"
#include "Runtime/Gui/Rendering/GUIDrawBatch.h"
#include "Runtime/Gui/Rendering/GUIElementBatch.h"
#include "Runtime/Gui/Rendering/GUIState.h"
#include "Runtime/Gui/Rendering/GUIStyle.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace
{
const ColorRGBAf kRim{1.0f, 0.8f, 0.2f, 1.0f};
const ColorRGBAf kFill{0.4f, 0.6f, 1.0f, 1.0f};
constexpr int kBorder = 2;

// Whether (x, y) lies inside the box [x0, x1) x [y0, y1) by more than a pixel (1), outside
// by more than a pixel (0), or too near an edge to judge (-1).
int Inside(float x0, float y0, float x1, float y1, int x, int y)
{
    const float cx = static_cast<float>(x) + 0.5f;
    const float cy = static_cast<float>(y) + 0.5f;
    if (cx > x0 + 1.0f && cx < x1 - 1.0f && cy > y0 + 1.0f && cy < y1 - 1.0f)
        return 1;
    if (cx < x0 - 1.0f || cx > x1 + 1.0f || cy < y0 - 1.0f || cy > y1 + 1.0f)
        return 0;
    return -1;
}

class GUIStylePixelTest : public CameraPixelScene
{
protected:
    void SetUp() override
    {
        CameraPixelScene::SetUp();
        GetGUIState() = GUIState{};
        // The GUI's pixel space: the window from its top-left corner, y down.
        GfxDevice& device = GetGfxDevice();
        device.SetProjectionMatrix(OrthoMatrixFromRect(Rectf{0.0f, kSize, kSize, -kSize}));
        device.LoadIdentityModelview();
        GUIClip::SetClipRect(Rectf{0.0f, 0.0f, kSize, kSize});
        InitializeBuiltinTextures();
    }
    void TearDown() override
    {
        GetGUIState() = GUIState{};
        GetTextMeshCache().Clear();
        CameraPixelScene::TearDown();
    }

    // A point-filtered texture of the size with the texels given.
    Texture2D* MakeTexture(int size, const std::function<ColorRGBAf(int, int)>& texel)
    {
        return MakeTexture(size, size, texel);
    }
    using CameraPixelScene::MakeTexture;

    // An 8 x 8 texture: a ring kBorder texels wide in kRim around kFill.
    Texture2D* MakeFramedTexture()
    {
        return MakeTexture(8, [](int x, int y) {
            const bool rim = x < kBorder || y < kBorder || x >= 8 - kBorder || y >= 8 - kBorder;
            return rim ? kRim : kFill;
        });
    }

    GUIStyle FramedStyle()
    {
        GUIStyle style;
        style.m_Normal.background = MakeFramedTexture()->GetInstanceID();
        style.m_Border = RectOffset{kBorder, kBorder, kBorder, kBorder};
        return style;
    }

    // A font of "A" alone, advancing kAdvance pixels, lines kLineSpacing apart.
    static constexpr float kAdvance = 10.0f;
    static constexpr float kLineSpacing = 16.0f;
    Font* MakeFont()
    {
        auto* font = CreateAsset<Font>();
        font->Reset();
        font->m_GridFont = false;
        font->m_LineSpacing = kLineSpacing;
        CharacterInfo a;
        a.index = 'A';
        a.vert = Rectf{0.0f, 0.0f, kAdvance, -kLineSpacing};
        a.width = kAdvance;
        font->m_CharacterRects = {a};
        font->AwakeAfterLoad(AwakeMode::FromFile);
        return font;
    }

    // A font of "A" alone, a kAdvance x kLineSpacing block over a white texture.
    Font* MakeBlockFont()
    {
        Texture2D* white = MakeTexture(4, [](int, int) { return ColorRGBAf{1, 1, 1, 1}; });
        Font* font = MakeFont();
        font->m_CharacterRects.front().uv = Rectf{0.0f, 0.0f, 1.0f, 1.0f};
        font->m_Texture = white;
        font->AwakeAfterLoad(AwakeMode::FromFile);
        return font;
    }

    // A style of white text in MakeBlockFont's font.
    GUIStyle BlockTextStyle()
    {
        GUIStyle style;
        style.m_Font = MakeBlockFont()->GetInstanceID();
        style.m_Normal.textColor = ColorRGBAf{1, 1, 1, 1};
        return style;
    }
    // "A", owned (a view of a local would outlive it).
    static UTF16String LetterA()
    {
        const std::uint16_t a = 'A';
        const UTF16String view(&a, 1);
        return UTF16String(view);
    }

    // The pixel at GUI position (x, y), y down.
    static RGB GUIPixel(int x, int y) { return Pixel(x, kSize - 1 - y); }

    static RGB Tinted(const ColorRGBAf& texel, const ColorRGBAf& tint)
    {
        return ToBytes(texel.r * tint.r, texel.g * tint.g, texel.b * tint.b);
    }

    // Something drawn over what came before: a framed background (FramedStyle's texture)
    // in the tint, cut below clipBottom, or (no tint) a text's solid block in the colour.
    struct Layer
    {
        Rectf box;
        std::optional<ColorRGBAf> tint;
        ColorRGBAf color;
        float clipBottom = kSize;
    };
    // A text's block: kAdvance x kLineSpacing from the rectangle's corner, one pixel left
    // (the content's text offset).
    static Rectf GlyphBlock(float x, float y) { return Rectf{x - 1.0f, y, kAdvance, kLineSpacing}; }

    // Every pixel shows the last layer covering it, or black; pixels within a pixel of a
    // layer's edge (two of a text block's, which may sit a pixel off) are not judged, and
    // at least minimumJudged pixels must be.
    static void ExpectLayers(const std::vector<Layer>& layers, int minimumJudged = kSize * kSize / 2)
    {
        int judged = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                std::optional<RGB> expected = ToBytes(0.0f, 0.0f, 0.0f);
                for (const Layer& layer : layers)
                {
                    const Rectf& b = layer.box;
                    const float bottom = std::min(b.y + b.height, layer.clipBottom);
                    const float slack = layer.tint ? 0.0f : 1.0f;
                    const int covered = Inside(b.x - slack, b.y - slack, b.x + b.width + slack, bottom + slack, x, y);
                    const int surely = Inside(b.x + slack, b.y + slack, b.x + b.width - slack, bottom - slack, x, y);
                    if (covered == 0)
                        continue;
                    if (surely != 1)
                    {
                        expected.reset();
                        break;
                    }
                    if (!layer.tint)
                    {
                        expected = ToBytes(layer.color.r, layer.color.g, layer.color.b);
                        continue;
                    }
                    const int inner = Inside(b.x + kBorder, b.y + kBorder, b.x + b.width - kBorder,
                                             b.y + b.height - kBorder, x, y);
                    if (inner < 0)
                    {
                        expected.reset();
                        break;
                    }
                    expected = Tinted(inner == 1 ? kFill : kRim, *layer.tint);
                }
                if (!expected)
                    continue;
                ++judged;
                ASSERT_TRUE(Near(GUIPixel(x, y), *expected)) << x << ", " << y;
            }
        EXPECT_GT(judged, minimumJudged);
    }
};

TEST_F(GUIStylePixelTest, ANineSlicedBackgroundIsTheGUIColourTimesTheBackgroundColourTimesTheTexel)
{
    GUIStyle style = FramedStyle();
    SetGUIColor(ColorRGBAf{1.0f, 0.5f, 1.0f, 1.0f});
    SetGUIBackgroundColor(ColorRGBAf{0.5f, 1.0f, 1.0f, 1.0f});
    const ColorRGBAf tint{0.5f, 0.5f, 1.0f, 1.0f};
    const Rectf rect{8.0f, 10.0f, 40.0f, 30.0f};
    style.Draw(rect, UTF16String(), nullptr, false, false, false, false);
    GetGfxDevice().FinishRendering();

    // The border cells keep their texels' size: the rim is kBorder pixels wide on every side
    // however far the middle stretches.
    int judged = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const int outer = Inside(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, x, y);
            const int inner = Inside(rect.x + kBorder, rect.y + kBorder, rect.x + rect.width - kBorder,
                                     rect.y + rect.height - kBorder, x, y);
            RGB expected;
            if (outer == 0)
                expected = ToBytes(0.0f, 0.0f, 0.0f);
            else if (inner == 1)
                expected = Tinted(kFill, tint);
            else if (outer == 1 && inner == 0)
                expected = Tinted(kRim, tint);
            else
                continue;
            ++judged;
            ASSERT_TRUE(Near(GUIPixel(x, y), expected)) << x << ", " << y;
        }
    EXPECT_GT(judged, kSize * kSize / 2);
    // A pixel row exactly on the rim, away from every cell edge.
    EXPECT_TRUE(Near(GUIPixel(28, 10), Tinted(kRim, tint)));
    EXPECT_TRUE(Near(GUIPixel(28, 11), Tinted(kRim, tint)));
    EXPECT_TRUE(Near(GUIPixel(28, 12), Tinted(kFill, tint)));
}

TEST_F(GUIStylePixelTest, TheBackgroundIsCutExactlyAtTheClipRectangle)
{
    GUIStyle style = FramedStyle();
    const Rectf rect{8.0f, 8.0f, 48.0f, 48.0f};
    const Rectf clip{16.0f, 20.0f, 24.0f, 12.0f};
    GUIClip::SetClipRect(clip);
    style.Draw(rect, UTF16String(), nullptr, false, false, false, false);
    GetGfxDevice().FinishRendering();

    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const int inside = Inside(clip.x, clip.y, clip.x + clip.width, clip.y + clip.height, x, y);
            if (inside < 0)
                continue;
            // The clip rectangle lies within the stretched middle.
            const RGB expected = inside == 1 ? Tinted(kFill, ColorRGBAf{1, 1, 1, 1}) : ToBytes(0.0f, 0.0f, 0.0f);
            ASSERT_TRUE(Near(GUIPixel(x, y), expected)) << x << ", " << y;
        }
    // The edges themselves: the last pixel inside and the first outside on each side.
    EXPECT_TRUE(Near(GUIPixel(16, 25), Tinted(kFill, ColorRGBAf{1, 1, 1, 1})));
    EXPECT_TRUE(Near(GUIPixel(15, 25), ToBytes(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(Near(GUIPixel(39, 25), Tinted(kFill, ColorRGBAf{1, 1, 1, 1})));
    EXPECT_TRUE(Near(GUIPixel(40, 25), ToBytes(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(Near(GUIPixel(28, 20), Tinted(kFill, ColorRGBAf{1, 1, 1, 1})));
    EXPECT_TRUE(Near(GUIPixel(28, 19), ToBytes(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(Near(GUIPixel(28, 31), Tinted(kFill, ColorRGBAf{1, 1, 1, 1})));
    EXPECT_TRUE(Near(GUIPixel(28, 32), ToBytes(0.0f, 0.0f, 0.0f)));
}
TEST_F(GUIStylePixelTest, ACursorAndASelectionLieWhereTheCharactersArePlaced)
{
    GUIStyle style;
    style.m_Font = MakeFont()->GetInstanceID();
    const std::vector<std::uint16_t> units(4, 'A');
    const UTF16String text(units.data(), 4);
    const Rectf rect{6.0f, 8.0f, 50.0f, 20.0f};
    const ColorRGBAf green{0.0f, 1.0f, 0.0f, 1.0f};
    const ColorRGBAf blue{0.0f, 0.0f, 1.0f, 1.0f};

    // The cursor before the third character stands one pixel left of its pen (6 + 2 × 10);
    // one before the first stands on the content's left edge.
    style.DrawCursor(rect, text, nullptr, 2, green);
    style.DrawCursor(rect, text, nullptr, 0, green);
    // A selection of characters 1 to 3 of the same text, drawn lower down.
    const Rectf lower{6.0f, 36.0f, 50.0f, 20.0f};
    style.DrawSelection(lower, text, nullptr, 1, 3, green, blue);
    GetGfxDevice().FinishRendering();

    const RGB black = ToBytes(0.0f, 0.0f, 0.0f);
    const int middle = static_cast<int>(rect.y + kLineSpacing / 2.0f);
    EXPECT_TRUE(Near(GUIPixel(25, middle), ToBytes(0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(Near(GUIPixel(24, middle), black));
    EXPECT_TRUE(Near(GUIPixel(26, middle), black));
    EXPECT_TRUE(Near(GUIPixel(6, middle), ToBytes(0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(Near(GUIPixel(5, middle), black));
    EXPECT_TRUE(Near(GUIPixel(7, middle), black));
    // The cursors span the line's height, from the top of the text.
    EXPECT_TRUE(Near(GUIPixel(25, static_cast<int>(rect.y) + 1), ToBytes(0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(Near(GUIPixel(25, static_cast<int>(rect.y + kLineSpacing) + 1), black));

    // Characters 1 to 3 selected: from the pen of the second (16) to that of the fourth (36).
    const int row = static_cast<int>(lower.y + kLineSpacing / 2.0f);
    for (int x = 18; x < 35; ++x)
        EXPECT_TRUE(Near(GUIPixel(x, row), ToBytes(0.0f, 0.0f, 1.0f))) << x;
    EXPECT_TRUE(Near(GUIPixel(14, row), black));
    EXPECT_TRUE(Near(GUIPixel(38, row), black));
}

TEST_F(GUIStylePixelTest, GatheredDrawsKeepTheirOrderColoursMatricesAndClipping)
{
    // Backgrounds of one texture and texts of one font, drawn while the GUI's batch is open:
    // a red text, a blue one over it, the same background again over the blue text in
    // another tint, a text under a moved modelview, two texts in a row (one draw) and a
    // background clipped by a rectangle set after the others were drawn. Draws of one state
    // that are not consecutive must not merge, a colour or modelview change must not reach
    // draws made before it, and the clip rectangle must reach only draws made after it.
    GUIStyle framed = FramedStyle();
    GUIStyle text = BlockTextStyle();
    const UTF16String a = LetterA();
    const ColorRGBAf red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1}, white{1, 1, 1, 1};
    const ColorRGBAf halfTint{0.5f, 0.5f, 0.5f, 1.0f};
    std::vector<Layer> layers;
    {
        GUIDrawBatchScope batching(true);
        GUIElementBatch* batch = GetOpenGUIDrawBatch();
        ASSERT_NE(batch, nullptr);
        const int drawsBefore = batch->GetDrawnBatches();
        framed.Draw(Rectf{2, 2, 36, 36}, UTF16String(), nullptr, false, false, false, false);
        layers.push_back({Rectf{2, 2, 36, 36}, white, {}});
        SetGUIContentColor(red);
        text.Draw(Rectf{8, 6, 20, 16}, a, nullptr, false, false, false, false);
        layers.push_back({GlyphBlock(8, 6), std::nullopt, red});
        SetGUIContentColor(blue);
        text.Draw(Rectf{14, 12, 20, 16}, a, nullptr, false, false, false, false);
        layers.push_back({GlyphBlock(14, 12), std::nullopt, blue});
        SetGUIBackgroundColor(halfTint);
        framed.Draw(Rectf{18, 20, 20, 16}, UTF16String(), nullptr, false, false, false, false);
        layers.push_back({Rectf{18, 20, 20, 16}, halfTint, {}});
        // Moved 20 pixels right: drawn from x 42.
        Matrix4x4f moved;
        moved.SetIdentity();
        moved.Get(0, 3) = 20.0f;
        GfxDevice& device = GetGfxDevice();
        device.SetModelviewMatrix(moved);
        SetGUIContentColor(green);
        text.Draw(Rectf{22, 30, 20, 16}, a, nullptr, false, false, false, false);
        layers.push_back({GlyphBlock(42, 30), std::nullopt, green});
        device.LoadIdentityModelview();
        // Two texts in a row, reaching below the clip rectangle set next.
        text.Draw(Rectf{8, 40, 20, 16}, a, nullptr, false, false, false, false);
        layers.push_back({GlyphBlock(8, 40), std::nullopt, green});
        text.Draw(Rectf{20, 44, 20, 16}, a, nullptr, false, false, false, false);
        layers.push_back({GlyphBlock(20, 44), std::nullopt, green});
        // Drawn so far, each at the next change of state: the first background, the red
        // text, the blue one, the second background and the moved text; the last two texts
        // wait, together.
        EXPECT_EQ(batch->GetDrawnBatches() - drawsBefore, 5);
        GUIClip::SetClipRect(Rectf{0, 0, kSize, 52});
        SetGUIBackgroundColor(white);
        framed.Draw(Rectf{30, 44, 30, 16}, UTF16String(), nullptr, false, false, false, false);
        layers.push_back({Rectf{30, 44, 30, 16}, white, {}, 52.0f});
    }
    GetGfxDevice().FinishRendering();

    ExpectLayers(layers);
    // Pixels that tell each mistake apart: the blue text over the red one, the second
    // background over the blue text, the moved text, the last two texts uncut by the later
    // clip rectangle, and the clipped background's last row and the first cut one.
    EXPECT_TRUE(Near(GUIPixel(16, 18), ToBytes(0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(Near(GUIPixel(22, 25), Tinted(kFill, halfTint)));
    EXPECT_TRUE(Near(GUIPixel(46, 38), ToBytes(0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(Near(GUIPixel(26, 36), Tinted(kRim, white)));
    EXPECT_TRUE(Near(GUIPixel(12, 54), ToBytes(0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(Near(GUIPixel(24, 57), ToBytes(0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(Near(GUIPixel(45, 51), Tinted(kFill, white)));
    EXPECT_TRUE(Near(GUIPixel(45, 52), ToBytes(0.0f, 0.0f, 0.0f)));
}

TEST_F(GUIStylePixelTest, TextOfABlockFontShowsItsBlocksAtTheCachesCharacterPositions)
{
    // "A" a 10 x 16 block from the pen, "B" a 6 x 8 block 1 right of and 4 below it,
    // advancing 8; two lines centred at the top of the padded content, drawn at once and
    // through the GUI's batch under its whole-pixel projection.
    Font* font = MakeBlockFont();
    CharacterInfo b;
    b.index = 'B';
    b.vert = Rectf{1.0f, -4.0f, 6.0f, -8.0f};
    b.uv = Rectf{0.0f, 0.0f, 1.0f, 1.0f};
    b.width = 8.0f;
    font->m_CharacterRects.push_back(b);
    font->AwakeAfterLoad(AwakeMode::FromFile);
    GUIStyle style;
    style.m_Font = font->GetInstanceID();
    style.m_Alignment = 1;
    style.m_Padding = RectOffset{4, 2, 3, 1};
    const ColorRGBAf orange{1.0f, 0.5f, 0.0f, 1.0f};
    style.m_Normal.textColor = orange;
    const std::vector<std::uint16_t> units{'A', 'B', '\n', 'B', 'A'};
    const UTF16String text(units.data(), static_cast<int>(units.size()));
    const Rectf rect{2.0f, 2.0f, 60.0f, 40.0f};

    // The content (6, 5, 54, 36) centres each 18-pixel line on x 33: pens at 24 and 34 on
    // the first line (y 5), 24 and 32 on the second (y 21).
    const std::vector<Vector2f> pens{{24, 5}, {34, 5}, {0, 0}, {24, 21}, {32, 21}};
    std::vector<Layer> blocks;
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        if (units[i] == '\n')
            continue;
        const Vector2f pen = style.GetCursorPixelPosition(rect, text, nullptr, static_cast<int>(i));
        EXPECT_EQ(pen, pens[i]) << i;
        const Rectf& vert = units[i] == 'A' ? font->m_CharacterRects.front().vert : b.vert;
        blocks.push_back({Rectf{pen.x + vert.x, pen.y - vert.y, vert.width, -vert.height}, std::nullopt, orange});
    }
    for (bool gathered : {false, true})
    {
        SCOPED_TRACE(gathered ? "gathered" : "drawn at once");
        GfxDevice& device = GetGfxDevice();
        device.Clear(true, true, ColorRGBAf{0, 0, 0, 1}, 1.0f);
        {
            GUIDrawBatchScope batching(gathered);
            SetGUIWholePixelProjection(gathered);
            style.Draw(rect, text, nullptr, false, false, false, false);
        }
        device.FinishRendering();
        ExpectLayers(blocks);
        // Each block's middle, and the first line's blocks' edges: "A" ends at 33, "B" starts
        // at 35 and 9.
        for (const Layer& block : blocks)
            EXPECT_TRUE(Near(GUIPixel(static_cast<int>(block.box.x + block.box.width / 2.0f),
                                      static_cast<int>(block.box.y + block.box.height / 2.0f)),
                             ToBytes(orange.r, orange.g, orange.b)));
        EXPECT_TRUE(Near(GUIPixel(33, 12), ToBytes(orange.r, orange.g, orange.b)));
        EXPECT_TRUE(Near(GUIPixel(34, 12), ToBytes(0.0f, 0.0f, 0.0f)));
        EXPECT_TRUE(Near(GUIPixel(35, 12), ToBytes(orange.r, orange.g, orange.b)));
        EXPECT_TRUE(Near(GUIPixel(35, 8), ToBytes(0.0f, 0.0f, 0.0f)));
    }
}

TEST_F(GUIStylePixelTest, GatheredDrawsJoinEarlierDrawsOfTheirStateOnlyOverWhatTheyDoNotTouch)
{
    // Under the GUI's whole-pixel projection: four buttons, each a background and a text
    // inside it, drawn background, text, background, text ..., apart from each other: the
    // backgrounds go out as one draw and the texts as another. Then a red text, a
    // background over part of it, and a second red text over part of the background: the
    // second text touches the background drawn after the first, so it must not join the
    // first text's draw (which would put it under the background).
    GUIStyle framed = FramedStyle();
    GUIStyle text = BlockTextStyle();
    const UTF16String a = LetterA();
    const ColorRGBAf white{1, 1, 1, 1}, green{0, 1, 0, 1}, red{1, 0, 0, 1};
    std::vector<Layer> layers;
    GUIDrawBatchScope batching(true);
    GUIElementBatch* batch = GetOpenGUIDrawBatch();
    ASSERT_NE(batch, nullptr);
    SetGUIWholePixelProjection(true);
    const int drawsBefore = batch->GetDrawnBatches();
    SetGUIContentColor(green);
    for (const Vector2f corner : {Vector2f{1, 1}, Vector2f{33, 1}, Vector2f{1, 23}, Vector2f{33, 23}})
    {
        const Rectf button{corner.x, corner.y, 30, 20};
        framed.Draw(button, UTF16String(), nullptr, false, false, false, false);
        layers.push_back({button, white, {}});
        text.Draw(Rectf{corner.x + 8, corner.y + 2, 20, 16}, a, nullptr, false, false, false, false);
        layers.push_back({GlyphBlock(corner.x + 8, corner.y + 2), std::nullopt, green});
    }
    // The same clip rectangle again draws what was gathered.
    GUIClip::SetClipRect(Rectf{0, 0, kSize, kSize});
    EXPECT_EQ(batch->GetDrawnBatches() - drawsBefore, 2);

    SetGUIContentColor(red);
    text.Draw(Rectf{5, 46, 20, 16}, a, nullptr, false, false, false, false);
    layers.push_back({GlyphBlock(5, 46), std::nullopt, red});
    framed.Draw(Rectf{10, 48, 20, 12}, UTF16String(), nullptr, false, false, false, false);
    layers.push_back({Rectf{10, 48, 20, 12}, white, {}});
    text.Draw(Rectf{25, 46, 20, 16}, a, nullptr, false, false, false, false);
    layers.push_back({GlyphBlock(25, 46), std::nullopt, red});
    batch->Flush();
    EXPECT_EQ(batch->GetDrawnBatches() - drawsBefore, 5);
    GetGfxDevice().FinishRendering();

    // Eight rims and five text blocks leave many edge pixels unjudged.
    ExpectLayers(layers, kSize * kSize / 3);
    // The background over the first red text, the second red text over the background.
    EXPECT_TRUE(Near(GUIPixel(13, 54), Tinted(kFill, white)));
    EXPECT_TRUE(Near(GUIPixel(11, 54), Tinted(kRim, white)));
    EXPECT_TRUE(Near(GUIPixel(26, 54), ToBytes(1.0f, 0.0f, 0.0f)));
    // A text inside its button, over the background drawn before it.
    EXPECT_TRUE(Near(GUIPixel(42, 32), ToBytes(0.0f, 1.0f, 0.0f)));
}

TEST_F(GUIStylePixelTest, GatheredTextShowsItsFontsTexelsExactlyOnWholePixelsAndFilteredWhereStretched)
{
    // Under the GUI's whole-pixel projection, a glyph laying an 8 x 8 texture of 64
    // coverages (bilinearly filtered) on 8 x 8 pixels shows every texel's coverage exactly;
    // a glyph stretching a 2 x 1 texture (coverage 0, then 1) over 40 pixels ramps between
    // the texel centres, 10 and 30 pixels from its left edge.
    auto coverage = [](int x, int y) { return static_cast<float>(1 + x + 8 * y) / 65.0f; };
    auto makeFont = [&](Texture2D* texture, float width, float height) {
        texture->SetFilterMode(kTexFilterBilinear);
        texture->SetWrapMode(kTexWrapClamp);
        Font* font = MakeFont();
        CharacterInfo& glyph = font->m_CharacterRects.front();
        glyph.vert = Rectf{0.0f, 0.0f, width, -height};
        glyph.uv = Rectf{0.0f, 0.0f, 1.0f, 1.0f};
        glyph.width = width;
        font->m_Texture = texture;
        font->AwakeAfterLoad(AwakeMode::FromFile);
        return font;
    };
    GUIStyle steps, ramp;
    steps.m_Font = makeFont(MakeTexture(8, [&](int x, int y) { return ColorRGBAf{1, 1, 1, coverage(x, y)}; }), 8, 8)
                       ->GetInstanceID();
    Texture2D* rampTexture =
        MakeTexture(2, 1, [](int x, int) { return ColorRGBAf{1, 1, 1, static_cast<float>(x)}; });
    ramp.m_Font = makeFont(rampTexture, 40, 10)->GetInstanceID();
    for (GUIStyle* style : {&steps, &ramp})
        style->m_Normal.textColor = ColorRGBAf{1, 1, 1, 1};
    const std::vector<std::uint16_t> units{'A'};
    const UTF16String a(units.data(), 1);
    {
        GUIDrawBatchScope batching(true);
        SetGUIWholePixelProjection(true);
        ASSERT_TRUE(IsGUIWholePixelProjection());
        steps.Draw(Rectf{10, 10, 20, 20}, a, nullptr, false, false, false, false);
        ramp.Draw(Rectf{10, 40, 50, 20}, a, nullptr, false, false, false, false);
    }
    GetGfxDevice().FinishRendering();

    // The first glyph's corner: the rectangle's, one pixel left (the content's text offset);
    // within a pixel of it, the 64 pixels must each match their texel, the glyph's top row
    // the texture's top row.
    auto gray = [](float alpha) { return ToBytes(alpha, alpha, alpha); };
    std::optional<int> foundX;
    for (int dx = -2; dx <= 0 && !foundX; ++dx)
        for (int dy = -1; dy <= 1 && !foundX; ++dy)
        {
            bool all = true;
            for (int j = 0; j < 8 && all; ++j)
                for (int i = 0; i < 8 && all; ++i)
                    all = static_cast<bool>(Near(GUIPixel(10 + dx + i, 10 + dy + j), gray(coverage(i, 7 - j))));
            if (all)
                foundX = 10 + dx;
        }
    ASSERT_TRUE(foundX) << "no place shows the glyph's texels one per pixel";
    // The ramp's glyph starts at the same offset from its rectangle.
    const int left = *foundX;
    for (int i = 0; i < 40; ++i)
    {
        const float alpha = std::clamp((static_cast<float>(i) + 0.5f - 10.0f) / 20.0f, 0.0f, 1.0f);
        const RGB pixel = GUIPixel(left + i, 45);
        for (std::size_t channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(pixel[channel], gray(alpha)[channel], 4) << "pixel " << i;
    }
}
} // namespace
