// GUI texts and textures drawn by a camera's GUI layer on Mesa's software rasterizer. Texts
// use block fonts, whose every glyph fills its quad over a white texture, so that each
// quad is a rectangle of the text colour; textures are four flat quadrants. Expected pixels
// come from the element's placement rules and the font's glyph data: each channel within
// 2/255, and pixels within one pixel of an edge are not judged.

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Scalar.h"
#include "Tests/Runtime/Camera/RenderLayers/GUIElementObjects.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace
{
constexpr int kTargetWidth = 640;
constexpr int kTargetHeight = 480;

// A pixel rectangle: x from x0 (inclusive) to x1 (exclusive), y likewise, y up.
struct PixelBox
{
    float x0, y0, x1, y1;
};

// Whether the pixel's centre lies inside the box by more than a pixel (1), outside it by
// more than a pixel (0), or too near an edge to judge (-1).
int Coverage(const PixelBox& box, int x, int y)
{
    const float cx = static_cast<float>(x) + 0.5f;
    const float cy = static_cast<float>(y) + 0.5f;
    if (cx > box.x0 + 1.0f && cx < box.x1 - 1.0f && cy > box.y0 + 1.0f && cy < box.y1 - 1.0f)
        return 1;
    if (cx < box.x0 - 1.0f || cx > box.x1 + 1.0f || cy < box.y0 - 1.0f || cy > box.y1 + 1.0f)
        return 0;
    return -1;
}

class GUIPixelTest : public CameraPixelScene
{
protected:
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr, -1, 0);
        CameraPixelScene::TearDown();
    }

    // The text material on the font shader, in the colour given; like a font's own
    // material, it reads the font's texture.
    Material* MakeTextMaterial(const ColorRGBAf& color)
    {
        std::ifstream in(BUILTIN_FONT_SHADER);
        Material* material = MakeMaterial(std::string{std::istreambuf_iterator<char>(in), {}});
        material->SetColor(FastPropertyName("_Color").GetIndex(), color);
        return material;
    }

    // A grid font of 16 x 16 cells of 8 pixels over a white texture: every glyph one font
    // unit square, advancing one unit, lines one unit apart.
    Font* MakeGridBlockFont(Material* material)
    {
        Texture2D* white = MakeTexture(128, 128, [](int, int) { return ColorRGBAf{1, 1, 1, 1}; });
        auto* font = CreateAsset<Font>();
        font->Reset();
        font->m_LineSpacing = 1.0f;
        font->m_Texture = white;
        material->SetTexture(FastPropertyName("_MainTex").GetIndex(), white);
        font->SetDefaultMaterial(PPtr<Material>(material));
        font->AwakeAfterLoad(AwakeMode::FromFile);
        return font;
    }

    // A font of explicit glyphs "A" (10 x 10 units, advance 12) and "B" (6 x 14, advance 8)
    // reading the middle of a white texture, lines 16 units apart.
    Font* MakeGlyphBlockFont(Material* material)
    {
        Texture2D* white = MakeTexture(16, 16, [](int, int) { return ColorRGBAf{1, 1, 1, 1}; });
        auto* font = CreateAsset<Font>();
        font->Reset();
        font->m_GridFont = false;
        font->m_LineSpacing = 16.0f;
        const Rectf middle{0.25f, 0.25f, 0.5f, 0.5f};
        CharacterInfo a, b;
        a.index = 'A';
        a.vert = Rectf{0.0f, 0.0f, 10.0f, -10.0f};
        a.uv = middle;
        a.width = 12.0f;
        b.index = 'B';
        b.vert = Rectf{1.0f, -2.0f, 6.0f, -14.0f};
        b.uv = middle;
        b.width = 8.0f;
        font->m_CharacterRects = {a, b};
        font->m_Texture = white;
        material->SetTexture(FastPropertyName("_MainTex").GetIndex(), white);
        font->SetDefaultMaterial(PPtr<Material>(material));
        font->AwakeAfterLoad(AwakeMode::FromFile);
        return font;
    }

    Camera* MakeGUICamera(const ColorRGBAf& background)
    {
        Camera* camera = MakeCamera("camera", kClearSolidColor, background);
        std::string error;
        EXPECT_NE(AddComponent(*camera->GetGameObject(), GUILayer::kClassID, nullptr, &error), nullptr) << error;
        return camera;
    }

    // Renders the camera into a new 640 x 480 target, which stays active for reading.
    void RenderIntoTarget(Camera& camera)
    {
        auto* target = CreateAsset<RenderTexture>();
        target->SetWidth(kTargetWidth);
        target->SetHeight(kTargetHeight);
        target->SetIsPowerOfTwo(false);
        ASSERT_TRUE(target->Create());
        camera.SetTargetTexture(target);
        UpdateChangedRenderers();
        camera.Cull(false);
        camera.Render(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, "");
        GetGfxDevice().FinishRendering();
        RenderTexture::SetActive(target, -1, 0);
    }

    template <class T>
    T* MakeElement(const Vector3f& position, const Vector3f& scale)
    {
        return MakeGUIElement<T>(position, scale, m_Objects);
    }

    // Every pixel of the area against its expected colour (none: too near an edge to judge);
    // returns the number of pixels judged.
    int ExpectArea(int x0, int y0, int width, int height, const std::function<std::optional<RGB>(int, int)>& expected)
    {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
        EXPECT_TRUE(GetGfxDevice().ReadPixels(x0, y0, width, height, rgba.data()));
        int judged = 0, failures = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const std::optional<RGB> want = expected(x0 + x, y0 + y);
                if (!want)
                    continue;
                ++judged;
                const std::uint8_t* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
                const testing::AssertionResult near = Near(RGB{p[0], p[1], p[2]}, *want);
                if (!near && ++failures <= 5)
                    ADD_FAILURE() << "at " << x0 + x << ", " << y0 + y << ": " << near.message();
            }
        EXPECT_EQ(failures, 0);
        return judged;
    }

    // The expected colour over boxes of one colour on a background.
    static std::optional<RGB> OverBoxes(const std::vector<PixelBox>& boxes, const RGB& inside, const RGB& outside,
                                        int x, int y)
    {
        bool covered = false;
        for (const PixelBox& box : boxes)
        {
            const int coverage = Coverage(box, x, y);
            if (coverage < 0)
                return std::nullopt;
            covered = covered || coverage == 1;
        }
        return covered ? inside : outside;
    }
};

