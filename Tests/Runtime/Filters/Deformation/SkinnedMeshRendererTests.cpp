// The skinned mesh renderer on the null device, whose vertex buffers keep what is written
// into them, with the scheduler's real worker threads.

#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tools/DataWriter/Deformation/SkinnedRendererDescription.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Mesh/MeshDescription.h"
#include "Tests/TestSupport/CountedAllocations.h"
#include "Tests/Runtime/Filters/Deformation/SkinnedRibbon.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace skin_test;

namespace
{
constexpr float kPositionTolerance = 1e-5f;
constexpr int kDrawnChannels = kMeshChannelPosition | kMeshChannelNormal | kMeshChannelUV;

class SkinnedMeshRendererTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        RegisterNullGfxDeviceCreator();
        bool created = false;
        {
            CapturedOutput quiet;
            GfxDeviceChoice choice;
            choice.rendererSetting = kGfxRendererSettingNull;
            created = CreateGfxDevice(choice);
        }
        ASSERT_TRUE(created);
        m_Scheduler = std::make_unique<JobScheduler>(3, 4);
        m_Mesh = NewMesh();
        FillRibbon(*m_Mesh);
    }

    void TearDown() override
    {
        RendererSceneTest::TearDown();
        for (auto id = m_Meshes.rbegin(); id != m_Meshes.rend(); ++id)
            DestroySingleObject(FindLoadedObjectByInstanceID(*id));
        if (m_Quality != nullptr)
        {
            SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
            DestroySingleObject(m_Quality);
        }
        m_Scheduler.reset();
        DestroyGfxDevice();
    }

    Mesh* NewMesh()
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Meshes.push_back(mesh->GetInstanceID());
        return mesh;
    }

    Transform& MakeBone(const char* name, const Vector3f& position)
    {
        GameObject& bone = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(bone.GetInstanceID());
        bone.QueryComponent<Transform>()->SetPosition(position);
        return *bone.QueryComponent<Transform>();
    }

    // A renderer of the ribbon at the origin with its two bones at rest; 2 bones per vertex.
    SkinnedMeshRenderer& MakeRibbonRenderer(const char* name = "Ribbon")
    {
        Transform& first = MakeBone("Bone0", Vector3f{0, 0, 0});
        Transform& second = MakeBone("Bone1", Vector3f{1, 0, 0});
        m_SecondBones.push_back(&second);
        GameObject& gameObject = CreateGameObject(name, "Transform", "SkinnedMeshRenderer", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        auto& renderer = *gameObject.QueryComponent<SkinnedMeshRenderer>();
        renderer.SetQuality(2);
        renderer.SetBones({PPtr<Transform>(&first), PPtr<Transform>(&second)});
        Matrix4x4f rest[2];
        rest[0].SetIdentity();
        rest[1].SetTranslate(Vector3f{-1, 0, 0});
        m_Mesh->SetBindPoses(rest, 2);
        renderer.SetMesh(m_Mesh);
        return renderer;
    }

    static void Turn(Transform& bone, double angle, const Vector3f& axis = Vector3f{0, 0, 1})
    {
        bone.SetRotation(AxisAngleToQuaternion(axis, static_cast<float>(angle)));
    }

    // Vertex v's normal in the renderer's buffer (the normal follows the position).
    static Vector3f BufferNormal(SkinnedMeshRenderer& renderer, int v)
    {
        VBO* vbo = renderer.GetVertexBuffer();
        VertexStreamSource streams;
        Vector3f n(-9, -9, -9);
        if (vbo == nullptr || !vbo->MapVertexStream(streams) || streams.channels[kShaderChannelNormal] == nullptr)
            return n;
        const int stride = streams.strides[kShaderChannelNormal] != 0 ? streams.strides[kShaderChannelNormal] : 12;
        std::memcpy(&n, static_cast<const std::uint8_t*>(streams.channels[kShaderChannelNormal]) + v * stride, sizeof(n));
        vbo->UnmapVertexStream();
        return n;
    }

    // The ribbon's normal (0, 0, 1) at vertex v with the second bone turned by the angle
    // about x: (1 - t) n + t R n, renormalised.
    static Vector3f ExpectedNormalAboutX(int v, double angle)
    {
        const double t = RibbonSecondWeight(RibbonSkinnedPosition(v, 0.0).x);
        const double y = -t * std::sin(angle), z = (1 - t) + t * std::cos(angle);
        const double length = std::sqrt(y * y + z * z);
        return Vector3f{0.0f, static_cast<float>(y / length), static_cast<float>(z / length)};
    }

    // A material whose pass reads the named channels; its pass is set.
    Material* SetPassReading(const char* bindings)
    {
        auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Meshes.push_back(shader->GetInstanceID());
        EXPECT_TRUE(shader->SetScriptText(std::string("Shader \"Test/Skinned\" { SubShader { Pass { BindChannels { ") +
                                          bindings + " } } } }"));
        Material* material = Material::CreateWithShader(shader, 0);
        m_Meshes.push_back(material->GetInstanceID());
        EXPECT_TRUE(material->SetPass(0));
        return material;
    }

    // The positions in the renderer's buffer.
    static std::vector<Vector3f> BufferPositions(SkinnedMeshRenderer& renderer)
    {
        std::vector<Vector3f> positions;
        VBO* vbo = renderer.GetVertexBuffer();
        VertexStreamSource streams;
        if (vbo == nullptr || !vbo->MapVertexStream(streams) || streams.channels[kShaderChannelVertex] == nullptr)
            return positions;
        const int stride = streams.strides[kShaderChannelVertex] != 0 ? streams.strides[kShaderChannelVertex] : 12;
        const auto* bytes = static_cast<const std::uint8_t*>(streams.channels[kShaderChannelVertex]);
        for (int v = 0; v < streams.vertexCount; ++v)
        {
            Vector3f p;
            std::memcpy(&p, bytes + v * stride, sizeof(p));
            positions.push_back(p);
        }
        vbo->UnmapVertexStream();
        return positions;
    }

    // The bounds of the ribbon turned by the angle, from the formula.
    static AABB ExpectedBounds(double angle)
    {
        MinMaxAABB box;
        for (int v = 0; v < kRibbonVertexCount; ++v)
            box.Encapsulate(RibbonSkinnedPosition(v, angle));
        return AABB().FromMinMaxAABB(box);
    }

    static void ExpectPositionsFollowTheAngle(const std::vector<Vector3f>& positions, double angle)
    {
        ASSERT_EQ(positions.size(), static_cast<std::size_t>(kRibbonVertexCount));
        for (int v = 0; v < kRibbonVertexCount; ++v)
        {
            const Vector3f expected = RibbonSkinnedPosition(v, angle);
            EXPECT_NEAR(positions[v].x, expected.x, kPositionTolerance) << "vertex " << v;
            EXPECT_NEAR(positions[v].y, expected.y, kPositionTolerance) << "vertex " << v;
            EXPECT_NEAR(positions[v].z, expected.z, kPositionTolerance) << "vertex " << v;
        }
    }

    static void ExpectBoxNear(const AABB& actual, const AABB& expected)
    {
        EXPECT_NEAR(actual.m_Center.x, expected.m_Center.x, kPositionTolerance);
        EXPECT_NEAR(actual.m_Center.y, expected.m_Center.y, kPositionTolerance);
        EXPECT_NEAR(actual.m_Center.z, expected.m_Center.z, kPositionTolerance);
        EXPECT_NEAR(actual.m_Extent.x, expected.m_Extent.x, kPositionTolerance);
        EXPECT_NEAR(actual.m_Extent.y, expected.m_Extent.y, kPositionTolerance);
        EXPECT_NEAR(actual.m_Extent.z, expected.m_Extent.z, kPositionTolerance);
    }

    int CountMessages(const std::string& text) const
    {
        return static_cast<int>(std::count(Messages().begin(), Messages().end(), text));
    }

    std::unique_ptr<JobScheduler> m_Scheduler;
    Mesh* m_Mesh = nullptr;
    std::vector<std::int32_t> m_Meshes;
    std::vector<Transform*> m_SecondBones;
    QualitySettings* m_Quality = nullptr;
};

