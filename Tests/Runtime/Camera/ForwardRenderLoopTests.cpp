// The forward render loop and the skybox on the recording device, which logs what the
// loop asks of it: which renderers draw in which order and with which pass state.

#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SkyboxDrawing.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/BaseClasses/ShaderKeywords.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptPassHooks.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"
#include "Tests/Runtime/Camera/TestRenderSettings.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The matrix-stack and immediate-mode calls of the log, which the skybox's drawing is
// checked by.
std::vector<std::string> StackAndImmediateCalls(const RecordingGfxDevice& device)
{
    // The names keep the order of the log, so comparing the whole result checks both which of
    // these five calls were made and how they nest. Other calls, such as MultModelviewMatrix, are
    // left out and have to be checked on their own.
    std::vector<std::string> names;
    for (const std::string& name : device.Names())
        if (name == "PushMatrices" || name == "PopMatrices" || name == "PushModelviewMatrix" ||
            name == "PopModelviewMatrix" || name == "ImmediateBegin")
            names.push_back(name);
    return names;
}

// The quads drawn from the dynamic buffer: four (x, y, z, u, v) corners each.
std::vector<std::vector<float>> DynamicQuads(const RecordingGfxDevice& device)
{
    // A quad is recognised by its size alone: 4 corners of 5 floats make 20. Chunks of another
    // length are skipped, so an index into the result counts quads, not chunks.
    std::vector<std::vector<float>> quads;
    for (std::vector<float>& chunk : device.DynamicChunks())
        if (chunk.size() == 20)
            quads.push_back(std::move(chunk));
    return quads;
}

// One pass per light mode name, in order.
std::string ShaderWithPasses(const char* name, const std::vector<std::string>& lightModes, const char* tags = "")
{
    // The tags go into the subshader's Tags block as they are, so the caller writes the quoted
    // pairs itself. The position of a mode in the list is the pass index that the draw logs
    // report.
    std::string text = std::string("Shader \"") + name + "\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } ";
    text += std::string("SubShader { Tags { ") + tags + " } ";
    // An empty name gives a pass without a LightMode tag. {"", "Pixel"} becomes "Pass { }"
    // followed by a pass tagged "LightMode" = "Pixel", which are passes 0 and 1.
    for (const std::string& mode : lightModes)
        text += mode.empty() ? "Pass { } " : "Pass { Tags { \"LightMode\" = \"" + mode + "\" } } ";
    return text + "} }";
}

// One entry of a draw log. A renderer's draw holds the object's name and the pass index;
// QueueLogCallback uses the same type with the name "callback" and a queue number in place of the
// pass, so draws and callbacks can share one ordered log.
struct DrawEvent
{
    std::string object;
    int pass;
    // Member-wise equality lets a test compare a whole log with one EXPECT_EQ, which checks order
    // and count together.
    bool operator==(const DrawEvent&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DrawEvent. A failing comparison then prints entries such as box/1 instead of raw bytes.
void PrintTo(const DrawEvent& event, std::ostream* out)
{
    *out << event.object << "/" << event.pass;
}

// Sets up a recording device, a render manager, render settings and one camera, then logs the
// draws of the test's boxes. A test builds its scene with the Make helpers, calls Render and
// compares m_Draws; TearDown takes the pieces down in an order that their dependencies require.
class ForwardRenderLoopTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        // The recording device is registered under the null device's kind, so the null renderer
        // setting chosen below creates it. This has to happen before CreateGfxDevice.
        RegisterGfxDeviceCreator(kGfxDeviceKindNull, &CreateRecordingGfxDevice);
        {
            CapturedOutput quiet;
            GfxDeviceChoice choice;
            choice.rendererSetting = kGfxRendererSettingNull;
            // A fatal failure here leaves SetUp at once, and GoogleTest then skips the test body
            // but still runs TearDown.
            ASSERT_TRUE(CreateGfxDevice(choice));
        }
        // The unchecked cast relies on the creator registered above having made the device.
        m_Device = static_cast<RecordingGfxDevice*>(&GetGfxDevice());
        m_Manager = MakeTestRenderManager();
        m_Settings = MakeTestRenderSettings();

        // The component names form a variable argument list that the nullptr ends.
        GameObject& cameraObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(cameraObject.GetInstanceID());
        m_Camera = cameraObject.QueryComponent<Camera>();
        // The camera that Render culls with is also the manager's current one, unless a test sets
        // another.
        m_Manager->SetCurrentCamera(m_Camera);

        // The hook is static and so shared by the boxes of a test. It runs inside a draw, when the
        // last set pass is the one the loop chose for that draw, which is how the pass index gets
        // into the log.
        TestBoxRenderer::onRender = [this](TestBoxRenderer& renderer, int) {
            m_Draws.push_back({renderer.GetGameObject()->GetName(), GetLastSetPass().pass});
        };
    }

    void TearDown() override
    {
        // The hook captures this fixture, so it is cleared before anything it uses goes away.
        TestBoxRenderer::onRender = nullptr;
        // The loop goes while the device, the manager and the scene's objects still exist.
        m_Loop.reset();
        RendererSceneTest::TearDown();
        // Reverse creation order destroys a material before the shader it was created with. The
        // IDs are resolved at this point, so no pointers are kept from the time of creation.
        for (auto id = m_Assets.rbegin(); id != m_Assets.rend(); ++id)
            DestroySingleObject(DereferencePPtr(*id));
        DestroyTestRenderSettings(m_Settings);
        DestroyTestRenderManager(m_Manager);
        Light::ResetEnabledLightKeyword();
        // The device goes last of the fixture's pieces, and the null creator is then registered
        // again, so later tests that ask for the null device don't get a recording one.
        DestroyGfxDevice();
        RegisterNullGfxDeviceCreator();
    }

    Shader* MakeShader(const std::string& text)
    {
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        // The ID is recorded before the text is parsed, so a shader whose text fails to parse is
        // still destroyed in TearDown.
        m_Assets.push_back(shader->GetInstanceID());
        // This is an EXPECT because GoogleTest's fatal ASSERT macros need a function that returns
        // void. On failure the message shows the shader text.
        EXPECT_TRUE(shader->SetScriptText(text)) << text;
        return shader;
    }

    Material* MakeMaterial(Shader* shader)
    {
        // The material is recorded after its shader, which the reverse loop in TearDown depends
        // on.
        Material* material = Material::CreateWithShader(shader, 0);
        m_Assets.push_back(material->GetInstanceID());
        return material;
    }

    TestBoxRenderer* MakeDrawnBox(const char* name, const Vector3f& position, Material* material)
    {
        TestBoxRenderer* box = MakeBox(name, position);
        // The slot has to exist before a material can be put into it.
        box->SetMaterialCount(1);
        box->SetMaterial(0, PPtr<Material>(material));
        return box;
    }

