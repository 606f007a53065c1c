// The terrain script API driven from C#: the family's calls, blocks and their bounds, array
// shapes, tree instances as raw records, prototypes both ways, handles after disposal, and
// the engine's Terrain component enabled, disabled and culled on a small terrain.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptBindingFamilies.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/TerrainScriptLights.h"
#include "Runtime/Export/Generated/ScriptBindingTable.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/RenderManagersSetup.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The registration order is part of what is tested: runs of equal class names are counted, so a
// class whose calls were split by another class would give two pairs and fail, even with the right
// total. A few methods are also checked by position within TerrainData.
TEST(TerrainBindings, TheFamilyRegistersItsClassesCallsInOrder)
{
    std::vector<std::pair<std::string, int>> counts;
    std::vector<std::string> terrainData;
    for (const ScriptBindingTableEntry& entry : GetScriptBindingTable())
    {
        if (entry.family != kTerrainBindings)
            continue;
        // A new pair starts whenever the class differs from the one before, and earlier pairs are
        // not searched. Collecting into a map would hide a wrong order.
        if (counts.empty() || counts.back().first != entry.className)
            counts.emplace_back(entry.className, 0);
        ++counts.back().second;
        if (std::string(entry.className) == "TerrainData")
            terrainData.push_back(entry.method);
    }
    EXPECT_EQ(counts, (std::vector<std::pair<std::string, int>>{
                          {"TerrainCollider", 2}, {"TerrainRenderer", 11}, {"DetailRenderer", 5}, {"TerrainData", 80},
                          {"TreeRenderer", 8}}));
    // This stops the test on a wrong count, because the fixed indices 16 and 48 below would
    // otherwise read past the vector's end.
    ASSERT_EQ(terrainData.size(), 80u);
    EXPECT_EQ(terrainData.front(), ".ctor");
    EXPECT_EQ(terrainData[16], "GetHeights");
    EXPECT_EQ(terrainData[48], "GetDetailLayer");
    EXPECT_EQ(terrainData.back(), "RemoveTrees");
}

