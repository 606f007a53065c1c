// Draw-once renderers and the halo batch without drawing: their layer, bounds and records, the mesh that
// dies before them, the lists that delete them, cameras that cull and drop them, the
// property block that holds for their own draw only, and the pool that serves them; halos
// and flare elements read from stored bytes that hold non-finite values, which are left
// out of what goes to the device.

#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/Runtime/Camera/TestBoxRenderer.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/CountedAllocations.h"
#include "Tools/fuzz/SceneFuzzRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace
{
// The null graphics device for the length of a test.
struct NullDevice
{
    // The null device's creator has to be registered before CreateGfxDevice runs, as that is what
    // the null renderer setting in the choice selects. The output capture is a local, so it covers
    // the creation and ends with the constructor.
    NullDevice()
    {
        RegisterNullGfxDeviceCreator();
        CapturedOutput quiet;
        GfxDeviceChoice choice;
        choice.rendererSetting = kGfxRendererSettingNull;
        EXPECT_TRUE(CreateGfxDevice(choice));
    }
    ~NullDevice() { DestroyGfxDevice(); }
};

class DrawOnceRendererTest : public RendererSceneTest
{
protected:
    // A square of two triangles whose fourth corner is lifted to z = 2. The box therefore spans z
    // from 0 to 2 with its centre at (0, 0, 1), and that off-centre z is what the bounds test
    // below looks for. The mesh is not entered in m_Objects, so each test that makes one destroys
    // it itself.
    Mesh* MakeMesh()
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        const Vector3f vertices[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 2}};
        const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh->SetVertices(vertices, 4));
        EXPECT_TRUE(mesh->SetTriangles(indices, 6, 0, false));
        mesh->RecalculateBounds();
        return mesh;
    }

    // The object is noted by instance ID and not by address, so the entry stays a plain number
    // when a test destroys the camera itself before the fixture is torn down.
    GameObject& MakeCameraObject()
    {
        GameObject& gameObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        return gameObject;
    }

    static Matrix4x4f Identity()
    {
        Matrix4x4f matrix;
        return matrix.SetIdentity();
    }

    static Matrix4x4f Moved(const Vector3f& position)
    {
        Matrix4x4f matrix;
        return matrix.SetTranslate(position);
    }
};

TEST_F(DrawOnceRendererTest, LayersOutsideTheRangeBecomeTheDefaultLayer)
{
    // The table holds both sides of each end of the range: 31 is kept while 32 and -1 become 0.
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit an
    // int.
    const struct
    {
        int given, kept;
    } rows[] = {{-1, 0}, {32, 0}, {31, 31}, {0, 0}, {7, 7}, {-2147483647 - 1, 0}};
    for (const auto& row : rows)
    {
        // No mesh and no material are needed here, since the layer is settled in the constructor.
        DrawOnceRenderer renderer(Identity(), nullptr, PPtr<Material>(), row.given, true, true, 0);
        EXPECT_EQ(renderer.GetLayer(), row.kept) << row.given;
        // The scene node has to carry the corrected layer and not the given one, or the two would
        // disagree about the same draw.
        EXPECT_EQ(renderer.GetSceneNode().layer, row.kept);
    }
}

