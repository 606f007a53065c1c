// Image filters and blits on Mesa's software rasterizer, on both ways its render textures
// are made: pixel buffers copied into the texture (the default) and framebuffer objects
// (with the driver workarounds switched off), and on the reference Direct3D 9 device.
// Filters are test filters blitting through small fixed-function materials; expected
// pixels come from the materials' arithmetic on the camera's flat background and a flat
// square. Each channel within 2/255.

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/OffScreenPasses.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"
#include "Tests/Runtime/GfxDevice/opengl/RenderTexturePaths.h"

#include <cstdlib>
#include <functional>

namespace
{
const char kInvertShader[] =
    "Shader \"Test/Invert\" { Properties { _MainTex (\"\", any) = \"\" {} } SubShader { Pass { ZTest Always Cull Off "
    "ZWrite Off Fog { Mode Off } SetTexture [_MainTex] { combine one - texture } } } }";
const char kHalveShader[] =
    "Shader \"Test/Halve\" { Properties { _MainTex (\"\", any) = \"\" {} } SubShader { Pass { ZTest Always Cull Off "
    "ZWrite Off Fog { Mode Off } SetTexture [_MainTex] { constantColor (0.5, 0.5, 0.5, 1) combine texture * constant "
    "} } } }";
// Two passes that each add a quarter of white.
const char kTwoPassShader[] =
    "Shader \"Test/TwoPass\" { SubShader { Pass { ZTest Always Cull Off ZWrite Off Fog { Mode Off } Blend One One "
    "Color (0.25, 0.25, 0.25, 1) } Pass { ZTest Always Cull Off ZWrite Off Fog { Mode Off } Blend One One "
    "Color (0.25, 0.25, 0.25, 1) } } }";
// Four texture units reading the same texture, averaged.
const char kFourTapShader[] =
    "Shader \"Test/FourTap\" { Properties { _MainTex (\"\", any) = \"\" {} } SubShader { Pass { ZTest Always "
    "Cull Off ZWrite Off Fog { Mode Off } "
    "SetTexture [_MainTex] { constantColor (0.25, 0.25, 0.25, 0.25) combine texture * constant } "
    "SetTexture [_MainTex] { constantColor (0.25, 0.25, 0.25, 0.25) combine texture * constant + previous } "
    "SetTexture [_MainTex] { constantColor (0.25, 0.25, 0.25, 0.25) combine texture * constant + previous } "
    "SetTexture [_MainTex] { constantColor (0.25, 0.25, 0.25, 0.25) combine texture * constant + previous } } } }";

// The reference Direct3D 9 device, whose render textures are its own surfaces.
struct ReferenceD3D9Textures
{
    static constexpr bool kFramebufferObjects = false;
    static constexpr PixelDevice kDevice = PixelDevice::kD3D9Reference;
};

template <class Path>
constexpr PixelDevice DeviceOf()
{
    if constexpr (requires { Path::kDevice; })
        return Path::kDevice;
    else
        return PixelDevice::kOpenGL;
}

const ColorRGBAf kFilterBackground{0.8f, 0.4f, 0.2f, 1.0f};

// A filter that blits through its material.
class MaterialFilter final : public ImageFilter
{
public:
    MaterialFilter(Material* material, int order) : m_Material(material), m_Order(order) {}
    void RenderImageFilter(RenderTexture* source, RenderTexture* destination) override
    {
        ++runs;
        ImageFilters::BlitMaterial(source, destination, *m_Material, -1);
    }
    int GetImageFilterOrder() const override { return m_Order; }
    int runs = 0;

private:
    Material* m_Material;
    int m_Order;
};

template <class Path>
class ImageFilterPixelTest : public CameraPixelScene
{
protected:
    // The suite's device is made at its first test's set-up.
    static void SetUpTestSuite() { UseFramebufferObjectsForNewDevices(Path::kFramebufferObjects); }
    static void TearDownTestSuite()
    {
        CameraPixelScene::TearDownTestSuite();
        UseFramebufferObjectsForNewDevices(false);
    }

    PixelDevice DeviceKind() const override { return DeviceOf<Path>(); }