// Fixture for tests that drive static C# methods and compare what comes back, mostly one string,
// with native state. The script assembly is loaded once for the suite, while the null device, the
// managers and all scene objects are made and destroyed around each test. Tests therefore need not
// clean up objects themselves, but they must clear a current camera they have set.
class TerrainScriptsTest : public BindingScriptsTest
{
protected:
    // The engine's object model has to exist before the script manager is made. The reload's
    // result is stored in s_ReloadResult and not asserted here.
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/TerrainScripts.dll"});
    }

    // The base set-up and the render managers come first, then time and physics. Physics is put in
    // its context slot before it awakes, so code that looks the manager up during the awake finds
    // it.
    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        InstallNullDeviceAndRenderManagers();
        auto* time = static_cast<TimeManager*>(
            CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kTimeManager, time);
        auto* physics = static_cast<PhysicsManager*>(
            CreateObjectOfClass(PhysicsManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kPhysicsManager, physics);
        physics->AwakeAfterLoad(AwakeMode::None);
    }

    // Destruction runs from users to what they use: game objects, then loose assets, then
    // managers, then the device. Reversed, components and textures would be released after the
    // managers and device they may need.
    void TearDown() override
    {
        DestroyAllRootGameObjects();
        // These objects hang on no game object, so destroying the roots does not reach them. The
        // pointers are gathered into a vector first, so that objects are not destroyed while the
        // search is still running.
        for (int classID : {TerrainData::kClassID, MonoScript::kClassID, Texture2D::kClassID})
        {
            std::vector<Object*> objects;
            Object::FindAllDerivedObjectPointers(classID, &objects);
            for (Object* object : objects)
                DestroySingleObject(object);
        }
        // Each slot is set to null after its manager is destroyed, or the context would keep a
        // dangling pointer into the next test.
        for (int slot : {ManagerContext::kPhysicsManager, ManagerContext::kTimeManager})
        {
            DestroySingleObject(GetManagerFromContext(slot));
            SetManagerInContext(slot, nullptr);
        }
        // Class-wide physics state outlives the manager object, so it is cleaned up and
        // initialised again, which leaves it ready for the next test.
        PhysicsManager::CleanupClass();
        PhysicsManager::InitializeClass();
        RemoveRenderManagers();
        DestroyGfxDevice();
    }

    // Arguments follow the Mono invoke convention: a value type is passed as the address of its
    // value, an object as its reference. The call itself must succeed, so exceptions a test
    // expects are caught in C# and come back as text.
    MonoObject* CallTerrains(const char* method, std::initializer_list<void*> arguments = {})
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "TerrainScripts", "Terrains", method, arguments);
    }

    // The result is cast to a string unchecked, so this suits only script methods that return one.
    std::string TextOf(const char* method, std::initializer_list<void*> arguments = {})
    {
        return ToStdString(reinterpret_cast<MonoString*>(CallTerrains(method, arguments)));
    }

    MonoObject* CallComponents(const char* method, std::initializer_list<void*> arguments)
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "TerrainScripts", "Components", method, arguments);
    }

    Camera& MakeCamera(const Vector3f& position)
    {
        GameObject& gameObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        return *gameObject.QueryComponent<Camera>();
    }

    // A game object with the engine's Terrain component at the position.
    MonoBehaviour& MakeTerrain(const char* name, const Vector3f& position)
    {
        // The script object is made on first use and shared by all terrains of one test. The
        // fixture does not own it through this pointer: TearDown destroys it with the other
        // MonoScript objects, and the next test's fresh fixture starts from null.
        if (m_TerrainScript == nullptr)
        {
            m_TerrainScript = static_cast<MonoScript*>(
                CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            m_TerrainScript->SetName("Terrain");
            m_TerrainScript->SetScriptClassName("Terrain");
            m_TerrainScript->SetAssemblyIdentifier("Quarn Engine Special");
            m_TerrainScript->AwakeAfterLoad(AwakeMode::FromFile);
        }
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        std::string error;
        auto* terrain =
            static_cast<MonoBehaviour*>(AddComponent(gameObject, MonoBehaviour::kClassID, m_TerrainScript, &error));
        EXPECT_NE(terrain, nullptr) << error;
        return *terrain;
    }

    // The native patch renderer a Terrain component holds; null while it has none.
    static TerrainRenderer* PatchRendererOf(MonoBehaviour& terrain)
    {
        // The renderer is reached through the managed component: its field m_TerrainRenderer is
        // looked up by name and holds a handle object, whose first field is the native pointer.
        // Renaming that field or putting another one before the pointer breaks this helper.
        MonoObject* instance = terrain.GetInstance();
        MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(instance), "m_TerrainRenderer");
        EXPECT_NE(field, nullptr);
        MonoObject* handle = nullptr;
        if (field != nullptr)
            mono_field_get_value(instance, field, &handle);
        return handle != nullptr ? ReadFirstField<TerrainRenderer*>(handle) : nullptr;
    }

    // The asset is created by the script, and its native object is taken from the returned
    // wrapper. TearDown destroys it if the test has not.
    TerrainData& MakeData()
    {
        return *static_cast<TerrainData*>(ScriptWrapperToObject(CallTerrains("Make")));
    }

    // Counts selected patches over the whole quadtree. Level 0 is the finest and the top level is
    // a single patch: with GetLevels() equal to 1, level 0 has 2 x 2 patches and level 1 has one,
    // five in all.
    static int DrawnPatches(const TerrainRenderer& renderer)
    {
        int drawn = 0;
        for (int level = 0; level <= renderer.GetLevels(); ++level)
        {
            const int side = 1 << (renderer.GetLevels() - level);
            for (int y = 0; y < side; ++y)
            {
                for (int x = 0; x < side; ++x)
                    drawn += renderer.GetPatch(x, y, level)->state == TerrainRenderer::kDrawn ? 1 : 0;
            }
        }
        return drawn;
    }

    // Calls the engine's static culling directly with a layer mask, where bit n stands for layer
    // n. The camera is not an argument, so tests that expect a selection make one current first. A
    // raised exception fails the test.
    void CullAll(std::int32_t mask)
    {
        MonoMethod* cull = FindMethod(EngineImage(), "QuarnEngine", "Terrain", "CullAllTerrains", 1);
        ASSERT_NE(cull, nullptr);
        void* arguments[] = {&mask};
        MonoObject* exception = nullptr;
        InvokeStatic(cull, arguments, &exception);
        EXPECT_EQ(exception, nullptr);
    }

    MonoScript* m_TerrainScript = nullptr;
};

TEST_F(TerrainScriptsTest, HeightBlocksReachExactlyTheGridsEdge)
{
    const std::string outside = "QuarnException(Trying to access out-of-bounds terrain height information.)";
    // 1.0 stores 32766, 0.5 16383 (half of the 10 m): a block of [2, 3] lands with its rows
    // along y.
    EXPECT_EQ(TextOf("HeightBlocks"),
              "33 33 [33,33] " + outside + " " + outside + " " + outside + " 10 5 0 [2,3] True 1");
}