const char* const kBindPoseMismatch = "Number of bind poses doesn't match number of bones in skinned mesh.";
} // namespace

TEST_F(SkinnedMeshRendererTest, AnInvisibleRendererIsSkinnedOnceForItsBoundsAndLeavesTheList)
{
    SkinnedMeshRenderer& renderer = MakeRibbonRenderer();
    Turn(*m_SecondBones[0], 0.5);
    ASSERT_TRUE(renderer.IsInSkinList()) << "new, enabled and active: it needs bounds";
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    EXPECT_FALSE(renderer.IsInSkinList());
    EXPECT_EQ(SkinnedMeshRenderer::GetSkinListLength(), 0);
    AABB bounds;
    renderer.GetLocalAABB(bounds);
    ExpectBoxNear(bounds, ExpectedBounds(0.5));

    // Off the list, bones move without the bounds following.
    Turn(*m_SecondBones[0], 1.0);
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    renderer.GetLocalAABB(bounds);
    ExpectBoxNear(bounds, ExpectedBounds(0.5));

    // Updated off screen it is skinned every frame, into its buffer once a pass asked.
    renderer.SetUpdateWhenOffscreen(true);
    EXPECT_TRUE(renderer.IsInSkinList());
    renderer.SkinOnMainThread(kDrawnChannels);
    Turn(*m_SecondBones[0], 1.2);
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    renderer.GetLocalAABB(bounds);
    ExpectBoxNear(bounds, ExpectedBounds(1.2));
    ExpectPositionsFollowTheAngle(BufferPositions(renderer), 1.2);
}

