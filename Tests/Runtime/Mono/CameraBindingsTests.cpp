// Cameras, lights, render and quality settings, the screen and vertex lights driven from
// C#, in one script domain with the managers a level has and the null graphics device.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/Camera/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/RenderManagersSetup.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <algorithm>
#include <vector>

class CameraScriptsTest : public BindingScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/CameraScripts.dll"});
    }

    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        InstallNullDeviceAndRenderManagers();
    }

    void TearDown() override
    {
        std::vector<Object*> gameObjects;
        Object::FindAllDerivedObjectPointers(GameObject::kClassID, &gameObjects);
        // The scripts make only root game objects.
        for (Object* gameObject : gameObjects)
            DestroyGameObjectHierarchyImmediate(*static_cast<GameObject*>(gameObject));
        RemoveRenderManagers();
        GetScreenManager().ClearPendingResolution();
        Light::ResetEnabledLightKeyword();
        DestroyGfxDevice();
    }

    std::string CallScene(const char* method)
    {
        return ToStdString(reinterpret_cast<MonoString*>(
            CallStaticExpectingSuccess(ScriptsImage(), "CameraScripts", "Scene", method, {})));
    }
};

TEST_F(CameraScriptsTest, LightSettersClampAndQueriesFindLightsByTypeAndLayer)
{
    // intensity 12, -1, NaN, 3; range -5, NaN, 7; spot angle 200, 0, 45; then the plain
    // properties; GetLights for layers 31, 1, 33 (as 1) and point lights; the pixel light
    // count seen from both classes.
    EXPECT_EQ(CallScene("Lights"), "8 0 0 3 0 0 7 179 1 45 0.5 False ForceVertex Soft 0.5|1 2 2 0 True|3 5");
}

// A screen on a display of two modes, showing a window on a 1280 × 1024 desktop at 75 Hz.
class TwoModeScreen : public ScreenManager
{
public:
    std::vector<ScreenResolution> GetResolutions() override { return {{640, 480, 60}, {1024, 768, 85}}; }
    ScreenResolution GetCurrentResolution() override { return {1280, 1024, 75}; }
};

TEST_F(CameraScriptsTest, ScreenResolutionsCrossAsThreeIntegersEach)
{
    EXPECT_EQ(CallScene("Resolutions"), "0 0x0@0|");
    TwoModeScreen screen;
    SetScreenManager(&screen);
    const std::string listed = CallScene("Resolutions");
    SetScreenManager(nullptr);
    EXPECT_EQ(listed, "2 640x480@60 1024x768@85 1280x1024@75|");
}

TEST_F(CameraScriptsTest, SettingsQualityLevelsQueuedFramesAndTheScreen)
{
    EXPECT_EQ(CallScene("Settings"), "True 0.25 0.3 0.5|5 0 1|10 -1 2|True False");
    EXPECT_TRUE(GetScreenManager().HasPendingResolution());
    EXPECT_EQ(GetGfxDevice().maxQueuedFrames, 2);
}

TEST_F(CameraScriptsTest, CameraPropertiesConversionsPlanesCullDistancesAndListing)
{
    EXPECT_EQ(CallScene("Cameras"), "90 0.5 Depth Depth 64x128|(0.50,0.50,10.00) (0.00,0.00,1.00)|6 True False|"
                                    "32 25 QuarnException: Array needs to contain exactly 32 floats for "
                                    "layerCullDistances. NullReferenceException|1 True True|"
                                    "90 100 0.5 Depth Depth (1.00,2.00,3.00) 4 0");
}

TEST_F(CameraScriptsTest, SkyboxesCookiesTargetTexturesAndScriptRendersOfTheCamera)
{
    ReportRecorder reports;
    EXPECT_EQ(CallScene("Assets"), "True True|True True|True True|True True|False False|True True True|"
                                   "True NullReferenceException NullReferenceException");
    const std::vector<std::string> messages = reports.Messages();
    for (const char* refusal : {"Cubemap must not be null", "Render texture must be a cubemap"})
        EXPECT_EQ(std::count(messages.begin(), messages.end(), refusal), 1) << refusal;
    std::vector<Object*> skyboxes;
    Object::FindAllDerivedObjectPointers(Skybox::kClassID, &skyboxes);
    ASSERT_EQ(skyboxes.size(), 1u);
    EXPECT_NE(static_cast<Skybox*>(skyboxes[0])->GetMaterial(), nullptr);
    EXPECT_EQ(static_cast<RenderSettings*>(GetManagerFromContext(ManagerContext::kRenderSettings))->GetSkyboxMaterial(),
              nullptr);
}

TEST_F(CameraScriptsTest, ScriptVertexLightsFillTheFirstSlotsInArrayOrder)
{
    CallScene("Lights");
    MonoClass* scene = mono_class_from_name(ScriptsImage(), "CameraScripts", "Scene");
    MonoObject* kept = nullptr;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), scene),
                                mono_class_get_field_from_name(scene, "Kept"), &kept);
    Light* light = ScriptWrapperToNativeOrNull<Light>(kept);
    ASSERT_NE(light, nullptr);
    CallStaticExpectingSuccess(ScriptsImage(), "CameraScripts", "Scene", "VertexLights", {kept, kept});
    GfxDevice& device = GetGfxDevice();
    EXPECT_EQ(device.lightRecords[0].first, light->GetInstanceID());
    EXPECT_EQ(device.lightRecords[1].first, light->GetInstanceID());
    EXPECT_EQ(device.lightRecords[2].first, 0);
}