TEST_F(TerrainScriptsTest, EveryOtherBlockCallChecksItsGridAndArray)
{
    const std::string heights = "QuarnException(Trying to access out-of-bounds terrain height information.)";
    const std::string alphamaps = "QuarnException(Trying to access out-of-bounds terrain alphamap information.)";
    const std::string details = "QuarnException(Trying to access out-of-bounds terrain detail information.)";
    const std::string texture = "QuarnException(Trying to access an out-of-bounds terrain alphamap texture.)";
    // Eighteen results in call order: five for heights, ending with a null array, then five for
    // alphamaps, five for details and three for alphamap textures. Each "none" is a call that must
    // be accepted, so a check that is too strict fails as well.
    const std::string expected = "none;" + heights + ";" + heights + ";" + heights + ";NullReferenceException();" +
                                 "none;" + alphamaps + ";none;" + alphamaps + ";" + alphamaps + ";" + "none;" +
                                 details + ";none;" + details + ";" + details + ";none;" + texture + ";" + texture;
    EXPECT_EQ(TextOf("OtherBlocks"), expected);
}

TEST_F(TerrainScriptsTest, AlphamapsAndDetailLayersHaveTheirShapes)
{
    // Two layers, the first alphamap full of layer 0; densities clamp to 255; detail
    // resolution 32 in 4 patches a side; only the written patches list the layer.
    EXPECT_EQ(TextOf("Shapes"), "2 [1,4,2] 1,0 1,0,0,1 [2,3] 7 255 0 32 32 4 1 0 True True False");
}

TEST_F(TerrainScriptsTest, TreeInstancesCrossAsWholeRecordsAndStayOnTheTerrain)
{
    // The second tree's NaN x becomes 0, its z 2 becomes 1 and its index 7 the last
    // prototype's; the added tree stands on the (flat) ground and is removed again.
    EXPECT_EQ(TextOf("TreeInstances"), "2 0.5,0.25,0.75,1.5,2,10,40,60,1 0,0.25,1,1.5,2,10,40,60,1 "
                                       "NullReferenceException() True False 0 1 True 0");
}

TEST_F(TerrainScriptsTest, PrototypesConvertBothWaysFieldByField)
{
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    GameObject& prefab = CreateGameObject("prefab", "Transform", nullptr);
    EXPECT_EQ(TextOf("Prototypes", {GetScriptWrapper(texture), GetScriptWrapper(&prefab)}),
              "True 7,8 2 True 0.25 True 1 True True 0.3 0.8 2345678 101");
}

TEST_F(TerrainScriptsTest, ANullElementLeavesThePrototypesUnchanged)
{
    EXPECT_EQ(TextOf("NullElements"), "NullReferenceException() 1 1 NullReferenceException() "
                                      "NullReferenceException() NullReferenceException() 2 0");
}

// Null entries keep their places and count towards the limit. Entry 3 is null, yet entry 15 is
// still "light 15" and the count is 16, so nothing is compacted.
TEST_F(TerrainScriptsTest, OnlyTheFirstSixteenLightsArePassedOn)
{
    auto* lights = reinterpret_cast<MonoArray*>(CallTerrains("TwentyLights"));
    ASSERT_NE(lights, nullptr);
    ASSERT_EQ(ScriptArrayLength(lights), 20u);
    ScriptLights gathered;
    ASSERT_EQ(GatherScriptLights(lights, gathered), 16);
    EXPECT_EQ(gathered[3], nullptr);
    ASSERT_NE(gathered[15], nullptr);
    EXPECT_EQ(gathered[15]->GetGameObject()->GetName(), std::string("light 15"));
    // A destroyed light is null too.
    DestroyGameObjectHierarchyImmediate(*gathered[4]->GetGameObject());
    // The array still holds the wrapper of the destroyed light, so the count stays 16 while its
    // entry resolves to null. The neighbour at 5 shows that the later lights do not move up.
    EXPECT_EQ(GatherScriptLights(lights, gathered), 16);
    EXPECT_EQ(gathered[4], nullptr);
    EXPECT_NE(gathered[5], nullptr);
    EXPECT_EQ(GatherScriptLights(nullptr, gathered), 0);
}