TEST_F(SkinnedMeshRendererTest, ABindPoseCountMismatchIsReportedEveryFrameAndNeverSkins)
{
    SkinnedMeshRenderer& renderer = MakeRibbonRenderer();
    renderer.SetUpdateWhenOffscreen(true);
    renderer.SkinOnMainThread(kDrawnChannels);
    const std::vector<Vector3f> before = BufferPositions(renderer);
    ExpectPositionsFollowTheAngle(before, 0.0);

    // One bind pose fewer than bones, on the mesh; then the mesh has none and the
    // renderer's own list is one short.
    Matrix4x4f one;
    one.SetIdentity();
    m_Mesh->SetBindPoses(&one, 1);
    Messages().clear();
    Turn(*m_SecondBones[0], 0.7);
    for (int frame = 0; frame < 3; ++frame)
        SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    m_Mesh->SetBindPoses(nullptr, 0);
    renderer.SetBindPoses({one});
    for (int frame = 0; frame < 2; ++frame)
        SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    EXPECT_EQ(CountMessages(kBindPoseMismatch), 5);
    EXPECT_EQ(BufferPositions(renderer), before) << "the buffer keeps its contents";
}

TEST_F(SkinnedMeshRendererTest, TheMeshsBindPosesWinAndMissingBonesCountAsIdentity)
{
    SkinnedMeshRenderer& renderer = MakeRibbonRenderer();
    renderer.SetUpdateWhenOffscreen(true);
    // The renderer's own poses would move everything by 5; the mesh's are used.
    Matrix4x4f shifted;
    shifted.SetTranslate(Vector3f{5, 0, 0});
    renderer.SetBindPoses({shifted, shifted});
    Turn(*m_SecondBones[0], 0.9);
    renderer.SkinOnMainThread(kDrawnChannels);
    ExpectPositionsFollowTheAngle(BufferPositions(renderer), 0.9);

    // The second bone destroyed: identity, so the skin matrix is its bind pose, a move by -1
    // along x weighted by the second bone's weight.
    DestroyGameObjectHierarchyImmediate(*m_SecondBones[0]->GetGameObject());
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    const std::vector<Vector3f> positions = BufferPositions(renderer);
    ASSERT_EQ(positions.size(), static_cast<std::size_t>(kRibbonVertexCount));
    for (int v = 0; v < kRibbonVertexCount; ++v)
    {
        const Vector3f rest = RibbonSkinnedPosition(v, 0.0);
        EXPECT_NEAR(positions[v].x, rest.x - RibbonSecondWeight(rest.x), kPositionTolerance) << "vertex " << v;
    }

    // Every bone gone: nothing is skinned, the buffer keeps the last pose.
    DestroyGameObjectHierarchyImmediate(*renderer.GetBones()[0]->GetGameObject());
    Messages().clear();
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    EXPECT_EQ(BufferPositions(renderer), positions);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SkinnedMeshRendererTest, BonesPerVertexComeFromQualityOrTheQualityLevel)
{
    m_Quality = static_cast<QualitySettings*>(
        CreateObjectOfClass(QualitySettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Quality->Reset();
    SetManagerInContext(ManagerContext::kQualitySettings, m_Quality);
    SkinnedMeshRenderer& renderer = MakeRibbonRenderer();
    renderer.SetUpdateWhenOffscreen(true);
    Turn(*m_SecondBones[0], 0.6);

    // One bone per vertex puts every vertex on the first bone, which stays in place.
    renderer.SetQuality(0);
    m_Quality->GetLevel(m_Quality->GetCurrentIndex()).blendWeights = 1;
    renderer.SkinOnMainThread(kDrawnChannels);
    ExpectPositionsFollowTheAngle(BufferPositions(renderer), 0.0);
    m_Quality->GetLevel(m_Quality->GetCurrentIndex()).blendWeights = 2;
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    ExpectPositionsFollowTheAngle(BufferPositions(renderer), 0.6);

    // 3 is stored as given and skins nothing; the bounds become the zero box.
    renderer.SetQuality(3);
    EXPECT_EQ(renderer.GetQuality(), 3);
    Turn(*m_SecondBones[0], 1.1);
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    ExpectPositionsFollowTheAngle(BufferPositions(renderer), 0.6);
    AABB bounds;
    renderer.GetLocalAABB(bounds);
    EXPECT_EQ(bounds, (AABB{Vector3f::zero, Vector3f::zero}));
}

TEST_F(SkinnedMeshRendererTest, WorkerCountsGiveTheSameBytes)
{
    constexpr int kRenderers = 20;
    std::vector<SkinnedMeshRenderer*> renderers;
    for (int i = 0; i < kRenderers; ++i)
    {
        SkinnedMeshRenderer& renderer = MakeRibbonRenderer("Ribbon");
        renderer.SetUpdateWhenOffscreen(true);
        renderer.SkinOnMainThread(kDrawnChannels);
        // Every other renderer's second bone hangs below its first (at rest at the origin),
        // so that the workers also walk chains of parents for the bone matrices.
        if (i % 2 == 1)
        {
            ASSERT_TRUE(m_SecondBones.back()->SetParent(renderer.GetBones()[0].Resolve()));
        }
        Turn(*m_SecondBones.back(), 0.05 * i);
        renderers.push_back(&renderer);
    }
    std::vector<std::vector<Vector3f>> expected;
    for (int workers : {0, 1, 3, 7})
    {
        JobScheduler scheduler(workers, 2);
        SkinnedMeshRenderer::SkinAllRenderers(scheduler);
        std::vector<std::vector<Vector3f>> results;
        for (SkinnedMeshRenderer* renderer : renderers)
            results.push_back(BufferPositions(*renderer));
        if (expected.empty())
        {
            for (int i = 0; i < kRenderers; ++i)
                ExpectPositionsFollowTheAngle(results[i], 0.05 * i);
            expected = results;
        }
        else
            EXPECT_EQ(results, expected) << workers << " workers";
    }
}

// Once every renderer has been skinned, the frames after it reuse the record array, the
// bone matrices, the source copies and the heap destinations: a renderer drawn from its
// buffer, one skinned only for its bounds and one that keeps its normals, on the workers.
TEST_F(SkinnedMeshRendererTest, AWarmedSceneSkinsWithoutAllocating)
{
    SkinnedMeshRenderer& drawn = MakeRibbonRenderer("Drawn");
    drawn.SetUpdateWhenOffscreen(true);
    drawn.SkinOnMainThread(kDrawnChannels);
    SkinnedMeshRenderer& boundsOnly = MakeRibbonRenderer("Bounds only");
    boundsOnly.SetUpdateWhenOffscreen(true);
    SkinnedMeshRenderer& keptNormals = MakeRibbonRenderer("Kept normals");
    keptNormals.SetUpdateWhenOffscreen(true);
    keptNormals.SetSkinNormals(false);
    keptNormals.SkinOnMainThread(kDrawnChannels);
    for (int frame = 0; frame < 3; ++frame)
        SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);

    std::int64_t allocations = 0;
    constexpr int kFrames = 10;
    const double lastAngle = 0.1 * (kFrames - 1);
    for (int frame = 0; frame < kFrames; ++frame)
    {
        for (Transform* bone : m_SecondBones)
            Turn(*bone, 0.1 * frame);
        CountedAllocationScope counted;
        SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
        allocations += counted.Count();
    }
    EXPECT_EQ(allocations, 0);
    ExpectPositionsFollowTheAngle(BufferPositions(drawn), lastAngle);
    ExpectPositionsFollowTheAngle(BufferPositions(keptNormals), lastAngle);
    AABB bounds;
    boundsOnly.GetLocalAABB(bounds);
    ExpectBoxNear(bounds, ExpectedBounds(lastAngle));
}

TEST_F(SkinnedMeshRendererTest, ABoneIndexPastTheBonesIsRefusedOncePerChange)
{
    SkinnedMeshRenderer& renderer = MakeRibbonRenderer();
    renderer.SetUpdateWhenOffscreen(true);
    renderer.SkinOnMainThread(kDrawnChannels);
    const std::vector<Vector3f> before = BufferPositions(renderer);
    std::vector<BoneInfluence> skin = m_Mesh->m_Skin;
    skin[3].boneIndex[1] = 2;
    ASSERT_TRUE(m_Mesh->SetBoneWeights(skin.data(), static_cast<int>(skin.size())));
    Messages().clear();
    Turn(*m_SecondBones[0], 0.4);
    for (int frame = 0; frame < 3; ++frame)
        SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("'Ribbon'"), std::string::npos) << Messages()[0];
    EXPECT_EQ(BufferPositions(renderer), before);

    // A negative index, and an index the chosen layout never reads, through each change.
    skin[3].boneIndex[1] = -1;
    ASSERT_TRUE(m_Mesh->SetBoneWeights(skin.data(), static_cast<int>(skin.size())));
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    EXPECT_EQ(Messages().size(), 2u);
    skin[3].boneIndex[1] = 1;
    skin[3].boneIndex[3] = 99;
    ASSERT_TRUE(m_Mesh->SetBoneWeights(skin.data(), static_cast<int>(skin.size())));
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    EXPECT_EQ(Messages().size(), 2u) << "two bones per vertex read only the first two indices";
    ExpectPositionsFollowTheAngle(BufferPositions(renderer), 0.4);
    renderer.SetQuality(4);
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    EXPECT_EQ(Messages().size(), 3u) << "four bones per vertex read the fourth";
}