// The world box is the local box taken through the draw's matrix. While the mesh lives, the local
// centre (0, 0, 1) moved by 10 along x gives (10, 0, 1). Once it is dead the local box is empty at
// the origin, and the world box shrinks to the matrix's own position (10, 0, 0).
TEST_F(DrawOnceRendererTest, BoundsFollowTheMeshUntilItDies)
{
    Mesh* mesh = MakeMesh();
    auto* renderer = new DrawOnceRenderer(Moved({10, 0, 0}), mesh, PPtr<Material>(), 0, true, true, 0);
    AABB local;
    renderer->GetLocalAABB(local);
    EXPECT_EQ(local, mesh->m_LocalAABB);
    EXPECT_EQ(renderer->GetSceneNode().worldBounds.m_Center, (Vector3f{10, 0, 1}));
    // Its own record holds the local box and the matrix, for the cullers' lists.
    VisibleRecord* record = renderer->GetSceneNode().visibleRecord;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->sceneNode, &renderer->GetSceneNode());
    EXPECT_EQ(record->bounds, local);
    // Matrices are stored column by column, so element 12 is the x of the translation.
    EXPECT_EQ(record->worldMatrix.m_Data[12], 10.0f);

    // The full inverse: a moved draw's world-to-object matrix brings its position home.
    Matrix4x4f world, inverse;
    renderer->GetWorldMatrixAndInverse(world, inverse);
    EXPECT_EQ(inverse.MultiplyPoint3(Vector3f{10, 0, 0}), Vector3f::zero);

    // The mesh goes first on purpose: the renderer holds a plain pointer to it and has to let go
    // of it when the mesh is destroyed.
    DestroySingleObject(mesh);
    EXPECT_EQ(renderer->GetMesh(), nullptr);
    renderer->GetLocalAABB(local);
    EXPECT_EQ(local, (AABB{Vector3f::zero, Vector3f::zero}));
    EXPECT_EQ(renderer->GetSceneNode().worldBounds, (AABB{Vector3f{10, 0, 0}, Vector3f::zero}));
    // With its mesh gone the renderer must still accept a draw call. There is nothing to compare
    // afterwards, the call just has to return.
    renderer->Render(0);
    delete renderer;
}

TEST_F(DrawOnceRendererTest, DeletingFromAnIndexDeletesTheRestOfTheList)
{
    // The live count is shared by the whole process, so the checks compare against its value at
    // the start and not against 0.
    const int before = DrawOnceRenderer::GetLiveCount();
    Mesh* mesh = MakeMesh();
    DrawOnceRendererList list;
    // Each renderer's layer is its index in the list, which lets the check on list[1] show that
    // the front of the list survived in order.
    for (int i = 0; i < 5; ++i)
        list.push_back(new DrawOnceRenderer(Identity(), mesh, PPtr<Material>(), i, true, true, 0));
    EXPECT_EQ(DrawOnceRenderer::GetLiveCount(), before + 5);
    // Deleting from index 2 of five removes entries 2, 3 and 4, so two stay both in the list and
    // in the live count.
    DeleteDrawOnceRenderers(list, 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->GetLayer(), 1);
    EXPECT_EQ(DrawOnceRenderer::GetLiveCount(), before + 2);
    // An index beyond the end, here 7 in a list of two, deletes nothing.
    DeleteDrawOnceRenderers(list, 7);
    EXPECT_EQ(list.size(), 2u);
    // The mesh no longer knows the deleted ones: its death reaches only the two left.
    DestroySingleObject(mesh);
    EXPECT_EQ(static_cast<DrawOnceRenderer*>(list[0])->GetMesh(), nullptr);
    DeleteDrawOnceRenderers(list, 0);
    EXPECT_EQ(DrawOnceRenderer::GetLiveCount(), before);
}

// The three draws share one mesh and differ in place and owner. With the camera at the origin
// looking down +z, z = 10 is in view and z = -10 is behind it. A draw queued with a camera belongs
// to that camera's list, and one queued with null belongs to the scene's list.
TEST_F(DrawOnceRendererTest, CamerasCullTheirOwnAndTheScenesRenderersAndDropTheirOwn)
{
    NullDevice device;
    RenderManager* manager = MakeTestRenderManager(64, 64);
    GameObject& gameObject = MakeCameraObject();
    Camera* camera = gameObject.QueryComponent<Camera>();
    Mesh* mesh = MakeMesh();
    const int before = DrawOnceRenderer::GetLiveCount();

    auto* own = new DrawOnceRenderer(Moved({0, 0, 10}), mesh, PPtr<Material>(), 0, true, true, 0);
    auto* shared = new DrawOnceRenderer(Moved({1, 0, 10}), mesh, PPtr<Material>(), 0, true, true, 0);
    auto* behind = new DrawOnceRenderer(Moved({0, 0, -10}), mesh, PPtr<Material>(), 0, true, true, 0);
    QueueDrawOnceRenderer(own, camera);
    QueueDrawOnceRenderer(shared, nullptr);
    QueueDrawOnceRenderer(behind, nullptr);
    camera->Cull(false);
    const VisibleList& visible = camera->GetVisibleList();
    // Counting, instead of just searching, also catches a record that was added twice.
    EXPECT_EQ(std::count(visible.begin(), visible.end(), own->GetSceneNode().visibleRecord), 1);
    EXPECT_EQ(std::count(visible.begin(), visible.end(), shared->GetSceneNode().visibleRecord), 1);
    EXPECT_EQ(std::count(visible.begin(), visible.end(), behind->GetSceneNode().visibleRecord), 0);

    // Rendering uses up the camera's own list and deletes its renderers, so `own` must not be
    // touched after this line. The scene's two renderers outlive it, which is why the count is
    // before + 2 and they need the separate clear below.
    camera->Render(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, "");
    EXPECT_TRUE(camera->GetDrawOnceRenderers().empty());
    EXPECT_TRUE(camera->GetVisibleList().empty());
    EXPECT_EQ(DrawOnceRenderer::GetLiveCount(), before + 2);
    m_Scene->ClearDrawOnceRenderers();
    EXPECT_EQ(DrawOnceRenderer::GetLiveCount(), before);

    // A camera that dies first takes its list with it.
    QueueDrawOnceRenderer(new DrawOnceRenderer(Moved({0, 0, 10}), mesh, PPtr<Material>(), 0, true, true, 0), camera);
    // The renderer queued just above is in no other list, so the count returns to its start only
    // if the dying camera deletes it.
    DestroyGameObjectHierarchyImmediate(gameObject);
    EXPECT_EQ(DrawOnceRenderer::GetLiveCount(), before);
    DestroySingleObject(mesh);
    DestroyTestRenderManager(manager);
}

