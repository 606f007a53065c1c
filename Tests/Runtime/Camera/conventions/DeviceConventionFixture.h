#pragma once
// The scene of the device-convention pixel tests, typed over the device they run on:
// a render manager and render settings of the test's own over a screen of
// kConventionTestSize pixels square, materials made from shader text, cameras, textures,
// render textures, and squares drawn by test renderers through the device's immediate
// mode. Pictures are read the way scripts read them (`Texture2D::ReadPixels`, flipped
// while the projection is inverted), bottom row first. Colours within 2/255.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/Runtime/Camera/TestBoxRenderer.h"
#include "Tests/Runtime/GfxDevice/ConventionTestDevices.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using RGB = std::array<int, 3>;

// A picture read back, bottom row first.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<RGB> pixels;
    const RGB& At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

inline bool NearBytes(const RGB& actual, const RGB& expected)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(actual[i] - expected[i]) > 2)
            return false;
    return true;
}

inline std::string Describe(const RGB& c)
{
    std::ostringstream text;
    text << "(" << c[0] << ", " << c[1] << ", " << c[2] << ")";
    return text.str();
}

// Every pixel of the picture against the expected colour at its position (none: not
// checked, as on the edge of a shape): the number of pixels off by more than 2/255, and
// the first of them.
inline testing::AssertionResult Matches(const Picture& picture,
                                        const std::function<std::optional<RGB>(int, int)>& expected)
{
    int wrong = 0;
    std::string first;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const std::optional<RGB> colour = expected(x, y);
            if (colour && !NearBytes(picture.At(x, y), *colour) && wrong++ == 0)
                first = "at (" + std::to_string(x) + ", " + std::to_string(y) + ") " + Describe(picture.At(x, y)) +
                        " instead of " + Describe(*colour);
        }
    if (wrong == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong << " of " << picture.width * picture.height << " pixels wrong, first "
                                       << first;
}

// Where a pixel lies against the rectangle of pixel columns x0 to x1 - 1 and rows y0 to
// y1 - 1: inside, outside, or within `slack` pixels of its edge (where rasterisation rules
// may differ by a pixel).
enum class Where
{
    kInside,
    kOutside,
    kEdge,
};
inline Where Locate(int x, int y, int x0, int y0, int x1, int y1, int slack)
{
    if (x >= x0 + slack && x < x1 - slack && y >= y0 + slack && y < y1 - slack)
        return Where::kInside;
    if (x < x0 - slack || x >= x1 + slack || y < y0 - slack || y >= y1 + slack)
        return Where::kOutside;
    return Where::kEdge;
}

// The screen of a window kConventionTestSize pixels square.
class ConventionTestScreen : public ScreenManager
{
protected:
    void GetClientSize(int& width, int& height) const override
    {
        width = kConventionTestSize;
        height = kConventionTestSize;
    }
};

template <class Device>
class DeviceConventionTest : public RendererSceneTest
{
protected:
    static constexpr int kSize = kConventionTestSize;

    static void SetUpTestSuite()
    {
        SetScreenManager(&Screen());
        HasDevice() = Device::Create();
    }
    static void TearDownTestSuite()
    {
        // Shaders hold device combiners: they go before the device.
        CleanupShaderSystem();
        if (HasDevice())
            Device::Destroy();
        SetScreenManager(nullptr);
    }