    Light* MakeLight(int renderMode)
    {
        // The light is directional, so a test need not place it near a box to have it light the
        // box. The render mode decides whether it counts as a pixel or a vertex light, which in
        // turn decides the passes drawn.
        GameObject& gameObject = CreateGameObject("light", "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        std::string error;
        auto* light = static_cast<Light*>(AddComponent(gameObject, Light::kClassID, nullptr, &error));
        EXPECT_NE(light, nullptr) << error;
        light->SetType(kLightDirectional);
        light->SetRenderMode(renderMode);
        return light;
    }

    // Culls with the camera and runs a loop of the test's own over its visible list.
    void Render(Shader* replacement = nullptr, const std::string& tag = std::string())
    {
        // Boxes made, moved or changed since the last call are brought up to date first, so that
        // the cull works on their present bounds.
        UpdateChangedRenderers();
        m_Camera->Cull(false);
        // The loop is kept between calls, so a test that renders twice also checks that one loop
        // carries nothing over from the first run to the second.
        if (!m_Loop)
            m_Loop = CreateForwardRenderLoop();
        // The log then holds the draws of this call alone. A test that drives the loop or the
        // camera itself has to clear it on its own.
        m_Draws.clear();
        RunRenderLoop(*m_Loop, m_Camera->GetVisibleList(), m_Camera->GetRenderView(replacement, tag));
    }

    RecordingGfxDevice* m_Device = nullptr;
    RenderManager* m_Manager = nullptr;
    RenderSettings* m_Settings = nullptr;
    Camera* m_Camera = nullptr;
    // Created by the first Render or by a test that runs the loop itself.
    std::unique_ptr<ForwardRenderLoop> m_Loop;
    // Instance IDs of shaders and materials in creation order.
    std::vector<std::int32_t> m_Assets;
    std::vector<DrawEvent> m_Draws;
};

// Checks the choice of pass kind as a plain function of light mode and light counts, without a
// device or a scene.
TEST(ForwardRenderLoopPassKind, FollowsTheLightModeAndTheObjectsLights)
{
    struct Case
    {
        int lightMode;
        int pixel;
        int vertex;
        int kind;
    };
    // A row reads light mode, pixel lights, vertex lights, expected kind. Vertex and VertexOnly
    // differ at one pixel and one vertex light: the first still draws, the second does not. The
    // shadow modes are not drawn by this choice, and neither is 42, which stands for a mode the
    // function doesn't know.
    const Case cases[] = {
        {kLightModeVertex, 0, 0, kPassNotDrawn},          {kLightModeVertex, 1, 1, kPassWithVertexLights},
        {kLightModeVertexOrNone, 0, 0, kPassWithVertexLights}, {kLightModeVertexOrNone, 1, 0, kPassNotDrawn},
        {kLightModeVertexOnly, 0, 1, kPassWithVertexLights}, {kLightModeVertexOnly, 1, 1, kPassNotDrawn},
        {kLightModePixelOnly, 1, 0, kPassPerPixelLight},  {kLightModePixelOnly, 1, 1, kPassNotDrawn},
        {kLightModePixel, 2, 1, kPassPerPixelLight},      {kLightModePixel, 0, 2, kPassNotDrawn},
        {kLightModeVertexOrPixel, 1, 0, kPassWithVertexLights}, {kLightModeVertexOrPixel, 0, 0, kPassNotDrawn},
        {kLightModeVertexAndPixel, 1, 1, kPassWithVertexLights}, {kLightModeVertexAndPixel, 1, 0, kPassNotDrawn},
        {kLightModePixelOrNone, 3, 0, kPassWithoutLights}, {kLightModePixelOrNone, 0, 1, kPassNotDrawn},
        {kLightModeNone, 0, 0, kPassWithoutLights},       {kLightModeNone, 0, 1, kPassNotDrawn},
        {kLightModeAlways, 0, 0, kPassWithVertexLights},  {kLightModeShadowCaster, 1, 1, kPassNotDrawn},
        {kLightModeShadowCollector, 0, 0, kPassNotDrawn}, {42, 0, 0, kPassNotDrawn},
    };
    // The streamed message is evaluated only when the comparison fails.
    for (const Case& c : cases)
        EXPECT_EQ(GetPassKind(c.lightMode, c.pixel, c.vertex), c.kind)
            << GetLightModeName(c.lightMode) << " with " << c.pixel << " pixel, " << c.vertex << " vertex lights";
}

TEST_F(ForwardRenderLoopTest, OpaqueDrawsNearerFirstAndTransparentFartherFirst)
{
    // Both opaque boxes share one material, so distance alone can decide their order.
    Material* opaque = MakeMaterial(MakeShader(ShaderWithPasses("Test/Opaque", {""})));
    Shader* glass = MakeShader(ShaderWithPasses("Test/Glass", {""}, "\"Queue\" = \"Transparent\""));
    Material* glassA = MakeMaterial(glass);
    Material* glassB = MakeMaterial(glass);
    // The far opaque box is made first and the near glass before the far one, so drawing in
    // creation order would fail in both queues.
    MakeDrawnBox("far opaque", {0, 0, 20}, opaque);
    MakeDrawnBox("near opaque", {0, 0, 5}, opaque);
    // The nearer glass has the material of the lower instance ID, which would come
    // first if materials were compared before distance.
    MakeDrawnBox("near glass", {0, 1, 6}, glassA);
    MakeDrawnBox("far glass", {0, 1, 30}, glassB);

    Render();

    // Opaque boxes run from 5 to 20, then the glass runs from 30 back to 6, so that farther glass
    // lies under nearer glass when it is blended.
    const std::vector<DrawEvent> expected = {
        {"near opaque", 0}, {"far opaque", 0}, {"far glass", 0}, {"near glass", 0}};
    EXPECT_EQ(m_Draws, expected);
}

TEST_F(ForwardRenderLoopTest, DrawsFromTheViewItIsHandedWhicheverCameraIsCurrent)
{
    Material* opaque = MakeMaterial(MakeShader(ShaderWithPasses("Test/Opaque", {""})));
    MakeDrawnBox("near", {0, 0, 5}, opaque);
    MakeDrawnBox("far", {0, 0, 20}, opaque);
    // Seen from the current camera, "far" would be the nearer box.
    GameObject& otherObject = CreateGameObject("other", "Transform", "Camera", nullptr);
    m_Objects.push_back(otherObject.GetInstanceID());
    // From z = 30 the box at 20 is 10 away and the one at 5 is 25 away. A loop that measured from
    // the current camera would therefore swap the two draws.
    otherObject.QueryComponent<Transform>()->SetPosition({0, 0, 30});
    UpdateChangedRenderers();
    m_Camera->Cull(false);
    // The view is taken once, and both runs below use it. The culling and drawing steps are
    // written out because Render would cull and fetch a view anew.
    const CameraRenderView view = m_Camera->GetRenderView(nullptr, "");
    m_Loop = CreateForwardRenderLoop();

    // The second round has no current camera at all, so a loop that reached for it would have
    // nothing to use. The cast gives both list elements the same type, which the braced list
    // needs.
    for (Camera* current : {otherObject.QueryComponent<Camera>(), static_cast<Camera*>(nullptr)})
    {
        m_Manager->SetCurrentCamera(current);
        m_Draws.clear();
        RunRenderLoop(*m_Loop, m_Camera->GetVisibleList(), view);

        const std::vector<DrawEvent> expected = {{"near", 0}, {"far", 0}};
        EXPECT_EQ(m_Draws, expected);
    }
}

TEST_F(ForwardRenderLoopTest, FirstPassesComeFirstThenMaterialPassAndNearerObject)
{
    // Two untagged passes give a first pass and a later pass for each box.
    Shader* twoPass = MakeShader(ShaderWithPasses("Test/TwoPassOrder", {"", ""}));
    Material* lower = MakeMaterial(twoPass);
    Material* higher = MakeMaterial(twoPass);
    // Run-time instance IDs count down from -2: negative IDs order as numbers too.
    if (higher->GetInstanceID() < lower->GetInstanceID())
        std::swap(lower, higher);
    // The box with the higher material stands at 4, nearer than the 5 and 10 of two boxes with the
    // lower one. It must still draw after them, which shows that the material is compared before
    // the distance.
    MakeDrawnBox("far lower", {0, 0, 10}, lower);
    MakeDrawnBox("near higher", {0, 0, 4}, higher);
    MakeDrawnBox("near lower", {0, 0, 5}, lower);
    // At the camera's own position: a distance of zero, the nearest there is.
    MakeDrawnBox("at the camera lower", {0, 0, 0}, lower);

    Render();

    // No pass 1 may come before the last pass 0. Within a pass the lower material goes first, and
    // within that material the distances 0, 5 and 10 rise.
    const std::vector<DrawEvent> expected = {
        {"at the camera lower", 0}, {"near lower", 0}, {"far lower", 0}, {"near higher", 0},
        {"at the camera lower", 1}, {"near lower", 1}, {"far lower", 1}, {"near higher", 1}};
    EXPECT_EQ(m_Draws, expected);
}

TEST_F(ForwardRenderLoopTest, AMaterialThatGrabsTheScreenMakesCamerasRenderThroughATexture)
{
    // Grab passes need render textures.
    const GraphicsCaps savedCaps = gGraphicsCaps;
    // The capabilities are global, so the test changes them before it makes the shaders and puts
    // the saved copy back at its end.
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.hasRenderToRectTexture = true;
    Material* plain = MakeMaterial(MakeShader(ShaderWithPasses("Test/Plain", {""})));
    Material* grabbing = MakeMaterial(MakeShader(R"(Shader "Test/Grab" { SubShader { GrabPass { } Pass { } } })"));
    // If the grabbing shader did not count as one that needs the copy, the checks below would tell
    // nothing about the renderer.
    ASSERT_TRUE(grabbing->NeedsScreenCopy());
    TestBoxRenderer* box = MakeDrawnBox("box", Vector3f::zero, plain);
    // The switch is a global that stays raised until it is cleared, so it is lowered before each
    // step that is to prove something raises it.
    ImageFilters::SetForceScreenCopy(false);

    // The grabbing material goes into the second slot while the first stays plain, so a check of
    // slot 0 alone would miss it.
    box->SetMaterialCount(2);
    box->SetMaterial(1, PPtr<Material>(plain));
    EXPECT_FALSE(ImageFilters::GetForceScreenCopy());
    box->SetMaterial(1, PPtr<Material>(grabbing));
    EXPECT_TRUE(ImageFilters::GetForceScreenCopy());

    // A scene load clears the switch; awaking the renderer raises it again.
    ImageFilters::SetForceScreenCopy(false);
    box->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_TRUE(ImageFilters::GetForceScreenCopy());
    ImageFilters::SetForceScreenCopy(false);
    // The switch is lowered before the plain material goes in, so the check that follows shows
    // that two plain materials leave it down.
    box->SetMaterial(1, PPtr<Material>(plain));
    box->CheckMaterialsForScreenCopy();
    EXPECT_FALSE(ImageFilters::GetForceScreenCopy());

    // A plain material that takes a grabbing shader raises it too.
    plain->SetShader(grabbing->GetShader());
    EXPECT_TRUE(ImageFilters::GetForceScreenCopy());
    ImageFilters::SetForceScreenCopy(false);
    gGraphicsCaps = savedCaps;
}

TEST_F(ForwardRenderLoopTest, AScriptDrawPlacesTheRendererByItsPositionAndRotationWithItsMirroring)
{
    TestBoxRenderer* box = MakeBox("box", Vector3f{1.0f, 2.0f, 3.0f});
    Transform& transform = *box->GetGameObject()->QueryComponent<Transform>();
    // The angle is half of pi, a quarter turn about z, which takes the x axis to the y axis.
    const Quaternionf turned = AxisAngleToQuaternion(Vector3f{0.0f, 0.0f, 1.0f}, 1.57079633f);
    transform.SetRotation(turned);
    struct Case
    {
        Vector3f scale;
        bool mirrored;
    };
    // The scale stays out of the matrix: the renderer's own geometry carries it.
    for (const Case& c : {Case{{1.0f, 1.0f, 1.0f}, false}, Case{{3.0f, 3.0f, 3.0f}, false},
                          Case{{-1.0f, 2.0f, 1.0f}, true}})
    {
        // Case by case: (1, 1, 1) and (3, 3, 3) have positive products, while (-1, 2, 1)
        // multiplies to -2. An odd number of negative factors turns the winding round, and that is
        // what the mirrored flag reports.
        transform.SetLocalScale(c.scale);
        // Clearing the log leaves just this case's matrix for the size check below.
        m_Device->calls.clear();
        Renderer::ApplyTransformForScript(transform);
        const std::vector<Matrix4x4f> multiplied = m_Device->MatricesOf("MultModelviewMatrix");
        ASSERT_EQ(multiplied.size(), 1u);
        const Matrix4x4f& matrix = multiplied[0];
        // Sending the zero point through the matrix yields its translation, which must be the
        // box's position (1, 2, 3).
        const Vector3f origin = matrix.MultiplyPoint3(Vector3f::zero);
        // Taking the origin away leaves the rotated x axis. It must be (0, 1, 0) in each case;
        // with the scale of 3 in the matrix it would come out as (0, 3, 0).
        const Vector3f xAxis = matrix.MultiplyPoint3(Vector3f{1.0f, 0.0f, 0.0f}) - origin;
        EXPECT_NEAR(origin.x, 1.0f, 1e-5f);
        EXPECT_NEAR(origin.y, 2.0f, 1e-5f);
        EXPECT_NEAR(origin.z, 3.0f, 1e-5f);
        EXPECT_NEAR(xAxis.x, 0.0f, 1e-5f) << c.scale.x;
        EXPECT_NEAR(xAxis.y, 1.0f, 1e-5f) << c.scale.x;
        EXPECT_EQ(m_Device->oddNegativeScale, c.mirrored) << c.scale.x;
    }
}

TEST_F(ForwardRenderLoopTest, FirstPassDrawsWithAmbientAndLaterPassesAdd)
{
    Material* twoPass = MakeMaterial(MakeShader(ShaderWithPasses("Test/TwoPass", {"", ""})));
    MakeDrawnBox("box", {0, 0, 5}, twoPass);
    m_Settings->SetAmbientLight({0.2f, 0.4f, 0.6f, 1.0f});
    m_Settings->SetFogColor({0.5f, 0.25f, 0.125f, 1.0f});
    // The material's colour of 0.5 must not reach _MultiAmbient: the expected value is the plain
    // ambient light (0.2, 0.4, 0.6), not (0.1, 0.2, 0.3).
    twoPass->SetColor(FastPropertyName("_Color").index, {0.5f, 0.5f, 0.5f, 1.0f});

    // The state is copied during the draw, because the second pass overwrites the same device
    // fields and global properties.
    struct PassState
    {
        int blend[2];
        bool depthWrite;
        float firstPass;
        Vector4f multiAmbient;
        Vector4f multiplyFog;
    };
    std::vector<PassState> states;
    // This replaces the fixture's hook, so m_Draws stays empty in this test and the states are the
    // log.
    TestBoxRenderer::onRender = [&](TestBoxRenderer&, int) {
        PropertySheet* globals = GetGlobalPropertySheet(0);
        // A property that was not set reads as -1, which none of the expected values use, so a
        // missing one fails the checks instead of passing as zero.
        const auto vector = [globals](const char* name) {
            const Vector4f* found = globals->GetVectors().Find(FastPropertyName(name).index);
            return found != nullptr ? *found : Vector4f{-1, -1, -1, -1};
        };
        const float* first = globals->GetFloats().Find(FastPropertyName("_FirstPass").index);
        states.push_back({{m_Device->indirectBlend[0], m_Device->indirectBlend[1]},
                          m_Device->indirectDepthWrite,
                          first != nullptr ? *first : -1.0f,
                          vector("_MultiAmbient"),
                          vector("_MultiplyFog")});
    };

    Render();

    // This is fatal because the checks below index both entries.
    ASSERT_EQ(states.size(), 2u);
    // One and Zero replace what is in the target, and the first pass also writes depth. The later
    // pass blends One and One, which adds its light on top, and leaves the depth alone.
    EXPECT_EQ(states[0].blend[0], kBlendOne);
    EXPECT_EQ(states[0].blend[1], kBlendZero);
    EXPECT_TRUE(states[0].depthWrite);
    EXPECT_EQ(states[0].firstPass, 1.0f);
    EXPECT_EQ(states[0].multiAmbient, (Vector4f{0.2f, 0.4f, 0.6f, 1.0f}));
    EXPECT_EQ(states[0].multiplyFog, (Vector4f{0.5f, 0.25f, 0.125f, 1.0f}));
    EXPECT_EQ(states[1].blend[0], kBlendOne);
    EXPECT_EQ(states[1].blend[1], kBlendOne);
    EXPECT_FALSE(states[1].depthWrite);
    EXPECT_EQ(states[1].firstPass, 0.0f);
    // Ambient light is zero here, since the first pass has already put it into the target and
    // adding it again would brighten the box.
    EXPECT_EQ(states[1].multiAmbient, (Vector4f{0, 0, 0, 0}));
    EXPECT_EQ(states[1].multiplyFog, (Vector4f{1, 1, 1, 1}));
}

TEST_F(ForwardRenderLoopTest, ReplacementShaderDrawsOnlyMaterialsWithAMatchingTag)
{
    Material* opaque = MakeMaterial(MakeShader(ShaderWithPasses("Test/A", {""}, "\"RenderType\" = \"Opaque\"")));
    Material* glass = MakeMaterial(MakeShader(ShaderWithPasses("Test/B", {""}, "\"RenderType\" = \"Glass\"")));
    Material* untagged = MakeMaterial(MakeShader(ShaderWithPasses("Test/C", {""})));
    // The subshaders differ in tag and in pass count: subshader 0 is Cloud with one pass,
    // subshader 1 is Opaque with two. Both the number of draws and the subshader index thus show
    // which one was picked.
    Shader* replacement = MakeShader("Shader \"Test/Replace\" { SubShader { Tags { \"RenderType\" = \"Cloud\" } Pass { } }"
                                     " SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { } Pass { } } }");
    MakeDrawnBox("opaque", {0, 0, 5}, opaque);
    MakeDrawnBox("glass", {0, 0, 6}, glass);
    MakeDrawnBox("untagged", {0, 0, 7}, untagged);

    Render(replacement, "RenderType");
    // The opaque box matches subshader 1 and draws its two passes. Glass matches neither subshader
    // and the third material has no RenderType at all, so both boxes are left out.
    const std::vector<DrawEvent> tagged = {{"opaque", 0}, {"opaque", 1}};
    EXPECT_EQ(m_Draws, tagged);
    EXPECT_EQ(GetLastSetPass().shader, replacement);
    EXPECT_EQ(GetLastSetPass().subShader, 1);

    // Without a tag every material draws with the replacement's first subshader.
    Render(replacement, "");
    // Three boxes with the single pass of subshader 0 make three draws.
    EXPECT_EQ(m_Draws.size(), 3u);
    EXPECT_EQ(GetLastSetPass().subShader, 0);
}

TEST_F(ForwardRenderLoopTest, PassesFollowTheObjectsPixelAndVertexLights)
{
    // The list order fixes the pass indices: 0 VertexOrNone, 1 Pixel, 2 Vertex, 3 PixelOrNone. One
    // light switched between its two modes then splits the four passes into two pairs.
    Material* material = MakeMaterial(
        MakeShader(ShaderWithPasses("Test/Lit", {"VertexOrNone", "Pixel", "Vertex", "PixelOrNone"})));
    MakeDrawnBox("box", {0, 0, 5}, material);

    Light* light = MakeLight(kLightRenderModeForcePixel);
    Render();
    // One pixel light: the per-pixel pass and the pass that needs no vertex lights.
    const std::vector<DrawEvent> pixelLit = {{"box", 1}, {"box", 3}};
    EXPECT_EQ(m_Draws, pixelLit);

    // The same light and loop are used again, so this also shows that the pass choice follows a
    // changed render mode.
    light->SetRenderMode(kLightRenderModeForceVertex);
    Render();
    // One vertex light: the pass for no pixel lights and the vertex-lit pass.
    const std::vector<DrawEvent> vertexLit = {{"box", 0}, {"box", 2}};
    EXPECT_EQ(m_Draws, vertexLit);
}

TEST_F(ForwardRenderLoopTest, APixelPassDrawsOncePerPixelLightWhoseTexturesItAccepts)
{
    // Directional lights without a cookie have no light textures: pass 0 takes them, pass 1
    // only lights with one or two light textures.
    Material* material = MakeMaterial(MakeShader(
        "Shader \"Test/PerPixel\" { SubShader { "
        "Pass { Tags { \"LightMode\" = \"Pixel\" \"LightTexCount\" = \"0\" } } "
        "Pass { Tags { \"LightMode\" = \"Pixel\" \"LightTexCount\" = \"12\" } } } }"));
    MakeDrawnBox("box", {0, 0, 5}, material);
    MakeLight(kLightRenderModeForcePixel);
    MakeLight(kLightRenderModeForcePixel);

    Render();

    // Two lights accepted by pass 0 make two draws of it. Pass 1 adds none, because "12" is read
    // as the digits 1 and 2, and these lights have a count of 0.
    const std::vector<DrawEvent> expected = {{"box", 0}, {"box", 0}};
    EXPECT_EQ(m_Draws, expected);
}

// Writes its queue number into a log that the test supplies. Sharing m_Draws with the renderers'
// hook shows where between the draws the callback ran.
class QueueLogCallback : public RenderCallback
{
public:
    // The log is held by reference and has to outlive the callback.
    QueueLogCallback(std::vector<DrawEvent>& log) : m_Log(log) {}
    void RenderObject(int queue, Shader*, const std::string&) override { m_Log.push_back({"callback", queue}); }
    void PreCullObject() override {}

private:
    std::vector<DrawEvent>& m_Log;
};

TEST_F(ForwardRenderLoopTest, RenderCallbacksRunBetweenTheQueues)
{
    Material* opaque = MakeMaterial(MakeShader(ShaderWithPasses("Test/Opaque", {""})));
    Material* glass = MakeMaterial(MakeShader(ShaderWithPasses("Test/Glass", {""}, "\"Queue\" = \"Transparent\"")));
    MakeDrawnBox("opaque", {0, 0, 5}, opaque);
    MakeDrawnBox("glass", {0, 0, 6}, glass);
    QueueLogCallback between(m_Draws);
    QueueLogCallback last(m_Draws);
    // The manager is given the addresses of local objects, so both are removed again below, before
    // they go out of scope.
    m_Manager->AddRenderCallback(&between, 2501);
    m_Manager->AddRenderCallback(&last, 5000);

    Render();
    m_Manager->RemoveRenderCallback(&between);
    m_Manager->RemoveRenderCallback(&last);

    // The callback at 2501 falls after the opaque box and before the transparent one, and the one
    // at 5000 comes after both.
    const std::vector<DrawEvent> expected = {{"opaque", 0}, {"callback", 2501}, {"glass", 0}, {"callback", 5000}};
    EXPECT_EQ(m_Draws, expected);
}

TEST_F(ForwardRenderLoopTest, SkipsARendererThatLeftTheSceneAfterTheCull)
{
    Material* material = MakeMaterial(MakeShader(ShaderWithPasses("Test/Opaque", {""})));
    TestBoxRenderer* leaving = MakeDrawnBox("leaving", {0, 0, 5}, material);
    MakeDrawnBox("staying", {0, 0, 6}, material);
    // The steps of Render are written out here because the box has to leave between the cull and
    // the loop.
    UpdateChangedRenderers();
    m_Camera->Cull(false);
    // The list must hold both boxes first; otherwise a missing draw could come from the cull
    // instead of the loop.
    ASSERT_EQ(m_Camera->GetVisibleList().size(), 2u);

    leaving->RemoveFromScene();
    m_Loop = CreateForwardRenderLoop();
    RunRenderLoop(*m_Loop, m_Camera->GetVisibleList(), m_Camera->GetRenderView(nullptr, ""));

    const std::vector<DrawEvent> expected = {{"staying", 0}};
    EXPECT_EQ(m_Draws, expected);
}

TEST_F(ForwardRenderLoopTest, ScriptPassHooksCheckQualityOptionsAndSetTheFirstPassState)
{
    Material* material = MakeMaterial(MakeShader(
        "Shader \"Test/Vegetation\" { SubShader { Pass { } Pass { Tags { \"RequireOptions\" = \"SoftVegetation\" } } } }"));
    // Without quality settings no option is on.
    EXPECT_TRUE(IsPassAllowedByQuality(0, *material));
    // Pass 0 requires nothing and is allowed, while pass 1 asks for an option. The fixture
    // registers no quality settings, so the option counts as off.
    EXPECT_FALSE(IsPassAllowedByQuality(1, *material));

    const float* first = nullptr;
    // The later pass is set up first, so that the property goes from 0 to 1 below and neither
    // value can be left over from the other call.
    SetupPassLighting(1, *material);
    first = GetGlobalPropertySheet(0)->GetFloats().Find(FastPropertyName("_FirstPass").index);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, 0.0f);
    // The pointer found above is read again without a new lookup, so the second setup is expected
    // to overwrite the value in place.
    SetupPassLighting(0, *material);
    EXPECT_EQ(*first, 1.0f);
}