const ColorRGBAf kBackground{0.1f, 0.2f, 0.3f, 1.0f};
const ColorRGBAf kTextColor{1.0f, 0.5f, 0.25f, 1.0f};

// The quads a text's glyphs cover from the pen at the block's upper left corner (anchor
// 0, left aligned), in font units turned to pixels by unitX and unitY from the origin.
std::vector<PixelBox> GlyphBoxes(const Font& font, const std::vector<std::string>& lines, float lineHeight,
                                 const Vector2f& origin, float unitX, float unitY)
{
    std::vector<PixelBox> boxes;
    float penY = 0.0f;
    for (const std::string& line : lines)
    {
        float penX = 0.0f;
        for (char c : line)
        {
            Rectf vert, uv;
            font.GetCharacterRects(c, vert, uv);
            const float top = penY + vert.y;
            const float bottom = top + vert.height;
            boxes.push_back(PixelBox{origin.x + (penX + vert.x) * unitX, origin.y + bottom * unitY,
                                     origin.x + (penX + vert.x + vert.width) * unitX, origin.y + top * unitY});
            penX += font.GetCharacterAdvance(c);
        }
        penY -= lineHeight;
    }
    return boxes;
}
} // namespace

TEST_F(GUIPixelTest, APixelCorrectTextCoversItsGlyphQuadsFromTheRoundedOrigin)
{
    Camera* camera = MakeGUICamera(kBackground);
    Font* font = MakeGridBlockFont(MakeTextMaterial(kTextColor));
    GUIText* text = MakeElement<GUIText>(Vector3f{0.5f, 0.5f, 0.0f}, Vector3f{1.0f, 1.0f, 1.0f});
    text->SetFont(font->GetInstanceID());
    text->SetText("AB\nA");
    text->m_PixelOffset = Vector2f{0.4f, 0.6f};
    RenderIntoTarget(*camera);

    // Origin (RoundToInt(320 + 0.4), RoundToInt(240 + 0.6)); a font unit is 1 / pixel scale
    // = 8 pixels.
    const Vector2f origin{RoundToInt(320.0f + 0.4f), RoundToInt(240.0f + 0.6f)};
    ASSERT_EQ(origin, (Vector2f{320.0f, 241.0f}));
    const float unit = 1.0f / font->GetPixelScale();
    ASSERT_FLOAT_EQ(unit, 8.0f);
    const std::vector<PixelBox> boxes = GlyphBoxes(*font, {"AB", "A"}, 1.0f, origin, unit, unit);
    const RGB inside = ToBytes(kTextColor.r, kTextColor.g, kTextColor.b);
    const RGB outside = ToBytes(kBackground.r, kBackground.g, kBackground.b);
    const int judged = ExpectArea(300, 210, 50, 45, [&](int x, int y) { return OverBoxes(boxes, inside, outside, x, y); });
    EXPECT_GT(judged, 1500);
}

