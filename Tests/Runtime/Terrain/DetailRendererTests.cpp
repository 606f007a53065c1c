// The detail renderer: its six materials, the patch range around the camera, distance and
// frustum culling of the cached patch meshes, eviction of what a render did not ask for, the
// lightmap flag rebuilding everything, the per-draw property block, the material chosen by
// soft vegetation, the lights it sets up and the wave time that runs only while playing.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/VertexLights.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Tests/Runtime/Terrain/FormulaHeights.h"
#include "Tests/Runtime/Terrain/RendererCameraFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace
{
// 33 x 33 flat heights over 64 x 20 x 64, 32 detail cells a side: 4 x 4 patches of 16 units.
constexpr int kPatches = 4;
constexpr float kTerrainSize = 64.0f;

int Id(const char* name)
{
    return FastPropertyName(name).GetIndex();
}

using PatchSet = std::set<std::pair<int, int>>;

class DetailRendererTest : public RendererCameraTest
{
protected:
    void SetUp() override
    {
        RendererCameraTest::SetUp();
        const std::string properties = "_MainTex (\"Base\", 2D) = \"white\" {} _Cutoff (\"Cutoff\", Float) = 0.5";
        for (const char* name :
             {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
              "Hidden/TerrainEngine/Details/WavingDoublePass"})
            MakeShader(name, properties, "\"Queue\" = \"Geometry+200\"");
    }

    void TearDown() override
    {
        DropCameraDraws();
        m_Renderer.reset();
        SetWorldPlaying(true);
        for (int slot : {ManagerContext::kTimeManager, ManagerContext::kQualitySettings})
            if (Object* manager = GetManagerFromContext(slot))
            {
                SetManagerInContext(slot, nullptr);
                DestroySingleObject(manager);
            }
        RendererCameraTest::TearDown();
    }

    // Every cell holds one detail of each of the three render modes.
    TerrainData* MakeDetailTerrain(const Vector3f& position = Vector3f::zero)
    {
        TerrainData* data = MakeTerrainData();
        HeightFormula flat;
        flat.terms = {{HeightTerm::kPlane, 0.0f, 0.0f, 0.0f, 1.0f}};
        FillHeights(*data, 33, Vector3f{kTerrainSize, 20.0f, kTerrainSize}, flat);
        DetailDatabase& db = data->GetDetailDatabase();
        db.SetDetailResolution(32);
        Texture2D* texture = MakeTexture(4);
        Material* material = MakeMaterial(MakeShader("Prototype", "", ""));
        Mesh* mesh = MakeMesh({{0, 0, 0}, {0.5f, 1.0f, 0}, {1.0f, 0, 0}}, {0, 1, 2});
        std::vector<DetailPrototype> prototypes(3);
        for (int mode = 0; mode < 3; ++mode)
        {
            DetailPrototype& prototype = prototypes[static_cast<std::size_t>(mode)];
            prototype.renderMode = mode;
            prototype.usePrototypeMesh = mode == 1 ? 1 : 0;
            if (mode == 1)
                prototype.prototype = PPtr<GameObject>(MakePrefab("rock", mesh, {material}));
            else
                prototype.prototypeTexture = PPtr<Texture2D>(texture);
        }
        db.SetDetailPrototypes(prototypes);
        const std::vector<int> ones(32 * 32, 1);
        for (int layer = 0; layer < 3; ++layer)
            db.SetLayers(0, 0, 32, 32, layer, ones.data());
        m_Renderer = std::make_unique<DetailRenderer>(data->GetInstanceID(), position);
        return data;
    }

    Camera* MakeCamera(const Vector3f& position, float yaw) { return MakeRendererCamera(position, yaw, 1000.0f); }

    // One render for the camera, after dropping the camera's draws of the previous one.
    void Render(Camera* camera, float distance, bool useLightmap = false, int layer = 0)
    {
        DeleteDrawOnceRenderers(camera->GetDrawOnceRenderers(), 0);
        m_Renderer->Render(*camera, nullptr, 0, distance, useLightmap, layer);
    }

    PatchSet Cached(int mode) const
    {
        PatchSet patches;
        for (const auto& [key, entry] : m_Renderer->GetCache(mode))
        {
            EXPECT_EQ(key, entry.px + entry.py * kPatches);
            patches.insert({entry.px, entry.py});
        }
        return patches;
    }

    PatchSet Visible(int mode) const
    {
        PatchSet patches;
        for (const auto& [key, entry] : m_Renderer->GetCache(mode))
            if (entry.visible)
                patches.insert({entry.px, entry.py});
        return patches;
    }

    // The cached meshes that lie within the distance of the camera point, by their bounds.
    PatchSet WithinDistance(int mode, const Vector3f& camera, float distance) const
    {
        PatchSet patches;
        for (const auto& [key, entry] : m_Renderer->GetCache(mode))
        {
            if (entry.mesh == nullptr)
                continue;
            const AABB& box = entry.mesh->m_LocalAABB;
            const float centre[3] = {box.m_Center.x, box.m_Center.y, box.m_Center.z};
            const float extent[3] = {box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
            const float point[3] = {camera.x, camera.y, camera.z};
            float sum = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float low = centre[axis] - extent[axis];
                const float high = centre[axis] + extent[axis];
                const float outside = std::max(std::max(low - point[axis], point[axis] - high), 0.0f);
                sum += outside * outside;
            }
            if (sum <= distance * distance)
                patches.insert({entry.px, entry.py});
        }
        return patches;
    }

    static PatchSet Block(int lowX, int highX, int lowZ, int highZ)
    {
        PatchSet patches;
        for (int z = lowZ; z <= highZ; ++z)
            for (int x = lowX; x <= highX; ++x)
                patches.insert({x, z});
        return patches;
    }

    static PatchSet Intersection(const PatchSet& a, const PatchSet& b)
    {
        PatchSet both;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.begin()));
        return both;
    }

    std::unique_ptr<DetailRenderer> m_Renderer;
};

