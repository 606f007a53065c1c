// Mesh filters, mesh renderers and the mesh-drawing helpers on the recording device, whose
// vertex buffers log each draw: which index range, which channels and under which modelview.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshDrawing.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Filters/Particles/MeshParticleEmitter.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace
{
struct DrawRecord
{
    int firstIndexByte;
    int indexCount;
    bool strip;
    int vertexCount;
    std::uint32_t targets;
    Matrix4x4f modelview;
};

RecordingGfxDevice& Device()
{
    return static_cast<RecordingGfxDevice&>(GetGfxDevice());
}

// The buffer draws of the device's log, with the modelview each drew with.
std::vector<DrawRecord> Draws()
{
    std::vector<DrawRecord> draws;
    for (const GfxDeviceCall& call : Device().CallsNamed("DrawVBO"))
    {
        const std::vector<float>& v = call.values;
        DrawRecord record{static_cast<int>(v[0]), static_cast<int>(v[1]), v[2] != 0.0f, static_cast<int>(v[5]),
                          static_cast<std::uint32_t>(v[6]), {}};
        std::copy(v.begin() + 7, v.begin() + 23, record.modelview.m_Data);
        draws.push_back(record);
    }
    return draws;
}

void ClearDraws()
{
    Device().calls.clear();
}

// Three sub-meshes of one, two and three triangles over four vertices, told apart by
// their index counts.
void FillThreeSubMeshes(Mesh& mesh)
{
    const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh.SetVertices(vertices, 4);
    mesh.SetSubMeshCount(3);
    const std::uint32_t triangles[] = {0, 2, 1, 2, 3, 1, 0, 1, 3};
    for (int subMesh = 0; subMesh < 3; ++subMesh)
        mesh.SetTriangles(triangles, 3 * (subMesh + 1), subMesh, false);
    mesh.RecalculateBounds();
}

bool MatricesNear(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (std::abs(a[i] - b[i]) > 1e-5f)
            return false;
    return true;
}

class MeshRendererTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        RegisterGfxDeviceCreator(kGfxDeviceKindNull, &CreateRecordingGfxDevice);
        {
            CapturedOutput quiet;
            GfxDeviceChoice choice;
            choice.rendererSetting = kGfxRendererSettingNull;
            ASSERT_TRUE(CreateGfxDevice(choice));
        }
        m_Manager = MakeTestRenderManager();
        // A lit pass reads positions and normals.
        m_Shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        ASSERT_TRUE(m_Shader->SetScriptText("Shader \"Test/Lit\" { SubShader { Pass { Lighting On } } }"));
        m_Material = Material::CreateWithShader(m_Shader, 0);
        ASSERT_TRUE(m_Material->SetPass(0));
        m_Mesh = NewMesh();
        FillThreeSubMeshes(*m_Mesh);
        ClearDraws();
    }

    void TearDown() override
    {
        RendererSceneTest::TearDown();
        for (auto id = m_Meshes.rbegin(); id != m_Meshes.rend(); ++id)
            DestroySingleObject(DereferencePPtr(*id));
        DestroySingleObject(m_Material);
        DestroySingleObject(m_Shader);
        DestroyTestRenderManager(m_Manager);
        DestroyGfxDevice();
        RegisterNullGfxDeviceCreator();
    }

    Mesh* NewMesh()
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Meshes.push_back(mesh->GetInstanceID());
        return mesh;
    }

    // An active game object with the named components.
    GameObject& MakeObject(const char* name, const char* first, const char* second = nullptr)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", first, second, nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        return gameObject;
    }

    // The index counts of the draws, in order.
    static std::vector<int> DrawnIndexCounts()
    {
        std::vector<int> counts;
        for (const DrawRecord& draw : Draws())
            counts.push_back(draw.indexCount);
        return counts;
    }

    RenderManager* m_Manager = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Mesh* m_Mesh = nullptr;
    std::vector<std::int32_t> m_Meshes;
};