// What the terrain-culling hook of the test saw, and the renderer it queues on layer 4.
struct TerrainCullProbe
{
    // The hook is a plain function without a context argument, so what it needs and what it saw
    // have to live in static members. The test resets the mesh pointer when it is done.
    static inline Mesh* mesh = nullptr;
    // The renderer made by the latest call. The camera's list owns it, so the pointer is good
    // until that camera renders.
    static inline DrawOnceRenderer* queued = nullptr;
    static inline std::size_t visibleAtCall = 0;

    // The log is shared with the recorder component, so the order of the entries shows whether
    // OnPreCull came before the hook. The size of the visible list is read before anything is
    // queued, to show what the camera still held at the moment of the call.
    static void Cull(Camera& camera, std::uint32_t cullingMask)
    {
        VisibilityLog().push_back("terrains " + std::to_string(cullingMask));
        visibleAtCall = camera.GetVisibleList().size();
        Matrix4x4f matrix;
        // Layer 4 is one of the two layers in the test's culling mask, so the new renderer is not
        // dropped by the mask.
        queued = new DrawOnceRenderer(matrix.SetTranslate({0, 0, 10}), mesh, PPtr<Material>(), 4, true, true, 0);
        QueueDrawOnceRenderer(queued, &camera);
    }
};

// One cull has to run in this order: OnPreCull, the hook, then the culling itself. Were the hook
// called later, the renderer it queues would miss the visible list of the same cull.
TEST_F(DrawOnceRendererTest, TheTerrainHookQueuesAfterPreCullAndItsRenderersAreCulledWithTheCamera)
{
    NullDevice device;
    RenderManager* manager = MakeTestRenderManager(64, 64);
    GameObject& gameObject = MakeCameraObject();
    std::string error;
    ASSERT_NE(AddComponent(gameObject, VisibilityRecorder::kClassID, nullptr, &error), nullptr) << error;
    Camera* camera = gameObject.QueryComponent<Camera>();
    TerrainCullProbe::mesh = MakeMesh();
    // The hook is global state. It has to be unset at the start, and it is set back to null at the
    // end so that later tests do not call into this probe.
    ASSERT_EQ(GetTerrainCullHook(), nullptr);
    SetTerrainCullHook(&TerrainCullProbe::Cull);

    // 0x30 sets bits 4 and 5, which is 48 in the log's decimal text.
    camera->SetCullingMask(0x30u);
    VisibilityLog().clear();
    camera->Cull(false);
    EXPECT_EQ(VisibilityLog(), (std::vector<std::string>{"camera:OnPreCull", "terrains 48"}));
    const VisibleList& visible = camera->GetVisibleList();
    ASSERT_NE(TerrainCullProbe::queued, nullptr);
    EXPECT_EQ(std::count(visible.begin(), visible.end(), TerrainCullProbe::queued->GetSceneNode().visibleRecord), 1);
    // The hook runs before the last cull's list is emptied.
    camera->Cull(false);
    // The first cull left one visible record, and the second call of the hook still sees it. Had
    // the list been emptied earlier, this would be 0.
    EXPECT_EQ(TerrainCullProbe::visibleAtCall, 1u);
    camera->Render(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, "");
    EXPECT_TRUE(camera->GetDrawOnceRenderers().empty());

    // A camera that culls nothing does not call it.
    camera->SetCullingMask(0u);
    VisibilityLog().clear();
    // Cleared so that a null afterwards proves that the hook did not run, and is not left over
    // from the culls above.
    TerrainCullProbe::queued = nullptr;
    camera->Cull(false);
    EXPECT_EQ(VisibilityLog(), (std::vector<std::string>{"camera:OnPreCull"}));
    EXPECT_EQ(TerrainCullProbe::queued, nullptr);

    SetTerrainCullHook(nullptr);
    m_Scene->ClearDrawOnceRenderers();
    DestroySingleObject(TerrainCullProbe::mesh);
    TerrainCullProbe::mesh = nullptr;
    DestroyTestRenderManager(manager);
}

