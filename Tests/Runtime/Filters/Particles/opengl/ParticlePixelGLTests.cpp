// Particle systems drawn by a camera on OpenGL (Mesa's software rasterizer): the pixels
// read back are compared with the squares and stretched quads that the camera's projection
// gives the particles, and with the blend of two translucent particles drawn back to
// front. Colours within 2/255, edges within one pixel.

#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"

#include <cmath>

namespace
{
// The camera sits at the origin looking along +z with a 60 degree field of view; a point
// at view depth d and offset x lands tan(30°) × d from the centre at the window's edge.
const float kHalfView = std::tan(30.0f * 3.14159265f / 180.0f);

float PixelOf(float offset, float depth)
{
    return kSize * 0.5f + kSize * 0.5f * offset / (depth * kHalfView);
}

class ParticlePixelTest : public CameraPixelScene
{
protected:
    void SetUp() override
    {
        CameraPixelScene::SetUp();
        MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
        // Vertex colours, blended by their alpha, over nothing else.
        m_Material = MakeMaterial("Shader \"Test/Particle\" { SubShader { Pass { Lighting Off Cull Off ZWrite Off "
                                  "Blend SrcAlpha OneMinusSrcAlpha "
                                  "BindChannels { Bind \"Vertex\", vertex Bind \"Color\", color } } } }");
    }

    ParticleRenderer& MakeSystem(int mode)
    {
        GameObject& gameObject = CreateGameObject("System", "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        std::string error;
        emitter = static_cast<ParticleEmitter*>(AddComponent(gameObject, EllipsoidParticleEmitter::kClassID, nullptr, &error));
        auto* renderer = static_cast<ParticleRenderer*>(AddComponent(gameObject, ParticleRenderer::kClassID, nullptr, &error));
        EXPECT_NE(renderer, nullptr) << error;
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Material>(m_Material));
        renderer->m_StretchParticles = mode;
        emitter->SetEmit(false);
        gameObject.Activate(0);
        return *renderer;
    }

    // After the particles are in: the emitter's step tells the renderer.
    void Settle()
    {
        emitter->m_MaxSize = 2.0f;
        emitter->UpdateParticles(0.0f);
    }

    Material* m_Material = nullptr;
    ParticleEmitter* emitter = nullptr;
};

void ExpectSpan(int x0, int x1, int y0, int y1, const RGB& inside, const RGB& outside)
{
    // Pixel centres inside the projected edges, with a pixel's slack at each edge.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const bool in = x >= x0 + 1 && x <= x1 - 1 && y >= y0 + 1 && y <= y1 - 1;
            const bool out = x < x0 - 1 || x > x1 + 1 || y < y0 - 1 || y > y1 + 1;
            if (in)
            {
                ASSERT_TRUE(Near(ReadPixelRGB(x, y), inside)) << x << ", " << y;
            }
            else if (out)
            {
                ASSERT_TRUE(Near(ReadPixelRGB(x, y), outside)) << x << ", " << y;
            }
        }
}
} // namespace

TEST_F(ParticlePixelTest, ACameraFacingParticleIsASquareOfItsDepthsSize)
{
    MakeSystem(kParticleCameraFacing);
    const float depth = 5.0f, size = 1.0f;
    emitter->EmitParticle({0.0f, 0.0f, depth}, Vector3f::zero, size, 10.0f, ColorRGBA32{200, 100, 50, 255});
    Settle();
    RenderFrame();
    const int low = static_cast<int>(std::lround(PixelOf(-size / 2, depth)));
    const int high = static_cast<int>(std::lround(PixelOf(size / 2, depth)));
    ExpectSpan(low, high, low, high, RGB{200, 100, 50}, RGB{0, 0, 0});
}

TEST_F(ParticlePixelTest, AStretchedParticleRunsAlongItsVelocity)
{
    ParticleRenderer& renderer = MakeSystem(kParticleStretchedForward);
    renderer.m_LengthScale = 4.0f;
    const float depth = 5.0f, size = 0.5f;
    // Moving along +x: the quad runs from the particle to lengthScale × size ahead.
    emitter->EmitParticle({0.0f, 0.0f, depth}, {1.0f, 0.0f, 0.0f}, size, 10.0f, ColorRGBA32{0, 255, 0, 255});
    Settle();
    RenderFrame();
    const int x0 = static_cast<int>(std::lround(PixelOf(0.0f, depth)));
    const int x1 = static_cast<int>(std::lround(PixelOf(4.0f * size, depth)));
    const int y0 = static_cast<int>(std::lround(PixelOf(-size / 2, depth)));
    const int y1 = static_cast<int>(std::lround(PixelOf(size / 2, depth)));
    ExpectSpan(x0, x1, y0, y1, RGB{0, 255, 0}, RGB{0, 0, 0});
}

TEST_F(ParticlePixelTest, TranslucentParticlesBlendFarthestFirst)
{
    MakeSystem(kParticleSortedCameraFacing);
    // Added near first: only the sort puts the far one under the near one.
    emitter->EmitParticle({0.0f, 0.0f, 4.0f}, Vector3f::zero, 1.5f, 10.0f, ColorRGBA32{0, 255, 0, 128});
    emitter->EmitParticle({0.0f, 0.0f, 6.0f}, Vector3f::zero, 1.0f, 10.0f, ColorRGBA32{255, 0, 0, 128});
    Settle();
    RenderFrame();
    const float a = 128.0f / 255.0f;
    // Red over black, then green over that.
    const float red = 1.0f * a;
    const RGB both = ToBytes(red * (1.0f - a), a, 0.0f);
    EXPECT_TRUE(Near(ReadPixelRGB(kSize / 2, kSize / 2), both));
    // Between the far square's edge and the near one's, only the near one covers: green
    // over black.
    const float farEdge = PixelOf(0.5f, 6.0f), nearEdge = PixelOf(0.75f, 4.0f);
    const int between = static_cast<int>(std::floor((farEdge + nearEdge) / 2));
    ASSERT_GT(between, farEdge + 1.0f);
    ASSERT_LT(between + 1, nearEdge - 1.0f);
    EXPECT_TRUE(Near(ReadPixelRGB(between, kSize / 2), ToBytes(0.0f, a, 0.0f)));
}