TEST_F(MeshRendererTest, SubMeshIndicesFromScriptsDrawTheLastPastTheEndAndNothingBelowZero)
{
    struct Case
    {
        int index;
        // Index count of the sub-mesh drawn; 0 for no draw.
        int drawnIndexCount;
    };
    const Case cases[] = {{0, 3}, {1, 6}, {2, 9}, {3, 9}, {1000, 9}, {-2, 0}, {INT_MIN, 0}};
    for (const Case& c : cases)
    {
        ClearDraws();
        DrawMeshWithCurrentPass(*m_Mesh, c.index);
        const std::vector<int> expected = c.drawnIndexCount != 0 ? std::vector<int>{c.drawnIndexCount} : std::vector<int>{};
        EXPECT_EQ(DrawnIndexCounts(), expected) << "sub-mesh index " << c.index;
    }
    // The draw starts at the sub-mesh's first index and covers the mesh's vertices.
    ClearDraws();
    DrawMeshWithCurrentPass(*m_Mesh, 2);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].firstIndexByte, static_cast<int>(m_Mesh->m_SubMeshes[2].firstByte));
    EXPECT_EQ(Draws()[0].vertexCount, 4);
    EXPECT_FALSE(Draws()[0].strip);

    Mesh* empty = NewMesh();
    ClearDraws();
    DrawMeshWithCurrentPass(*empty, 0);
    DrawMeshNow(*empty, Vector3f::zero, Quaternionf::identity, -1);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(MeshRendererTest, ChannelsTheMeshCannotSupplyAreLeftUnbound)
{
    DrawMeshWithCurrentPass(*m_Mesh, 0);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_NE(Draws()[0].targets & (1u << kVertexCompVertex), 0u);
    EXPECT_EQ(Draws()[0].targets & (1u << kVertexCompNormal), 0u) << "the mesh has no normals";

    const Vector3f normals[] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    ASSERT_TRUE(m_Mesh->SetNormals(normals, 4));
    ClearDraws();
    DrawMeshWithCurrentPass(*m_Mesh, 0);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_NE(Draws()[0].targets & (1u << kVertexCompNormal), 0u);
}

TEST_F(MeshRendererTest, DrawMeshNowPlacesTheMeshInTheCurrentCameraViewAndRestoresTheModelview)
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f before;
    before.SetTranslate(Vector3f{7, 8, 9});
    device.SetModelviewMatrix(before);
    const Vector3f position{1, 2, 3};
    const Quaternionf rotation = AxisAngleToQuaternion({0, 1, 0}, 0.5f);
    Matrix4x4f placement;
    placement.SetTR(position, rotation);

    // Without a current camera the mesh lands in the modelview as it was; -1 draws all.
    DrawMeshNow(*m_Mesh, position, rotation, -1);
    EXPECT_EQ(DrawnIndexCounts(), (std::vector<int>{3, 6, 9}));
    Matrix4x4f expected = before;
    expected.MultiplyInPlace(placement);
    for (const DrawRecord& draw : Draws())
        EXPECT_TRUE(MatricesNear(draw.modelview, expected));
    Matrix4x4f after;
    device.GetModelviewMatrix(after);
    EXPECT_TRUE(MatricesNear(after, before));

    // With one, its world-to-camera matrix replaces the modelview for the draw.
    GameObject& cameraObject = MakeObject("camera", "Camera");
    cameraObject.QueryComponent<Transform>()->SetPosition({0, 0, -10});
    auto* camera = cameraObject.QueryComponent<Camera>();
    m_Manager->SetCurrentCamera(camera);
    Matrix4x4f matrix;
    matrix.SetTRS(position, rotation, Vector3f{2, 2, 2});
    ClearDraws();
    DrawMeshNowWithMatrix(*m_Mesh, matrix, 1);
    m_Manager->SetCurrentCamera(nullptr);
    ASSERT_EQ(DrawnIndexCounts(), (std::vector<int>{6}));
    expected = camera->GetWorldToCameraMatrix();
    expected.MultiplyInPlace(matrix);
    EXPECT_TRUE(MatricesNear(Draws()[0].modelview, expected));
    device.GetModelviewMatrix(after);
    EXPECT_TRUE(MatricesNear(after, before));
}

TEST_F(MeshRendererTest, TheFilterHandsItsMeshToTheRendererWhicheverComesFirst)
{
    // Renderer first, then the filter is given the mesh.
    GameObject& first = MakeObject("first", "MeshFilter", "MeshRenderer");
    first.QueryComponent<MeshFilter>()->SetMesh(m_Mesh);
    auto* firstRenderer = first.QueryComponent<MeshRenderer>();
    EXPECT_EQ(firstRenderer->GetCachedMesh(), m_Mesh);
    AABB bounds;
    firstRenderer->GetLocalAABB(bounds);
    EXPECT_EQ(bounds, m_Mesh->m_LocalAABB);

    // Filter with a mesh first; a renderer added later picks it up.
    GameObject& second = MakeObject("second", "MeshFilter");
    second.QueryComponent<MeshFilter>()->SetMesh(m_Mesh);
    std::string error;
    auto* secondRenderer = static_cast<MeshRenderer*>(AddComponent(second, MeshRenderer::kClassID, nullptr, &error));
    ASSERT_NE(secondRenderer, nullptr) << error;
    EXPECT_EQ(secondRenderer->GetSharedMesh(), m_Mesh->GetInstanceID());
    EXPECT_EQ(secondRenderer->GetCachedMesh(), m_Mesh);

    // Each material index draws its own sub-mesh.
    secondRenderer->Render(1);
    EXPECT_EQ(DrawnIndexCounts(), (std::vector<int>{6}));
}

