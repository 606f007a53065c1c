// Text meshes: the stored form and older data, the hidden mesh laid out at a tenth of the
// font units for non-grid fonts and handed to the mesh renderer, text changes, fonts that
// awake, and the mesh destroyed with the component.

#include "Runtime/Filters/Misc/TextMesh/TextMesh.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/Font/TextGenerator.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/Runtime/Filters/Misc/Font/FontTestSupport.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <gtest/gtest.h>

using font_test::Glyph;

namespace
{

// The height is negative: the glyph's box starts at y = -2 and reaches down to -14. Its x of 1 is
// the gap between the pen and the quad, which the left edge check relies on.
const Rectf kVertA{1.0f, -2.0f, 8.0f, -12.0f}, kUvA{0.1f, 0.2f, 0.3f, 0.4f};

// Sets up fonts with known glyphs and text meshes that use them. Scene objects are listed in
// m_Objects and assets in m_Assets, so that each kind is destroyed in its turn.
class TextMeshTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        // Storing the addresses in volatile variables can't be optimised away, so the linker has
        // to keep the code that registers both classes.
        volatile ClassCallback linkTextMesh = &TextMesh::RegisterClass;
        volatile ClassCallback linkFont = &Font::RegisterClass;
        (void)linkTextMesh;
        (void)linkFont;
        RendererSceneTest::SetUp();
    }
    void TearDown() override
    {
        // The scene is torn down before the fonts are destroyed.
        RendererSceneTest::TearDown();
        // Looks the assets up by ID, so one that is already gone is skipped instead of being
        // destroyed twice through a stale pointer.
        for (std::int32_t id : m_Assets)
            if (Object* asset = FindLoadedObjectByInstanceID(id))
                DestroySingleObject(asset);
    }

    template <class T>
    T* CreateAsset()
    {
        // Created as registered, so that the ID noted below finds the object again at teardown.
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        object->Reset();
        m_Assets.push_back(object->GetInstanceID());
        return object;
    }

    // Glyph "A" of advance 10, a space of 4, line spacing 16.
    Font* MakeFont(bool grid = false, float lineSpacing = 16.0f)
    {
        Font* font = CreateAsset<Font>();
        font->m_GridFont = grid;
        font->m_LineSpacing = lineSpacing;
        font->m_CharacterRects = {Glyph('A', 10.0f, kVertA, kUvA), Glyph(' ', 4.0f, {}, {})};
        // Comes after all fields are set, as it would when loading from a file: the awake is the
        // point at which a font's data takes effect for its text meshes.
        font->AwakeAfterLoad(AwakeMode::FromFile);
        return font;
    }

    // A game object with the components named, in order; the text mesh's font set.
    TextMesh* MakeTextMesh(Font* font, const char* first, const char* second)
    {
        // The list of names ends at the first null, so passing null as the second name gives an
        // object with just one component besides its transform.
        GameObject& gameObject = CreateGameObject("text", "Transform", first, second, nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        TextMesh* textMesh = gameObject.QueryComponent<TextMesh>();
        textMesh->Reset();
        // The font may be null; the test of older data starts that way and gets its font from what
        // it reads.
        textMesh->SetFont(font);
        return textMesh;
    }

    std::vector<std::int32_t> m_Assets;
};

