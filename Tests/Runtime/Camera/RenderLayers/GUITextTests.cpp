// GUI texts on the null device: the stored form and older data, the font and material they
// draw with (the built-in default font standing in), the generator settings, both screen
// rectangles, and what a render hands the device.

#include "Runtime/Camera/RenderLayers/GUIText.h"

#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/Font/TextGenerator.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Runtime/Camera/RenderLayers/GUIElementFixture.h"
#include "Tests/Runtime/Filters/Misc/Font/FontTestSupport.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using font_test::Glyph;

namespace
{
const float kLineSpacing = 16.0f;

// Adds in-memory fonts and the registered built-in resources to the GUI element fixture, so that
// the fallback to the default font can be tested with or without such a font present.
class GUITextTest : public GUIElementTest
{
protected:
    // The manager is shared by the tests of the suite, so it is released after the last of them
    // rather than in a per-test teardown.
    static void TearDownTestSuite() { s_Persistent.reset(); }

    void SetUp() override
    {
        // Taking the address refers to GUIText from this program, which keeps the class in the
        // link; volatile stops the compiler from dropping the unused value.
        volatile ClassCallback linkText = &GUIText::RegisterClass;
        (void)linkText;
        GUIElementTest::SetUp();
        // The built-in resources get instance IDs from a persistent manager without files:
        // an object made with the default font's ID is the default font.
        if (s_Persistent == nullptr)
            s_Persistent = std::make_unique<PlayerPersistentManager>();
        // The registry outlives a single test, so it is filled only while empty. The persistent
        // manager has to exist by then, as it hands out the IDs.
        if (GetBuiltinResources().GetResources().empty())
            GetBuiltinResources().RegisterAll();
    }