// The mesh particle emitter takes the filter's mesh the same ways: at load, when added
// later, and on every change of the filter's mesh.
TEST_F(MeshRendererTest, TheFilterHandsItsMeshToTheMeshParticleEmitter)
{
    Mesh* other = NewMesh();
    GameObject& both = MakeObject("both", "MeshFilter", "MeshParticleEmitter");
    auto* filter = both.QueryComponent<MeshFilter>();
    auto* emitter = both.QueryComponent<MeshParticleEmitter>();
    filter->SetMesh(m_Mesh);
    EXPECT_EQ(emitter->GetMesh().GetInstanceID(), m_Mesh->GetInstanceID());
    filter->SetMesh(other);
    EXPECT_EQ(emitter->GetMesh().GetInstanceID(), other->GetInstanceID());

    // Loaded with nothing stored in the emitter.
    emitter->SetMesh(PPtr<Mesh>());
    filter->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(emitter->GetMesh().GetInstanceID(), other->GetInstanceID());

    GameObject& later = MakeObject("later", "MeshFilter");
    later.QueryComponent<MeshFilter>()->SetMesh(m_Mesh);
    std::string error;
    auto* added = static_cast<MeshParticleEmitter*>(AddComponent(later, MeshParticleEmitter::kClassID, nullptr, &error));
    ASSERT_NE(added, nullptr) << error;
    EXPECT_EQ(added->GetMesh().GetInstanceID(), m_Mesh->GetInstanceID());
}

TEST_F(MeshRendererTest, ReferencesThatAreNoLiveMeshDrawNothing)
{
    GameObject& gameObject = MakeObject("object", "MeshFilter", "MeshRenderer");
    auto* filter = gameObject.QueryComponent<MeshFilter>();
    auto* renderer = gameObject.QueryComponent<MeshRenderer>();

    // An object of another class under the ID (a script can store any ID).
    filter->SetSharedMesh(m_Material->GetInstanceID());
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    renderer->Render(0);
    AABB bounds;
    renderer->GetLocalAABB(bounds);
    EXPECT_EQ(bounds, (AABB{Vector3f::zero, Vector3f::zero}));

    // A mesh that is destroyed.
    Mesh* doomed = NewMesh();
    FillThreeSubMeshes(*doomed);
    filter->SetMesh(doomed);
    ASSERT_EQ(renderer->GetCachedMesh(), doomed);
    m_Meshes.pop_back();
    DestroySingleObject(doomed);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    renderer->Render(0);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(MeshRendererTest, AScaledRendererDrawsACopyRebuiltOnlyWhenScaleOrMeshChange)
{
    GameObject& parent = CreateGameObject("parent", "Transform", nullptr);
    m_Objects.push_back(parent.GetInstanceID());
    GameObject& child = MakeObject("child", "MeshFilter", "MeshRenderer");
    auto* parentTransform = parent.QueryComponent<Transform>();
    child.QueryComponent<Transform>()->SetParent(parentTransform);
    parentTransform->SetLocalScale({2, 1, 1});
    child.QueryComponent<MeshFilter>()->SetMesh(m_Mesh);
    auto* renderer = child.QueryComponent<MeshRenderer>();

    renderer->Render(0);
    Mesh* scaled = renderer->GetScaledMesh();
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->GetHideFlags(), 13);
    ASSERT_EQ(scaled->GetVertexCount(), 4);
    EXPECT_FLOAT_EQ(scaled->m_Vertices[3].x, 2.0f);
    EXPECT_FLOAT_EQ(scaled->m_Vertices[3].y, 1.0f);

    // Nothing changed: the copy is drawn as it is (a mark left in it survives).
    scaled->m_Vertices[0].z = 42.0f;
    renderer->Render(0);
    EXPECT_EQ(renderer->GetScaledMesh(), scaled);
    EXPECT_FLOAT_EQ(scaled->m_Vertices[0].z, 42.0f);

    // Editing the shared mesh rebuilds the copy on the next draw.
    const Vector3f moved[] = {{0, 0, 0}, {3, 0, 0}, {0, 1, 0}, {3, 1, 0}};
    ASSERT_TRUE(m_Mesh->SetVertices(moved, 4));
    renderer->Render(0);
    EXPECT_FLOAT_EQ(scaled->m_Vertices[0].z, 0.0f);
    EXPECT_FLOAT_EQ(scaled->m_Vertices[1].x, 6.0f);

    // Back at unit scale the copy is destroyed and the shared mesh drawn.
    const std::int32_t scaledID = scaled->GetInstanceID();
    parentTransform->SetLocalScale({1, 1, 1});
    renderer->Render(0);
    EXPECT_EQ(renderer->GetScaledMesh(), nullptr);
    EXPECT_EQ(FindLoadedObjectByInstanceID(scaledID), nullptr);
}
} // namespace
