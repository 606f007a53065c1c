// A line renderer drawn by a camera on OpenGL (Mesa's software rasterizer): the band that
// the camera's projection gives a wide line, in its colour. Colours within 2/255, edges
// within one pixel.

#include "Runtime/Filters/Misc/LineRenderers/LineRenderer.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"

#include <cmath>

namespace
{
// The camera sits at the origin looking along +z with a 60 degree field of view.
const float kHalfView = std::tan(30.0f * 3.14159265f / 180.0f);

float PixelOf(float offset, float depth)
{
    return kSize * 0.5f + kSize * 0.5f * offset / (depth * kHalfView);
}

class LinePixelTest : public CameraPixelScene
{
};
} // namespace

TEST_F(LinePixelTest, AWideLineCoversItsBand)
{
    MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    Material* material = MakeMaterial("Shader \"Test/Line\" { SubShader { Pass { Lighting Off Cull Off "
                                      "BindChannels { Bind \"Vertex\", vertex Bind \"Color\", color } } } }");
    GameObject& gameObject = CreateGameObject("Line", "Transform", "LineRenderer", nullptr);
    m_Objects.push_back(gameObject.GetInstanceID());
    auto* line = gameObject.QueryComponent<LineRenderer>();
    line->SetMaterialCount(1);
    line->SetMaterial(0, PPtr<Material>(material));
    const float depth = 5.0f, width = 0.75f;
    line->SetPosition(0, {-1.0f, 0.25f, depth});
    line->SetPosition(1, {1.5f, 0.25f, depth});
    line->SetWidth(width, width);
    const ColorRGBA32 color{50, 150, 250, 255};
    line->SetColors(color, color);
    RenderFrame();

    const float x0 = PixelOf(-1.0f, depth), x1 = PixelOf(1.5f, depth);
    const float y0 = PixelOf(0.25f - width / 2, depth), y1 = PixelOf(0.25f + width / 2, depth);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float cx = x + 0.5f, cy = y + 0.5f;
            const bool in = cx > x0 + 1 && cx < x1 - 1 && cy > y0 + 1 && cy < y1 - 1;
            const bool out = cx < x0 - 1 || cx > x1 + 1 || cy < y0 - 1 || cy > y1 + 1;
            if (in)
            {
                ASSERT_TRUE(Near(ReadPixelRGB(x, y), RGB{50, 150, 250})) << x << ", " << y;
            }
            else if (out)
            {
                ASSERT_TRUE(Near(ReadPixelRGB(x, y), RGB{0, 0, 0})) << x << ", " << y;
            }
        }
}
