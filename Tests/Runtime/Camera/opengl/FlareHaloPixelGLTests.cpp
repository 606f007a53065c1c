// Lens flares and halos drawn over a camera's picture on each device (Mesa's software
// rasterizer, the Direct3D 9 reference rasteriser).
// Expected pixels come from the drawing rules: a flare element's centre lies where the
// view-space lerp towards the screen centre projects and adds texture colour × brightness
// × visibility to the background; a halo's centre blends its colour (faded by its
// distance) over the background as src × (1 − dst) + dst. Each channel within 2/255.

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"

#include <functional>

namespace
{
const ColorRGBAf kFlareBackground{0.1f, 0.2f, 0.3f, 1.0f};

// The flat colour of each image of texture layout 0 in the test texture.
const ColorRGBAf kImageColors[5] = {
    {0.8f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.6f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.4f, 1.0f},
    {0.5f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.3f, 0.3f, 1.0f},
};

class FlareHaloPixelTest : public OnPixelDevices<CameraPixelScene>
{
protected:
    void SetUp() override
    {
        CameraPixelScene::SetUp();
        // The shader system first: the built-in textures are bound by name among its global
        // properties.
        EnsureShaderSystem();
        InitializeBuiltinTextures();
        m_Time = static_cast<TimeManager*>(
            CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->SetCaptureFramerate(60);
        m_Time->Update();
        m_Time->Update();
        m_Settings->AwakeAfterLoad(AwakeMode::None);
    }

    void TearDown() override
    {
        CameraPixelScene::TearDown();
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
    }

    GameObject& MakeObject(const char* name, const Vector3f& position)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        return gameObject;
    }

    static Component* Add(GameObject& gameObject, int classID)
    {
        std::string error;
        Component* component = AddComponent(gameObject, classID, nullptr, &error);
        EXPECT_NE(component, nullptr) << error;
        return component;
    }

    // A 64 × 64 texture whose images of layout 0 are flat colours: image i covers the
    // layout's rectangle i after the vertical flip the flare applies when drawing.
    Texture2D* MakeLayoutTexture()
    {
        auto* texture = CreateAsset<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(64, 64, kTexFormatARGB32));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const float u = (static_cast<float>(x) + 0.5f) / 64.0f;
                const float v = 1.0f - (static_cast<float>(y) + 0.5f) / 64.0f;
                ColorRGBAf color{1, 1, 1, 1};
                for (std::uint32_t i = 0; i < 5; ++i)
                {
                    const FlareImageRect rect = GetFlareImageRect(0, i, 0.0f, 0.0f);
                    if (u >= rect.uA && u < rect.uB && v >= rect.vA && v < rect.vB)
                        color = kImageColors[i];
                }
                texture->SetPixel(0, x, y, color);
            }
        texture->SetFilterMode(kTexFilterNearest);
        texture->UpdateImageData();
        return texture;
    }

    void RenderFrames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            GetGfxDevice().Clear(true, true, ColorRGBAf{0, 0, 0, 1}, 1.0f);
            RenderFrame();
        }
    }

    static RGB Expected(const ColorRGBAf& background, const ColorRGBAf& added, float scale)
    {
        return ToBytes(std::min(background.r + added.r * scale, 1.0f), std::min(background.g + added.g * scale, 1.0f),
                       std::min(background.b + added.b * scale, 1.0f));
    }

    // The pixel whose sample point lies nearest the world point's place on the screen.
    RGB PixelAt(const Camera& camera, const Vector3f& world)
    {
        const Vector3f screen = camera.WorldToScreenPoint(world);
        const PixelIndex pixel = PixelNearest(screen.x, screen.y);
        return Pixel(pixel.x, pixel.y);
    }

    TimeManager* m_Time = nullptr;
};