// BeforeRender writes the block's values into the shared material and AfterRender puts the earlier
// ones back. The colour starts as blue, set on the material, and the amount as the shader's
// default 0.5. During the draw they read red and 3.0, then blue and 0.5 again.
TEST_F(DrawOnceRendererTest, APropertyBlockHoldsForItsOwnDrawOnly)
{
    NullDevice device;
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    ASSERT_TRUE(shader->SetScriptText("Shader \"Test/Tinted\" { Properties { _Color (\"\", Color) = (1, 1, 1, 1) "
                                      "_Amount (\"\", Float) = 0.5 } SubShader { Pass { Color [_Color] } } }"));
    Material* material = Material::CreateWithShader(shader, 0);
    const FastPropertyName color("_Color"), amount("_Amount");
    material->SetColor(color.index, ColorRGBAf{0, 0, 1, 1});
    MaterialPropertyBlock block;
    block.AddColor(color.index, ColorRGBAf{1, 0, 0, 1});
    block.AddFloat(amount.index, 3.0f);
    DrawOnceRenderer renderer(Identity(), nullptr, PPtr<Material>(material), 0, true, true, 0);
    renderer.SetPropertyBlock(block);

    // Looks the colour up afresh at each call and returns a copy, so no pointer into the
    // material's properties is kept across the changes.
    const auto colorNow = [&] { return *material->GetProperties().GetVectors().Find(color.index); };
    renderer.BeforeRender(0);
    EXPECT_EQ(colorNow(), (Vector4f{1, 0, 0, 1}));
    EXPECT_EQ(*material->GetProperties().GetFloats().Find(amount.index), 3.0f);
    renderer.AfterRender(0);
    // Blue, and not the shader's default white: what comes back is the material's own value from
    // before the draw.
    EXPECT_EQ(colorNow(), (Vector4f{0, 0, 1, 1}));
    EXPECT_EQ(*material->GetProperties().GetFloats().Find(amount.index), 0.5f);

    // A material that no longer resolves receives nothing.
    const std::int32_t materialID = material->GetInstanceID();
    DestroySingleObject(material);
    renderer.BeforeRender(0);
    renderer.AfterRender(0);
    EXPECT_EQ(DereferencePPtr(materialID), nullptr);
    DestroySingleObject(shader);
}

// Makes and deletes 200 renderers twice. The first round lets the pool grow and hands its slots
// back, and the second has to be served from those slots without a single heap allocation.
TEST_F(DrawOnceRendererTest, DrawsAllocateNothingOnceThePoolHasGrown)
{
    Mesh* mesh = MakeMesh();
    DrawOnceRendererList list;
    // Room is reserved up front so that growth of the list itself is not counted against the
    // renderers.
    list.reserve(200);
    // Grows the pool.
    for (int i = 0; i < 200; ++i)
        list.push_back(new DrawOnceRenderer(Moved({0, 0, 1}), mesh, PPtr<Material>(), 0, true, true, 0));
    DeleteDrawOnceRenderers(list, 0);

    // Starts at -1, a value no count can have, so a count that was not taken would fail the check.
    std::int64_t allocations = -1;
    {
        CountedAllocationScope counted;
        for (int i = 0; i < 200; ++i)
            list.push_back(new DrawOnceRenderer(Moved({0, 0, 1}), mesh, PPtr<Material>(), 0, true, true, 0));
        DeleteDrawOnceRenderers(list, 0);
        // The count is read inside the scope and compared outside it, which keeps the test
        // framework's own allocations out of the number.
        allocations = counted.Count();
    }
    EXPECT_EQ(allocations, 0);
    DestroySingleObject(mesh);
}
} // namespace