TEST_F(DetailRendererTest, MakesSixMaterialsTheLastThreeWithTheCutoff)
{
    MakeDetailTerrain();
    for (int index = 0; index < 6; ++index)
    {
        SCOPED_TRACE(index);
        Material* material = m_Renderer->GetMaterial(index);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetHideFlags(), 13);
        ASSERT_NE(material->GetShader(), nullptr);
        const char* names[] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                               "Hidden/TerrainEngine/Details/Vertexlit",
                               "Hidden/TerrainEngine/Details/WavingDoublePass"};
        EXPECT_EQ(material->GetShader()->GetName(), std::string(names[index % 3]));
        EXPECT_FLOAT_EQ(material->GetFloat(Id("_Cutoff")), index < 3 ? 0.5f : 0.375f);
    }
}

// The patch range comes from the centre patch (rounded, halves away from zero) and the reach
// ceil(N d / size) + 1, clamped to the grid; within it, a mesh is visible when its bounds lie
// within the distance and meet the frustum. The camera looks along -z from inside patch
// (0, 0) at x = 12: the row in front (z < 16) meets the frustum from x = 0 past x = 16 up to
// x = 12 + 9 x 4/3 < 31, so patches (0, 0) and (1, 0); the rows behind it never do.
TEST_F(DetailRendererTest, CullsByDistanceThenFrustumWithinThePatchRange)
{
    struct Case
    {
        const char* name;
        Vector3f camera;
        float yaw;
        float distance;
        PatchSet range;
        PatchSet inFrustum;
    };
    const PatchSet front = Block(0, 1, 0, 0);
    const Case cases[] = {
        // Centre round(0.75) = 1, reach ceil(4 x 100 / 64) + 1 = 8: every patch.
        {"far reach", {12, 0.5f, 8}, 180.0f, 100.0f, Block(0, 3, 0, 3), front},
        // Reach ceil(4 x 9 / 64) + 1 = 2 around patch 1: every patch; (1, 0) by its bounds.
        {"distance 9", {12, 0.5f, 8}, 180.0f, 9.0f, Block(0, 3, 0, 3), front},
        // Reach 1 around patch 1: patches 0 to 2; only the mesh holding the camera point.
        {"distance 0", {12, 0.5f, 8}, 180.0f, 0.0f, Block(0, 2, 0, 2), front},
        // Beyond the far border looking away: centre round(4.375) = 4, nothing in front.
        {"facing out", {56, 0.5f, 70}, 0.0f, 100.0f, Block(0, 3, 0, 3), {}},
        // Centre round(-31.25) = -31, reach 2: clamped to the corner patch alone.
        {"far outside", {-500, 0.5f, -500}, 45.0f, 10.0f, Block(0, 0, 0, 0), {}},
        // Centre round(6.25e10), past the int range: clamped to the far corner patch alone.
        {"beyond the int range", {1e12f, 0.5f, 1e12f}, 45.0f, 10.0f, Block(3, 3, 3, 3), {}},
        // Reach ceil(4 x 1e37 / 64) + 1, past the int range: every patch.
        {"distance beyond the int range", {12, 0.5f, 8}, 180.0f, 1e37f, Block(0, 3, 0, 3), front},
    };
    MakeDetailTerrain();
    Camera* camera = MakeCamera(Vector3f::zero, 0.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Place(camera, c.camera, c.yaw);
        Render(camera, c.distance);
        std::size_t drawn = 0;
        for (int mode = 0; mode < 3; ++mode)
        {
            SCOPED_TRACE(mode);
            EXPECT_EQ(Cached(mode), c.range);
            const PatchSet expected = Intersection(c.inFrustum, WithinDistance(mode, c.camera, c.distance));
            EXPECT_EQ(Visible(mode), expected);
            drawn += expected.size();
        }
        EXPECT_EQ(camera->GetDrawOnceRenderers().size(), drawn);
    }
    // The distance cases are not vacuous: 0 keeps only the patch under the camera, 100 keeps
    // both front patches.
    Place(camera, {12, 0.5f, 8}, 180.0f);
    Render(camera, 0.0f);
    EXPECT_EQ(Visible(2), (PatchSet{{0, 0}}));
    Render(camera, 100.0f);
    EXPECT_EQ(Visible(2), front);
}