    void SetUp() override
    {
        CameraPixelScene::SetUp();
        ASSERT_TRUE(gGraphicsCaps.hasRenderToRectTexture);
        UseRenderBufferManager();
        m_Invert = this->MakeMaterial(kInvertShader);
        m_Halve = this->MakeMaterial(kHalveShader);
    }

    void TearDown() override
    {
        RenderTexture::SetActive(nullptr, -1, 0);
        ImageFilters::SetForceScreenCopy(false);
        // The grab pass keeps its texture from frame to frame; the next suite's device
        // must not find it.
        ResetOffScreenPassTextures();
        CameraPixelScene::TearDown();
    }

    RenderTexture* MakeTarget(int width, int height)
    {
        auto* target = CreateAsset<RenderTexture>();
        target->SetWidth(width);
        target->SetHeight(height);
        target->SetIsPowerOfTwo(false);
        EXPECT_TRUE(target->Create());
        return target;
    }

    // A camera of the background colour with a white square in the middle of the picture.
    Camera* MakeScene(int clearFlags)
    {
        Camera* camera = this->MakeCamera("camera", clearFlags, kFilterBackground);
        this->MakeSquare("square", Vector3f{0.0f, 0.0f, 10.0f}, this->MakeMaterial(
            "Shader \"Test/White\" { SubShader { Pass { Color (1, 1, 1, 1) } } }"));
        return camera;
    }

    static int Invert(int byte) { return 255 - byte; }
    static int Halve(int byte) { return static_cast<int>(std::lround(byte * 0.5f)); }

    static RGB Apply(const RGB& in, const std::vector<std::function<int(int)>>& steps)
    {
        RGB out = in;
        for (const auto& step : steps)
            for (int& c : out)
                c = step(c);
        return out;
    }

    static RGB BackgroundBytes() { return ToBytes(kFilterBackground.r, kFilterBackground.g, kFilterBackground.b); }

    Material* m_Invert = nullptr;
    Material* m_Halve = nullptr;
};

using Paths = testing::Types<PixelBufferTextures, FramebufferObjectTextures, ReferenceD3D9Textures>;
TYPED_TEST_SUITE(ImageFilterPixelTest, Paths);

TYPED_TEST(ImageFilterPixelTest, StepTargetsAlternateSoThatTheSceneGetsTheDepthBuffer)
{
    std::vector<std::unique_ptr<MaterialFilter>> filters;
    RenderTexture* rectangle = this->MakeTarget(48, 40);
    ASSERT_EQ(rectangle->GetDimension(), kTexDimRect);
    this->m_Manager->SetCurrentCamera(this->MakeCamera("camera", kClearSolidColor, kFilterBackground));
    for (int n = 1; n <= 3; ++n)
    {
        filters.push_back(std::make_unique<MaterialFilter>(this->m_Invert, n));
        ImageFilters chain;
        for (auto& filter : filters)
            chain.AddFilter(*filter);
        for (RenderTexture* target : {static_cast<RenderTexture*>(nullptr), rectangle})
        {
            SCOPED_TRACE(std::to_string(n) + (target != nullptr ? " filters into a rectangle" : " filters to the screen"));
            chain.Prepare(target);
            RenderTexture* t0 = chain.GetTemporary(0);
            RenderTexture* t1 = target != nullptr ? target : chain.GetTemporary(1);
            ASSERT_NE(t0, nullptr);
            // 1: t0, target; 2: t1, t0, target; 3: t0, t1, t0, target; the rectangle
            // target stands in for temporary 1.
            const std::vector<std::vector<RenderTexture*>> expected = {
                {t0, target}, {t1, t0, target}, {t0, t1, t0, target}};
            for (int i = 0; i <= n; ++i)
                EXPECT_EQ(chain.GetStepTarget(i, target), expected[n - 1][i]) << "step " << i;
            EXPECT_NE(chain.GetStepTarget(0, target)->GetDepthFormat(), 0) << "the scene has a depth buffer";
            if (target == nullptr && n > 1)
            {
                EXPECT_EQ(chain.GetTemporary(n % 2)->GetDepthFormat(), 0);
            }
            chain.ReleaseTemporaries();
        }
    }
    this->m_Manager->SetCurrentCamera(nullptr);
}

TYPED_TEST(ImageFilterPixelTest, AChainOfThreeFiltersRunsInOrderOnTheScreenAndIntoATarget)
{
    MaterialFilter invertLast(this->m_Invert, 3), halve(this->m_Halve, 2), invertFirst(this->m_Invert, 1);
    Camera* camera = this->MakeScene(kClearSolidColor);
    // Added out of order: the order keys sort them.
    camera->GetImageFilters().AddFilter(invertLast);
    camera->GetImageFilters().AddFilter(invertFirst);
    camera->GetImageFilters().AddFilter(halve);
    const std::vector<std::function<int(int)>> steps = {&TestFixture::Invert, &TestFixture::Halve,
                                                        &TestFixture::Invert};
    this->RenderFrame();
    const TargetImage frame;
    EXPECT_EQ(invertFirst.runs, 1);
    EXPECT_TRUE(Near(frame.Pixel(2, 2), this->Apply(TestFixture::BackgroundBytes(), steps)));
    EXPECT_TRUE(Near(frame.Pixel(kSize / 2, kSize / 2), this->Apply({255, 255, 255}, steps)));

    RenderTexture* target = this->MakeTarget(kSize, kSize);
    camera->SetTargetTexture(target);
    UpdateChangedRenderers();
    camera->Cull(false);
    camera->Render(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, "");
    GetGfxDevice().FinishRendering();
    RenderTexture::SetActive(target, -1, 0);
    const TargetImage filtered;
    EXPECT_TRUE(Near(filtered.Pixel(2, 2), this->Apply(TestFixture::BackgroundBytes(), steps)));
    EXPECT_TRUE(Near(filtered.Pixel(kSize / 2, kSize / 2), this->Apply({255, 255, 255}, steps)));
    RenderTexture::SetActive(nullptr, -1, 0);
    // Every temporary went back.
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0);
    camera->GetImageFilters().RemoveFilter(halve);
    EXPECT_EQ(camera->GetImageFilters().GetFilters().size(), 2u);
}

