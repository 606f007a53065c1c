// Cameras, lights, render and quality settings, the screen and vertex lights driven from
// C#, in one script domain with the managers a level has and the null graphics device.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Gui/Rendering/GUITextureGeometry.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Misc/Loading/ScreenManager.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/RenderManagersSetup.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <algorithm>
#include <string>
#include <vector>

// Runs scripts of the "CameraScripts" namespace against a null device and render managers that are
// installed anew for each test. The manager made for the suite is still freed by the inherited
// suite tear-down.
class CameraScriptsTest : public BindingScriptsTest
{
protected:
    // Hides the base function instead of extending it, so the probe calls and the project folder
    // for stack traces are not set up for this suite.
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
        // Objects are destroyed while the managers and the device still exist, and the device goes
        // last, because cameras and lights may still reach for either while they are taken down.
        DestroyAllRootGameObjects();
        RemoveRenderManagers();
        // The settings test ends with a resolution change still pending; it must not carry over
        // into the next test.
        GetScreenManager().ClearPendingResolution();
        // This state belongs to the class and not to one light, so destroying the lights is not
        // relied on to reset it.
        Light::ResetEnabledLightKeyword();
        DestroyGfxDevice();
    }

    std::string CallScene(const char* method)
    {
        return ToStdString(reinterpret_cast<MonoString*>(
            CallStaticExpectingSuccess(ScriptsImage(), "CameraScripts", "Scene", method, {})));
    }
};

// Intensity is held to 0 to 8, so 12 gives 8 and -1 gives 0. Range has a floor of 0, so -5 gives
// 0. The spot angle is held to 1 to 179, so 200 gives 179 and 0 gives 1. NaN ends as 0 for both
// intensity and range, while 3, 7 and 45 pass unchanged.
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
    // Before a screen is installed there are no modes to list, and the current resolution reads as
    // all zeros.
    EXPECT_EQ(CallScene("Resolutions"), "0 0x0@0|");
    TwoModeScreen screen;
    SetScreenManager(&screen);
    const std::string listed = CallScene("Resolutions");
    // The screen is a local object, so the global has to let go of it before the test returns. The
    // listing is kept in a string and checked afterwards.
    SetScreenManager(nullptr);
    EXPECT_EQ(listed, "2 640x480@60 1024x768@85 1280x1024@75|");
}

TEST_F(CameraScriptsTest, SettingsQualityLevelsQueuedFramesAndTheScreen)
{
    EXPECT_EQ(CallScene("Settings"), "True 0.25 0.3 0.5|5 0 1|10 -1 2|True False");
    // The script's request for a resolution is only queued at this point; TearDown drops it.
    EXPECT_TRUE(GetScreenManager().HasPendingResolution());
    // Read from the device itself, which shows that the value set by the script arrived there and
    // was not just echoed by a script property.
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
    // Each refusal must occur exactly once, but other messages are let through, unlike in the
    // tests that compare the whole list.
    for (const char* refusal : {"Cubemap must not be null", "Render texture must be a cubemap"})
        EXPECT_EQ(std::count(messages.begin(), messages.end(), refusal), 1) << refusal;
    // Searches the live objects by class, as the script hands back only text and no reference to
    // the component it leaves behind.
    std::vector<Object*> skyboxes;
    Object::FindAllDerivedObjectPointers(Skybox::kClassID, &skyboxes);
    ASSERT_EQ(skyboxes.size(), 1u);
    EXPECT_NE(static_cast<Skybox*>(skyboxes[0])->GetMaterial(), nullptr);
    // The component's material and the one in the render settings are separate: the first is still
    // set here while the second is null.
    EXPECT_EQ(static_cast<RenderSettings*>(GetManagerFromContext(ManagerContext::kRenderSettings))->GetSkyboxMaterial(),
              nullptr);
}

TEST_F(CameraScriptsTest, ScriptVertexLightsFillTheFirstSlotsInArrayOrder)
{
    // Run for its side effect, not its result: it leaves a light in the static field "Kept", which
    // is read below.
    CallScene("Lights");
    MonoClass* scene = mono_class_from_name(ScriptsImage(), "CameraScripts", "Scene");
    MonoObject* kept = nullptr;
    // Statics exist once per domain, so the field is read through the class's vtable in the
    // current domain.
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), scene),
                                mono_class_get_field_from_name(scene, "Kept"), &kept);
    Light* light = ScriptWrapperToNativeOrNull<Light>(kept);
    ASSERT_NE(light, nullptr);
    // The same light is passed twice, so slots 0 and 1 must both carry its ID; a duplicate is not
    // merged. Slot 2 still reads 0, as nothing was written past the end of the array.
    CallStaticExpectingSuccess(ScriptsImage(), "CameraScripts", "Scene", "VertexLights", {kept, kept});
    GfxDevice& device = GetGfxDevice();
    EXPECT_EQ(device.lightRecords[0].first, light->GetInstanceID());
    EXPECT_EQ(device.lightRecords[1].first, light->GetInstanceID());
    EXPECT_EQ(device.lightRecords[2].first, 0);
}