// Two cameras at opposite corners looking away from each other: each render keeps only the
// meshes of its own range and rebuilds what the other evicted; a steady camera builds nothing.
TEST_F(DetailRendererTest, EachRenderEvictsWhatItDidNotAskFor)
{
    MakeDetailTerrain();
    Camera* first = MakeCamera({8, 0.5f, 8}, 180.0f);
    Camera* second = MakeCamera({56, 0.5f, 56}, 0.0f);
    // Reach ceil(4 x 10 / 64) + 1 = 2: patches 0 to 3 from centre 1, 2 to 3 from centre 4.
    Render(first, 10.0f);
    const std::map<int, int> firstMeshes = [&] {
        std::map<int, int> ids;
        for (const auto& [key, entry] : m_Renderer->GetCache(2))
            ids[key] = entry.mesh->GetInstanceID();
        return ids;
    }();
    Render(second, 10.0f);
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_EQ(Cached(mode), Block(2, 3, 2, 3));
    Render(first, 10.0f);
    EXPECT_EQ(Cached(2), Block(0, 3, 0, 3));
    for (const auto& [key, entry] : m_Renderer->GetCache(2))
    {
        SCOPED_TRACE(key);
        const bool keptBySecond = entry.px >= 2 && entry.py >= 2;
        EXPECT_EQ(entry.mesh->GetInstanceID() == firstMeshes.at(key), keptBySecond);
    }
    // Evicted meshes are destroyed.
    for (const auto& [key, id] : firstMeshes)
        if (!(key % kPatches >= 2 && key / kPatches >= 2))
        {
            EXPECT_EQ(FindLoadedObjectByInstanceID(id), nullptr) << key;
        }

    // Steady camera: the same meshes again.
    std::vector<int> before;
    for (const auto& [key, entry] : m_Renderer->GetCache(0))
        before.push_back(entry.mesh->GetInstanceID());
    Render(first, 10.0f);
    std::vector<int> after;
    for (const auto& [key, entry] : m_Renderer->GetCache(0))
        after.push_back(entry.mesh->GetInstanceID());
    EXPECT_EQ(before, after);
}