TYPED_TEST(ImageFilterPixelTest, ADepthOnlyCamerasFilterReadsTheGrabbedScreen)
{
    // The first camera clears and draws the square; the depth-only one on top filters
    // what is on the screen.
    Camera* below = this->MakeScene(kClearSolidColor);
    below->SetDepth(0.0f);
    Camera* above = this->MakeCamera("above", kClearDepthOnly, ColorRGBAf{0, 0, 0, 1});
    above->SetDepth(1.0f);
    above->SetCullingMask(0);
    MaterialFilter invert(this->m_Invert, 0);
    above->GetImageFilters().AddFilter(invert);
    this->RenderFrame();
    const TargetImage frame;
    EXPECT_EQ(invert.runs, 1);
    EXPECT_TRUE(Near(frame.Pixel(2, 2), this->Apply(TestFixture::BackgroundBytes(), {&TestFixture::Invert})));
    EXPECT_TRUE(Near(frame.Pixel(kSize / 2, kSize / 2), RGB{0, 0, 0}));
}

TYPED_TEST(ImageFilterPixelTest, AGrabPassShowsTheInvertedPictureBehindItsQuad)
{
    Camera* camera = this->MakeCamera("camera", kClearSolidColor, kFilterBackground);
    this->MakeSquare("behind", Vector3f{2.0f, 0.0f, 10.0f},
                     this->MakeMaterial("Shader \"Test/White\" { SubShader { Pass { Color (1, 1, 1, 1) } } }"));
    this->MakeSquare("grabbing", Vector3f{0.0f, 0.0f, 5.0f},
                     this->MakeMaterial("Shader \"Test/GrabInvert\" { SubShader { Tags { \"Queue\" = \"Transparent\" } "
                                        "GrabPass { } Pass { SetTexture [_GrabTexture] { combine one - texture } } } }"));
    // The grabbing material asks cameras drawing to the screen to draw through a texture.
    EXPECT_TRUE(ImageFilters::GetForceScreenCopy());
    this->RenderFrame();
    const TargetImage frame;
    const auto column = [&](float x, float z) { return static_cast<int>(camera->WorldToScreenPoint({x, 0, z}).x); };
    const int y = kSize / 2;
    const RGB background = TestFixture::BackgroundBytes();
    // Outside the grabbing quad the picture is as drawn; inside it, inverted.
    EXPECT_TRUE(Near(frame.Pixel(2, y), background));
    EXPECT_TRUE(Near(frame.Pixel(column(2.6f, 10.0f), y), RGB{255, 255, 255}));
    EXPECT_TRUE(Near(frame.Pixel(column(-0.5f, 5.0f), y), this->Apply(background, {&TestFixture::Invert})));
    EXPECT_TRUE(Near(frame.Pixel(column(0.8f, 5.0f), y), RGB{0, 0, 0}));
}