namespace
{
// Adds a scene to the managers, for draws that name no camera, and keeps track of the assets a
// test makes so that they can be destroyed after the objects that use them.
class EffectScriptsTest : public CameraScriptsTest
{
protected:
    void SetUp() override
    {
        CameraScriptsTest::SetUp();
        m_Scene = static_cast<Scene*>(CreateObjectOfClass(Scene::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kScene, m_Scene);
    }

    void TearDown() override
    {
        // The queued renderers refer to meshes and materials and may use the device, so they are
        // dropped before the base tears the device down and before the assets go.
        m_Scene->ClearDrawOnceRenderers();
        CameraScriptsTest::TearDown();
        // Newest first, so that a material goes before the shader it was made from, which was
        // added to the list earlier.
        for (auto id = m_Assets.rbegin(); id != m_Assets.rend(); ++id)
            DestroySingleObject(DereferencePPtr(*id));
        SetManagerInContext(ManagerContext::kScene, nullptr);
        DestroySingleObject(m_Scene);
    }

    template <class T>
    T* MakeAsset()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(object->GetInstanceID());
        return object;
    }

    std::string CallEffects(const char* method, std::initializer_list<void*> arguments)
    {
        return ToStdString(reinterpret_cast<MonoString*>(
            CallStaticExpectingSuccess(ScriptsImage(), "CameraScripts", "Effects", method, arguments)));
    }

    Material* MakeTintedMaterial(Shader& shader)
    {
        // The white default matters to the tests: a property block that sets another colour can be
        // told apart from it, and so can its removal.
        EXPECT_TRUE(shader.SetScriptText("Shader \"Test/Tinted\" { Properties { _Color (\"\", Color) = (1, 1, 1, 1) } "
                                         "SubShader { Pass { Color [_Color] } } }"));
        Material* material = Material::CreateWithShader(&shader, 0);
        // This material does not come from MakeAsset, so its ID has to be added by hand or
        // TearDown would leave it alive.
        m_Assets.push_back(material->GetInstanceID());
        return material;
    }

