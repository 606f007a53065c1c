// GUI textures on the null device: the stored form, the draw rectangle from position,
// scale and inset, the property sheet with padded textures, and the nine-slice a render
// hands the device, with red and blue exchanged for devices that read BGRA colours.

#include "Runtime/Camera/RenderLayers/GUITexture.h"

#include "External/vexil/Library/TexEnv.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Gui/Rendering/GUITextureGeometry.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Camera/RenderLayers/GUIElementFixture.h"
#include "Tests/TestSupport/SerializedFormTable.h"

namespace
{
class GUITextureTest : public GUIElementTest
{
protected:
    void SetUp() override
    {
        // Storing the address in a volatile makes a reference to GUITexture::RegisterClass that
        // the optimiser may not drop, so the linker has to bring in the code that defines the
        // class.
        volatile ClassCallback linkTexture = &GUITexture::RegisterClass;
        (void)linkTexture;
        GUIElementTest::SetUp();
    }

    // CreateAsset records the texture's instance ID, so TearDown destroys it and callers must not.
    // The size check is an EXPECT, so the helper still returns a texture after a failure. Pixel
    // contents are left alone, because the tests look only at sizes, device IDs and coordinates.
    Texture2D* MakeTexture(int width, int height)
    {
        auto* texture = CreateAsset<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32));
        texture->UpdateImageData();
        return texture;
    }
};