TEST_F(TerrainScriptsTest, DeadSelfAndRequiredArgumentsRaiseAndNullCamerasDrawNothing)
{
    Camera& camera = MakeCamera(Vector3f(16.0f, 20.0f, -10.0f));
    const std::string raised = "NullReferenceException()";
    EXPECT_EQ(TextOf("DeadAndNull", {GetScriptWrapper(&camera)}),
              raised + " " + raised + " True True True True True " + raised + " " + raised + " " + raised + " " + raised);
    // The calls with a null camera must not fall back to another one: this camera exists
    // throughout, and nothing may have been queued on it.
    EXPECT_TRUE(camera.GetDrawOnceRenderers().empty());
}

TEST_F(TerrainScriptsTest, DisposedHandlesDoNothing)
{
    Camera& camera = MakeCamera(Vector3f(16.0f, 20.0f, -10.0f));
    EXPECT_EQ(TextOf("Disposed", {GetScriptWrapper(&camera)}), "True done");
}

// Users are recorded by the game object's instance ID. Adding and removing go through the same
// script call, told apart by the flag, whose changed value is read again through its address.
TEST_F(TerrainScriptsTest, UsersAreRemovedAgain)
{
    TerrainData& data = MakeData();
    GameObject& user = CreateGameObject("user", "Transform", nullptr);
    MonoObject* dataWrapper = GetScriptWrapper(&data);
    MonoObject* userWrapper = GetScriptWrapper(&user);
    ScriptBool add = 1;
    CallTerrains("Use", {dataWrapper, userWrapper, &add});
    EXPECT_EQ(data.GetUsers().count(user.GetInstanceID()), 1u);
    add = 0;
    CallTerrains("Use", {dataWrapper, userWrapper, &add});
    EXPECT_TRUE(data.GetUsers().empty());
}

// The expected angle worked out: dx is 81920 / 32766 = 2.50015, a fifth of it is 0.50003, and the
// arctangent is 26.5664 degrees. An unquantised slope of one half would give 26.5651, so the value
// also pins down the sample rounding.
TEST_F(TerrainScriptsTest, HeightmapQueriesFromScripts)
{
    // A slope along x set with delay: 5 patches pending at once, none the second time. The
    // steepness is atan(dx / 5) of the Sobel gradient over the quantised samples 15359 and
    // 17407 two steps apart: dx = 4 x 2048 x 10 / 32766.
    EXPECT_EQ(TextOf("Heightmap"), "1 5 5 0 5 26.5664482 24 5 0 1025 1");
}

TEST_F(TerrainScriptsTest, TheComponentMakesItsRenderersWhileEnabledAndCullsForTheCamera)
{
    TerrainData& data = MakeData();
    MonoBehaviour& terrain = MakeTerrain("terrain", Vector3f(10.0f, 0.0f, 20.0f));
    GameObject& gameObject = *terrain.GetGameObject();
    // Without terrain data there is nothing to draw.
    EXPECT_EQ(PatchRendererOf(terrain), nullptr);
    std::int32_t maxLod = 0;
    CallComponents("Configure", {terrain.GetInstance(), GetScriptWrapper(&data), &maxLod});

    // The component was enabled when it was added, before it had data. Switching it off and on
    // runs its enabling again, now with data to make a renderer from.
    terrain.SetEnabled(false);
    terrain.SetEnabled(true);
    TerrainRenderer* renderer = PatchRendererOf(terrain);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(data.GetUsers().count(gameObject.GetInstanceID()), 1u);

    Camera& camera = MakeCamera(Vector3f(26.0f, 5.0f, 36.0f));
    // The culling call takes only a mask, so the camera has to be current before it. This one
    // stands 16 units in from the terrain's corner along x and z.
    GetRenderManager()->SetCurrentCamera(&camera);
    // Layer 0 is not in the mask: nothing is selected.
    CullAll(2);
    EXPECT_EQ(DrawnPatches(*renderer), 0);
    // Mask 1 is bit 0, the terrain's layer; mask 2 above is bit 1. The refused mask comes first,
    // while no patch has been selected yet, so its zero cannot be confused with a leftover
    // selection.
    CullAll(1);
    EXPECT_GT(DrawnPatches(*renderer), 0);

    // Delayed heights (32): the patches take their pending errors and stay selected.
    std::vector<float> half(33 * 33, 0.5f);
    data.GetHeightmap().SetHeights(0, 0, 33, 33, half.data(), true);
    EXPECT_TRUE(std::isinf(renderer->GetPatch(0, 0, 0)->error));
    EXPECT_GT(DrawnPatches(*renderer), 0);
    // Immediate heights (1): the patches are made anew.
    data.GetHeightmap().SetHeights(0, 0, 33, 33, half.data(), false);
    // New patches have not been through a cull, so none is selected until the next one. Their
    // error is 0 because a coarse patch reproduces a flat grid exactly.
    EXPECT_EQ(DrawnPatches(*renderer), 0);
    EXPECT_EQ(renderer->GetPatch(0, 0, 0)->error, 0.0f);

    // The height under a world position: half of the 10 m range, 5 m over the terrain.
    Vector3f probe(20.0f, 0.0f, 30.0f);
    EXPECT_EQ(ToStdString(reinterpret_cast<MonoString*>(CallComponents("Sample", {terrain.GetInstance(), &probe}))),
              "5 True");

    terrain.SetEnabled(false);
    EXPECT_EQ(PatchRendererOf(terrain), nullptr);
    EXPECT_TRUE(data.GetUsers().empty());
    // With the one terrain disabled, the culling must still run without raising, which CullAll
    // checks.
    CullAll(1);
    // TearDown destroys the camera, so the render manager must let go of it first.
    GetRenderManager()->SetCurrentCamera(nullptr);
}

