// Grab and off-screen passes drawn for a camera: the hooks the camera library installs
// give the passes the current camera's matrices, so the texture each pass publishes is
// projected onto that camera's picture.

#include "External/vexil/Library/TexEnv.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Shaders/OffScreenPasses.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// Surrounds each test with a recording device, a render manager, a current camera and a current
// visible record. SetUp builds on the scene fixture, and TearDown takes things apart so that
// whatever is still pointed to or needed goes later than its users.
class TexturePassCameraTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        // Its render textures are surfaces of distinct addresses.
        RegisterGfxDeviceCreator(kGfxDeviceKindNull, &CreateRecordingGfxDevice);
        {
            CapturedOutput quiet;
            GfxDeviceChoice choice;
            choice.rendererSetting = kGfxRendererSettingNull;
            ASSERT_TRUE(CreateGfxDevice(choice));
        }
        // Saved before the lines below overwrite them, and put back in TearDown, since the caps
        // are global. The overrides allow render textures whatever the device reported.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.hasRenderToRectTexture = true;
        gGraphicsCaps.maxRenderTextureSize = 2048;
        InitializeRenderBufferManager();
        m_Manager = MakeTestRenderManager();

        // Half-size projection, the camera 2 in front of the world origin, the box's
        // origin at world (1, 0, 0): the box's origin lands on clip (0.5, 0, -1).
        GameObject& cameraObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(cameraObject.GetInstanceID());
        Camera* camera = cameraObject.QueryComponent<Camera>();
        Matrix4x4f projection;
        projection.SetScale({0.5f, 0.5f, 0.5f});
        // A pure scale keeps w at 1, so no perspective divide changes the numbers: world x 1
        // becomes 0.5, and z 0 becomes -2 in camera space, then -1.
        camera->SetProjectionMatrix(projection);
        Matrix4x4f worldToCamera;
        worldToCamera.SetTranslate({0.0f, 0.0f, -2.0f});
        camera->SetWorldToCameraMatrix(worldToCamera);
        m_Manager->SetCurrentCamera(camera);

        // The device state is not enough for a pass: the box's node supplies the object-to-world
        // part of the matrix. The record is a member because only its address is handed over, and
        // it must last until TearDown clears it.
        m_Record.sceneNode = &MakeBox("box", {1.0f, 0.0f, 0.0f})->GetSceneNode();
        SetCurrentVisibleRecord(&m_Record);
    }

    void TearDown() override
    {
        // The current record and camera are cleared first, while the objects they point to still
        // exist.
        SetCurrentVisibleRecord(nullptr);
        m_Manager->SetCurrentCamera(nullptr);
        ResetOffScreenPassTextures();
        RenderTexture::SetActive(nullptr, -1, 0);
        GetRenderBufferManager()->Cleanup();
        CleanupRenderBufferManager();
        // Newest first, so each shader goes before the render texture made ahead of it.
        for (auto id = m_Assets.rbegin(); id != m_Assets.rend(); ++id)
            DestroySingleObject(DereferencePPtr(*id));
        RendererSceneTest::TearDown();
        DestroyTestRenderManager(m_Manager);
        gGraphicsCaps = m_SavedCaps;
        // The device goes after the textures and shaders created on it. The call after it puts the
        // ordinary null device creator back in place of the recording one from SetUp.
        DestroyGfxDevice();
        RegisterNullGfxDeviceCreator();
    }

    template <class T>
    T* MakeAsset()
    {
        auto* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        // Keeps the instance ID instead of the pointer; TearDown looks the object up by it, so
        // callers must not destroy the asset themselves.
        m_Assets.push_back(object->GetInstanceID());
        return object;
    }

    GraphicsCaps m_SavedCaps;
    RenderManager* m_Manager = nullptr;
    VisibleRecord m_Record;
    std::vector<std::int32_t> m_Assets;
};

TEST_F(TexturePassCameraTest, PassTexturesAreProjectedOntoTheCurrentCamerasPicture)
{
    // Each kind of pass with the global texture property it publishes to.
    const struct
    {
        const char* pass;
        const char* published;
    } cases[] = {
        {"GrabPass { }", "_GrabTexture"},
        {"OffscreenPass { TextureSize 16 }", "_OffScreenTexture"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pass);
        RenderTexture* target = MakeAsset<RenderTexture>();
        target->SetWidth(64);
        target->SetHeight(64);
        // Made active before any pass runs, so that the check after the passes can tell whether
        // this same target is active again.
        RenderTexture::SetActive(target, -1, 0);
        Shader* shader = MakeAsset<Shader>();
        // The text gives one subshader with two passes: the grab or off-screen pass is index 0,
        // and the plain empty pass is index 1.
        ASSERT_TRUE(shader->SetScriptText(std::string("Shader \"Test/Passes\" { SubShader { ") + c.pass +
                                          " Pass { } } }"));

        // An off-screen pass publishes its texture when the next pass is set.
        shader->SetPass(0, 0);
        shader->SetPass(0, 1);
        EXPECT_EQ(RenderTexture::GetActive(), target);

        const TexEnv* environment =
            GetGlobalPropertySheet(0)->FindTexEnv(FastPropertyName(c.published).GetIndex());
        // Stops the test here on a missing property, as the checks below dereference it.
        ASSERT_NE(environment, nullptr);
        EXPECT_NE(environment->GetTexture(), 0);
        EXPECT_EQ(environment->GetTexGen(), 2);
        // Bias × projection × world-to-camera × object-to-world: the box's origin and
        // (0, 2, 0) land on the picture's (0.75, 0.5) and (0.75, 1). Identity camera
        // matrices would give (1, 0.5) and (1, 1.5).
        const Vector3f origin = environment->GetMatrix().MultiplyPoint3({0.0f, 0.0f, 0.0f});
        const Vector3f up = environment->GetMatrix().MultiplyPoint3({0.0f, 2.0f, 0.0f});
        // Clip x 0.5 is halved and moved by the bias: 0.5 × 0.5 + 0.5 = 0.75. Clip y 0 gives 0.5,
        // and the upper point's y of 2 is scaled to 1, which gives 1. The camera's shift is along
        // z only and leaves x and y alone.
        EXPECT_FLOAT_EQ(origin.x, 0.75f);
        EXPECT_FLOAT_EQ(origin.y, 0.5f);
        EXPECT_FLOAT_EQ(up.x, 0.75f);
        EXPECT_FLOAT_EQ(up.y, 1.0f);
    }
}
} // namespace