TEST_F(SkinnedMeshRendererTest, ADeletedMeshDrawsNothingAndSkinsNothing)
{
    SkinnedMeshRenderer& renderer = MakeRibbonRenderer();
    renderer.SetUpdateWhenOffscreen(true);
    renderer.SkinOnMainThread(kDrawnChannels);
    DestroySingleObject(m_Mesh);
    m_Meshes.clear();
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    renderer.Render(0);
    AABB bounds;
    renderer.GetLocalAABB(bounds);
    EXPECT_EQ(bounds, (AABB{Vector3f::zero, Vector3f::zero}));
}

TEST_F(SkinnedMeshRendererTest, WithoutSkinNormalsNormalsAreSkinnedOnlyWhenTheLayoutIsRebuilt)
{
    SkinnedMeshRenderer& renderer = MakeRibbonRenderer();
    renderer.SetUpdateWhenOffscreen(true);
    renderer.SetSkinNormals(false);
    const Vector3f axis(1, 0, 0);
    Turn(*m_SecondBones[0], 0.8, axis);
    renderer.SkinOnMainThread(kDrawnChannels);
    Turn(*m_SecondBones[0], 0.3, axis);
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    const int last = kRibbonVertexCount - 1;
    const Vector3f kept = BufferNormal(renderer, last), expectedKept = ExpectedNormalAboutX(last, 0.8);
    EXPECT_NEAR(kept.y, expectedKept.y, kPositionTolerance) << "the normal keeps the pose of the rebuild";
    EXPECT_NEAR(kept.z, expectedKept.z, kPositionTolerance);

    renderer.SetSkinNormals(true);
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    for (int v : {0, 9, last})
    {
        const Vector3f normal = BufferNormal(renderer, v), expected = ExpectedNormalAboutX(v, 0.3);
        EXPECT_NEAR(normal.y, expected.y, kPositionTolerance) << "vertex " << v;
        EXPECT_NEAR(normal.z, expected.z, kPositionTolerance) << "vertex " << v;
    }
}