TEST_F(ForwardRenderLoopTest, ARenderFromScriptUsesTheCamerasReplacementAndPutsTheStateBack)
{
    Shader* own = MakeShader(ShaderWithPasses("Test/Own", {""}, "\"RenderType\" = \"Opaque\""));
    Material* material = MakeMaterial(own);
    Shader* replacement = MakeShader("Shader \"Test/Replace\" { SubShader { Tags { \"RenderType\" = \"Opaque\" } "
                                     "Pass { } Pass { } } }");
    MakeDrawnBox("box", {0, 0, 5}, material);
    GameObject& otherObject = CreateGameObject("other", "Transform", "Camera", nullptr);
    m_Objects.push_back(otherObject.GetInstanceID());
    Camera* other = otherObject.QueryComponent<Camera>();
    // Another camera, the material's own pass and an unusual viewport are set up beforehand, so
    // that the checks can tell state that was put back from state that was merely left at a
    // default.
    m_Manager->SetCurrentCamera(other);
    m_Camera->SetReplacementShader(replacement, "RenderType");
    material->SetPass(0);
    m_Device->SetViewport(1, 2, 3, 4);

    // No replacement is passed in, so the two draws expected below must come from the shader set
    // on the camera.
    m_Camera->RenderFromScript(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, "");

    const std::vector<DrawEvent> replaced = {{"box", 0}, {"box", 1}};
    EXPECT_EQ(m_Draws, replaced);
    EXPECT_EQ(m_Manager->GetCurrentCamera(), other);
    // The box was drawn with the replacement, so finding the material's own shader here means that
    // the pass was set again afterwards.
    EXPECT_EQ(GetLastSetPass().shader, own);
    int viewport[4];
    m_Device->GetViewport(viewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{1, 2, 3, 4}));
    // One push and one pop show that the matrices were saved and restored as a pair.
    EXPECT_EQ(m_Device->CountOf("PushMatrices"), 1);
    EXPECT_EQ(m_Device->CountOf("PopMatrices"), 1);

    // Without a replacement the material's own pass draws, and nothing is put back.
    m_Camera->ResetReplacementShader();
    // RenderFromScript doesn't go through the fixture's Render, so both logs have to be emptied by
    // hand.
    m_Draws.clear();
    m_Device->calls.clear();
    m_Camera->RenderFromScript(RenderManagerCamera::kRenderFlagSetRenderTarget |
                                   RenderManagerCamera::kRenderFlagDontRestoreRenderState,
                               nullptr, "");
    const std::vector<DrawEvent> ownPass = {{"box", 0}};
    EXPECT_EQ(m_Draws, ownPass);
    // With the flag against restoring, the rendering camera stays current and no matrices are
    // pushed.
    EXPECT_EQ(m_Manager->GetCurrentCamera(), m_Camera);
    EXPECT_TRUE(StackAndImmediateCalls(*m_Device).empty());
}

