#pragma once
// The scene of the cameras' pixel tests: a render manager and render settings of the
// test's own, materials made from shader text, cameras, and squares drawn by test
// renderers through the device's immediate mode, textures and render textures of the
// test's own, with the colour comparison the tests share (each channel within 2/255). The
// scene draws on the device DeviceKind() names: OpenGL unless the suite runs on each
// device (OnPixelDevices).

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/Runtime/Camera/TestBoxRenderer.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"
#include "Tests/Runtime/Camera/TestRenderSettings.h"
#include "Tests/Runtime/Camera/opengl/PixelColourChecks.h"
#include "Tests/Runtime/Camera/opengl/RenderedFrame.h"
#include "Tests/Runtime/GfxDevice/PixelDevices.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

constexpr int kSize = kPixelTargetSize;

class CameraPixelScene : public RendererSceneTest
{
protected:
    static void TearDownTestSuite()
    {
        // The built-in shaders and textures hold what the device made: they go before the
        // device, and the next suite makes them again on its own.
        CleanupShaderSystem();
        CleanupBuiltinTextures();
        ReleasePixelDevice();
    }

    virtual PixelDevice DeviceKind() const { return PixelDevice::kOpenGL; }

    void SetUp() override
    {
        RendererSceneTest::SetUp();
        ASSERT_TRUE(UsePixelDevice(DeviceKind()));
        m_Manager = MakeTestRenderManager(kSize, kSize);
        m_Settings = MakeTestRenderSettings();
        GfxDevice& device = GetGfxDevice();
        device.InvalidateState();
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
        ExpectNoRefusedCalls();
        TestBoxRenderer::onRender = nullptr;
        RendererSceneTest::TearDown();
        for (auto id = m_Assets.rbegin(); id != m_Assets.rend(); ++id)
            DestroySingleObject(DereferencePPtr(*id));
        DestroyTestRenderSettings(m_Settings);
        DestroyTestRenderManager(m_Manager);
        if (m_OwnsBufferManager)
            CleanupRenderBufferManager();
        m_OwnsBufferManager = false;
    }

    // The temporary render textures of cameras, image filters and shadows, made for this
    // test unless a manager exists already.
    void UseRenderBufferManager()
    {
        if (GetRenderBufferManager() != nullptr)
            return;
        InitializeRenderBufferManager();
        m_OwnsBufferManager = true;
    }

    // An object of the test's own, destroyed as the test ends.
    template <class T>
    T* CreateAsset()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(object->GetInstanceID());
        return object;
    }

    // An ARGB32 texture of the given texels (x, y from the bottom left), filtered to the
    // nearest texel.
    Texture2D* MakeTexture(int width, int height, const std::function<ColorRGBAf(int, int)>& texel)
    {
        auto* texture = CreateAsset<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatARGB32));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                texture->SetPixel(0, x, y, texel(x, y));
        texture->SetFilterMode(kTexFilterNearest);
        texture->UpdateImageData();
        return texture;
    }

    Material* MakeMaterial(const std::string& text)
    {
        auto* shader = CreateAsset<Shader>();
        EXPECT_TRUE(shader->SetScriptText(text)) << text;
        Material* material = Material::CreateWithShader(shader, 0);
        m_Assets.push_back(material->GetInstanceID());
        return material;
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

    void RenderFrame() { RenderOnscreenCameras(*m_Manager); }

    static RGB Pixel(int x, int y) { return ReadPixelRGB(x, y); }

    RenderManager* m_Manager = nullptr;
    RenderSettings* m_Settings = nullptr;
    std::vector<std::int32_t> m_Assets;
    bool m_OwnsBufferManager = false;
    PixelTargetScreen m_Screen;
};