// The same selection as with the direct call, but reached through Camera::Cull, which has to hand
// its own culling mask on to the script side.
TEST_F(TerrainScriptsTest, CamerasCullTheTerrainsOfTheirMaskAsTheyCull)
{
    TerrainData& data = MakeData();
    MonoBehaviour& terrain = MakeTerrain("terrain", Vector3f::zero);
    std::int32_t maxLod = 0;
    CallComponents("Configure", {terrain.GetInstance(), GetScriptWrapper(&data), &maxLod});
    terrain.SetEnabled(false);
    terrain.SetEnabled(true);
    TerrainRenderer* renderer = PatchRendererOf(terrain);
    ASSERT_NE(renderer, nullptr);
    Camera& camera = MakeCamera(Vector3f(16.0f, 5.0f, 16.0f));
    GetRenderManager()->SetCurrentCamera(&camera);
    // The terrain is on layer 0: a mask without it selects nothing, one with it (and the
    // sign bit) selects patches.
    camera.SetCullingMask(0x80000004u);
    camera.Cull(false);
    EXPECT_EQ(DrawnPatches(*renderer), 0);
    // This is the previous mask with bit 0 added. Read as a signed 32-bit number it is negative,
    // so script code that tested the masked layer bits against the whole mask's sign would fail
    // here.
    camera.SetCullingMask(0x80000005u);
    camera.Cull(false);
    EXPECT_GT(DrawnPatches(*renderer), 0);
    GetRenderManager()->SetCurrentCamera(nullptr);
}

// Both terrains share one TerrainData and lie side by side along x. Renderers are looked up anew
// for each check, because disabling a component drops its renderer and an earlier pointer would be
// stale.
TEST_F(TerrainScriptsTest, LinkedComponentsUnlinkAndRelinkAsTheyAreDisabledAndEnabled)
{
    TerrainData& data = MakeData();
    MonoBehaviour& left = MakeTerrain("left", Vector3f::zero);
    MonoBehaviour& right = MakeTerrain("right", Vector3f(32.0f, 0.0f, 0.0f));
    std::int32_t maxLod = 0;
    for (MonoBehaviour* terrain : {&left, &right})
    {
        CallComponents("Configure", {terrain->GetInstance(), GetScriptWrapper(&data), &maxLod});
        terrain->SetEnabled(false);
        terrain->SetEnabled(true);
    }
    CallComponents("Link", {left.GetInstance(), right.GetInstance()});
    // Without this check, a missing neighbour and a missing renderer would both be null and
    // compare equal below.
    ASSERT_NE(PatchRendererOf(right), nullptr);
    EXPECT_EQ(PatchRendererOf(left)->GetNeighbour(TerrainRenderer::kRight), PatchRendererOf(right));
    EXPECT_EQ(PatchRendererOf(right)->GetNeighbour(TerrainRenderer::kLeft), PatchRendererOf(left));

    right.SetEnabled(false);
    // The left terrain must forget the neighbour at once, or it would keep a pointer to a renderer
    // that is gone.
    EXPECT_EQ(PatchRendererOf(left)->GetNeighbour(TerrainRenderer::kRight), nullptr);
    right.SetEnabled(true);
    // Link is not called again: the components remember their neighbours, and enabling restores
    // the connection with the new renderer.
    EXPECT_EQ(PatchRendererOf(left)->GetNeighbour(TerrainRenderer::kRight), PatchRendererOf(right));

    // Destroying the terrain data drops every renderer of its users.
    DestroySingleObject(&data);
    EXPECT_EQ(PatchRendererOf(left), nullptr);
    EXPECT_EQ(PatchRendererOf(right), nullptr);
}
} // namespace