// Moves the fixture's camera away from the origin, so that a skybox placed around the origin
// instead of the camera gives different matrices.
class SkyboxDrawingTest : public ForwardRenderLoopTest
{
protected:
    void SetUp() override
    {
        ForwardRenderLoopTest::SetUp();
        m_Camera->GetGameObject()->QueryComponent<Transform>()->SetPosition({1, 2, 3});
    }
};

TEST_F(SkyboxDrawingTest, OnePassDrawsTheWholeCubeAroundTheCamera)
{
    Material* sky = MakeMaterial(MakeShader("Shader \"Test/Sky\" { SubShader { Pass { } } }"));
    m_Camera->SetFarClipPlane(1000.0f);

    DrawSkybox(*m_Camera, sky, false, nullptr, "");

    // With the near plane at its usual place the model matrix is the one thing to save, so the
    // draw sits between a modelview push and pop.
    const std::vector<std::string> log = {"PushModelviewMatrix", "ImmediateBegin", "PopModelviewMatrix"};
    EXPECT_EQ(StackAndImmediateCalls(*m_Device), log);
    const std::vector<Matrix4x4f> multiplied = m_Device->MatricesOf("MultModelviewMatrix");
    ASSERT_EQ(multiplied.size(), 1u);
    const Matrix4x4f& model = multiplied[0];
    // The corner (1, 1, 1) lands at 576 plus the camera's position (1, 2, 3), and the opposite one
    // at -576 plus it. The corners are then 576 times the square root of 3, about 998, from the
    // camera, just inside the far plane at 1000.
    EXPECT_EQ(model.MultiplyPoint3({1, 1, 1}), (Vector3f{577, 578, 579}));
    EXPECT_EQ(model.MultiplyPoint3({-1, -1, -1}), (Vector3f{-575, -574, -573}));
    const std::vector<Vector3f> vertices = m_Device->ImmediateVertices();
    // Six faces of four corners each.
    ASSERT_EQ(vertices.size(), 24u);
    EXPECT_EQ(vertices[0], (Vector3f{-1, 1, 1}));
    EXPECT_EQ(vertices[23], (Vector3f{-1, -1, -1}));
    // With false as the third argument the sky leaves depth writing off; the six-pass test passes
    // true and finds it on.
    EXPECT_FALSE(m_Device->indirectDepthWrite);
}