    Scene* m_Scene = nullptr;
    // Instance IDs in order of creation; TearDown relies on that order.
    std::vector<std::int32_t> m_Assets;
};

TEST_F(EffectScriptsTest, LensFlaresAndLightsTakeFlareAssets)
{
    auto* flare = MakeAsset<Flare>();
    EXPECT_EQ(CallEffects("LensFlareRoundTrip", {GetScriptWrapper(flare)}), "0.25 0.5 True True True");
}

TEST_F(EffectScriptsTest, DrawMeshQueuesOneFrameRenderersWithACopiedBlock)
{
    auto* mesh = MakeAsset<Mesh>();
    auto* shader = MakeAsset<Shader>();
    Material* material = MakeTintedMaterial(*shader);
    GameObject& gameObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
    auto* camera = gameObject.QueryComponent<Camera>();
    CallStaticExpectingSuccess(ScriptsImage(), "CameraScripts", "Effects", "DrawMeshes",
                               {GetScriptWrapper(mesh), GetScriptWrapper(material), GetScriptWrapper(camera)});

    // A draw that names no camera waits in the scene's list, and one that names a camera waits in
    // that camera's own list, so one script call fills both: one renderer here and two below.
    ASSERT_EQ(m_Scene->GetDrawOnceRenderers().size(), 1u);
    auto* everyCamera = static_cast<DrawOnceRenderer*>(m_Scene->GetDrawOnceRenderers()[0]);
    EXPECT_EQ(everyCamera->GetLayer(), 0) << "layer 40 is out of range";
    EXPECT_EQ(everyCamera->GetMesh(), mesh);
    Matrix4x4f world;
    everyCamera->GetWorldMatrix(world);
    // Transforming the origin leaves just the translation, so this checks the position that was
    // passed for the draw.
    EXPECT_EQ(world.MultiplyPoint3(Vector3f::zero), (Vector3f{1, 2, 3}));

    ASSERT_EQ(camera->GetDrawOnceRenderers().size(), 2u);
    auto* own = static_cast<DrawOnceRenderer*>(camera->GetDrawOnceRenderers()[0]);
    // 31 is the highest layer and is kept as given, while 40 above fell back to 0.
    EXPECT_EQ(own->GetLayer(), 31);
    EXPECT_FALSE(own->m_CastShadows);
    EXPECT_TRUE(own->m_ReceiveShadows);
    EXPECT_EQ(own->GetMaterial(0).GetInstanceID(), material->GetInstanceID());
    // The block as it was at the call.
    own->BeforeRender(0);
    const FastPropertyName color("_Color");
    // BeforeRender lays the block over the properties of the shared material, so "_Color" reads
    // red instead of the shader's white.
    EXPECT_EQ(*material->GetProperties().GetVectors().Find(color.index), (Vector4f{1, 0, 0, 1}));
    own->AfterRender(0);
    // AfterRender has to put the white back; otherwise the colour of one draw would show in
    // everything else that uses the material.
    EXPECT_EQ(*material->GetProperties().GetVectors().Find(color.index), (Vector4f{1, 1, 1, 1}));
    // A draw without a mesh is queued all the same, with a null mesh.
    EXPECT_EQ(static_cast<DrawOnceRenderer*>(camera->GetDrawOnceRenderers()[1])->GetMesh(), nullptr);
    DestroyGameObjectHierarchyImmediate(gameObject);
}

TEST_F(EffectScriptsTest, BlitsWithoutAMaterialSaySo)
{
    ReportRecorder reports;
    EXPECT_EQ(CallEffects("NullBlitMaterials", {}), "done");
    // Both calls report and return without raising, which is why the script still gets to "done".
    EXPECT_EQ(reports.Messages(),
              (std::vector<std::string>{"Graphics.Blit: material is null", "Graphics.BlitMultiTap: material is null"}));
}
TEST_F(EffectScriptsTest, DrawTextureClampsAndRoundsItsColorIntoVertexBytes)
{
    Material* material = MakeTintedMaterial(*MakeAsset<Shader>());
    // The flag is global and decides the byte order of vertex colours. It is turned off so that
    // the bytes can be read as red, green, blue and alpha, and put back before the first ASSERT,
    // which could leave the test early.
    const bool bgra = gGraphicsCaps.usesBGRAVertexColors;
    gGraphicsCaps.usesBGRAVertexColors = false;
    // The cast holds only because the null device keeps its dynamic vertices in client memory;
    // that is also what lets the test read them back.
    auto& vbo = static_cast<ClientMemoryDynamicVBO&>(GetGfxDevice().GetDynamicVBO());
    vbo.ReleaseChunk(0, 0);
    CallStaticExpectingSuccess(ScriptsImage(), "CameraScripts", "Effects", "DrawTextureOutOfRangeColor",
                               {GetScriptWrapper(material)});
    gGraphicsCaps.usesBGRAVertexColors = bgra;

    // 2 and -1 clamp to 255 and 0; 0.5 × 255 = 127.5 rounds to even, 128.
    ASSERT_EQ(vbo.vertexCount, 4);
    const auto* vertices = static_cast<const GUITextureVertex*>(vbo.GetChannelData(kShaderChannelVertex));
    ASSERT_NE(vertices, nullptr);
    for (int i = 0; i < vbo.vertexCount; ++i)
    {
        const ColorRGBA32 color = vertices[i].color;
        // Compared as ints so that a failure prints numbers and not characters. Each of the four
        // corners must carry the same colour.
        EXPECT_EQ((std::vector<int>{color.r, color.g, color.b, color.a}), (std::vector<int>{255, 128, 0, 255})) << i;
    }
}

TEST_F(EffectScriptsTest, BadBlitsAndAFullPropertyBlockAreRefusedWithoutHarm)
{
    auto* shader = MakeAsset<Shader>();
    // Two passes make 0 and 1 the valid numbers, so 2 is the first one past the end.
    ASSERT_TRUE(shader->SetScriptText("Shader \"Test/TwoPasses\" { Properties { _MainTex (\"\", 2D) = \"white\" {} } "
                                      "SubShader { Pass { } Pass { } } }"));
    Material* material = Material::CreateWithShader(shader, 0);
    m_Assets.push_back(material->GetInstanceID());
    auto* mesh = MakeAsset<Mesh>();
    GameObject& gameObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
    auto* camera = gameObject.QueryComponent<Camera>();
    ReportRecorder reports;
    EXPECT_EQ(CallEffects("BadBlitsAndAFullBlock",
                          {GetScriptWrapper(material), GetScriptWrapper(mesh), GetScriptWrapper(camera)}),
              "done");
    // Passes 2 and -2 of two; every other blit goes through quietly.
    EXPECT_EQ(reports.Messages(), (std::vector<std::string>{"Invalid pass number for Graphics.Blit",
                                                            "Invalid pass number for Graphics.Blit"}));

    // 144 bytes hold six colour records: the seventh and eighth were dropped.
    ASSERT_EQ(camera->GetDrawOnceRenderers().size(), 1u);
    auto* renderer = static_cast<DrawOnceRenderer*>(camera->GetDrawOnceRenderers()[0]);
    // The block's contents show only once they are laid over the material, so the render step is
    // run by hand to look at them.
    renderer->BeforeRender(0);
    const auto& vectors = material->GetProperties().GetVectors();
    for (int i = 0; i < 8; ++i)
    {
        // Each record carries its own index in the first component, so a record that is shifted or
        // overwritten shows up: "_Tap3" must read (3, 0, 0, 1).
        const FastPropertyName name(("_Tap" + std::to_string(i)).c_str());
        const Vector4f* value = vectors.Find(name.index);
        if (i < 6)
        {
            // Must stop the test when it fails, as the next line dereferences the pointer.
            ASSERT_NE(value, nullptr) << i;
            EXPECT_EQ(*value, (Vector4f{static_cast<float>(i), 0, 0, 1}));
        }
        else
            EXPECT_EQ(value, nullptr) << i;
    }
    renderer->AfterRender(0);
    DestroyGameObjectHierarchyImmediate(gameObject);
}
} // namespace