TEST_F(DetailRendererTest, ChangingTheLightmapFlagRebuildsEveryMesh)
{
    MakeDetailTerrain();
    Camera* camera = MakeCamera({8, 0.5f, 8}, 180.0f);
    const auto ids = [&] {
        std::set<int> all;
        for (int mode = 0; mode < 3; ++mode)
            for (const auto& [key, entry] : m_Renderer->GetCache(mode))
                all.insert(entry.mesh->GetInstanceID());
        return all;
    };
    Render(camera, 10.0f, false);
    const std::set<int> unlit = ids();
    ASSERT_EQ(unlit.size(), 3u * 16u);
    Render(camera, 10.0f, true);
    const std::set<int> lit = ids();
    ASSERT_EQ(lit.size(), unlit.size());
    for (int id : unlit)
    {
        EXPECT_EQ(lit.count(id), 0u);
        EXPECT_EQ(FindLoadedObjectByInstanceID(id), nullptr);
    }
    Render(camera, 10.0f, true);
    EXPECT_EQ(ids(), lit);
    Render(camera, 10.0f, false);
    EXPECT_TRUE(std::none_of(lit.begin(), lit.end(), [&](int id) { return ids().count(id) != 0; }));
}

// The block's records, parsed from its bytes: id, kind, then one or four floats each.
TEST_F(DetailRendererTest, PropertyBlockHoldsTheRecordsInOrder)
{
    TerrainData* data = MakeDetailTerrain({100, 5, -50});
    DetailDatabase& db = data->GetDetailDatabase();
    db.SetWavingGrass(0.5f, 0.25f, 0.75f, ColorRGBAf{0.1f, 0.2f, 0.3f, 0.4f});
    Camera* camera = MakeCamera({108, 5.5f, -42}, 90.0f);
    // Tilted by 0.3 rad about its x axis: up follows the tilt.
    Transform* transform = camera->GetGameObject()->QueryComponent<Transform>();
    transform->SetRotation(QuaternionMultiply(AxisAngleToQuaternion(Vector3f{0, 1, 0}, kPI / 2),
                                              AxisAngleToQuaternion(Vector3f{1, 0, 0}, 0.3f)));
    camera->ResetWorldToCameraMatrix();
    Render(camera, 12.0f);

    // Without roll, world up taken into camera space, its z dropped and turned back is the
    // camera's own y axis; right is perpendicular to it and to the view direction.
    const Vector3f up = transform->TransformDirection(Vector3f{0, 1, 0});
    const Vector3f back = transform->TransformDirection(Vector3f{0, 0, -1});
    const Vector3f right = NormalizeSafe(CrossProduct(back, up));

    MaterialPropertyBlock block;
    m_Renderer->FillPropertyBlock(block, db, Vector3f{8, 0.5f, 8}, right, up, 12.0f);
    struct Expected
    {
        const char* name;
        std::vector<float> values;
    };
    const std::vector<Expected> expected = {
        {"_maxDistanceSqr", {144.0f}},
        {"_CameraPosition", {8, 0.5f, 8, 1}},
        {"_WaveAndDistance", {0.0f, 0.75f * 0.4f, 0.25f * 6.0f, 144.0f}},
        {"_WavingTint", {0.1f, 0.2f, 0.3f, 0.4f}},
        {"_CameraRight", {right.x, right.y, right.z, 0}},
        {"_CameraUp", {up.x, up.y, up.z, 0}},
    };
    const std::uint8_t* bytes = block.GetData();
    int offset = 0;
    for (const Expected& record : expected)
    {
        SCOPED_TRACE(record.name);
        ASSERT_LE(offset + 8, block.GetUsedBytes());
        std::int32_t header[2];
        std::memcpy(header, bytes + offset, sizeof(header));
        EXPECT_EQ(header[0], Id(record.name));
        EXPECT_EQ(header[1], record.values.size() == 1 ? MaterialPropertyBlock::kFloat : MaterialPropertyBlock::kVector);
        offset += 8;
        for (float value : record.values)
        {
            float stored = 0.0f;
            std::memcpy(&stored, bytes + offset, sizeof(stored));
            EXPECT_NEAR(stored, value, 1e-5f);
            offset += 4;
        }
    }
    EXPECT_EQ(offset, block.GetUsedBytes());

    // The vectors themselves, from the camera's frame: up is the camera's y axis (its tilt
    // about x is the one removed), right is perpendicular to it and the view.
    EXPECT_NEAR(up.y, std::cos(0.3f), 1e-5f);
    EXPECT_NEAR(std::fabs(right.y), 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(right.z), 1.0f, 1e-5f);

    // Each queued draw carries the same values into its material while it draws, and puts
    // the material's own values back afterwards.
    auto& draws = camera->GetDrawOnceRenderers();
    ASSERT_FALSE(draws.empty());
    for (BaseRenderer* base : draws)
    {
        auto* draw = static_cast<DrawOnceRenderer*>(base);
        Material* material = draw->GetMaterial(0);
        ASSERT_NE(material, nullptr);
        draw->BeforeRender(0);
        EXPECT_FLOAT_EQ(material->GetFloat(Id("_maxDistanceSqr")), 144.0f);
        const ColorRGBAf wave = material->GetColor(Id("_WaveAndDistance"));
        EXPECT_FLOAT_EQ(wave.g, 0.3f);
        EXPECT_FLOAT_EQ(wave.b, 1.5f);
        const ColorRGBAf position = material->GetColor(Id("_CameraPosition"));
        EXPECT_FLOAT_EQ(position.r, 8.0f);
        EXPECT_FLOAT_EQ(position.g, 0.5f);
        EXPECT_FLOAT_EQ(position.b, 8.0f);
        const ColorRGBAf drawnUp = material->GetColor(Id("_CameraUp"));
        const ColorRGBAf drawnRight = material->GetColor(Id("_CameraRight"));
        EXPECT_NEAR(drawnUp.r, up.x, 1e-5f);
        EXPECT_NEAR(drawnUp.g, up.y, 1e-5f);
        EXPECT_NEAR(drawnUp.b, up.z, 1e-5f);
        EXPECT_NEAR(drawnRight.r, right.x, 1e-5f);
        EXPECT_NEAR(drawnRight.g, right.y, 1e-5f);
        EXPECT_NEAR(drawnRight.b, right.z, 1e-5f);
        const ColorRGBAf tint = material->GetColor(Id("_WavingTint"));
        EXPECT_FLOAT_EQ(tint.a, 0.4f);
        draw->AfterRender(0);
        EXPECT_FLOAT_EQ(material->GetFloat(Id("_maxDistanceSqr")), 0.0f);
        Matrix4x4f matrix;
        draw->GetWorldMatrix(matrix);
        const Vector3f origin = matrix.MultiplyPoint3(Vector3f::zero);
        EXPECT_FLOAT_EQ(origin.x, 100.0f);
        EXPECT_FLOAT_EQ(origin.y, 5.0f);
        EXPECT_FLOAT_EQ(origin.z, -50.0f);
    }
}

