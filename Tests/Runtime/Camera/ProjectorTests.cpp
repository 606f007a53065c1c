/*
 * Exercises a Projector's stored forms, its place in the render queues and its drawing, on a null
 * graphics device with a test render manager. Drawing is observed through a static callback: each
 * receiver box that is drawn appends its name and material index to m_Draws, and tests compare
 * that list. A test builds its scene with the Make helpers, then calls DrawProjector, which
 * applies pending renderer changes before it renders. The helpers record the IDs of what they
 * create, because teardown depends on those lists and their order.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/Runtime/Camera/StoredProjectorForms.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The expected layout of a newly created projector, one field per line in stored order. Changing a
// field's name, type, version, flags or alignment in the serialized form means changing this table
// too.
const char* const kProjectorForm = R"(Projector Base version=2
  PPtr<GameObject> m_GameObject flags=0x10061
  bool m_Enabled flags=1 align
  float m_NearClipPlane flags=0x800
  float m_FarClipPlane flags=0x800
  float m_FieldOfView flags=0x800
  float m_AspectRatio
  bool m_Orthographic align
  float m_OrthographicSize
  PPtr<Material> m_Material flags=0x800
  BitField m_IgnoreLayers version=2
)";

class ProjectorTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        // The graphics device is created before the render manager and outlives it: TearDown
        // destroys the manager and then the device.
        RendererSceneTest::SetUp();
        RegisterNullGfxDeviceCreator();
        {
            CapturedOutput quiet;
            GfxDeviceChoice choice;
            choice.rendererSetting = kGfxRendererSettingNull;
            ASSERT_TRUE(CreateGfxDevice(choice));
        }
        m_Manager = MakeTestRenderManager(160.0f, 120.0f);
        // The callback is static but captures this fixture, so TearDown has to clear it before the
        // fixture goes away. A later draw would otherwise write into a dead m_Draws.
        TestBoxRenderer::onRender = [this](TestBoxRenderer& box, int index) {
            m_Draws.push_back(box.GetGameObject()->GetName() + std::string("/") + std::to_string(index));
        };
    }

    void TearDown() override
    {
        TestBoxRenderer::onRender = nullptr;
        RendererSceneTest::TearDown();
        // MakeMaterial stores a shader's ID ahead of its material's, so walking backwards destroys
        // each material before the shader it uses.
        for (auto id = m_Assets.rbegin(); id != m_Assets.rend(); ++id)
            DestroySingleObject(DereferencePPtr(*id));
        DestroyTestRenderManager(m_Manager);
        DestroyGfxDevice();
    }

    // The pose is set before Activate(0). No material is assigned yet, so the projector joins at
    // the queue used for none; a test that cares about the material's queue must disable and
    // re-enable the projector after assigning one.
    Projector* MakeProjector(const Vector3f& position, const Quaternionf& rotation)
    {
        GameObject& gameObject = CreateGameObject("projector", "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        gameObject.QueryComponent<Transform>()->SetRotation(rotation);
        std::string error;
        auto* projector = static_cast<Projector*>(AddComponent(gameObject, Projector::kClassID, nullptr, &error));
        EXPECT_NE(projector, nullptr) << error;
        gameObject.Activate(0);
        return projector;
    }

    Camera* MakeCamera(const Vector3f& position, const Quaternionf& rotation)
    {
        GameObject& gameObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        gameObject.QueryComponent<Transform>()->SetRotation(rotation);
        gameObject.Activate(0);
        return gameObject.QueryComponent<Camera>();
    }

    // Builds a shader from the text and a material on top of it. A text that fails to parse is
    // reported with its source but does not stop the test. The two IDs must be stored shader
    // first, since TearDown walks the list in reverse.
    Material* MakeMaterial(const std::string& shaderText)
    {
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(shader->GetInstanceID());
        EXPECT_TRUE(shader->SetScriptText(shaderText)) << shaderText;
        Material* material = Material::CreateWithShader(shader, 0);
        m_Assets.push_back(material->GetInstanceID());
        return material;
    }

    TestBoxRenderer* MakeReceiver(const char* name, const Vector3f& position, int layer,
                                  const std::vector<Material*>& materials)
    {
        TestBoxRenderer* box = MakeBox(name, position, layer);
        // The slots have to exist before they can be filled, so the count comes first. The
        // position in the list becomes the index that shows up in the draw names.
        box->SetMaterialCount(static_cast<int>(materials.size()));
        for (std::size_t i = 0; i < materials.size(); ++i)
            box->SetMaterial(static_cast<int>(i), PPtr<Material>(materials[i]));
        return box;
    }

    // Runs the projector as the camera's queues would.
    std::vector<std::string> DrawProjector(Projector& projector, Camera& camera)
    {
        // Boxes and projectors a test has just made or changed are brought up to date first. The
        // current camera is set only around Render, and m_Draws is emptied so that draws from an
        // earlier call cannot leak into the returned copy.
        UpdateChangedRenderers();
        m_Manager->SetCurrentCamera(&camera);
        m_Draws.clear();
        projector.Render(projector.GetRegisteredQueue(), nullptr, std::string());
        m_Manager->SetCurrentCamera(nullptr);
        return m_Draws;
    }

    RenderManager* m_Manager = nullptr;
    std::vector<std::int32_t> m_Assets;
    std::vector<std::string> m_Draws;
};

const char* const kPlainShader = R"(Shader "Test/Plain" { SubShader { Pass { } } })";
const char* const kIgnoringShader =
    R"(Shader "Test/Ignoring" { SubShader { Tags { "IgnoreProjector" = "True" } Pass { } } })";

// A quarter turn about x (1.5707964 is half of pi) swings the forward axis from +z to -y, so a
// projector at y = 5 faces the origin from above.
Quaternionf LookingDown()
{
    return AxisAngleToQuaternion(Vector3f{1.0f, 0.0f, 0.0f}, 1.5707964f);
}
} // namespace

TEST_F(ProjectorTest, StoredFormAndOlderForms)
{
    EXPECT_TRUE(NewObjectMatchesTable(Projector::kClassID, kProjectorForm));

    Projector* projector = MakeProjector(Vector3f::zero, Quaternionf::identity);
    Material* material = MakeMaterial(kPlainShader);

    // Only the two references are filled in here; the other values checked below are the ones the
    // record type starts with. The owner is one of the stored fields, so the record must name the
    // projector's real game object before it is read back.
    StoredProjectorVersion1 version1;
    version1.gameObject = PPtr<GameObject>(projector->GetGameObject());
    version1.material = PPtr<Material>(material);
    ReadObjectSafe(TreeOf<StoredProjectorVersion1>(), WriteNative(version1), *projector, 0);
    EXPECT_EQ(projector->GetNearClipPlane(), 2.0f);
    EXPECT_EQ(projector->GetFarClipPlane(), 300.0f);
    EXPECT_EQ(projector->GetFieldOfView(), 35.0f);
    EXPECT_EQ(projector->GetAspectRatio(), 1.5f);
    EXPECT_TRUE(projector->GetOrthographic());
    // A size absent from this old record reads as 100, while Reset gives 10, so the two defaults
    // must stay separate.
    EXPECT_EQ(projector->GetOrthographicSize(), 100.0f) << "the record's default for a missing field";
    EXPECT_EQ(projector->GetMaterial(), material);
    EXPECT_EQ(projector->GetIgnoreLayers(), 0x30u);

    StoredProjectorOldNames oldNames;
    oldNames.gameObject = version1.gameObject;
    // This reads into the same projector, so each value has to replace what the first record left.
    // The material set earlier becomes null, and the ignored layers go from 4 and 5 (0x30) to
    // layer 2 alone (0x4).
    ReadObjectSafe(TreeOf<StoredProjectorOldNames>(), WriteNative(oldNames), *projector, 0);
    EXPECT_EQ(projector->GetNearClipPlane(), 0.5f);
    EXPECT_EQ(projector->GetFarClipPlane(), 40.0f);
    EXPECT_EQ(projector->GetAspectRatio(), 2.0f);
    EXPECT_TRUE(projector->GetOrthographic());
    EXPECT_EQ(projector->GetOrthographicSize(), 7.0f);
    EXPECT_EQ(projector->GetMaterial(), nullptr);
    EXPECT_EQ(projector->GetIgnoreLayers(), 0x4u);
}

TEST_F(ProjectorTest, ResetKeepsTheMaterialAndANonMaterialReadsAsNone)
{
    Projector* projector = MakeProjector(Vector3f::zero, Quaternionf::identity);
    Material* material = MakeMaterial(kPlainShader);
    projector->SetMaterialInstanceID(material->GetInstanceID());
    projector->SetFarClipPlane(5.0f);
    projector->SetIgnoreLayers(3);
    // The far plane and layer mask were moved off their defaults above, so the checks show that
    // Reset really writes them, while the material reference survives.
    projector->Reset();
    EXPECT_EQ(projector->GetFarClipPlane(), 100.0f);
    EXPECT_EQ(projector->GetNearClipPlane(), 0.1f);
    EXPECT_EQ(projector->GetFieldOfView(), 60.0f);
    EXPECT_EQ(projector->GetOrthographicSize(), 10.0f);
    EXPECT_EQ(projector->GetIgnoreLayers(), 0u);
    EXPECT_EQ(projector->GetMaterial(), material);

    // A shader's ID stored where a material belongs.
    projector->SetMaterialInstanceID(material->GetShader()->GetInstanceID());
    // The ID still finds a loaded object, so a null result here means the getter checks the
    // object's class and not just its existence.
    EXPECT_EQ(projector->GetMaterial(), nullptr);
}

TEST_F(ProjectorTest, JoinsTheRenderManagerAtItsMaterialsQueue)
{
    struct Case
    {
        const char* name;
        const char* queueTag;
        int expected;
    };
    // ShaderLab's Geometry queue is 2000, yet a projector with it joins at 2501, the same place as
    // one with no material. Later queues such as 3000 and 4000 are kept as they are.
    const Case cases[] = {
        {"geometry queue", "Geometry", 2501},
        {"no material", nullptr, 2501},
        {"transparent queue", "Transparent", 3000},
        {"overlay queue", "Overlay", 4000},
    };
    for (const Case& c : cases)
    {
        Projector* projector = MakeProjector(Vector3f::zero, Quaternionf::identity);
        if (c.queueTag != nullptr)
        {
            Material* material = MakeMaterial(std::string("Shader \"Test/Queued\" { SubShader { Tags { \"Queue\" = \"") +
                                              c.queueTag + "\" } Pass { } } }");
            projector->SetMaterialInstanceID(material->GetInstanceID());
            // The queue is taken when the projector joins.
            projector->SetEnabled(false);
            projector->SetEnabled(true);
        }
        EXPECT_EQ(projector->GetRegisteredQueue(), c.expected) << c.name;
        const auto& callbacks = m_Manager->GetRenderCallbacks();
        const auto found = callbacks.find(c.expected);
        EXPECT_TRUE(found != callbacks.end()) << c.name;
        // Leaving resets the queue to -1 and removes the manager's entry. The map must then be
        // empty, so a projector from an earlier case may not still be joined.
        projector->SetEnabled(false);
        EXPECT_EQ(projector->GetRegisteredQueue(), -1) << c.name;
        EXPECT_TRUE(m_Manager->GetRenderCallbacks().empty()) << c.name;
    }
}

TEST(ProjectorVersionTest, ContentBefore21a1IsLegacy)
{
    struct Case
    {
        const char* version;
        bool legacy;
    };
    // 2.1a1 is the boundary and already counts as new, so the alpha suffix must not make it
    // compare like 2.0.2.
    for (const Case& c : {Case{"1.6.0", true}, Case{"2.0.2", true}, Case{"2.1a1", false}, Case{"2.1.0", false},
                          Case{"2.6.1", false}})
        EXPECT_EQ(IsLegacyProjectorContent(c.version), c.legacy) << c.version;
}

TEST_F(ProjectorTest, DrawsEveryReceiverMaterialInsideItsFrustumExceptIgnoredOnes)
{
    Camera* camera = MakeCamera(Vector3f{0.0f, 3.0f, -20.0f}, Quaternionf::identity);
    Projector* projector = MakeProjector(Vector3f{0.0f, 5.0f, 0.0f}, LookingDown());
    projector->SetOrthographic(true);
    projector->SetOrthographicSize(3.0f);
    Material* decal = MakeMaterial(kPlainShader);
    projector->SetMaterialInstanceID(decal->GetInstanceID());
    Material* plain = MakeMaterial(kPlainShader);
    Material* ignoring = MakeMaterial(kIgnoringShader);
    // The middle slot's shader carries the IgnoreProjector tag, so slots 0 and 2 are drawn and
    // slot 1 is skipped. One material used in two slots is drawn once for each.
    MakeReceiver("under", Vector3f{0.0f, 0.0f, 0.0f}, 0, {plain, ignoring, plain});
    // At x = 1 this box is within the half-width of 3, so only the layer mask can keep it out.
    MakeReceiver("ignored layer", Vector3f{1.0f, 0.0f, 0.0f}, 4, {plain});
    MakeReceiver("outside", Vector3f{8.0f, 0.0f, 0.0f}, 0, {plain});
    // From y = 5 down to y = -200 is 205 units, past the far plane of 100.
    MakeReceiver("beyond far", Vector3f{0.0f, -200.0f, 0.0f}, 0, {plain});
    projector->SetIgnoreLayers(1u << 4);

    EXPECT_EQ(DrawProjector(*projector, *camera), (std::vector<std::string>{"under/0", "under/2"}));

    // The material's matrices map the receiver into the projector's frustum: the point under
    // the projector at the middle of the texture, the frustum's side at its edge, the
    // distance along the axis divided by the far plane.
    const Matrix4x4f toTexture = decal->GetMatrix(FastPropertyName("_Projector").index);
    // Rendering writes these matrices into the projector's own material, so they can be read only
    // after DrawProjector has run.
    const Matrix4x4f toDistance = decal->GetMatrix(FastPropertyName("_ProjectorDistance").index);
    const Matrix4x4f toClip = decal->GetMatrix(FastPropertyName("_ProjectorClip").index);
    Vector3f center;
    ASSERT_TRUE(toTexture.PerspectiveMultiplyPoint3(Vector3f::zero, center));
    EXPECT_NEAR(center.x, 0.5f, 1e-5f);
    EXPECT_NEAR(center.y, 0.5f, 1e-5f);
    Vector3f side;
    // With a half-width of 3, x = 3 maps to (3 / 3 + 1) / 2 = 1, the texture's edge.
    ASSERT_TRUE(toTexture.PerspectiveMultiplyPoint3(Vector3f{3.0f, 0.0f, 0.0f}, side));
    EXPECT_NEAR(side.x, 1.0f, 1e-5f);
    EXPECT_NEAR(toDistance.MultiplyPoint3(Vector3f::zero).x, 5.0f / 100.0f, 1e-5f);
    // Unlike the plain distance, this value starts from 0 at the near plane and reaches 1 at the
    // far plane: 4.9 / 99.9, about 0.049. Both results are carried in x.
    EXPECT_NEAR(toClip.MultiplyPoint3(Vector3f::zero).x, (5.0f - 0.1f) / (100.0f - 0.1f), 1e-5f);
}

TEST_F(ProjectorTest, DegenerateProjectionsAndHiddenLayersDrawNothing)
{
    Camera* camera = MakeCamera(Vector3f{0.0f, 3.0f, -20.0f}, Quaternionf::identity);
    Material* decal = MakeMaterial(kPlainShader);
    Material* plain = MakeMaterial(kPlainShader);
    MakeReceiver("under", Vector3f::zero, 0, {plain});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        bool orthographic;
        float nearPlane, farPlane, fieldOfView, aspect, size;
        bool draws;
    };
    // The first row is the working setup and the others each break it in one way. Equal planes
    // leave no depth to divide by. In the far plane row near is still below far, so comparing the
    // planes is not enough. NaN and infinity can pass simple comparisons, so the values must also
    // be finite. Size matters only when orthographic, hence the flag in those rows.
    const Case cases[] = {
        {"perspective", false, 0.1f, 100.0f, 60.0f, 1.0f, 3.0f, true},
        {"near equal to far", false, 10.0f, 10.0f, 60.0f, 1.0f, 3.0f, false},
        {"far plane of 0", false, -1.0f, 0.0f, 60.0f, 1.0f, 3.0f, false},
        {"field of view of 0", false, 0.1f, 100.0f, 0.0f, 1.0f, 3.0f, false},
        {"aspect of 0", true, 0.1f, 100.0f, 60.0f, 0.0f, 3.0f, false},
        {"size of 0", true, 0.1f, 100.0f, 60.0f, 1.0f, 0.0f, false},
        {"NaN near plane", false, nan, 100.0f, 60.0f, 1.0f, 3.0f, false},
        {"infinite size", true, 0.1f, 100.0f, 60.0f, 1.0f, std::numeric_limits<float>::infinity(), false},
    };
    for (const Case& c : cases)
    {
        Projector* projector = MakeProjector(Vector3f{0.0f, 5.0f, 0.0f}, LookingDown());
        projector->SetMaterialInstanceID(decal->GetInstanceID());
        projector->SetOrthographic(c.orthographic);
        projector->SetNearClipPlane(c.nearPlane);
        projector->SetFarClipPlane(c.farPlane);
        projector->SetFieldOfView(c.fieldOfView);
        projector->SetAspectRatio(c.aspect);
        projector->SetOrthographicSize(c.size);
        // One box with one material slot gives exactly one draw when the projection is usable.
        EXPECT_EQ(DrawProjector(*projector, *camera).size(), c.draws ? 1u : 0u) << c.name;
        // Takes this projector out of the manager's queue before the next case adds its own.
        projector->SetEnabled(false);
    }

    // A camera that does not see the projector's layer draws none of it.
    Projector* projector = MakeProjector(Vector3f{0.0f, 5.0f, 0.0f}, LookingDown());
    projector->SetMaterialInstanceID(decal->GetInstanceID());
    // ~1u clears only bit 0, hiding layer 0 and leaving the other layers visible.
    camera->SetCullingMask(~1u);
    EXPECT_TRUE(DrawProjector(*projector, *camera).empty());
}