TEST_F(SkinnedMeshRendererTest, RenderSkinsAtOnceWhenJustVisibleOrWhenThePassWantsNewChannels)
{
    SkinnedMeshRenderer& renderer = MakeRibbonRenderer();
    SetPassReading("Bind \"vertex\", vertex Bind \"normal\", normal Bind \"texcoord\", texcoord");
    renderer.SkinOnMainThread(kDrawnChannels);
    SkinnedMeshRenderer::SkinAllRenderers(*m_Scheduler);
    ASSERT_FALSE(renderer.IsInSkinList());

    // Culling found it: skinned by the first draw of the frame, not by later ones.
    Turn(*m_SecondBones[0], 0.5);
    renderer.OnBecameVisible();
    EXPECT_TRUE(renderer.IsInSkinList());
    renderer.Render(0);
    ExpectPositionsFollowTheAngle(BufferPositions(renderer), 0.5);
    Turn(*m_SecondBones[0], 0.9);
    renderer.Render(0);
    ExpectPositionsFollowTheAngle(BufferPositions(renderer), 0.5);

    // A pass reading tangents grows the buffer's channels and skins at once.
    SetPassReading("Bind \"vertex\", vertex Bind \"normal\", normal Bind \"tangent\", texcoord1");
    ASSERT_NE(GetCurrentShaderObject()->GetChannelsForSubShader(GetCurrentSubShaderIndex()) & kMeshChannelTangent, 0u);
    renderer.Render(0);
    EXPECT_NE(renderer.GetChannelMask() & kMeshChannelTangent, 0);
    ExpectPositionsFollowTheAngle(BufferPositions(renderer), 0.9);

    // Invisible again, it leaves the list.
    renderer.OnBecameInvisible();
    EXPECT_FALSE(renderer.IsInSkinList());
}