TEST_F(SkyboxDrawingTest, SixPassesDrawOneFacePerPass)
{
    // The passes state a depth test and depth writes of their own, so the end of the test can tell
    // whether the drawing left them as they were.
    std::string text = "Shader \"Test/Sky6\" { SubShader { ";
    for (int face = 0; face < 6; ++face)
        text += "Pass { ZTest Less ZWrite On } ";
    Material* sky = MakeMaterial(MakeShader(text + "} }"));

    DrawSkybox(*m_Camera, sky, true, nullptr, "");

    // In contrast to the one-pass cube, these faces go through the dynamic vertex buffer, so they
    // are read from its chunks instead of the immediate vertices.
    const std::vector<std::vector<float>> quads = DynamicQuads(*m_Device);
    ASSERT_EQ(quads.size(), 6u);
    // First corner of each face: +Z, -Z, +X, -X, +Y, -Y.
    const float firstCorners[6][5] = {{-1, 1, 1, 0, 1}, {1, 1, -1, 0, 1},  {1, 1, 1, 0, 1},
                                      {-1, 1, -1, 0, 1}, {-1, 1, -1, 0, 1}, {-1, -1, 1, 0, 1}};
    // The first five floats of a quad are its first corner: x, y, z, u, v. Comparing them fixes
    // both the order of the faces and the corner each one starts from.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(std::vector<float>(quads[face].begin(), quads[face].begin() + 5),
                  std::vector<float>(firstCorners[face], firstCorners[face] + 5))
            << "face " << face;
    EXPECT_TRUE(m_Device->indirectDepthWrite);
    // The passes' own depth state is back after the faces.
    Shader* shader = sky->GetShader();
    // The passes belong to the shader and not to a single draw, so a state left changed here would
    // also apply to later draws with it.
    for (Pass* pass : shader->GetParsedShader()->GetSubShaders()[0]->GetPasses())
    {
        EXPECT_EQ(pass->depthCompare, kFuncLess);
        EXPECT_EQ(pass->depthWrite, 1);
    }
}

