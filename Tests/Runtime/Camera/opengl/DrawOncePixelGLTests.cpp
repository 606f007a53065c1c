// Draw-once renderers on each device (Mesa's software rasterizer, the Direct3D 9 reference
// rasteriser): a flat quad mesh drawn for one
// camera or for every camera of the frame, gone in the next frame, and property blocks
// that colour their own draw only. Each channel within 2/255.

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"

namespace
{
// Draws a two-by-two quad through draw-once renderers, renders a frame and probes single pixels of
// the result. SetUp builds the one mesh the tests share, Draw wraps it with a position and
// material, and the test queues the result for one camera or for all. EndFrame then renders and
// empties the queue, so a test must queue its draws before EndFrame and read its TargetImage after
// it.
const ColorRGBAf kDrawOnceBackground{0.0f, 0.0f, 0.2f, 1.0f};

class DrawOncePixelTest : public OnPixelDevices<CameraPixelScene>
{
protected:
    void SetUp() override
    {
        CameraPixelScene::SetUp();
        m_Mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        // Nothing in this class destroys the mesh; its ID goes on the fixture's asset list
        // instead.
        m_Assets.push_back(m_Mesh->GetInstanceID());
        const Vector3f vertices[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(m_Mesh->SetVertices(vertices, 4));
        ASSERT_TRUE(m_Mesh->SetTriangles(indices, 6, 0, false));
        // Must follow SetVertices, as the bounds come from those four corners.
        m_Mesh->RecalculateBounds();
    }

    void TearDown() override
    {
        // Runs before the base teardown because it needs m_Scene, and queued renderers still refer
        // to m_Mesh. It matters when a test ends with draws still queued.
        m_Scene->ClearDrawOnceRenderers();
        CameraPixelScene::TearDown();
    }

    // The caller receives a raw pointer and must pass it to QueueDrawOnceRenderer, as both tests
    // do.
    DrawOnceRenderer* Draw(const Vector3f& position, Material* material)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(position);
        return new DrawOnceRenderer(matrix, m_Mesh, PPtr<Material>(material), 0, false, false, 0);
    }

    void EndFrame()
    {
        RenderFrame();
        m_Scene->ClearDrawOnceRenderers();
    }

    Mesh* m_Mesh = nullptr;
};

TEST_P(DrawOncePixelTest, ADrawForOneCameraShowsInItsViewOnlyAndEveryDrawGoesAfterItsFrame)
{
    Camera* left = MakeCamera("left", kClearSolidColor, kDrawOnceBackground);
    left->SetNormalizedViewportRect(Rectf{0.0f, 0.0f, 0.5f, 1.0f});
    Camera* right = MakeCamera("right", kClearSolidColor, kDrawOnceBackground);
    right->SetNormalizedViewportRect(Rectf{0.5f, 0.0f, 0.5f, 1.0f});
    Material* red = MakeMaterial("Shader \"Test/Red\" { SubShader { Pass { Cull Off Color (1, 0, 0, 1) } } }");
    Material* green = MakeMaterial("Shader \"Test/Green\" { SubShader { Pass { Cull Off Color (0, 1, 0, 1) } } }");

    // Below the centre for the left camera only; above it for both.
    QueueDrawOnceRenderer(Draw({0, -2, 10}, red), left);
    // A null camera means all cameras, so green is expected in both halves.
    QueueDrawOnceRenderer(Draw({0, 2, 10}, green), nullptr);
    EndFrame();
    const TargetImage frame;
    // Fixed pixel offsets tie the probes to the fixture's view. With a 30 degree half angle and 64
    // pixels, 2 units at depth 10 give 2 / 5.77 × 32, about 11 pixels: the quad's centre.
    const int low = kSize / 2 - 11, high = kSize / 2 + 11;
    const int leftCentre = kSize / 4, rightCentre = 3 * kSize / 4;
    const RGB background = ToBytes(kDrawOnceBackground.r, kDrawOnceBackground.g, kDrawOnceBackground.b);
    EXPECT_TRUE(Near(frame.Pixel(leftCentre, low), RGB{255, 0, 0}));
    EXPECT_TRUE(Near(frame.Pixel(rightCentre, low), background));
    EXPECT_TRUE(Near(frame.Pixel(leftCentre, high), RGB{0, 255, 0}));
    EXPECT_TRUE(Near(frame.Pixel(rightCentre, high), RGB{0, 255, 0}));
    // The red draw was queued on this camera, so clearing through the scene has to reach the
    // camera's list too.
    EXPECT_TRUE(left->GetDrawOnceRenderers().empty());

    // Nothing is queued now, so a draw that outlived its frame would show at one of the four
    // probes.
    EndFrame();
    const TargetImage next;
    for (int x : {leftCentre, rightCentre})
        for (int y : {low, high})
            EXPECT_TRUE(Near(next.Pixel(x, y), background)) << x << ", " << y;
}

TEST_P(DrawOncePixelTest, BlocksColourTheirOwnDrawsAndTheMaterialKeepsItsColour)
{
    MakeCamera("camera", kClearSolidColor, kDrawOnceBackground);
    Material* tinted = MakeMaterial("Shader \"Test/Tinted\" { Properties { _Color (\"\", Color) = (1, 1, 1, 1) } "
                                    "SubShader { Pass { Cull Off Color [_Color] } } }");
    const FastPropertyName color("_Color");
    // Blue differs from the white default and from both block colours, so a lost material value or
    // a leaked block shows up as a wrong pixel.
    tinted->SetColor(color.index, ColorRGBAf{0, 0, 1, 1});
    const ColorRGBAf blockColors[2] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    const float offsets[2] = {-2.5f, 2.5f};
    for (int i = 0; i < 2; ++i)
    {
        DrawOnceRenderer* renderer = Draw({offsets[i], -2.5f, 10}, tinted);
        // This local block is gone before EndFrame renders, so the colours must survive in the
        // renderer.
        MaterialPropertyBlock block;
        block.AddColor(color.index, blockColors[i]);
        renderer->SetPropertyBlock(block);
        QueueDrawOnceRenderer(renderer, nullptr);
    }
    // A renderer of the material without a block, drawn in the same frame.
    MakeSquare("own colour", Vector3f{0, 2.5f, 10}, tinted);
    EndFrame();
    const TargetImage frame;
    // The same projection puts 2.5 units at about 14 pixels.
    const int low = kSize / 2 - 14, high = kSize / 2 + 14;
    EXPECT_TRUE(Near(frame.Pixel(kSize / 2 - 14, low), RGB{255, 0, 0}));
    EXPECT_TRUE(Near(frame.Pixel(kSize / 2 + 14, low), RGB{0, 255, 0}));
    EXPECT_TRUE(Near(frame.Pixel(kSize / 2, high), RGB{0, 0, 255}));
}
INSTANTIATE_PIXEL_DEVICE_SUITE(DrawOncePixelTest);
} // namespace