    // "A" of advance 10 filling a 10 x 16 cell, and a space of 4.
    Font* MakeFont(float lineSpacing = kLineSpacing, std::int32_t instanceID = 0)
    {
        // Instance ID 0 leaves the choice of ID to the engine; MakeDefaultFont passes the built-in
        // one instead.
        auto* font = static_cast<Font*>(
            CreateObjectOfClass(Font::kClassID, instanceID, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(font->GetInstanceID());
        font->Reset();
        font->m_GridFont = false;
        font->m_LineSpacing = lineSpacing;
        // The negative height puts the cell below its top edge at y 0, so a line of text hangs
        // down from its origin.
        font->m_CharacterRects = {Glyph('A', 10.0f, Rectf{0.0f, 0.0f, 10.0f, -16.0f}, Rectf{0.0f, 0.0f, 1.0f, 1.0f}),
                                  Glyph(' ', 4.0f)};
        // The awake builds the glyphs from the fields above, so they must be set before it; a
        // later change to m_CharacterRects needs another awake to show.
        font->AwakeAfterLoad(AwakeMode::FromFile);
        return font;
    }

    // The default font, made in memory under its built-in instance ID.
    Font* MakeDefaultFont()
    {
        // Name and class must both match. Text code finds the default font by its instance ID, so
        // the font made here takes the registered one.
        for (const auto& [name, resource] : GetBuiltinResources().GetResources())
            if (name == kDefaultFontName && resource.classID == Font::kClassID)
                return MakeFont(kLineSpacing, resource.instanceID);
        ADD_FAILURE() << "no default font registered";
        return nullptr;
    }

    // Looks for the text anywhere inside a message, so a prefix or suffix added by the logging
    // does not matter.
    static bool Logged(const std::string& text)
    {
        const auto& messages = Messages();
        return std::any_of(messages.begin(), messages.end(),
                           [&](const std::string& message) { return message.find(text) != std::string::npos; });
    }

    static inline std::unique_ptr<PlayerPersistentManager> s_Persistent;
};

TEST_F(GUITextTest, BuildsTheTreeOfItsStoredFormAndResetsToItsDefaults)
{
    EXPECT_TRUE(NewObjectMatchesTable(GUIText::kClassID, R"(
GUIText Base version=3
  PPtr<GameObject> m_GameObject flags=0x10061
  bool m_Enabled flags=0x1 align
  string m_Text flags=0x800 align
  SInt16 m_Anchor flags=0x800
  SInt16 m_Alignment flags=0x800
  Vector2f m_PixelOffset
  float m_LineSpacing
  float m_TabSize
  PPtr<Font> m_Font
  PPtr<Material> m_Material
  bool m_PixelCorrect align
)"));
    GUIText* text = MakeElement<GUIText>(Vector3f{0.0f, 0.0f, 0.0f});
    // These three fields are moved off their defaults first, so the checks below fail if Reset
    // leaves them alone.
    text->m_Anchor = 4;
    text->m_PixelCorrect = false;
    text->m_TabSize = 9.0f;
    text->Reset();
    EXPECT_EQ(text->m_Anchor, 0);
    EXPECT_EQ(text->m_Alignment, 0);
    EXPECT_EQ(text->m_PixelOffset, (Vector2f{0.0f, 0.0f}));
    EXPECT_EQ(text->m_LineSpacing, 1.0f);
    EXPECT_EQ(text->m_TabSize, 4.0f);
    EXPECT_TRUE(text->m_PixelCorrect);
    EXPECT_EQ(text->GetText(), "");
    // Instance ID 0 means that no material of its own is set. GetOwnMaterial is asked because
    // GetMaterial would go on to the font's.
    EXPECT_EQ(text->GetOwnMaterial().GetInstanceID(), 0);
}

// A GUI text as versions 1 and 2 stored it: line spacing added to the font's, and no
// pixel-correct flag in version 1.
struct StoredGUIText
{
    int version = 2;
    PPtr<GameObject> gameObject;
    std::string text = "A";
    float lineSpacing = font_test::kStoredLineSpacing;
    PPtr<Font> font;

    // Gives the tree the name of the real class, so the data reads as a stored GUIText.
    static constexpr const char* GetTypeString() { return "GUIText"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version written here is the one the reader sees, and it selects the conversion
        // applied to the line spacing and the pixel-correct flag.
        transfer.SetClassVersion(version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(text, "m_Text");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(font, "m_Font");
    }
};

// Each row stores the same line spacing and varies the version and the font's own spacing, from
// which the expected factor follows.
TEST_F(GUITextTest, OlderDataConvertsItsLineSpacingAgainstTheFontAndVersionOneIsNotPixelCorrect)
{
    for (const font_test::LineSpacingConversion& c : font_test::kLineSpacingConversions)
    {
        SCOPED_TRACE(c.name);
        Font* font = MakeFont(c.fontSpacing);
        GUIText* text = MakeElement<GUIText>(Vector3f{0.0f, 0.0f, 0.0f});
        StoredGUIText stored;
        stored.version = c.version;
        stored.gameObject = PPtr<GameObject>(text->GetGameObject());
        // The font exists and is referenced before the read, since the conversion needs its line
        // spacing.
        stored.font = PPtr<Font>(font);
        ReadObjectSafe(TreeOf<StoredGUIText>(stored), WriteNative(stored), *text, 0);
        text->AwakeAfterLoad(AwakeMode::FromFile);
        EXPECT_EQ(text->GetFont(), font);
        EXPECT_EQ(text->GetText(), "A");
        EXPECT_FLOAT_EQ(text->m_LineSpacing, c.expected);
        // MakeElement has reset the text, which turned the flag on, so the false expected for
        // version 1 has to come from reading the old data.
        EXPECT_EQ(text->m_PixelCorrect, c.version != 1);
    }
}

// The font is the text's own or else the default font. The material is the text's own, else that
// of the chosen font, else that of the default font. A needed default that is missing makes the
// lookup fail with a message.
TEST_F(GUITextTest, TheTextDrawsWithItsOwnFontAndMaterialElseTheFontsElseTheDefaultFonts)
{
    Material* own = CreateAsset<Material>();
    Material* fontMaterial = CreateAsset<Material>();
    Material* defaultMaterial = CreateAsset<Material>();
    Font* font = MakeFont();
    font->SetDefaultMaterial(PPtr<Material>(fontMaterial));
    Font* bare = MakeFont();
    struct Case
    {
        const char* name;
        Font* font;
        Material* material;
        // 0 no default font, 1 one without a material, 2 one with a material.
        int defaultFont;
        Font* expectedFont;  // null: the default font
        Material* expectedMaterial;
        // Null means that the lookup succeeds; otherwise this is the message it must log.
        const char* message;
    };
    const Case cases[] = {
        {"own both", font, own, 0, font, own, nullptr},
        {"the font's material", font, nullptr, 0, font, fontMaterial, nullptr},
        {"a font without material takes the default's", bare, nullptr, 2, bare, defaultMaterial, nullptr},
        {"no font: the default with the own material", nullptr, own, 2, nullptr, own, nullptr},
        {"neither", nullptr, nullptr, 2, nullptr, defaultMaterial, nullptr},
        {"no default font", nullptr, own, 0, nullptr, nullptr, "Couldn't load default font!"},
        {"no default material", bare, nullptr, 1, nullptr, nullptr, "Couldn't load default font material!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The default font exists only during a case that asks for it, so the cases with 0 really
        // run without one.
        Font* defaultFont = c.defaultFont != 0 ? MakeDefaultFont() : nullptr;
        if (c.defaultFont == 2)
            defaultFont->SetDefaultMaterial(PPtr<Material>(defaultMaterial));
        GUIText* text = MakeElement<GUIText>(Vector3f{0.0f, 0.0f, 0.0f});
        text->SetFont(c.font != nullptr ? c.font->GetInstanceID() : 0);
        text->SetMaterial(c.material);
        // Cleared for each case, so a message left by an earlier one cannot satisfy the check
        // below.
        Messages().clear();
        Font* gotFont = nullptr;
        Material* gotMaterial = nullptr;
        const bool found = text->GetFontAndMaterial(gotFont, gotMaterial);
        EXPECT_EQ(found, c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(Logged(c.message)) << testing::PrintToString(Messages());
            // Without a usable font GetMaterial gives null as well, even in the "no default font"
            // case, where the text has a material of its own.
            EXPECT_EQ(text->GetMaterial(), nullptr);
        }
        else
        {
            EXPECT_EQ(gotFont, c.expectedFont != nullptr ? c.expectedFont : defaultFont);
            EXPECT_EQ(gotMaterial, c.expectedMaterial);
            EXPECT_EQ(text->GetMaterial(), c.expectedMaterial);
        }
        if (defaultFont != nullptr)
        {
            // MakeFont listed the font in m_Assets. The entry goes before the font is destroyed
            // here, as the next default font takes the same ID and would be listed a second time.
            m_Assets.erase(std::find(m_Assets.begin(), m_Assets.end(), defaultFont->GetInstanceID()));
            DestroySingleObject(defaultFont);
        }
    }
}

TEST_F(GUITextTest, TheGeneratorLaysOutAtATenthOfTheFontUnitsOnlyWithoutPixelsAndATabWidthUnscaled)
{
    Font* font = MakeFont();
    Font* grid = CreateAsset<Font>();
    grid->AwakeAfterLoad(AwakeMode::FromFile);
    struct Case
    {
        Font* font;
        bool pixelCorrect;
        float scale;
    };
    // The scale drops to 0.1 in one combination only, a glyph font without pixel-correct drawing;
    // a grid font stays at 1 either way.
    const Case cases[] = {{font, true, 1.0f}, {font, false, 0.1f}, {grid, false, 1.0f}, {grid, true, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.font == grid ? "grid" : "glyphs") << " pixel " << c.pixelCorrect);
        GUIText* text = MakeElement<GUIText>(Vector3f{0.0f, 0.0f, 0.0f});
        text->SetText("A\tA");
        // A value outside the usual anchors shows that the setting reaches the generator
        // unchanged, without clamping.
        text->m_Anchor = -3;
        text->m_Alignment = 2;
        text->m_LineSpacing = 1.5f;
        text->m_TabSize = 3.0f;
        text->m_PixelCorrect = c.pixelCorrect;
        TextGenerator generator;
        text->SetupTextGenerator(generator, *c.font);
        EXPECT_EQ(generator.GetFont(), c.font);
        EXPECT_EQ(generator.GetText().size(), 3u);
        EXPECT_EQ(generator.anchor, -3);
        EXPECT_EQ(generator.alignment, 2);
        EXPECT_EQ(generator.lineSpacing, 1.5f);
        EXPECT_EQ(generator.z, 0.0f);
        EXPECT_EQ(generator.pixelCorrect, c.pixelCorrect);
        EXPECT_FLOAT_EQ(generator.scale, c.scale);
        // The tab width stays in font units, three of the font's tab units here, even in the case
        // where the scale is 0.1.
        EXPECT_FLOAT_EQ(generator.tabWidth, c.font->GetTabUnitWidth() * 3.0f);
    }
}

TEST_F(GUITextTest, ScreenRectanglesFollowThePixelOrTheViewportPath)
{
    Font* font = MakeFont();
    // The camera sees the left half of the 800 x 600 window: 400 x 600 pixels.
    Camera* camera = MakeCamera();
    // Half the width makes a division by the camera's 400 pixels distinguishable from one by the
    // window's 800.
    camera->SetNormalizedViewportRect(Rectf{0.0f, 0.0f, 0.5f, 1.0f});
    struct Case
    {
        const char* name;
        bool pixelCorrect;
        Vector3f scale;
        Camera* camera;
        Rectf expected;
    };
    // "AA" is 20 x 16 font units with its upper left corner at the origin.
    const Case cases[] = {
        // Origin (RoundToInt(400 + 0.4), RoundToInt(300 + 0.6)) = (400, 301), whatever the camera.
        {"pixel-correct", true, {1, 1, 1}, nullptr, {400.0f, 285.0f, 20.0f, 16.0f}},
        {"pixel-correct with camera", true, {1, 1, 1}, camera, {400.0f, 285.0f, 20.0f, 16.0f}},
        // 0.1 of the font units times 0.05 of the world scale: a 0.1 x 0.08 viewport block;
        // the offset divided by the window (800 x 600).
        {"viewport", false, {1, 1, 1}, nullptr, {400.4f, 252.6f, 80.0f, 48.0f}},
        {"viewport scaled", false, {2, 0.5f, 1}, nullptr, {400.4f, 276.6f, 160.0f, 24.0f}},
        // The offset divided by the camera's 400 pixels of width.
        {"viewport with camera", false, {1, 1, 1}, camera, {400.8f, 252.6f, 80.0f, 48.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUIText* text = MakeElement<GUIText>(Vector3f{0.5f, 0.5f, 3.0f}, c.scale);
        text->SetFont(font->GetInstanceID());
        text->SetText("AA");
        text->m_PixelOffset = Vector2f{0.4f, 0.6f};
        text->m_PixelCorrect = c.pixelCorrect;
        // For "viewport with camera", x is 0.5 + 0.4 / 400 = 0.501 of 800, or 400.8. The top is at
        // 300 + 0.6 = 300.6, and the 0.08 block is 48 pixels high, so y is 252.6. In the
        // pixel-correct cases the top is the rounded 301, less 16 gives 285.
        const Rectf rect = text->GetScreenRect(c.camera);
        EXPECT_NEAR(rect.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(rect.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(rect.width, c.expected.width, 1e-3f);
        EXPECT_NEAR(rect.height, c.expected.height, 1e-3f);
        // One pixel inside the lower left corner must hit and one pixel to the left of it must
        // miss, which ties HitTest to the same rectangle.
        EXPECT_TRUE(text->HitTest(Vector2f{c.expected.x + 1.0f, c.expected.y + 1.0f}, c.camera));
        EXPECT_FALSE(text->HitTest(Vector2f{c.expected.x - 1.0f, c.expected.y + 1.0f}, c.camera));
    }

    GUIText* empty = MakeElement<GUIText>(Vector3f{0.5f, 0.5f, 0.0f});
    empty->SetFont(font->GetInstanceID());
    // A text without characters gives the zero rectangle, not an empty one placed at its position.
    EXPECT_EQ(empty->GetScreenRect(nullptr), (Rectf{0.0f, 0.0f, 0.0f, 0.0f}));
    // Positions that cannot be rounded to pixels give no rectangle either.
    GUIText* far = MakeElement<GUIText>(Vector3f{std::numeric_limits<float>::quiet_NaN(), 1e30f, 0.0f});
    far->SetFont(font->GetInstanceID());
    far->SetText("A");
    EXPECT_EQ(far->GetScreenRect(nullptr), (Rectf{0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(GUITextTest, ARenderDrawsAQuadPerUnitFromTheDynamicBufferAndNothingWithoutTextOrFont)
{
    Font* font = MakeFont();
    // The font needs a material of its own here: without one the lookup would turn to the default
    // font, which this test does not make, and nothing would be drawn.
    font->SetDefaultMaterial(PPtr<Material>(GetBuiltinMaterial(BuiltinMaterial::kGUITexture)));
    MakeCamera();
    struct Case
    {
        const char* name;
        const char* text;
        bool withFont;
        // A count of -1 means that the render must leave the buffer untouched. "A A\nA" has 5
        // units and so 20 vertices, and its 3 visible letters take 18 indices; the space and the
        // line break add none.
        int vertices, indices;
    };
    // Every unit takes 4 vertices; visible characters 6 indices each.
    const Case cases[] = {
        {"text", "A A\nA", true, 20, 18},
        {"empty text", "", true, -1, -1},
        {"no font anywhere", "A", false, -1, -1},
    };
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUIText* text = MakeElement<GUIText>(Vector3f{0.5f, 0.5f, 0.0f});
        text->SetText(c.text);
        text->SetFont(c.withFont ? font->GetInstanceID() : 0);
        for (bool pixelCorrect : {true, false})
        {
            text->m_PixelCorrect = pixelCorrect;
            // No draw produces -1, so a value still at -1 after the render shows that no text
            // reached the buffer.
            vbo.channelMask = vbo.vertexCount = vbo.indexCount = -1;
            m_Manager->RenderOnscreenCameras();
            EXPECT_EQ(vbo.vertexCount, c.vertices);
            EXPECT_EQ(vbo.indexCount, c.indices);
            if (c.vertices > 0)
            {
                EXPECT_EQ(vbo.channelMask, 9);
                EXPECT_EQ(vbo.stride, 20);
            }
        }
        // The text is removed before the next case, whose render would otherwise draw it too and
        // fill the buffer in the cases that expect no draw.
        DestroyGameObjectHierarchyImmediate(*text->GetGameObject());
    }
    // Comes from the last case: the text has no font and no default font exists. The messages are
    // not cleared between the cases, so one check at the end is enough.
    EXPECT_TRUE(Logged("Couldn't load default font!"));
}

TEST_F(GUITextTest, EachDrawShowsTheLayoutOfTheCurrentTextFontAndSettingsThoughTheLastOneIsKept)
{
    // A text drawn frame after frame keeps its layout; every change between frames (text,
    // anchor, tab size, the font's glyphs rebuilt at an awake, another font) shows at once.
    // The drawn quads must equal the generator's layout, moved by the unchanged origin.
    Font* font = MakeFont();
    font->SetDefaultMaterial(PPtr<Material>(GetBuiltinMaterial(BuiltinMaterial::kGUITexture)));
    Font* other = MakeFont(24.0f);
    other->SetDefaultMaterial(PPtr<Material>(GetBuiltinMaterial(BuiltinMaterial::kGUITexture)));
    // The first entry is "A". Its new advance, together with the line spacing of 24, gives this
    // font a layout that differs from the first font's.
    other->m_CharacterRects.front().width = 13.0f;
    other->AwakeAfterLoad(AwakeMode::FromFile);
    MakeCamera();
    GUIText* text = MakeElement<GUIText>(Vector3f{0.5f, 0.5f, 0.0f});
    text->SetFont(font->GetInstanceID());
    // The null device's buffer keeps its data in client memory, and the cast gives access to the
    // bytes that a draw wrote.
    auto& vbo = static_cast<ClientMemoryDynamicVBO&>(GetGfxDevice().GetDynamicVBO());

    // Set from the first vertex of the first step and kept through all later ones, so a layout
    // that shifts as a whole between steps is caught as well.
    std::optional<Vector3f> origin;
    auto expectLayout = [&](const char* step) {
        SCOPED_TRACE(step);
        // Marks the buffer as unwritten, so a render that skips the text fails the count check and
        // cannot pass on the previous step's quads.
        vbo.vertexCount = -1;
        m_Manager->RenderOnscreenCameras();
        Font* drawnFont = text->GetFont();
        ASSERT_NE(drawnFont, nullptr);
        // A new generator lays the text out from its current settings, independent of whatever
        // layout the text has kept from an earlier draw.
        TextGenerator generator;
        text->SetupTextGenerator(generator, *drawnFont);
        const std::size_t units = generator.GetText().size();
        // Sized for the case that every unit is visible; GenerateQuads reports how much it really
        // used, and only that much is compared.
        std::vector<TextVertex> laid(units * TextGenerator::kVerticesPerUnit);
        std::vector<std::uint16_t> indices(units * TextGenerator::kIndicesPerUnit);
        int vertexCount = 0, indexCount = 0;
        AABB bounds;
        generator.GenerateQuads(laid.data(), indices.data(), vertexCount, indexCount, bounds);
        ASSERT_EQ(vbo.vertexCount, vertexCount);
        ASSERT_EQ(vbo.indexCount, indexCount);
        const auto* drawn = static_cast<const std::uint8_t*>(vbo.GetChannelData(0));
        ASSERT_NE(drawn, nullptr);
        for (int i = 0; i < vertexCount; ++i)
        {
            Vector3f position;
            // The position comes first in each vertex. Copying the bytes avoids reading a float
            // vector through a pointer to raw memory of unknown alignment.
            std::memcpy(&position, drawn + static_cast<std::size_t>(i) * sizeof(TextVertex), sizeof position);
            const Vector3f moved = position - laid[static_cast<std::size_t>(i)].position;
            if (!origin)
                origin = moved;
            // One common offset for all vertices means that the drawn shape equals the laid-out
            // one; a stale layout would give differing offsets or counts.
            EXPECT_EQ(moved, *origin) << "vertex " << i;
        }
    };
    text->SetText("A A");
    expectLayout("first");
    // Nothing changed since the last step, so this is where a kept layout can be used again and
    // must still draw the same quads.
    expectLayout("the same again");
    text->SetText("AA\tA");
    expectLayout("another text");
    text->m_TabSize = 2.0f;
    expectLayout("another tab size");
    text->m_Anchor = 4;
    text->m_Alignment = 1;
    expectLayout("another anchor");
    // The text itself is untouched here. Only the advance of "A" grows from 10 to 17, and the
    // awake puts it into effect, so the kept layout has to give way to a change inside the font.
    font->m_CharacterRects.front().width = 17.0f;
    font->AwakeAfterLoad(AwakeMode::FromFile);
    expectLayout("the font's glyphs rebuilt");
    text->SetFont(other->GetInstanceID());
    expectLayout("another font");
}
} // namespace