TEST_F(SkyboxDrawingTest, AFarNearPlaneIsPulledInAndTheProjectionRestored)
{
    Material* sky = MakeMaterial(MakeShader("Shader \"Test/Sky\" { SubShader { Pass { } } }"));
    m_Camera->SetFarClipPlane(1000.0f);
    m_Camera->SetNearClipPlane(200.0f);

    DrawSkybox(*m_Camera, sky, false, nullptr, "");

    // The projection changes here as well, so the full matrix stack is pushed instead of the
    // modelview matrix alone.
    const std::vector<std::string> log = {"PushMatrices", "ImmediateBegin", "PopMatrices"};
    EXPECT_EQ(StackAndImmediateCalls(*m_Device), log);
    const std::vector<Matrix4x4f> projections = m_Device->MatricesOf("SetProjectionMatrix");
    // The projection is set once. The old one comes back through PopMatrices and not through a
    // second call.
    ASSERT_EQ(projections.size(), 1u);
    Matrix4x4f expected;
    // The expected matrix is the camera's own projection with its near plane at 100 instead of
    // 200.
    m_Camera->GetImplicitProjectionMatrix(100.0f, expected);
    EXPECT_EQ(projections[0], expected);
}

TEST_F(SkyboxDrawingTest, NothingIsDrawnWithoutAMaterialOrAMatchingReplacement)
{
    Material* sky = MakeMaterial(MakeShader("Shader \"Test/Sky\" { SubShader { Pass { } } }"));
    Shader* replacement = MakeShader("Shader \"Test/R\" { SubShader { Tags { \"RenderType\" = \"Sky\" } Pass { } } }");

    // The first call has no material. The second has one, but its subshader lacks the RenderType
    // tag that the replacement is matched by.
    DrawSkybox(*m_Camera, nullptr, false, nullptr, "");
    DrawSkybox(*m_Camera, sky, false, replacement, "RenderType");

    EXPECT_TRUE(StackAndImmediateCalls(*m_Device).empty());
    // The model matrix is checked too, since the other helper leaves that call out.
    EXPECT_TRUE(m_Device->MatricesOf("MultModelviewMatrix").empty());
}