TEST_F(SkinnedMeshRendererTest, Version1DataTurnsOnAnimateOnlyIfVisibleUnlessUpdatedOffscreen)
{
    RegisterSkinnedMeshRendererDescription();
    RegisterMeshDescription();
    typedef nlohmann::ordered_json Json;
    auto reference = [](int pathID) { return Json{{"m_FileID", 0}, {"m_PathID", pathID}}; };
    for (bool updateWhenOffscreen : {true, false})
    {
        SCOPED_TRACE(updateWhenOffscreen ? "updated off screen" : "not updated off screen");
        // A game object with a transform and an animation, a mesh, and a renderer of
        // version 1 naming both under their old field names.
        const Json objects = Json::array(
            {{{"pathID", 1},
              {"class", "GameObject"},
              {"values",
               {{"m_Name", "Animated"},
                {"m_IsActive", 1},
                {"m_Component",
                 {{"Array", Json::array({{{"first", 4}, {"second", reference(2)}}, {{"first", 111}, {"second", reference(3)}}})}}}}}},
             {{"pathID", 2}, {"class", "Transform"}, {"values", {{"m_GameObject", reference(1)}}}},
             {{"pathID", 3}, {"class", "Animation"}, {"values", {{"m_GameObject", reference(1)}, {"m_AnimateOnlyIfVisible", 0}}}},
             {{"pathID", 4}, {"class", "Mesh"}, {"mesh", {{"primitive", "quad"}}}},
             {{"pathID", 5},
              {"class", "SkinnedMeshRenderer"},
              {"version1", Json::object()},
              {"values",
               {{"m_Quality", 2},
                {"m_UpdateWhenOffscreen", updateWhenOffscreen ? 1 : 0},
                {"m_Animation", reference(3)},
                {"m_LodMesh", reference(4)}}}}});
        TemporaryFolder folder;
        std::string error;
        ASSERT_TRUE(WriteDataFolderFromJson(Json{{"files", {{"mainData", {{"objects", objects}}}}}}, folder.Path(), error))
            << error;
        BaseFolderScope base(folder.Path());
        PlayerPersistentManager manager;
        auto* read = dynamic_cast<SkinnedMeshRenderer*>(manager.LoadObject(manager.InstanceIDForPathAndFileID("mainData", 5)));
        ASSERT_NE(read, nullptr);
        auto* animation = dynamic_cast<Animation*>(manager.LoadObject(manager.InstanceIDForPathAndFileID("mainData", 3)));
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(read->GetQuality(), 2);
        EXPECT_EQ(read->GetUpdateWhenOffscreen(), updateWhenOffscreen);
        ASSERT_NE(read->GetCachedMesh(), nullptr) << "m_LodMesh is read as m_Mesh";
        EXPECT_EQ(read->GetCachedMesh()->GetVertexCount(), 4);
        EXPECT_EQ(animation->GetAnimateOnlyIfVisible(), !updateWhenOffscreen);
        DestroySingleObject(read);
        DestroyGameObjectHierarchyImmediate(*animation->GetGameObject());
        DestroySingleObject(manager.LoadObject(manager.InstanceIDForPathAndFileID("mainData", 4)));
    }
}

TEST_F(SkinnedMeshRendererTest, TheStoredFormIsVersion2AfterTheRenderersFields)
{
    EXPECT_TRUE(NewObjectMatchesTable(SkinnedMeshRenderer::kClassID, R"(
SkinnedMeshRenderer Base version=2
  PPtr<GameObject> m_GameObject flags=0x10061
  bool m_Enabled flags=1
  bool m_CastShadows
  bool m_ReceiveShadows
  UInt8 m_LightmapIndex flags=1
  vector m_Materials flags=2
    PPtr<Material> data
  Vector4f m_LightmapTilingOffset flags=1
  int m_Quality flags=0x800
  bool m_UpdateWhenOffscreen flags=0x800
  bool m_SkinNormals flags=0x800 align
  PPtr<Mesh> m_Mesh
  vector m_Bones flags=1
    PPtr<Transform> data
  vector m_BindPose flags=1
    Matrix4x4f data
)"));
}