TEST_F(GUIPixelTest, AViewportTextMakesAFontUnitHalfAPercentOfTheScreenAtScaleOne)
{
    Camera* camera = MakeGUICamera(kBackground);
    Font* font = MakeGlyphBlockFont(MakeTextMaterial(kTextColor));
    struct Case
    {
        Vector3f position, scale;
    };
    const Case cases[] = {{{0.25f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f}}, {{0.1f, 0.9f, 0.0f}, {2.0f, 0.5f, 1.0f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale.x << ", " << c.scale.y);
        GUIText* text = MakeElement<GUIText>(c.position, c.scale);
        text->SetFont(font->GetInstanceID());
        text->SetText("AB\nBA");
        text->m_PixelCorrect = false;
        text->m_PixelOffset = Vector2f{100.0f, 100.0f};
        RenderIntoTarget(*camera);

        // A font unit is 0.1 x 0.05 = 0.005 of the screen per unit of world scale; the
        // pixel offset does not apply.
        const float unitX = 0.005f * c.scale.x * kTargetWidth;
        const float unitY = 0.005f * c.scale.y * kTargetHeight;
        const Vector2f origin{c.position.x * kTargetWidth, c.position.y * kTargetHeight};
        const std::vector<PixelBox> boxes = GlyphBoxes(*font, {"AB", "BA"}, 16.0f, origin, unitX, unitY);
        const RGB inside = ToBytes(kTextColor.r, kTextColor.g, kTextColor.b);
        const RGB outside = ToBytes(kBackground.r, kBackground.g, kBackground.b);
        const int judged = ExpectArea(0, 0, kTargetWidth, kTargetHeight,
                                      [&](int x, int y) { return OverBoxes(boxes, inside, outside, x, y); });
        EXPECT_GT(judged, kTargetWidth * kTargetHeight * 9 / 10);
        DestroyGameObjectHierarchyImmediate(*text->GetGameObject());
    }
}

TEST_F(GUIPixelTest, ABorderedTextureDrawsEachOfItsNineCellsFromItsOwnTexels)
{
    // Four flat quadrants of a 100 x 60 texture, which is uploaded padded to 128 x 64.
    const int width = 100, height = 60;
    const ColorRGBAf quadrants[2][2] = {{{0.8f, 0.2f, 0.2f, 1}, {0.2f, 0.8f, 0.2f, 1}},
                                        {{0.2f, 0.2f, 0.8f, 1}, {0.6f, 0.6f, 0.4f, 1}}};
    Texture2D* texture = MakeTexture(width, height, [&](int x, int y) {
        return quadrants[y < height / 2 ? 0 : 1][x < width / 2 ? 0 : 1];
    });
    ASSERT_EQ(texture->GetGLWidth(), 128);
    ASSERT_EQ(texture->GetGLHeight(), 64);
    Camera* camera = MakeGUICamera(kBackground);
    const int left = 20, right = 10, top = 15, bottom = 5;
    struct Case
    {
        float color;
        float factor;
    };
    // The doubled combiner: 0.5 leaves texels unchanged, 0.25 halves them.
    const Case cases[] = {{0.5f, 1.0f}, {0.25f, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "colour " << c.color);
        // Scale 0 at the centre: the inset alone, x 120 to 520 and y 90 to 390.
        GUITexture* element = MakeElement<GUITexture>(Vector3f{0.5f, 0.5f, 0.0f}, Vector3f{0.0f, 0.0f, 1.0f});
        element->m_PixelInset = Rectf{-200.0f, -150.0f, 400.0f, 300.0f};
        element->m_LeftBorder = left;
        element->m_RightBorder = right;
        element->m_TopBorder = top;
        element->m_BottomBorder = bottom;
        element->SetTexture(texture);
        element->SetColor(ColorRGBAf{c.color, c.color, c.color, 0.5f});
        RenderIntoTarget(*camera);

        const float columns[] = {120, 120 + left, 520 - right, 520};
        const float rows[] = {90, 90 + bottom, 390 - top, 390};
        const float us[] = {0, float(left) / width, 1 - float(right) / width, 1};
        const float vs[] = {0, float(bottom) / height, 1 - float(top) / height, 1};
        const RGB outside = ToBytes(kBackground.r, kBackground.g, kBackground.b);
        // The texel a pixel centre samples along one axis: none within a pixel of a cell
        // edge or a texel of the quadrants' boundary.
        auto texelHalf = [](const float* edges, const float* coords, int size, float centre) -> int {
            for (int cell = 0; cell < 3; ++cell)
            {
                if (centre < edges[cell] || centre >= edges[cell + 1])
                    continue;
                if (centre < edges[cell] + 1.0f || centre > edges[cell + 1] - 1.0f)
                    return -1;
                const float t = (centre - edges[cell]) / (edges[cell + 1] - edges[cell]);
                const float texel = (coords[cell] + t * (coords[cell + 1] - coords[cell])) * size;
                const float boundary = size / 2.0f;
                if (std::fabs(texel - boundary) < 1.0f)
                    return -1;
                return texel < boundary ? 0 : 1;
            }
            return -2;
        };
        std::vector<int> judgedPerCell(9, 0);
        ExpectArea(100, 70, 440, 340, [&](int x, int y) -> std::optional<RGB> {
            const int covered = Coverage(PixelBox{120, 90, 520, 390}, x, y);
            if (covered == 0)
                return outside;
            if (covered < 0)
                return std::nullopt;
            const float cx = x + 0.5f, cy = y + 0.5f;
            const int column = texelHalf(columns, us, width, cx);
            const int row = texelHalf(rows, vs, height, cy);
            if (column < 0 || row < 0)
                return std::nullopt;
            const int cellX = cx < columns[1] ? 0 : cx < columns[2] ? 1 : 2;
            const int cellY = cy < rows[1] ? 0 : cy < rows[2] ? 1 : 2;
            ++judgedPerCell[static_cast<std::size_t>(cellY * 3 + cellX)];
            const ColorRGBAf& texel = quadrants[row][column];
            return ToBytes(texel.r * c.factor, texel.g * c.factor, texel.b * c.factor);
        });
        for (int cell = 0; cell < 9; ++cell)
            EXPECT_GT(judgedPerCell[static_cast<std::size_t>(cell)], 20) << "cell " << cell;
        DestroyGameObjectHierarchyImmediate(*element->GetGameObject());
    }
}

TEST_F(GUIPixelTest, ElementsDrawOverTheSceneAndDeeperOnesOnTop)
{
    // The 64 x 64 window: a red square of the scene in the middle, a green element over its
    // left half and the window's left edge at depth 2, a blue one over the middle at depth 1.
    Camera* camera = MakeGUICamera(ColorRGBAf{0, 0, 0, 1});
    (void)camera;
    Material* red = MakeMaterial("Shader \"Test/Red\" { SubShader { Pass { Color (1, 0, 0, 1) Cull Off } } }");
    MakeSquare("square", {0, 0, 5}, red);
    Texture2D* green = MakeTexture(4, 4, [](int, int) { return ColorRGBAf{0, 1, 0, 1}; });
    Texture2D* blue = MakeTexture(4, 4, [](int, int) { return ColorRGBAf{0, 0, 1, 1}; });
    GUITexture* deep = MakeElement<GUITexture>(Vector3f{0.0f, 0.5f, 2.0f}, Vector3f{0.0f, 0.0f, 1.0f});
    deep->m_PixelInset = Rectf{0.0f, -8.0f, 30.0f, 16.0f};
    deep->SetTexture(green);
    GUITexture* shallow = MakeElement<GUITexture>(Vector3f{0.5f, 0.5f, 1.0f}, Vector3f{0.0f, 0.0f, 1.0f});
    shallow->m_PixelInset = Rectf{-8.0f, -20.0f, 16.0f, 40.0f};
    shallow->SetTexture(blue);
    RenderFrame();

    const PixelBox greenBox{0, 24, 30, 40};
    const PixelBox blueBox{24, 12, 40, 52};
    // The square at depth 5 spans 32 ± 32 / (5 tan 30°) in both directions.
    const float half = 32.0f / (5.0f * std::tan(3.14159265f / 6.0f));
    const PixelBox square{32 - half, 32 - half, 32 + half, 32 + half};
    ExpectArea(0, 0, kSize, kSize, [&](int x, int y) -> std::optional<RGB> {
        const int g = Coverage(greenBox, x, y), b = Coverage(blueBox, x, y), s = Coverage(square, x, y);
        if (g < 0 || b < 0 || s < 0)
            return std::nullopt;
        if (g == 1)
            return RGB{0, 255, 0};
        if (b == 1)
            return RGB{0, 0, 255};
        return s == 1 ? RGB{255, 0, 0} : RGB{0, 0, 0};
    });
}

TEST_F(GUIPixelTest, ElementsSharingDrawsKeepTheirOrderOverlapsAndColours)
{
    // In depth order: two elements of texture A overlapping (one draw), one of texture B over
    // the second, A again over B, a text over them, and A once more over the text: five
    // draws, each overlap showing the later element.
    Camera* camera = MakeGUICamera(kBackground);
    Texture2D* red = MakeTexture(4, 4, [](int, int) { return ColorRGBAf{1, 0, 0, 1}; });
    Texture2D* green = MakeTexture(4, 4, [](int, int) { return ColorRGBAf{0, 1, 0, 1}; });
    Font* font = MakeGridBlockFont(MakeTextMaterial(kTextColor));
    struct Placed
    {
        Texture2D* texture;
        float color;
        PixelBox box;
    };
    // The doubled combiner: colour 0.5 draws the texel, 0.25 half of it.
    const Placed textures[] = {{red, 0.5f, {100, 100, 220, 220}},
                               {red, 0.25f, {160, 160, 280, 280}},
                               {green, 0.5f, {250, 120, 350, 230}},
                               {red, 0.5f, {300, 200, 420, 320}}};
    float depth = 0.0f;
    std::vector<std::pair<PixelBox, RGB>> layers;
    auto addTexture = [&](const Placed& placed) {
        auto* element = MakeElement<GUITexture>(Vector3f{0.0f, 0.0f, depth++}, Vector3f{0.0f, 0.0f, 1.0f});
        const PixelBox& b = placed.box;
        element->m_PixelInset = Rectf{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
        element->SetTexture(placed.texture);
        element->SetColor(ColorRGBAf{placed.color, placed.color, placed.color, 0.5f});
        const float factor = placed.color * 2.0f;
        const float g = placed.texture == green ? factor : 0.0f;
        layers.emplace_back(b, ToBytes(placed.texture == red ? factor : 0.0f, g, 0.0f));
    };
    for (const Placed& placed : textures)
        addTexture(placed);
    // Six glyphs of 8 pixels from the upper left corner (270, 276).
    GUIText* text = MakeElement<GUIText>(Vector3f{0.0f, 0.0f, depth++}, Vector3f{1.0f, 1.0f, 1.0f});
    text->SetFont(font->GetInstanceID());
    text->SetText("AAAAAA");
    text->m_PixelOffset = Vector2f{270.0f, 276.0f};
    for (const PixelBox& glyph : GlyphBoxes(*font, {"AAAAAA"}, 1.0f, Vector2f{270.0f, 276.0f}, 8.0f, 8.0f))
        layers.emplace_back(glyph, ToBytes(kTextColor.r, kTextColor.g, kTextColor.b));
    addTexture(Placed{red, 0.25f, {290, 250, 340, 300}});
    RenderIntoTarget(*camera);

    EXPECT_EQ(camera->GetGameObject()->QueryComponent<GUILayer>()->GetLastRenderDraws(), 5);
    const RGB outside = ToBytes(kBackground.r, kBackground.g, kBackground.b);
    const int judged = ExpectArea(80, 80, 360, 260, [&](int x, int y) -> std::optional<RGB> {
        std::optional<RGB> top = outside;
        for (const auto& [box, color] : layers)
        {
            const int coverage = Coverage(box, x, y);
            if (coverage < 0)
                return std::nullopt;
            if (coverage == 1)
                top = color;
        }
        return top;
    });
    EXPECT_GT(judged, 360 * 260 * 3 / 4);
}

namespace
{
// A one-glyph font: "A" lays the whole of the texture over a quad of the given size in
// pixels (lower left corner at the pen's line top less the height), advancing its width.
Font* MakeWholeTextureFont(Font* font, Texture2D* texture, Material* material, float width, float height)
{
    font->Reset();
    font->m_GridFont = false;
    font->m_LineSpacing = height;
    CharacterInfo a;
    a.index = 'A';
    a.vert = Rectf{0.0f, 0.0f, width, -height};
    a.uv = Rectf{0.0f, 0.0f, 1.0f, 1.0f};
    a.width = width;
    font->m_CharacterRects = {a};
    font->m_Texture = texture;
    material->SetTexture(FastPropertyName("_MainTex").GetIndex(), texture);
    font->SetDefaultMaterial(PPtr<Material>(material));
    font->AwakeAfterLoad(AwakeMode::FromFile);
    return font;
}

// The text colour over the background at the coverage.
RGB TextOverBackground(float alpha)
{
    return ToBytes(kBackground.r + (kTextColor.r - kBackground.r) * alpha,
                   kBackground.g + (kTextColor.g - kBackground.g) * alpha,
                   kBackground.b + (kTextColor.b - kBackground.b) * alpha);
}
} // namespace

TEST_F(GUIPixelTest, FilteredGlyphTexelsShowAsTheyAreWhereOnePixelTakesOneTexelAndBlendWhereNot)
{
    // Two texts over bilinearly filtered textures, one after the other in one layer. The
    // first lays an 8 x 8 texture of 64 coverages on 8 x 8 whole pixels: every pixel shows
    // its own texel's coverage, edges included. The second stretches a 2 x 1 texture
    // (coverage 0, then 1) over 40 x 10 pixels: filtering ramps the coverage across it.
    Camera* camera = MakeGUICamera(kBackground);
    auto texelAlpha = [](int x, int y) { return static_cast<float>(1 + x + 8 * y) / 65.0f; };
    Texture2D* steps = MakeTexture(8, 8, [&](int x, int y) { return ColorRGBAf{1, 1, 1, texelAlpha(x, y)}; });
    Texture2D* ramp = MakeTexture(2, 1, [](int x, int) { return ColorRGBAf{1, 1, 1, static_cast<float>(x)}; });
    for (Texture2D* texture : {steps, ramp})
    {
        texture->SetFilterMode(kTexFilterBilinear);
        texture->SetWrapMode(kTexWrapClamp);
    }
    Font* stepFont = MakeWholeTextureFont(CreateAsset<Font>(), steps, MakeTextMaterial(kTextColor), 8.0f, 8.0f);
    Font* rampFont = MakeWholeTextureFont(CreateAsset<Font>(), ramp, MakeTextMaterial(kTextColor), 40.0f, 10.0f);
    // Upper left corners (100, 108) and (200, 110): pixels x from 100 to 107, y from 100
    // to 107; x from 200 to 239, y from 100 to 109.
    GUIText* stepText = MakeElement<GUIText>(Vector3f{0.0f, 0.0f, 0.0f}, Vector3f{1.0f, 1.0f, 1.0f});
    stepText->SetFont(stepFont->GetInstanceID());
    stepText->SetText("A");
    stepText->m_PixelOffset = Vector2f{100.0f, 108.0f};
    GUIText* rampText = MakeElement<GUIText>(Vector3f{0.0f, 0.0f, 1.0f}, Vector3f{1.0f, 1.0f, 1.0f});
    rampText->SetFont(rampFont->GetInstanceID());
    rampText->SetText("A");
    rampText->m_PixelOffset = Vector2f{200.0f, 110.0f};
    RenderIntoTarget(*camera);

    const int steppedPixels = ExpectArea(98, 98, 12, 12, [&](int x, int y) -> std::optional<RGB> {
        const int tx = x - 100, ty = y - 100;
        if (tx < 0 || tx > 7 || ty < 0 || ty > 7)
            return TextOverBackground(0.0f);
        return TextOverBackground(texelAlpha(tx, ty));
    });
    EXPECT_EQ(steppedPixels, 144);
    // Texel centres sit at 10 and 30 pixels from the left edge: the coverage climbs from 0
    // to 1 between them. Unfiltered, the pixels left of 20 would show none.
    std::vector<std::uint8_t> rgba(40 * 4);
    ASSERT_TRUE(GetGfxDevice().ReadPixels(200, 104, 40, 1, rgba.data()));
    for (int x = 0; x < 40; ++x)
    {
        const float alpha = Clamp((static_cast<float>(x) + 0.5f - 10.0f) / 20.0f, 0.0f, 1.0f);
        const RGB want = TextOverBackground(alpha);
        const std::uint8_t* p = &rgba[static_cast<std::size_t>(x * 4)];
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(p[channel], want[static_cast<std::size_t>(channel)], 4) << "pixel " << x << ", channel " << channel;
    }
}