TEST_F(SkyboxDrawingTest, TheCameraDrawsTheLevelSkyboxForTheSkyboxClear)
{
    Material* sky = MakeMaterial(MakeShader("Shader \"Test/Sky\" { SubShader { Pass { } } }"));
    // The skybox comes from the render settings, so this goes the whole way from settings through
    // the camera to the device.
    m_Settings->SetSkybox(sky);
    m_Camera->SetClearFlags(kClearSkybox);

    m_Camera->Render(0, nullptr, "");
    EXPECT_EQ(m_Device->ImmediateVertices().size(), 24u);

    // The log adds up over renders, so the first sky's vertices must go before the second render
    // can show that a solid colour clear draws none.
    m_Device->calls.clear();
    m_Camera->SetClearFlags(kClearSolidColor);
    m_Camera->Render(0, nullptr, "");
    EXPECT_TRUE(m_Device->ImmediateVertices().empty());
}
} // namespace

namespace
{
// A pixel-lit pass with programs for every shadow kind, a base pass, and a caster pass.
const char* const kShadowedShaderText = R"(Shader "Test/Shadowed" {
  SubShader {
    Pass { Tags { "LightMode" = "PixelOrNone" } }
    Pass {
      Tags { "LightMode" = "Pixel" }
      Program "" {
        SubProgram { "!!ARBfp1.0 off" }
        SubProgram { Keywords { "SHADOWS_NATIVE" } "!!ARBfp1.0 native" }
        SubProgram { Keywords { "SHADOWS_SCREEN" } "!!ARBfp1.0 screen" }
        SubProgram { Keywords { "SHADOWS_CUBE" } "!!ARBfp1.0 cube" }
      }
    }
    Pass { Tags { "LightMode" = "ShadowCaster" } }
  }
})";

// Programs the recording device accepts without running them.
class AcceptedGpuProgram : public GpuProgram
{
public:
    explicit AcceptedGpuProgram(int kind) { m_Kind = kind; }
    void ApplyParameters(const GpuProgramParameters&) override {}
};

GpuProgram* CreateAcceptedProgram(const std::string&, const GpuProgramTextKind& kind, GpuProgramParameters&,
                                  ChannelAssigns&)
{
    // The factory accepts whatever text it gets and passes on just the kind. The caller receives a
    // newly allocated program.
    return new AcceptedGpuProgram(kind.kind);
}

// The enabled shadow keyword, or "off".
std::string ShadowModeNow()
{
    // The enabled keywords form a bit mask, and a keyword's index is its bit. If several shadow
    // keywords were on, the first in this list would be reported.
    for (const char* name : {"SHADOWS_NATIVE", "SHADOWS_CUBE", "SHADOWS_SCREEN"})
        if ((GetEnabledShaderKeywords() >> GetShaderKeywordIndex(name)) & 1)
            return name;
    return "off";
}

// Extends the loop's fixture with what shadow maps need: capabilities, accepted GPU programs, a
// render buffer manager and a quality level with shadows on. Its hook logs text lines into m_Log
// in place of the events in m_Draws.
class ShadowedRenderLoopTest : public ForwardRenderLoopTest
{
protected:
    void SetUp() override
    {
        ForwardRenderLoopTest::SetUp();
        // The whole structure is saved before the first change, so a capability added below needs
        // no restore of its own.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.hasRenderToRectTexture = true;
        gGraphicsCaps.hasFragmentPrograms = true;
        gGraphicsCaps.hasVertexPrograms = true;
        gGraphicsCaps.shaderCaps = 20;
        gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = true;
        gGraphicsCaps.maxRenderTextureSize = 2048;
        gGraphicsCaps.videoMemoryMB = 256.0f;
        // The programs' texts are OpenGL's: the device stands in for an OpenGL one.
        m_SavedRenderer = m_Device->rendererType;
        // The type is changed before a test makes its shaders, and the factory is registered for
        // the same type, so their programs reach CreateAcceptedProgram.
        m_Device->rendererType = kGfxRendererOpenGL;
        RegisterGpuProgramFactory(kGfxRendererOpenGL, &CreateAcceptedProgram);
        InitializeRenderBufferManager();
        m_Quality = static_cast<QualitySettings*>(
            CreateObjectOfClass(QualitySettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Quality->Reset();
        // The settings are placed in the context for the loop to find, then adjusted through the
        // level that is current.
        SetManagerInContext(ManagerContext::kQualitySettings, m_Quality);
        QualitySetting& level = m_Quality->GetLevel(m_Quality->GetCurrentIndex());
        level.shadows = 1;
        // A single cascade makes receivers sample the map directly, which the tests see as
        // SHADOWS_NATIVE; two cascades lead to SHADOWS_SCREEN with a perspective camera.
        level.shadowCascades = 1;
        level.shadowDistance = 50.0f;
        // Room for the two pixel lights that the tests use together.
        level.pixelLightCount = 4;

        // Each draw logs its pass with the shadow mode and whether it went into a texture.
        TestBoxRenderer::onRender = [this](TestBoxRenderer& renderer, int) {
            const bool offscreen = RenderTexture::GetActive() != nullptr;
            // A caster draw reads "ground into map SHADOWS_NATIVE" and an unshadowed draw to the
            // screen "ground off".
            m_Log.push_back(std::string(renderer.GetGameObject()->GetName()) + (offscreen ? " into map" : "") + " " +
                            ShadowModeNow());
        };
    }

    void TearDown() override
    {
        TestBoxRenderer::onRender = nullptr;
        // The base class resets the loop too, but it has to be gone before the render buffer
        // manager is cleaned up here.
        m_Loop.reset();
        // The context lets go of the settings before they are destroyed, so it is not left with a
        // dangling pointer.
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        DestroySingleObject(m_Quality);
        CleanupRenderBufferManager();
        RegisterGpuProgramFactory(kGfxRendererOpenGL, nullptr);
        m_Device->rendererType = m_SavedRenderer;
        gGraphicsCaps = m_SavedCaps;
        // The base goes last, because it destroys the device that the steps above still use.
        ForwardRenderLoopTest::TearDown();
    }

    Light* MakeShadowedLight(int type, const Quaternionf& rotation)
    {
        // The light is forced to be a pixel light, since the shader's shadow programs sit in its
        // Pixel pass.
        Light* light = MakeLight(kLightRenderModeForcePixel);
        light->SetType(type);
        light->SetShadowType(1);
        light->GetGameObject()->QueryComponent<Transform>()->SetRotation(rotation);
        return light;
    }

    void RenderLogged()
    {
        m_Log.clear();
        Render();
    }

    GraphicsCaps m_SavedCaps;
    int m_SavedRenderer = 0;
    QualitySettings* m_Quality = nullptr;
    std::vector<std::string> m_Log;
};
} // namespace

TEST_F(ShadowedRenderLoopTest, SecondShadowedLightDrawsAfterTheOpaqueQueuesBeforeTheCallbackAt2501)
{
    Material* shadowed = MakeMaterial(MakeShader(kShadowedShaderText));
    Material* glass = MakeMaterial(MakeShader(ShaderWithPasses("Test/Glass", {""}, "\"Queue\" = \"Transparent\"")));
    MakeDrawnBox("ground", {0, 0, 5}, shadowed);
    MakeDrawnBox("glass", {0, 0, 6}, glass);
    MakeShadowedLight(kLightDirectional, AxisAngleToQuaternion({1, 0, 0}, 0.6f));
    MakeShadowedLight(kLightDirectional, AxisAngleToQuaternion({0, 1, 0}, 0.5f));
    // The callback writes to a log of its own, which is used as a flag: once it is no longer
    // empty, the draws are marked as coming after the callback.
    std::vector<DrawEvent> callbacks;
    QueueLogCallback callback(callbacks);
    m_Manager->AddRenderCallback(&callback, 2501);
    TestBoxRenderer::onRender = [this, &callbacks](TestBoxRenderer& renderer, int) {
        const bool offscreen = RenderTexture::GetActive() != nullptr;
        m_Log.push_back(std::string(renderer.GetGameObject()->GetName()) + (offscreen ? " into map" : "") + " " + ShadowModeNow() +
                        (callbacks.empty() ? "" : " after callback"));
    };

    RenderLogged();
    m_Manager->RemoveRenderCallback(&callback);

    // The ground's base pass logs "off" and its Pixel pass once per light with that light's map.
    // The second light's lines carry no mark, so they came before the callback at 2501.
    const std::vector<std::string> expected = {
        // The first light's map, then the main sequence with its shadows.
        "ground into map SHADOWS_NATIVE",
        "ground off",
        "ground SHADOWS_NATIVE",
        // The second light's map and pass once the opaque queues are done.
        "ground into map SHADOWS_NATIVE",
        "ground SHADOWS_NATIVE",
        "glass off after callback",
    };
    EXPECT_EQ(m_Log, expected);
    ASSERT_EQ(m_Loop->GetPixelLightGroupCount(), 2);
    EXPECT_EQ(ShadowModeNow(), "off");
    // Both maps went back to the temporary pool.
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0);
}