TEST_P(FlareHaloPixelTest, FlareElementsAddTheirImagesAlongTheLineThroughTheScreenCentre)
{
    Camera* camera = MakeCamera("camera", kClearSolidColor, kFlareBackground);
    Add(*camera->GetGameObject(), FlareLayer::kClassID);
    auto* flare = CreateAsset<Flare>();
    flare->Reset();
    flare->SetTexture(MakeLayoutTexture());
    std::vector<FlareElement> elements(3);
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        elements[i].m_ImageIndex = i;
        elements[i].m_Position = static_cast<float>(i);
        elements[i].m_Size = 10.0f;
        elements[i].m_Color = ColorRGBAf{1, 1, 1, 1};
        elements[i].m_UseLightColor = false;
        elements[i].m_Zoom = false;
    }
    flare->SetElements(elements);
    const Vector3f position{3.0f, 2.0f, 10.0f};
    GameObject& gameObject = MakeObject("flare", position);
    auto* lensFlare = static_cast<LensFlare*>(Add(gameObject, LensFlare::kClassID));
    lensFlare->SetFlare(flare);
    lensFlare->SetBrightness(0.5f);
    gameObject.Activate(0);

    // Visible for ten frames: half way faded in.
    RenderFrames(10);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE("element " + std::to_string(i));
        const Vector3f centre = LerpVector3(position, Vector3f{0.0f, 0.0f, position.z}, static_cast<float>(i));
        EXPECT_TRUE(Near(PixelAt(*camera, centre), Expected(kFlareBackground, kImageColors[i], 0.5f * 0.5f)));
    }
    // Fully visible after twenty.
    RenderFrames(10);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE("element " + std::to_string(i));
        const Vector3f centre = LerpVector3(position, Vector3f{0.0f, 0.0f, position.z}, static_cast<float>(i));
        EXPECT_TRUE(Near(PixelAt(*camera, centre), Expected(kFlareBackground, kImageColors[i], 0.5f)));
    }
    // Far from every element the background stays.
    EXPECT_TRUE(Near(Pixel(2, kSize - 3), ToBytes(kFlareBackground.r, kFlareBackground.g, kFlareBackground.b)));

    // With fog, the brightness drops by the fog amount at the flare's depth.
    m_Settings->SetFog(true);
    m_Settings->SetFogDensity(0.05f);
    RenderFrames(1);
    const float fog = m_Settings->GetFogAmount(10.0f);
    EXPECT_TRUE(Near(PixelAt(*camera, position), Expected(kFlareBackground, kImageColors[0], 0.5f * (1.0f - fog))));
}

TEST_P(FlareHaloPixelTest, ARotatedElementTurnsItsDiagonalAwayFromTheScreenCentre)
{
    Camera* camera = MakeCamera("camera", kClearSolidColor, kFlareBackground);
    Add(*camera->GetGameObject(), FlareLayer::kClassID);
    auto* flare = CreateAsset<Flare>();
    flare->Reset();
    flare->SetTexture(MakeLayoutTexture());
    FlareElement element;
    element.m_Size = 10.0f;
    element.m_Color = ColorRGBAf{1, 1, 1, 1};
    element.m_UseLightColor = false;
    element.m_Zoom = false;
    element.m_Rotate = true;
    flare->SetElements({element});
    // Straight right of the centre: the half axes (hx, hy) = (1.4 s, 0) make a diamond
    // whose corners lie on the line through the centre and above and below the flare.
    const Vector3f position{2.5f, 0.0f, 10.0f};
    GameObject& gameObject = MakeObject("flare", position);
    static_cast<LensFlare*>(Add(gameObject, LensFlare::kClassID))->SetFlare(flare);
    gameObject.Activate(0);
    RenderFrames(20);
    // s = size × view depth × 0.01 = 1 world unit, times 1.4 when rotated. The probes a tenth
    // of the reach inside the corners lie where the diamond is about 1.5 pixels wide.
    const float reach = 1.4f;
    const RGB lit = Expected(kFlareBackground, kImageColors[0], 1.0f);
    const RGB background = ToBytes(kFlareBackground.r, kFlareBackground.g, kFlareBackground.b);
    EXPECT_TRUE(Near(PixelAt(*camera, position + Vector3f{0.0f, reach * 0.9f, 0.0f}), lit));
    EXPECT_TRUE(Near(PixelAt(*camera, position + Vector3f{reach * 0.9f, 0.0f, 0.0f}), lit));
    // The square's sides run diagonally: its axis-aligned corner region stays dark.
    EXPECT_TRUE(Near(PixelAt(*camera, position + Vector3f{reach * 0.7f, reach * 0.7f, 0.0f}), background));
}