namespace
{
// The null device, a render manager whose current camera is at the origin looking down +z,
// and the level's halo manager.
class HaloBatchTest : public RendererSceneTest
{
protected:
    // The device comes first because the halo batch draws into its dynamic vertex buffer. The halo
    // manager must be in the context before a test activates a Halo, since that is how the
    // component reaches it.
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        m_Device = std::make_unique<NullDevice>();
        m_Manager = MakeTestRenderManager(64, 64);
        m_Halos = static_cast<HaloManager*>(
            CreateObjectOfClass(HaloManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kHaloManager, m_Halos);
        GameObject& gameObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        m_Manager->SetCurrentCamera(gameObject.QueryComponent<Camera>());
    }

    // The current camera and the context entry are cleared before their objects go, so nothing can
    // look up a dead one. The device is released after both managers and before the base fixture's
    // teardown.
    void TearDown() override
    {
        m_Manager->SetCurrentCamera(nullptr);
        SetManagerInContext(ManagerContext::kHaloManager, nullptr);
        DestroySingleObject(m_Halos);
        DestroyTestRenderManager(m_Manager);
        m_Device.reset();
        RendererSceneTest::TearDown();
    }

    // Held by pointer so that TearDown can end it at a chosen point, not when the fixture itself
    // is destroyed.
    std::unique_ptr<NullDevice> m_Device;
    RenderManager* m_Manager = nullptr;
    HaloManager* m_Halos = nullptr;
};

TEST_F(HaloBatchTest, AtMost3120HalosGoIntoOneStrip)
{
    HaloManager* halos = m_Halos;
    // One halo more than the limit is added. At size 1 and distance 20 each is far beyond the two
    // sizes where fading ends, so none is lost to the fade and the missing one is due to the limit
    // alone.
    for (int i = 0; i < HaloManager::kMaxHalos + 1; ++i)
        halos->UpdateHalo(halos->AddHalo(), Vector3f{0, 0, 20}, ColorRGBA32{255, 255, 255, 255}, 1.0f, 1);
    halos->Render(nullptr, "");
    const DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    EXPECT_EQ(vbo.vertexCount, HaloManager::kMaxHalos * HaloManager::kVerticesPerHalo);
    EXPECT_EQ(vbo.primitive, kDynamicVBOTriangleStrip);
    // Removing the first keeps the others' handles.
    halos->RemoveHalo(1);
    // Handles start at 1, so the front is now the second halo. A removal that moved the last entry
    // into the gap would show that one's handle here.
    EXPECT_EQ(halos->GetHalos().front().handle, 2);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// An object of the class whose stored fields are those of `source`, read back as a level's
// file is read (without the game object reference of a component), then awoken.
template <class T>
T* ReadBack(Object& source, int flags)
{
    // Writing and reading take the same flags. If they differed, the reader would expect other
    // fields than the bytes hold.
    const std::vector<std::uint8_t> bytes = WriteSceneFuzzFields(source, flags);
    auto* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    // Reset gives the fields their defaults before the stored values are read over them. The awake
    // call is left to the caller, because a halo first has to be attached to an active game
    // object.
    object->Reset();
    ReadSceneFuzzFields(*object, bytes.data(), bytes.size(), flags);
    return object;
}

// Seven halos are read back, one per size, and each registers with the manager whatever its size.
// The bad ones are dropped when the strip is built: of the seven only 2 and 3 count, so two halos'
// worth of vertices is expected.
TEST_F(HaloBatchTest, StoredHalosOfNonFiniteOrNonPositiveSizesAreLeftOutOfTheStrip)
{
    // Component fields are stored without their game object reference.
    constexpr int kSkipGameObject = 0x2;
    auto* stored = static_cast<Halo*>(CreateObjectOfClass(Halo::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    stored->Reset();
    int drawn = 0;
    for (const float size : {2.0f, kNaN, kInfinity, -kInfinity, 0.0f, -1.0f, 3.0f})
    {
        stored->SetSize(size);
        Halo* halo = ReadBack<Halo>(*stored, kSkipGameObject);
        GameObject& gameObject = CreateGameObject("halo", "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f{0, 0, 20});
        // The halo already exists with its stored fields, so it is attached as it is instead of
        // being created by AddComponent. It is awoken last, when its object is active and in
        // place.
        gameObject.AddComponentInternal(halo);
        gameObject.Activate(0);
        halo->AwakeAfterLoad(AwakeMode::FromFile);
        // NaN fails the comparison with 0, as do 0 and the negative sizes. Positive infinity
        // passes it and is stopped by isfinite.
        if (size > 0.0f && std::isfinite(size))
            ++drawn;
    }
    ASSERT_EQ(m_Halos->GetHalos().size(), 7u);
    m_Halos->Render(nullptr, "");
    const DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    EXPECT_EQ(vbo.vertexCount, drawn * HaloManager::kVerticesPerHalo);
    DestroySingleObject(stored);
}

// Each of the four middle elements has one bad value: a NaN size, an infinite position, a NaN
// colour channel and a negative infinite size. The first and the last are finite, so they alone
// should reach the buffer.
TEST_F(HaloBatchTest, StoredFlareElementsWithNonFiniteValuesAreLeftOutAndABadPlaceOrBrightnessDrawsNothing)
{
    auto* stored = static_cast<Flare*>(CreateObjectOfClass(Flare::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    stored->Reset();
    const auto element = [](float size, float position, ColorRGBAf color) {
        FlareElement e;
        e.m_Size = size;
        e.m_Position = position;
        e.m_Color = color;
        // With the light's colour switched off for the element, its own colour decides, which the
        // NaN channel case depends on.
        e.m_UseLightColor = false;
        return e;
    };
    const ColorRGBAf white{1, 1, 1, 1};
    stored->SetElements({element(10, 0, white), element(kNaN, 0.5f, white), element(10, kInfinity, white),
                         element(10, 1, ColorRGBAf{kNaN, 0, 0, 1}), element(-kInfinity, 1, white),
                         element(5, 2, white)});
    Flare* flare = ReadBack<Flare>(*stored, 0);
    flare->AwakeAfterLoad(AwakeMode::FromFile);
    // Reading keeps the bad elements. They are skipped at drawing time and not removed from the
    // flare.
    ASSERT_EQ(flare->GetElements().size(), 6u);

    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    flare->Render(Vector3f{1, 0.5f, 10}, 1.0f, white);
    // The first and the last element: four finite corners each.
    ASSERT_EQ(vbo.vertexCount, 8);
    // The null device's buffer lives in client memory, which is why its vertices can be read back
    // here.
    const auto* positions = static_cast<const float*>(
        static_cast<ClientMemoryDynamicVBO&>(vbo).GetChannelData(kShaderChannelVertex));
    ASSERT_NE(positions, nullptr);
    // The stride is in bytes, so dividing by 4 turns it into floats. With a stride of 24, for
    // instance, vertex 2 would begin at float 12.
    for (int v = 0; v < vbo.vertexCount; ++v)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_TRUE(std::isfinite(positions[v * vbo.stride / 4 + axis])) << "vertex " << v;

    // A light's non-finite colour or brightness, or a non-finite place, takes no chunk.
    const struct
    {
        const char* name;
        Vector3f place;
        float brightness;
    } rows[] = {{"NaN brightness", {1, 0.5f, 10}, kNaN},
                {"infinite brightness", {1, 0.5f, 10}, kInfinity},
                {"NaN place", {kNaN, 0, 10}, 1.0f},
                {"infinite depth", {0, 0, kInfinity}, 1.0f}};
    for (const auto& row : rows)
    {
        // No chunk can have -1 vertices, so finding it unchanged shows that Render returned before
        // taking one. A check for 0 could not tell that from an empty chunk.
        vbo.vertexCount = -1;
        flare->Render(row.place, row.brightness, white);
        EXPECT_EQ(vbo.vertexCount, -1) << row.name;
    }
    DestroySingleObject(flare);
    DestroySingleObject(stored);
}
} // namespace