TEST_F(GUITextureTest, BuildsTheTreeOfItsStoredFormAndResetsToItsDefaults)
{
    EXPECT_TRUE(NewObjectMatchesTable(GUITexture::kClassID, R"(
GUITexture Base
  PPtr<GameObject> m_GameObject flags=0x10061
  bool m_Enabled flags=0x1 align
  PPtr<Texture> m_Texture flags=0x800
  ColorRGBA m_Color flags=0x800
  Rectf m_PixelInset version=2
  int m_LeftBorder
  int m_RightBorder
  int m_TopBorder
  int m_BottomBorder
)"));
    GUITexture* element = MakeElement<GUITexture>(Vector3f{0.0f, 0.0f, 0.0f});
    // A border, the inset and the colour are moved off their defaults first, so the checks below
    // can pass only if Reset writes them back.
    element->m_LeftBorder = 3;
    element->m_PixelInset = Rectf{1.0f, 2.0f, 3.0f, 4.0f};
    element->SetColor(ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f});
    element->Reset();
    EXPECT_EQ(element->GetColor(), (ColorRGBAf{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(element->m_PixelInset, (Rectf{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(element->m_LeftBorder + element->m_RightBorder + element->m_TopBorder + element->m_BottomBorder, 0);
    EXPECT_EQ(element->GetTexture(), nullptr);
}

TEST_F(GUITextureTest, TheDrawRectangleScalesPositionAndScaleByThePixelsAndAddsTheInset)
{
    struct Case
    {
        const char* name;
        Vector3f position, scale;
        Rectf inset, pixels, expected;
    };
    const Case cases[] = {
        // A scale of 0 leaves exactly the inset placed at the position, on every screen.
        {"inset only", {0, 0, 0}, {0, 0, 1}, {10, 20, 64, 32}, {0, 0, 800, 600}, {10, 20, 64, 32}},
        {"inset only, other size", {0, 0, 0}, {0, 0, 1}, {10, 20, 64, 32}, {0, 0, 37, 91}, {10, 20, 64, 32}},
        // Half the width and a quarter of the height, centred: x 200 to 600, y 225 to 375.
        {"scaled", {0.5f, 0.5f, 0}, {0.5f, 0.25f, 1}, {0, 0, 0, 0}, {0, 0, 800, 600}, {200, 225, 400, 150}},
        // The inset moves the lower left corner and grows the size.
        {"scaled and inset", {0.5f, 0.5f, 0}, {0.5f, 0.25f, 1}, {-8, 4, 16, -8}, {0, 0, 800, 600},
         {192, 229, 416, 142}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUITexture* element = MakeElement<GUITexture>(c.position, c.scale);
        element->m_PixelInset = c.inset;
        // The expected size is scale times pixels plus the inset's size, and the corner is
        // position times pixels, less half the scaled size, plus the inset's corner. For the last
        // case x = 0.5 * 800 - 400 / 2 - 8 = 192 and width = 400 + 16 = 416. The inset's width
        // therefore does not shift the corner: the rectangle grows to the right and upwards only.
        const Rectf rect = element->CalculateDrawRect(c.pixels);
        EXPECT_FLOAT_EQ(rect.x, c.expected.x);
        EXPECT_FLOAT_EQ(rect.y, c.expected.y);
        EXPECT_FLOAT_EQ(rect.width, c.expected.width);
        EXPECT_FLOAT_EQ(rect.height, c.expected.height);
    }
}

TEST_F(GUITextureTest, TheScreenRectangleIsTheCamerasPixelsOrTheWholeWindow)
{
    Camera* camera = MakeCamera();
    // The viewport starts at x = 400 in the window, yet the expected x is 0.5 * 400 - 200 / 2 =
    // 100. The rectangle is relative to the camera's own lower left corner, not to the window's.
    camera->SetNormalizedViewportRect(Rectf{0.5f, 0.0f, 0.5f, 0.5f});
    GUITexture* element = MakeElement<GUITexture>(Vector3f{0.5f, 0.5f, 0.0f}, Vector3f{0.5f, 0.5f, 1.0f});
    // The camera's 400 x 300 pixels; the window's 800 x 600 without a camera.
    EXPECT_EQ(element->GetScreenRect(camera), (Rectf{100.0f, 75.0f, 200.0f, 150.0f}));
    EXPECT_EQ(element->GetScreenRect(nullptr), (Rectf{200.0f, 150.0f, 400.0f, 300.0f}));
}

TEST_F(GUITextureTest, ThePropertySheetReadsPaddedTexturesUnpaddedAndStaysWithoutATexture)
{
    static const FastPropertyName kMainTex("_MainTex");
    GUITexture* element = MakeElement<GUITexture>(Vector3f{0.5f, 0.5f, 0.0f});
    // No sheet exists until a texture has been set, so callers have to expect null here.
    EXPECT_EQ(element->GetPropertySheet(), nullptr);

    Texture2D* padded = MakeTexture(100, 60);
    // An ASSERT, because with an upload that is not padded the scales checked below would prove
    // nothing. The sides 100 and 60 go up to the next powers of two, 128 and 64.
    ASSERT_EQ(padded->GetGLWidth(), 128) << "the test needs a padded upload";
    ASSERT_EQ(padded->GetGLHeight(), 64);
    element->SetTexture(padded);
    ASSERT_NE(element->GetPropertySheet(), nullptr);
    const TexEnv* environment = element->GetPropertySheet()->FindTexEnv(kMainTex.GetIndex());
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->GetDeviceTexture(), padded->GetUnscaledTextureID());
    // Only part of the padded upload holds the image, 100 / 128 = 0.78125 of its width and 60 / 64
    // = 0.9375 of its height, so the texture's own scale is multiplied by that part.
    EXPECT_FLOAT_EQ(environment->uvScale[0], padded->GetUVScaleX() * 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(environment->uvScale[1], padded->GetUVScaleY() * 60.0f / 64.0f);

    Texture2D* square = MakeTexture(64, 32);
    element->SetTexture(square);
    // The entry is looked up again after each change, as a pointer from before it may belong to a
    // sheet that has since been rebuilt.
    environment = element->GetPropertySheet()->FindTexEnv(kMainTex.GetIndex());
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->GetDeviceTexture(), square->GetTextureID());

    // A texture that no longer resolves keeps the last sheet.
    const PropertySheet* sheet = element->GetPropertySheet();
    element->SetTexture(nullptr);
    EXPECT_EQ(element->GetPropertySheet(), sheet);

    // A texture resized behind the element's back is bound anew at the next render.
    element->SetTexture(square);
    MakeCamera();
    // The same texture object goes from 64 x 32 to 100 x 60 with no call to SetTexture, so only
    // the render can notice. The new size needs padding, which is why the expected device ID
    // changes from GetTextureID to GetUnscaledTextureID.
    ASSERT_TRUE(square->InitTexture(100, 60, kTexFormatRGBA32));
    square->UpdateImageData();
    m_Manager->RenderOnscreenCameras();
    environment = element->GetPropertySheet()->FindTexEnv(kMainTex.GetIndex());
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->GetDeviceTexture(), square->GetUnscaledTextureID());
}

TEST_F(GUITextureTest, ARenderDrawsTheNineSliceInPixelsWithTheColourInTheDevicesOrder)
{
    MakeCamera();
    Texture2D* texture = MakeTexture(16, 8);
    // The whole 800 x 600 window less 10 pixels all round, borders 2, 3, 4 and 1.
    GUITexture* element = MakeElement<GUITexture>(Vector3f{0.5f, 0.5f, 0.0f});
    element->SetTexture(texture);
    element->m_PixelInset = Rectf{10.0f, 10.0f, -20.0f, -20.0f};
    element->m_LeftBorder = 2;
    element->m_RightBorder = 3;
    element->m_TopBorder = 4;
    element->m_BottomBorder = 1;
    element->SetColor(ColorRGBAf{1.0f, 0.5f, 0.0f, 0.25f});
    // The inset leaves x from 10 to 790 and y from 10 to 590. The inner lines lie one border
    // inside that: 10 + 2 = 12 and 790 - 3 = 787 across, 10 + 1 = 11 and 590 - 4 = 586 upwards.
    // Rows run from the bottom, so the bottom border comes first.
    const float columns[] = {10, 12, 787, 790};
    const float rows[] = {10, 11, 586, 590};
    // Borders are counted in texels, so they are divided by the texture's size, 16 x 8, and not by
    // the size drawn. The left border ends at 2 / 16 = 0.125 and the top one begins at 1 - 4 / 8 =
    // 0.5.
    const float us[] = {0, 2.0f / 16, 1 - 3.0f / 16, 1};
    const float vs[] = {0, 1.0f / 8, 1 - 4.0f / 8, 1};

    auto& vbo = static_cast<ClientMemoryDynamicVBO&>(GetGfxDevice().GetDynamicVBO());
    const bool saved = gGraphicsCaps.usesBGRAVertexColors;
    for (bool bgra : {false, true})
    {
        SCOPED_TRACE(bgra ? "BGRA" : "RGBA");
        gGraphicsCaps.usesBGRAVertexColors = bgra;
        // No draw can leave a count of -1, so the results of the first round cannot pass for those
        // of the second.
        vbo.vertexCount = vbo.indexCount = -1;
        m_Manager->RenderOnscreenCameras();
        ASSERT_EQ(vbo.channelMask, 13);
        // A nine-slice is a grid of 4 x 4 = 16 shared vertices; its 9 cells take two triangles
        // each, 9 * 6 = 54 indices.
        ASSERT_EQ(vbo.vertexCount, 16);
        ASSERT_EQ(vbo.indexCount, 54);
        const auto* positions = static_cast<const std::uint8_t*>(vbo.GetChannelData(kShaderChannelVertex));
        ASSERT_NE(positions, nullptr);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                // Vertices are 24 bytes apart: three floats of position, two of uv and four bytes
                // of colour. They run along each row from the left, so row 2, column 1 is vertex
                // 9, at byte 216.
                const auto& vertex = *reinterpret_cast<const GUITextureVertex*>(positions + 24 * (4 * row + column));
                EXPECT_EQ(vertex.position, (Vector3f{columns[column], rows[row], 0.0f})) << row << column;
                EXPECT_FLOAT_EQ(vertex.uv.x, us[column]);
                EXPECT_FLOAT_EQ(vertex.uv.y, vs[row]);
                // Components are rounded to bytes: 0.5 * 255 = 127.5 gives 128 and 0.25 * 255 =
                // 63.75 gives 64. With BGRA the field named r holds the blue value 0 and b holds
                // the red 255, while green and alpha keep their places.
                EXPECT_EQ(vertex.color.r, bgra ? 0 : 255);
                EXPECT_EQ(vertex.color.g, 128);
                EXPECT_EQ(vertex.color.b, bgra ? 255 : 0);
                EXPECT_EQ(vertex.color.a, 64);
            }
    }
    gGraphicsCaps.usesBGRAVertexColors = saved;

    // Nothing is drawn without a texture, or for a rectangle that cannot be rounded.
    element->SetTexture(nullptr);
    vbo.vertexCount = -1;
    m_Manager->RenderOnscreenCameras();
    EXPECT_EQ(vbo.vertexCount, -1);
    element->SetTexture(texture);
    // The texture is set again, so the infinite corner alone has to stop this draw. The count is
    // still the -1 written before the previous render.
    element->m_PixelInset = Rectf{std::numeric_limits<float>::infinity(), 0.0f, 1.0f, 1.0f};
    m_Manager->RenderOnscreenCameras();
    EXPECT_EQ(vbo.vertexCount, -1);
}

TEST_F(GUITextureTest, ConsecutiveElementsOfOneTextureShareADrawUnlessTheirShaderHasSeveralPasses)
{
    Camera* camera = MakeCamera();
    Texture2D* a = MakeTexture(8, 8);
    // Both textures have the same size, so only their identity can split the draws.
    Texture2D* b = MakeTexture(8, 8);
    // In depth order A, A, B, A, A: three draws, the last of two nine-slices.
    Texture2D* const order[] = {a, a, b, a, a};
    float depth = 0.0f;
    for (Texture2D* texture : order)
    {
        GUITexture* element = MakeElement<GUITexture>(Vector3f{0.5f, 0.5f, depth++});
        element->SetTexture(texture);
        // One border is enough to give an element the full grid of 16 vertices that the counts
        // below rely on.
        element->m_LeftBorder = 1;
    }
    auto& vbo = static_cast<ClientMemoryDynamicVBO&>(GetGfxDevice().GetDynamicVBO());
    m_Manager->RenderOnscreenCameras();
    const GUILayer* layer = camera->GetGameObject()->QueryComponent<GUILayer>();
    EXPECT_EQ(layer->GetLastRenderDraws(), 3);
    // The buffer shows only the last draw, the two closing A elements: 2 * 16 = 32 vertices and 2
    // * 54 = 108 indices.
    EXPECT_EQ(vbo.vertexCount, 32);
    EXPECT_EQ(vbo.indexCount, 108);

    // Passes of different elements must not interleave: with two, each element draws alone.
    auto* twoPasses =
        static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    // This shader is not made by CreateAsset, so its ID is recorded by hand for TearDown to
    // destroy it.
    m_Assets.push_back(twoPasses->GetInstanceID());
    ASSERT_TRUE(twoPasses->SetScriptText("Shader \"Test/TwoPasses\" { SubShader { Pass { } Pass { } } }"));
    camera->Render(RenderManagerCamera::kRenderFlagExplicit, twoPasses, "");
    // Draws are counted per element and not per pass: five elements with two passes each give 5,
    // and the last draw holds a single nine-slice.
    EXPECT_EQ(layer->GetLastRenderDraws(), 5);
    EXPECT_EQ(vbo.vertexCount, 16);
}
} // namespace