TEST_P(FlareHaloPixelTest, HalosBlendTheirFadedColourOverTheBackground)
{
    auto* halos = static_cast<HaloManager*>(
        CreateObjectOfClass(HaloManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kHaloManager, halos);
    Camera* camera = MakeCamera("camera", kClearSolidColor, kFlareBackground);
    const ColorRGBA32 color{200, 120, 60, 255};
    struct Case
    {
        const char* name;
        Vector3f position;
        float size;
        int k;
    };
    // At 1.5 sizes away k = 128; the far one shows its full colour.
    const Case cases[] = {{"near", {0.0f, 0.0f, 7.5f}, 5.0f, 128}, {"far", {0.0f, 0.0f, 40.0f}, 8.0f, 256}};
    std::vector<Halo*> components;
    for (const Case& c : cases)
    {
        GameObject& gameObject = MakeObject(c.name, c.position);
        auto* halo = static_cast<Halo*>(Add(gameObject, Halo::kClassID));
        halo->SetColor(color);
        halo->SetSize(c.size);
        gameObject.Activate(0);
        components.push_back(halo);
    }
    // One at a time: the near one covers the whole picture.
    components[1]->GetGameObject()->Deactivate(0);
    RenderFrames(1);

    // The falloff texture's alpha is 1 − (x² + y²) over the disc from −1 to 1; the pixel
    // next to the screen centre lies half a pixel off the disc's centre in x and y.
    const auto falloff = [&](float size, float depth) {
        const float halfPixels = size / (depth * std::tan(30.0f * 3.14159265f / 180.0f)) * (kSize / 2.0f);
        const float offset = 0.5f / halfPixels;
        return 1.0f - 2.0f * offset * offset;
    };
    const auto blend = [](int byte, int k, float f, float dst) {
        const float src = static_cast<float>(byte * k / 256) / 255.0f * f;
        return src * (1.0f - dst) + dst;
    };
    const auto expected = [&](const Case& c) {
        const float f = falloff(c.size, c.position.z);
        return ToBytes(blend(color.r, c.k, f, kFlareBackground.r), blend(color.g, c.k, f, kFlareBackground.g),
                       blend(color.b, c.k, f, kFlareBackground.b));
    };
    EXPECT_TRUE(Near(Pixel(kSize / 2, kSize / 2), expected(cases[0])));

    components[0]->GetGameObject()->Deactivate(0);
    components[1]->GetGameObject()->Activate(0);
    RenderFrames(1);
    EXPECT_TRUE(Near(Pixel(kSize / 2, kSize / 2), expected(cases[1])));
    // Outside the disc the background stays.
    EXPECT_TRUE(Near(PixelAt(*camera, cases[1].position + Vector3f{-12.0f, 0.0f, 0.0f}),
                     ToBytes(kFlareBackground.r, kFlareBackground.g, kFlareBackground.b)));
    // A camera that does not cull the halo's layer draws none.
    camera->SetCullingMask(~1u);
    RenderFrames(1);
    EXPECT_TRUE(Near(Pixel(kSize / 2, kSize / 2), ToBytes(kFlareBackground.r, kFlareBackground.g, kFlareBackground.b)));

    SetManagerInContext(ManagerContext::kHaloManager, nullptr);
    DestroySingleObject(halos);
}
INSTANTIATE_PIXEL_DEVICE_SUITE(FlareHaloPixelTest);
} // namespace