TYPED_TEST(ImageFilterPixelTest, BlitsCopyDrawEveryPassAndAverageTaps)
{
    // A copy is exact.
    Texture2D* gradient = this->MakeTexture(kSize, kSize, [](int x, int y) {
        return ColorRGBAf{static_cast<float>(x * 4) / 255.0f, static_cast<float>(y * 4) / 255.0f, 0.5f, 1.0f};
    });
    ImageFilters::Blit(gradient, nullptr);
    const TargetImage copy;
    for (int x : {0, 13, 40, 63})
        for (int y : {0, 21, 63})
            EXPECT_EQ(copy.Pixel(x, y), (RGB{x * 4, y * 4, 128})) << x << ", " << y;

    // Pass -1 draws each of the two passes: half of white over black.
    GetGfxDevice().Clear(true, true, ColorRGBAf{0, 0, 0, 1}, 1.0f);
    Material* twoPass = this->MakeMaterial(kTwoPassShader);
    ImageFilters::BlitMaterial(nullptr, nullptr, *twoPass, -1);
    EXPECT_TRUE(Near(this->Pixel(5, 5), ToBytes(0.5f, 0.5f, 0.5f)));
    ImageFilters::BlitMaterial(nullptr, nullptr, *twoPass, 1);
    EXPECT_TRUE(Near(this->Pixel(5, 5), ToBytes(0.75f, 0.75f, 0.75f)));
    // An invalid pass draws nothing and says so.
    RendererSceneTest::Messages().clear();
    for (int pass : {2, -2})
        ImageFilters::BlitMaterial(nullptr, nullptr, *twoPass, pass);
    EXPECT_TRUE(Near(this->Pixel(5, 5), ToBytes(0.75f, 0.75f, 0.75f)));
    EXPECT_EQ(RendererSceneTest::Messages(),
              (std::vector<std::string>{"Invalid pass number for Graphics.Blit", "Invalid pass number for Graphics.Blit"}));

    // Four taps one texel apart over a checker of single texels average to the mean of
    // the four texels they land on.
    const auto checker = [](int x, int y) { return ((x + y) % 2 == 0) ? 1.0f : 0.0f; };
    Texture2D* board = this->MakeTexture(kSize, kSize, [&](int x, int y) {
        const float value = checker(x, y) * 0.8f + (x % 4 == 0 ? 0.2f : 0.0f);
        return ColorRGBAf{value, value, value, 1.0f};
    });
    Material* fourTap = this->MakeMaterial(kFourTapShader);
    const Vector2f offsets[4] = {{0, 0}, {1, 0}, {0, 1}, {3, 0}};
    ImageFilters::BlitMultiTap(board, nullptr, *fourTap, offsets, 4);
    const TargetImage taps;
    for (int x : {4, 17, 30})
        for (int y : {6, 11})
        {
            float sum = 0.0f;
            for (const Vector2f& offset : offsets)
            {
                const int tx = x + static_cast<int>(offset.x), ty = y + static_cast<int>(offset.y);
                sum += std::lround((checker(tx, ty) * 0.8f + (tx % 4 == 0 ? 0.2f : 0.0f)) * 255.0f) / 255.0f;
            }
            EXPECT_TRUE(Near(taps.Pixel(x, y), ToBytes(sum / 4, sum / 4, sum / 4))) << x << ", " << y;
        }
}
} // namespace