// Draws go out mode by mode, in key order within a mode, on the given layer, with the
// cutoff materials unless soft vegetation is on.
TEST_F(DetailRendererTest, QueuesOneDrawPerVisibleEntryWithTheSoftVegetationMaterial)
{
    MakeDetailTerrain();
    Camera* camera = MakeCamera({8, 0.5f, 8}, 180.0f);
    auto* quality = static_cast<QualitySettings*>(
        CreateObjectOfClass(QualitySettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    quality->Reset();
    SetManagerInContext(ManagerContext::kQualitySettings, quality);
    for (bool soft : {false, true})
    {
        SCOPED_TRACE(soft);
        quality->SetSoftVegetation(soft);
        Render(camera, 100.0f, false, 9);
        std::vector<std::pair<Mesh*, Material*>> expected;
        for (int mode = 0; mode < 3; ++mode)
            for (const auto& [key, entry] : m_Renderer->GetCache(mode))
                if (entry.visible)
                    expected.push_back({entry.mesh, m_Renderer->GetMaterial(soft ? mode : mode + 3)});
        ASSERT_EQ(expected.size(), 6u);
        auto& draws = camera->GetDrawOnceRenderers();
        ASSERT_EQ(draws.size(), expected.size());
        for (std::size_t i = 0; i < draws.size(); ++i)
        {
            auto* draw = static_cast<DrawOnceRenderer*>(draws[i]);
            EXPECT_EQ(draw->GetMesh(), expected[i].first) << i;
            EXPECT_EQ(static_cast<Material*>(draw->GetMaterial(0)), expected[i].second) << i;
            EXPECT_EQ(draw->GetLayer(), 9);
        }
    }
}

// A game whose script mapper lacks the mesh details' shader: that mode has no materials and
// queues nothing, while the other modes draw as before.
TEST_F(DetailRendererTest, AModeWhoseShaderIsMissingQueuesNoDraws)
{
    Shader* vertexLit = m_Mapper->FindShader("Hidden/TerrainEngine/Details/Vertexlit");
    ASSERT_NE(vertexLit, nullptr);
    m_Mapper->RemoveShader(vertexLit);
    MakeDetailTerrain();
    EXPECT_EQ(m_Renderer->GetMaterial(1), nullptr);
    EXPECT_EQ(m_Renderer->GetMaterial(4), nullptr);
    Camera* camera = MakeCamera({8, 0.5f, 8}, 180.0f);
    Render(camera, 100.0f, false, 0);
    int visible[3] = {0, 0, 0};
    for (int mode = 0; mode < 3; ++mode)
        for (const auto& [key, entry] : m_Renderer->GetCache(mode))
            visible[mode] += entry.visible ? 1 : 0;
    ASSERT_GT(visible[1], 0);
    auto& draws = camera->GetDrawOnceRenderers();
    ASSERT_EQ(draws.size(), static_cast<std::size_t>(visible[0] + visible[2]));
    for (auto* draw : draws)
        EXPECT_NE(static_cast<DrawOnceRenderer*>(draw)->GetMaterial(0), nullptr);
}

TEST_F(DetailRendererTest, WaveTimeAdvancesOnlyWhilePlaying)
{
    TerrainData* data = MakeDetailTerrain();
    data->GetDetailDatabase().SetWavingGrass(0.8f, 0.5f, 0.5f, ColorRGBAf{0.7f, 0.6f, 0.5f, 0.0f});
    auto* time = static_cast<TimeManager*>(
        CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    time->SetCaptureFramerate(20);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    time->Update();
    time->Update();
    const float delta = time->GetDeltaTime();
    ASSERT_GT(delta, 0.0f);
    Camera* camera = MakeCamera({8, 0.5f, 8}, 180.0f);

    SetWorldPlaying(true);
    Render(camera, 10.0f);
    Render(camera, 10.0f);
    EXPECT_NEAR(m_Renderer->GetWaveTime(), 2.0f * delta * 0.8f * 0.05f, 1e-7f);
    const float playing = m_Renderer->GetWaveTime();
    SetWorldPlaying(false);
    Render(camera, 10.0f);
    EXPECT_EQ(m_Renderer->GetWaveTime(), playing);
}

TEST_F(DetailRendererTest, SetsHalfTheAmbientAndTheGivenLightsInOrder)
{
    MakeDetailTerrain();
    auto* settings = static_cast<RenderSettings*>(
        CreateObjectOfClass(RenderSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(settings->GetInstanceID());
    SetManagerInContext(ManagerContext::kRenderSettings, settings);
    settings->SetAmbientLight(ColorRGBAf{0.4f, 0.6f, 0.8f, 1.0f});
    Camera* camera = MakeCamera({8, 0.5f, 8}, 180.0f);
    std::vector<Light*> lights;
    for (int i = 0; i < 2; ++i)
    {
        GameObject& gameObject = CreateGameObject("light", "Transform", "Light", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        lights.push_back(gameObject.QueryComponent<Light>());
    }
    auto& device = static_cast<RecordingGfxDevice&>(GetGfxDevice());
    // A null entry takes no slot; entries beyond the device's slots are never read.
    Light* const given[] = {nullptr, lights[0], lights[1]};
    device.calls.clear();
    m_Renderer->Render(*camera, given, 3, 10.0f, false, 0);
    const auto ambient = device.CallsNamed("SetAmbient");
    ASSERT_EQ(ambient.size(), 1u);
    ASSERT_EQ(ambient[0].values.size(), 4u);
    const float half[] = {0.2f, 0.3f, 0.4f, 0.5f};
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(ambient[0].values[static_cast<std::size_t>(c)], half[c], 1e-6f);
    const int slots = GetVertexLightSlotCount();
    ASSERT_GE(slots, 1);
    EXPECT_EQ(device.CountOf("DisableLight"), slots);
    // Of the first min(3, slots) entries, the non-null ones.
    EXPECT_EQ(device.CountOf("SetLight"), std::min(3, slots) - 1);
    SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
    DeleteDrawOnceRenderers(camera->GetDrawOnceRenderers(), 0);
}
} // namespace