TEST_F(ShadowedRenderLoopTest, LightsAndRenderersThatCastNoShadowsDrawUnshadowed)
{
    Material* shadowed = MakeMaterial(MakeShader(kShadowedShaderText));
    struct Case
    {
        const char* name;
        int lightType;
        int shadowType;
        bool castShadows;
        bool receiveShadows;
        int qualityShadows;
        std::vector<std::string> expected;
    };
    // An unshadowed box gives two lines, its base pass and its light pass. The shadowed case has a
    // third in front, for the draw into the map. The other rows change one condition of the first.
    const Case cases[] = {
        {"shadowed", kLightDirectional, 1, true, true, 1,
         {"box into map SHADOWS_NATIVE", "box off", "box SHADOWS_NATIVE"}},
        {"light without shadows", kLightDirectional, 0, true, true, 1, {"box off", "box off"}},
        {"quality level without shadows", kLightDirectional, 1, true, true, 0, {"box off", "box off"}},
        // A receiver whose only caster is itself, with casting off: no map to draw with.
        {"casting off", kLightDirectional, 1, false, true, 1, {"box off", "box off"}},
        {"receiving off", kLightDirectional, 1, true, false, 1, {"box off", "box off"}},
        // Cube rendering is missing on this device: point lights draw unshadowed.
        {"point light without cube rendering", kLightPoint, 1, true, true, 1, {"box off", "box off"}},
    };
    for (const Case& c : cases)
    {
        // The quality level outlives a round, so it is set anew for each case.
        m_Quality->GetLevel(m_Quality->GetCurrentIndex()).shadows = c.qualityShadows;
        TestBoxRenderer* box = MakeDrawnBox("box", {0, 0, 5}, shadowed);
        box->m_CastShadows = c.castShadows;
        box->m_ReceiveShadows = c.receiveShadows;
        Light* light = MakeShadowedLight(c.lightType, AxisAngleToQuaternion({1, 0, 0}, 0.6f));
        light->SetShadowType(c.shadowType);
        // The position matters for the point light, which this puts about 2.8 from the box. A
        // directional light is not affected by it.
        light->GetGameObject()->QueryComponent<Transform>()->SetPosition({0, 2, 3});
        const int textures = m_Device->CountOf("CreateRenderTexture");

        RenderLogged();

        EXPECT_EQ(m_Log, c.expected) << c.name;
        EXPECT_EQ(ShadowModeNow(), "off") << c.name;
        // Two expected lines mean no shadows, and then no render texture may have been created for
        // a map either.
        if (c.expected.size() == 2)
        {
            EXPECT_EQ(m_Device->CountOf("CreateRenderTexture"), textures) << c.name;
        }
        // Without this the next case would draw this box and count this light as well.
        DestroyGameObjectHierarchyImmediate(*box->GetGameObject());
        DestroyGameObjectHierarchyImmediate(*light->GetGameObject());
    }
}

TEST_F(ShadowedRenderLoopTest, CascadesAreCollectedOnScreenForPerspectiveCamerasOnly)
{
    // Gives the manager a window size, as the shadows collected on screen are laid out over it.
    m_Manager->SetWindowRect(Rectf{0.0f, 0.0f, 160.0f, 120.0f});
    m_Quality->GetLevel(m_Quality->GetCurrentIndex()).shadowCascades = 2;
    Material* shadowed = MakeMaterial(MakeShader(kShadowedShaderText));
    MakeDrawnBox("box", {0, 0, 5}, shadowed);
    MakeShadowedLight(kLightDirectional, AxisAngleToQuaternion({1, 0, 0}, 0.6f));
    struct Case
    {
        bool orthographic;
        const char* receiverMode;
    };
    // Both cameras use two cascades, so the projection is the one difference: perspective collects
    // the shadows on screen, orthographic samples the map itself.
    for (const Case& c : {Case{false, "SHADOWS_SCREEN"}, Case{true, "SHADOWS_NATIVE"}})
    {
        m_Camera->SetOrthographic(c.orthographic);
        RenderLogged();
        // Calling back on an empty vector is undefined, so an empty log must end the test here.
        ASSERT_FALSE(m_Log.empty()) << c.orthographic;
        // With one box and one light, the last draw is the Pixel pass that receives the shadows.
        EXPECT_EQ(m_Log.back(), std::string("box ") + c.receiverMode) << c.orthographic;
        EXPECT_EQ(ShadowModeNow(), "off");
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0);
    }
}