    void SetUp() override
    {
        RendererSceneTest::SetUp();
        ASSERT_TRUE(HasDevice()) << Device::kName;
        m_Manager = static_cast<RenderManager*>(
            CreateObjectOfClass(RenderManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kRenderManager, m_Manager);
        m_Manager->SetWindowRect(Rectf{0, 0, kSize, kSize});
        m_Settings = static_cast<RenderSettings*>(
            CreateObjectOfClass(RenderSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Settings->Reset();
        SetManagerInContext(ManagerContext::kRenderSettings, m_Settings);
        if (GetRenderBufferManager() == nullptr)
        {
            InitializeRenderBufferManager();
            m_OwnsBufferManager = true;
        }
        GfxDevice& device = GetGfxDevice();
        device.InvalidateState();
        device.BeginFrame();
        RenderTexture::SetActive(nullptr, -1, 0);
        device.SetViewport(0, 0, kSize, kSize);
        device.Clear(true, true, ColorRGBAf{0, 0, 0, 1}, 1.0f);
        // Every box is a square of half size 1 in its object's x-y plane, facing -z.
        TestBoxRenderer::onRender = [](TestBoxRenderer&, int) {
            GfxDevice& d = GetGfxDevice();
            d.ImmediateBegin(kPrimitiveQuads);
            d.ImmediateNormal(0, 0, -1);
            d.ImmediateVertex(-1, -1, 0);
            d.ImmediateVertex(-1, 1, 0);
            d.ImmediateVertex(1, 1, 0);
            d.ImmediateVertex(1, -1, 0);
            d.ImmediateEnd();
        };
    }

    void TearDown() override
    {
        if (HasDevice())
        {
            RenderTexture::SetActive(nullptr, -1, 0);
            GetGfxDevice().EndFrame();
        }
        TestBoxRenderer::onRender = nullptr;
        RendererSceneTest::TearDown();
        for (auto id = m_Assets.rbegin(); id != m_Assets.rend(); ++id)
            DestroySingleObject(DereferencePPtr(*id));
        if (m_OwnsBufferManager)
            CleanupRenderBufferManager();
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        DestroySingleObject(m_Settings);
        SetManagerInContext(ManagerContext::kRenderManager, nullptr);
        DestroySingleObject(m_Manager);
    }

    template <class T>
    T* CreateAsset()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(object->GetInstanceID());
        return object;
    }

    Material* MakeMaterial(const std::string& text)
    {
        auto* shader = CreateAsset<Shader>();
        EXPECT_TRUE(shader->SetScriptText(text)) << text;
        Material* material = Material::CreateWithShader(shader, 0);
        m_Assets.push_back(material->GetInstanceID());
        return material;
    }

    // A material that shows its "_MainTex" unlit, both faces, without depth.
    Material* MakeTextureMaterial(Texture* texture)
    {
        Material* material =
            MakeMaterial("Shader \"Test/Show\" { Properties { _MainTex (\"\", any) = \"\" {} } SubShader { Pass { "
                         "ZTest Always ZWrite Off Cull Off Fog { Mode Off } SetTexture [_MainTex] { combine texture } "
                         "} } }");
        material->SetTexture(FastPropertyName("_MainTex").GetIndex(), texture);
        return material;
    }

    // A flat colour, unlit, both faces.
    Material* MakeColorMaterial(const char* color, const char* cull = "Off")
    {
        return MakeMaterial(std::string("Shader \"Test/Flat\" { SubShader { Pass { ZTest Always ZWrite Off Fog { Mode "
                                        "Off } Cull ") +
                            cull + " Color " + color + " } } }");
    }

    // Channels that change by at least 40 from each texel to its neighbours in x and in y,
    // so that a sample half a texel off lands 20 or more away.
    static RGB PatternTexel(int x, int y)
    {
        return {(x * 40) % 256, (y * 72 + 16) % 256, ((x + 2 * y) * 56 + 8) % 256};
    }

    // The pattern as an ARGB32 texture, filtered bilinearly, clamped, without mip levels.
    Texture2D* MakePatternTexture(int width, int height)
    {
        auto* texture = CreateAsset<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatARGB32));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const RGB texel = PatternTexel(x, y);
                texture->SetPixel(0, x, y, ColorRGBAf{texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f, 1});
            }
        texture->SetFilterMode(kTexFilterBilinear);
        texture->SetWrapMode(kTexWrapClamp);
        texture->UpdateImageData();
        return texture;
    }

    RenderTexture* MakeTarget(int width, int height, bool powerOfTwo = true)
    {
        auto* target = CreateAsset<RenderTexture>();
        target->SetWidth(width);
        target->SetHeight(height);
        target->SetIsPowerOfTwo(powerOfTwo);
        EXPECT_TRUE(target->Create());
        target->SetFilterMode(kTexFilterNearest);
        return target;
    }

    Camera* MakeCamera(const char* name, int clearFlags, const ColorRGBAf& background)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", "Camera", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        auto* camera = gameObject.QueryComponent<Camera>();
        camera->SetClearFlags(clearFlags);
        camera->SetBackgroundColor(background);
        return camera;
    }

    TestBoxRenderer* MakeSquare(const char* name, const Vector3f& position, Material* material)
    {
        TestBoxRenderer* box = MakeBox(name, position);
        box->localBounds = AABB{Vector3f::zero, Vector3f{1, 1, 0.1f}};
        box->SetMaterialCount(1);
        box->SetMaterial(0, PPtr<Material>(material));
        return box;
    }

    // One camera's frame as the render manager draws it.
    static void RenderCamera(Camera& camera)
    {
        UpdateChangedRenderers();
        camera.Cull(false);
        camera.Render(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, "");
    }

    // A quad from (x0, y0) to (x1, y1) in the current matrices, its texture coordinates
    // running from 0 at the first corner to 1 at the second.
    static void DrawQuad(float x0, float y0, float x1, float y1)
    {
        GfxDevice& device = GetGfxDevice();
        device.ImmediateBegin(kPrimitiveQuads);
        device.ImmediateTexCoordAll(0, 0, 0);
        device.ImmediateVertex(x0, y0, 0);
        device.ImmediateTexCoordAll(0, 1, 0);
        device.ImmediateVertex(x0, y1, 0);
        device.ImmediateTexCoordAll(1, 1, 0);
        device.ImmediateVertex(x1, y1, 0);
        device.ImmediateTexCoordAll(1, 0, 0);
        device.ImmediateVertex(x1, y0, 0);
        device.ImmediateEnd();
    }

    // A rectangle of the active target (rows counted from the bottom) as scripts read it.
    Picture Read(int x, int y, int width, int height)
    {
        auto* image = CreateAsset<Texture2D>();
        EXPECT_TRUE(image->InitTexture(width, height, kTexFormatARGB32));
        image->ReadPixels(0, x, y, width, height, 0, 0, GetGfxDevice().GetInvertProjectionMatrix(), false);
        Picture picture;
        picture.width = width;
        picture.height = height;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                const ColorRGBAf c = image->GetPixel(0, column, row);
                picture.pixels.push_back({static_cast<int>(std::lround(c.r * 255.0f)),
                                          static_cast<int>(std::lround(c.g * 255.0f)),
                                          static_cast<int>(std::lround(c.b * 255.0f))});
            }
        return picture;
    }

    static ConventionTestScreen& Screen()
    {
        static ConventionTestScreen screen;
        return screen;
    }
    static bool& HasDevice()
    {
        static bool has = false;
        return has;
    }

    RenderManager* m_Manager = nullptr;
    RenderSettings* m_Settings = nullptr;
    bool m_OwnsBufferManager = false;
    std::vector<std::int32_t> m_Assets;
};

// The suites' type names, for the test listing.
struct ConventionDeviceNames
{
    template <class Device>
    static std::string GetName(int)
    {
        return Device::kName;
    }
};