TEST_F(TextMeshTest, BuildsTheTreeOfItsStoredForm)
{
    // The current form is version 3. Versions 1 and 2 are imitated by StoredTextMesh below.
    EXPECT_TRUE(NewObjectMatchesTable(TextMesh::kClassID, R"(
TextMesh Base version=3
  PPtr<GameObject> m_GameObject flags=0x10061
  string m_Text align
  float m_OffsetZ
  float m_CharacterSize
  float m_LineSpacing
  SInt16 m_Anchor
  SInt16 m_Alignment
  float m_TabSize
  PPtr<Font> m_Font
)"));
}

// Lays out the same text twice, once by the component and once by a generator configured by hand,
// and compares the two. The last checks then hold the result against numbers worked out from the
// font itself, so an error shared by both layouts would still show.
TEST_F(TextMeshTest, TheHiddenMeshHoldsTheTextAtItsCharacterSizeAndGoesToTheRenderer)
{
    struct Case
    {
        const char* name;
        bool grid;
        float unit;
    };
    // Non-grid font units are a tenth of a unit per character size; grid cells a whole one.
    const Case cases[] = {{"explicit glyphs", false, 0.1f}, {"grid", true, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Font* font = MakeFont(c.grid);
        TextMesh* textMesh = MakeTextMesh(font, "MeshRenderer", "TextMesh");
        textMesh->m_CharacterSize = 2.0f;
        textMesh->m_OffsetZ = 0.5f;
        textMesh->m_TabSize = 3.0f;
        textMesh->m_Anchor = 4;
        // Set last, after the plain fields above: SetText is the call that lays the text out with
        // them.
        textMesh->SetText("A\tA");

        Mesh* mesh = textMesh->GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetHideFlags(), TextMesh::kMeshHideFlags);
        MeshRenderer* renderer = textMesh->GetGameObject()->QueryComponent<MeshRenderer>();
        // The renderer refers to the mesh by instance ID, without owning it.
        EXPECT_EQ(renderer->GetSharedMesh(), mesh->GetInstanceID());

        // The same layout through a generator set up as the text mesh says it is.
        TextGenerator generator;
        generator.SetFont(font);
        generator.SetText("A\tA");
        generator.z = 0.5f;
        generator.anchor = 4;
        generator.lineSpacing = 1.0f;
        // A character size of 2 gives a scale of 0.2 for explicit glyphs and 2 for a grid font.
        generator.scale = 2.0f * c.unit;
        // The tab size counts the font's own tab units, so it is multiplied by that unit and then
        // by the scale, like every other length.
        generator.tabWidth = font->GetTabUnitWidth() * 3.0f * generator.scale;
        // Three characters at four vertices and six indices each; the tab takes up a quad as well.
        std::vector<TextVertex> vertices(12);
        std::vector<std::uint16_t> indices(18);
        int vertexCount, indexCount;
        AABB bounds;
        generator.GenerateQuads(vertices.data(), indices.data(), vertexCount, indexCount, bounds);

        ASSERT_EQ(mesh->m_Vertices.size(), 12u);
        ASSERT_EQ(mesh->m_UV.size(), 12u);
        for (int i = 0; i < vertexCount; ++i)
        {
            // Exact equality is right here, because both sides go through the same arithmetic with
            // the same inputs.
            EXPECT_EQ(mesh->m_Vertices[static_cast<std::size_t>(i)], vertices[static_cast<std::size_t>(i)].position) << i;
            EXPECT_EQ(mesh->m_UV[static_cast<std::size_t>(i)], vertices[static_cast<std::size_t>(i)].uv) << i;
        }
        std::vector<std::uint32_t> triangles;
        mesh->GetTriangles(triangles);
        // The mesh gives its indices back as 32-bit values, so the generator's 16-bit ones are
        // widened before comparing.
        EXPECT_EQ(triangles, std::vector<std::uint32_t>(indices.begin(), indices.begin() + indexCount));
        EXPECT_EQ(mesh->m_LocalAABB, bounds);
        // One line of the font's spacing, centred on the origin; the first quad at its left edge.
        const float scale = 2.0f * c.unit;
        // Half of one line: 16 × 0.2 × 0.5 = 1.6 for explicit glyphs and 16 for the grid.
        EXPECT_FLOAT_EQ(bounds.m_Extent.y, 16.0f * scale * 0.5f);
        EXPECT_FLOAT_EQ(bounds.m_Center.y, 0.0f);
        // An explicit glyph starts 1 × 0.2 to the right of the box's edge; a grid cell starts on
        // the edge itself.
        EXPECT_FLOAT_EQ(mesh->m_Vertices[0].x, bounds.m_Center.x - bounds.m_Extent.x + (c.grid ? 0.0f : kVertA.x) * scale);
    }
}

TEST_F(TextMeshTest, ARendererAddedLaterGetsTheMeshAndTextChangesRebuildIt)
{
    // Starts without a renderer, so the mesh is built while there is nobody to hand it to.
    TextMesh* textMesh = MakeTextMesh(MakeFont(), "TextMesh", nullptr);
    textMesh->SetText("AA");
    ASSERT_EQ(textMesh->GetMesh()->m_Vertices.size(), 8u);
    std::string error;
    auto* renderer = static_cast<MeshRenderer*>(AddComponent(*textMesh->GetGameObject(), MeshRenderer::kClassID, nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error;
    // No text has been set since the component was added, so adding it must itself have passed the
    // mesh on.
    EXPECT_EQ(renderer->GetSharedMesh(), textMesh->GetMesh()->GetInstanceID());

    textMesh->SetText("A");
    EXPECT_EQ(textMesh->GetMesh()->m_Vertices.size(), 4u);
    textMesh->SetText("");
    // Empty text empties the mesh but keeps the object, so the pointer can still be followed.
    EXPECT_TRUE(textMesh->GetMesh()->m_Vertices.empty());
    EXPECT_EQ(textMesh->GetText(), "");
}

TEST_F(TextMeshTest, TheMeshGoesWithTheComponentAndComesBackWhenOthersDestroyIt)
{
    TextMesh* textMesh = MakeTextMesh(MakeFont(), "MeshRenderer", "TextMesh");
    textMesh->SetText("A");
    // Destroys the mesh behind the component's back. The next SetText has to notice this and make
    // a new one rather than write into the old.
    DestroySingleObject(textMesh->GetMesh());
    textMesh->SetText("AA");
    ASSERT_NE(textMesh->GetMesh(), nullptr);
    EXPECT_EQ(textMesh->GetMesh()->m_Vertices.size(), 8u);
    // The new mesh has to be handed to the renderer again, which would otherwise keep referring to
    // the destroyed one.
    EXPECT_EQ(textMesh->GetGameObject()->QueryComponent<MeshRenderer>()->GetSharedMesh(),
              textMesh->GetMesh()->GetInstanceID());

    // Taken beforehand, because neither the text mesh nor its mesh can be asked once the object is
    // destroyed.
    const std::int32_t meshID = textMesh->GetMesh()->GetInstanceID();
    // Shows that the lookup finds a living mesh, so that the null after the destruction means
    // something.
    ASSERT_NE(FindLoadedObjectByInstanceID(meshID), nullptr);
    DestroyGameObjectHierarchyImmediate(*textMesh->GetGameObject());
    EXPECT_EQ(FindLoadedObjectByInstanceID(meshID), nullptr);
}

TEST_F(TextMeshTest, AFontAwakeOnTheMainThreadRebuildsEveryTextMesh)
{
    Font* font = MakeFont();
    TextMesh* first = MakeTextMesh(font, "MeshRenderer", "TextMesh");
    TextMesh* second = MakeTextMesh(font, "TextMesh", nullptr);
    first->SetText("AA");
    second->SetText("AA");
    // Vertex 4 is the first of the second glyph, so its x moves with the advance of the glyph
    // before it.
    const float before = first->GetMesh()->m_Vertices[4].x;

    // Changing the table alone rebuilds nothing; the meshes follow when the font awakes.
    font->m_CharacterRects[0].width = 30.0f;
    font->AwakeAfterLoad(AwakeMode::FromFile | AwakeMode::OnLoadThread);
    EXPECT_EQ(first->GetMesh()->m_Vertices[4].x, before) << "not on the loading thread";

    font->AwakeAfterLoad(AwakeMode::FromFile);
    // Both glyphs are the same, so the distance between their first vertices is just the advance:
    // 30 × 0.1 = 3, where it was 1 before.
    for (TextMesh* textMesh : {first, second})
        EXPECT_FLOAT_EQ(textMesh->GetMesh()->m_Vertices[4].x - textMesh->GetMesh()->m_Vertices[0].x, 30.0f * 0.1f);
}

// A text mesh as versions 1 and 2 stored it: line spacing added to the font's, and in
// version 1 the font under "m_Settings".
struct StoredTextMesh
{
    int version = 2;
    PPtr<GameObject> gameObject;
    std::string text = "A";
    float lineSpacing = font_test::kStoredLineSpacing;
    PPtr<Font> font;

    // The stored type must carry the real class's name, since its data is read into a TextMesh.
    static constexpr const char* GetTypeString() { return "TextMesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes in ahead of the fields; it is what tells the reader that the line
        // spacing needs converting.
        transfer.SetClassVersion(version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(text, "m_Text");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        // Version 1 data differs from version 2 in this name alone, so one struct can stand for
        // both.
        transfer.Transfer(font, version == 1 ? "m_Settings" : "m_Font");
    }
};

TEST_F(TextMeshTest, OlderDataConvertsItsLineSpacingAgainstTheFont)
{
    for (const font_test::LineSpacingConversion& c : font_test::kLineSpacingConversions)
    {
        SCOPED_TRACE(c.name);
        Font* font = MakeFont(false, c.fontSpacing);
        // Made without a font, so the one found afterwards must have come from the stored data.
        TextMesh* textMesh = MakeTextMesh(nullptr, "MeshRenderer", "TextMesh");
        StoredTextMesh stored;
        stored.version = c.version;
        // Stores the component's own game object, so that reading leaves it attached where it is.
        stored.gameObject = PPtr<GameObject>(textMesh->GetGameObject());
        stored.font = PPtr<Font>(font);
        ReadObjectSafe(TreeOf<StoredTextMesh>(stored), WriteNative(stored), *textMesh, 0);
        // The spacing is checked after the awake, when the font it is converted against has been
        // read as well.
        textMesh->AwakeAfterLoad(AwakeMode::FromFile);
        EXPECT_EQ(textMesh->GetFont(), font);
        EXPECT_FLOAT_EQ(textMesh->m_LineSpacing, c.expected);
        EXPECT_EQ(textMesh->GetText(), "A");
        // One glyph makes four vertices, so the awake has also built the mesh from the text just
        // read.
        EXPECT_EQ(textMesh->GetMesh()->m_Vertices.size(), 4u);
    }
}
} // namespace
