/*
 * Checks how the render settings choose, order and weigh the lights that reach one object, and how
 * fog and ambient colours arrive in the global shader properties. The fixture holds one query
 * object, a unit box at the origin, which tests move, turn or put on another layer. MakeLight puts
 * lights on active game objects, which adds them to the settings' light set. CullLights gives the
 * sorted candidates, and Collect runs the whole selection, which splits them into pixel entries,
 * vertex entries and an addition to the ambient. The game objects have to be destroyed before the
 * settings, as TearDown then expects an empty light set.
 */
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Tests/Runtime/Camera/TestCamera.h"
#include "Tests/Runtime/Camera/TestRenderSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
class RenderSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCameraTestClasses();
        m_Settings = MakeTestRenderSettings();
        // An AABB is given by its centre and half its size, so this box runs from -0.5 to 0.5 on
        // each axis. The local box is the same only because the matrix is the identity; a test
        // that changes one has to set the others to match.
        m_Object.worldBounds = AABB{Vector3f::zero, Vector3f{0.5f, 0.5f, 0.5f}};
        m_Object.localBounds = m_Object.worldBounds;
        m_Object.objectMatrix.SetIdentity();
        // A mask with one bit set, not a layer number: 1 stands for layer 0 and 1 << 5 for layer
        // 5.
        m_Object.layerBit = 1u;
    }

    void TearDown() override
    {
        // Objects are looked up by ID because a test may have destroyed one already. Destroying
        // them must also take their lights out of the settings, which the count below checks.
        for (auto id = m_Objects.rbegin(); id != m_Objects.rend(); ++id)
            if (Object* object = FindLoadedObjectByInstanceID(*id))
                DestroyGameObjectHierarchyImmediate(*static_cast<GameObject*>(object));
        EXPECT_EQ(m_Settings->GetLightCount(), 0);
        DestroyTestRenderSettings(m_Settings);
    }

    // An enabled light on an active game object, white at the given intensity.
    Light* MakeLight(int type, const Vector3f& position, float intensity, int renderMode = kLightRenderModeAuto,
                     float range = 10.0f)
    {
        GameObject& gameObject = CreateGameObject("light", "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        std::string error;
        auto* light = static_cast<Light*>(AddComponent(gameObject, Light::kClassID, nullptr, &error));
        EXPECT_NE(light, nullptr) << error;
        light->SetType(type);
        light->SetIntensity(intensity);
        light->SetRenderMode(renderMode);
        light->SetRange(range);
        gameObject.Activate(0);
        // Done last, so that the bounds the settings keep for the light take in the type, range
        // and position given above.
        m_Settings->UpdateLightBounds(*light);
        return light;
    }

    ObjectLightList Collect(int pixelLimit, bool pixelLit, int vertexSlots)
    {
        ObjectLightList list;
        // The buffer starts with one foreign entry, so the collection has to work behind what is
        // already there and cut the buffer back to that size, not to zero.
        std::vector<ObjectLightEntry> scratch{ObjectLightEntry{}};
        m_Settings->CollectObjectLights(m_Object, pixelLimit, pixelLit, vertexSlots, list, scratch);
        EXPECT_EQ(scratch.size(), 1u) << "the scratch buffer is cut back";
        return list;
    }

    RenderSettings* m_Settings = nullptr;
    ObjectLightQuery m_Object;
    std::vector<std::int32_t> m_Objects;
};

struct ExpectedEntry
{
    // An index into the lights vector passed to ExpectEntries, so that tables can be written
    // before comparing pointers.
    int light;
    // 0 marks a pixel entry and 1 a vertex entry; pixel entries come first in the list.
    int vertexFlags;
    float weight;
};

void ExpectEntries(const ObjectLightList& list, const std::vector<Light*>& lights,
                   const std::vector<ExpectedEntry>& expected, const char* what)
{
    // Stops here on a wrong size, as the loop would otherwise read past the end of the list. An
    // ASSERT in a helper leaves only the helper, so the calling test still goes on to check its
    // header counts.
    ASSERT_EQ(list.entries.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(list.entries[i].light, lights[static_cast<std::size_t>(expected[i].light)]) << what << " " << i;
        EXPECT_EQ(list.entries[i].vertexFlags, expected[i].vertexFlags) << what << " " << i;
        EXPECT_NEAR(list.entries[i].weight, expected[i].weight, 1e-4f) << what << " " << i;
    }
}
} // namespace

TEST_F(RenderSettingsTest, WithoutLightsTheListIsAnEmptyHeader)
{
    const ObjectLightList list = Collect(4, true, 8);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(list.header.pixelCount, 0);
    EXPECT_EQ(list.header.vertexCount, 0);
    EXPECT_EQ(list.header.ambientAddition, ColorRGBAf{});
}

TEST_F(RenderSettingsTest, TheLastPixelSlotFadesBetweenPixelAndVertexLighting)
{
    Light* bright = MakeLight(kLightPoint, Vector3f::zero, 3.0f);
    Light* dim = MakeLight(kLightPoint, Vector3f::zero, 1.0f);
    const ObjectLightList list = Collect(1, true, 8);
    // With one pixel slot f = 2 / 3.001, about 0.6664. The bright light is listed twice, as a
    // pixel light with weight f and as a vertex light with 1 - f, so its shares add up to 1 and no
    // light is lost in the fade. That makes two vertex entries, with the dim light at full weight.
    const float f = (3.0f - 1.0f) / (4.0f - 1.0f + 0.001f);
    EXPECT_NEAR(f, 0.6664f, 1e-4f);
    ExpectEntries(list, {bright, dim}, {{0, 0, f}, {0, 1, 1.0f - f}, {1, 1, 1.0f}}, "fade");
    EXPECT_EQ(list.header.pixelCount, 1);
    EXPECT_EQ(list.header.vertexCount, 2);
}

TEST_F(RenderSettingsTest, ForcedModesDecideBetweenPixelAndVertexWhateverTheLimit)
{
    Light* forcedPixel = MakeLight(kLightPoint, Vector3f::zero, 1.0f, kLightRenderModeForcePixel);
    Light* forcedVertex = MakeLight(kLightPoint, Vector3f::zero, 5.0f, kLightRenderModeForceVertex);
    const std::vector<Light*> lights{forcedPixel, forcedVertex};
    struct Case
    {
        const char* what;
        int limit;
        bool pixelLit;
        std::vector<ExpectedEntry> entries;
        int pixelCount;
        int vertexCount;
    };
    // A forced pixel light gets its slot even at limit 0, and a forced vertex light stays one at
    // limit 4 although it is five times as bright. Neither fades, so the weights are 1. Only an
    // object that is not pixel lit turns the forced pixel light into a vertex light.
    const Case cases[] = {
        {"limit 0, pixel lit", 0, true, {{0, 0, 1.0f}, {1, 1, 1.0f}}, 1, 1},
        {"limit 4, pixel lit", 4, true, {{0, 0, 1.0f}, {1, 1, 1.0f}}, 1, 1},
        {"not pixel lit", 4, false, {{0, 1, 1.0f}, {1, 1, 1.0f}}, 0, 2},
    };
    for (const Case& c : cases)
    {
        const ObjectLightList list = Collect(c.limit, c.pixelLit, 8);
        ExpectEntries(list, lights, c.entries, c.what);
        EXPECT_EQ(list.header.pixelCount, c.pixelCount) << c.what;
        EXPECT_EQ(list.header.vertexCount, c.vertexCount) << c.what;
    }
}

TEST_F(RenderSettingsTest, LightsBeyondTheLastVertexSlotOnlyBrightenTheAmbient)
{
    Light* first = MakeLight(kLightDirectional, Vector3f::zero, 1.0f);
    Light* second = MakeLight(kLightDirectional, Vector3f::zero, 0.5f);
    Light* third = MakeLight(kLightDirectional, Vector3f::zero, 0.25f);
    const ObjectLightList list = Collect(0, true, 1);
    // The one vertex slot fades between the next light and, as it is the first queued
    // one, the last candidate; here that leaves it nothing, and the rest goes to the ambient.
    const float i0 = 1.4f * 1.0f, i1 = 1.4f * 0.5f, i2 = 1.4f * 0.25f;
    // The values are 1.4, 0.7 and 0.35, so the quotient is 0.7 / -0.349, about -2, which is
    // clamped to 0. The entry stays in the list with weight 0 and still counts as one vertex
    // light.
    const float f = std::clamp((i0 - i1) / (i2 - i1 + 0.001f), 0.0f, 1.0f);
    ExpectEntries(list, {first, second, third}, {{0, 1, f}}, "one slot");
    // With f = 0 the whole first light moves over too: 1 + 0.5 + 0.25 = 1.75. The ambient takes
    // the plain intensities, without the factor 1.4 used for the fade.
    const float ambient = (1.0f - f) * 1.0f + 0.5f + 0.25f;
    EXPECT_NEAR(list.header.ambientAddition.r, ambient, 1e-4f);
    EXPECT_NEAR(list.header.ambientAddition.g, ambient, 1e-4f);
    EXPECT_EQ(list.header.pixelCount, 0);
    EXPECT_EQ(list.header.vertexCount, 1);
}

// The first light's box begins at 2.4 - 2 = 0.4, inside the object's 0.5. The nearest corner is
// 1.9 away on each axis, about 3.29 in all, so the sphere of radius 2 does not reach it, and a
// test of boxes alone would wrongly keep the light.
TEST_F(RenderSettingsTest, CandidatesNeedTheirLayerAndAReachThatTouchesTheObject)
{
    // Its box overlaps the object's, its sphere misses the object's corner region.
    MakeLight(kLightPoint, Vector3f{2.4f, 2.4f, 2.4f}, 1.0f, kLightRenderModeAuto, 2.0f);
    Light* masked = MakeLight(kLightDirectional, Vector3f::zero, 1.0f);
    masked->SetCullingMask(1u << 5);
    // A light of no range reaches nothing, not even a point at its own position.
    MakeLight(kLightPoint, Vector3f::zero, 1.0f, kLightRenderModeAuto, 0.0f);
    MakeLight(kLightSpot, Vector3f::zero, 1.0f, kLightRenderModeAuto, 0.0f);
    std::vector<ObjectLightEntry> candidates;
    EXPECT_EQ(m_Settings->CullLights(m_Object, candidates), 0);
    // Moving the object to layer 5 lets the directional light in, which has no reach to fail. The
    // other three are still turned down, so their rejection above was not a matter of layers.
    m_Object.layerBit = 1u << 5;
    EXPECT_EQ(m_Settings->CullLights(m_Object, candidates), 1);
    EXPECT_EQ(candidates[0].light, masked);
}

TEST_F(RenderSettingsTest, SpotLightsReachWhatLiesInTheirCone)
{
    // At z = -5 looking down +z: the object at the origin is inside the cone.
    Light* spot = MakeLight(kLightSpot, Vector3f{0.0f, 0.0f, -5.0f}, 1.0f);
    std::vector<ObjectLightEntry> candidates;
    EXPECT_EQ(m_Settings->CullLights(m_Object, candidates), 1);
    // The light still looks along +z from the same distance of 5, within its range of 10, but now
    // the object lies behind it. Only the cone can turn it down.
    spot->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f{0.0f, 0.0f, 5.0f});
    // Emptied so that the entry from the first call cannot pass for a result of the second.
    candidates.clear();
    EXPECT_EQ(m_Settings->CullLights(m_Object, candidates), 0);
}

TEST_F(RenderSettingsTest, APointLightReachesARotatedObjectByItsOwnBoxAndWeighsItsDistanceAsItMoves)
{
    // A renderer's world matrix: a quarter turn about y and a move to x = 10, so the box's
    // long local x axis lies along world z.
    m_Object.objectMatrix.SetTR(Vector3f{10.0f, 0.0f, 0.0f},
                                AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, 1.5707964f));
    // The matrix only turns and moves, so a distance measured in the box's own space equals the
    // distance in the world.
    m_Object.rigidMatrix = true;
    m_Object.localBounds = AABB{Vector3f::zero, Vector3f{3.0f, 0.5f, 0.5f}};
    m_Object.worldBounds = AABB{Vector3f{10.0f, 0.0f, 0.0f}, Vector3f{0.5f, 0.5f, 3.0f}};
    // 1.5 beyond the box's end: within the range of 2 only when measured along the box.
    Light* light = MakeLight(kLightPoint, Vector3f{10.0f, 0.0f, 4.5f}, 1.0f, kLightRenderModeAuto, 2.0f);
    // The distance runs from the light to the object's centre, not to its box, and 4 is the square
    // of the range. At 4.5 this gives 1 / (1 + 126.5625), about 0.0078, and at 4 it gives 1 / 101,
    // about 0.0099. Reach is judged from the box instead, which is why a light 4.5 from the centre
    // counts with a range of 2.
    const auto weightAt = [](float distance) { return 1.0f / (1.0f + 25.0f * distance * distance / 4.0f); };
    std::vector<ObjectLightEntry> candidates;
    ASSERT_EQ(m_Settings->CullLights(m_Object, candidates), 1);
    EXPECT_NEAR(candidates[0].weight, weightAt(4.5f), 1e-6f);

    light->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f{10.0f, 0.0f, 4.0f});
    candidates.clear();
    ASSERT_EQ(m_Settings->CullLights(m_Object, candidates), 1);
    EXPECT_NEAR(candidates[0].weight, weightAt(4.0f), 1e-6f) << "the weight follows the light";

    light->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f{10.0f, 0.0f, 5.5f});
    candidates.clear();
    EXPECT_EQ(m_Settings->CullLights(m_Object, candidates), 0) << "2.5 from the box's end";
}

TEST_F(RenderSettingsTest, EqualCandidatesSortByInstanceIDAfterModeAndImportance)
{
    Light* a = MakeLight(kLightDirectional, Vector3f::zero, 1.0f);
    Light* b = MakeLight(kLightDirectional, Vector3f::zero, 1.0f);
    // The weakest light of the four, so it can come first only if the render mode is compared
    // before the brightness.
    Light* forced = MakeLight(kLightDirectional, Vector3f::zero, 0.1f, kLightRenderModeForcePixel);
    Light* brighter = MakeLight(kLightDirectional, Vector3f::zero, 2.0f);
    std::vector<ObjectLightEntry> candidates;
    ASSERT_EQ(m_Settings->CullLights(m_Object, candidates), 4);
    // The expected order is worked out from the IDs, as nothing here promises that a light made
    // later gets the higher one.
    Light* firstEqual = a->GetInstanceID() < b->GetInstanceID() ? a : b;
    Light* secondEqual = firstEqual == a ? b : a;
    EXPECT_EQ(candidates[0].light, forced);
    EXPECT_EQ(candidates[1].light, brighter);
    EXPECT_EQ(candidates[2].light, firstEqual);
    EXPECT_EQ(candidates[3].light, secondEqual);
}

TEST_F(RenderSettingsTest, TheLightSetFollowsEnabledLightsOnActiveObjects)
{
    Light* light = MakeLight(kLightPoint, Vector3f::zero, 1.0f);
    EXPECT_EQ(m_Settings->GetLights(), std::vector<Light*>{light});
    light->SetEnabled(false);
    EXPECT_EQ(m_Settings->GetLightCount(), 0);
    light->SetEnabled(true);
    // The light moves through its transform alone, with no call to UpdateLightBounds. At 100 away
    // with a range of 10 it must drop out, which it does only if the move itself refreshes the
    // bounds.
    light->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f{100.0f, 0.0f, 0.0f});
    std::vector<ObjectLightEntry> candidates;
    EXPECT_EQ(m_Settings->CullLights(m_Object, candidates), 0) << "the stored bounds moved with the light";
    DestroyGameObjectHierarchyImmediate(*light->GetGameObject());
    EXPECT_EQ(m_Settings->GetLightCount(), 0);
}

TEST_F(RenderSettingsTest, ScriptsFindLightsByTypeAndLayerWithTheLayerTakenModulo32)
{
    Light* point = MakeLight(kLightPoint, Vector3f::zero, 1.0f);
    Light* spot = MakeLight(kLightSpot, Vector3f::zero, 1.0f);
    point->SetCullingMask((1u << 3) | (1u << 31));
    struct Case
    {
        int type;
        int layer;
        std::vector<Light*> found;
    };
    // The layer is reduced to 0 to 31 before the mask is tested: 35 becomes 3, -1 becomes 31 and
    // 200 becomes 8. The % operator would leave -1 negative, so the reduction has to keep the low
    // five bits. The spot light still has its default mask, which includes layer 8.
    const Case cases[] = {
        {kLightPoint, 3, {point}}, {kLightPoint, 4, {}},       {kLightPoint, 35, {point}},
        {kLightPoint, -1, {point}}, {kLightSpot, 200, {spot}}, {kLightDirectional, 3, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Light::GetLights(c.type, c.layer), c.found) << c.type << " " << c.layer;
}

TEST_F(RenderSettingsTest, FogAndConsistency)
{
    EXPECT_EQ(m_Settings->GetFogMode(), 0);
    EXPECT_EQ(m_Settings->GetFogAmount(10.0f), 0.0f);
    m_Settings->SetFog(true);
    m_Settings->SetFogDensity(0.1f);
    EXPECT_EQ(m_Settings->GetFogMode(), 3);
    EXPECT_EQ(m_Settings->GetFogStart(), 0.0f);
    EXPECT_EQ(m_Settings->GetFogEnd(), 1000.0f);
    // Density times distance is 0.1 * 10 = 1, so the expected amount is 1 - 1/e, about 0.632.
    EXPECT_NEAR(m_Settings->GetFogAmount(10.0f), 1.0f - std::exp(-1.0f), 1e-6f);

    m_Settings->SetFogDensity(3.0f);
    m_Settings->SetHaloStrength(-1.0f);
    // Both values were set outside their range; afterwards the density of 3 reads as 1 and the
    // halo strength of -1 as 0.
    m_Settings->CheckConsistency();
    EXPECT_EQ(m_Settings->GetFogDensity(), 1.0f);
    EXPECT_EQ(m_Settings->GetHaloStrength(), 0.0f);
}

namespace
{
// A property that was never written comes back as -1 in each component, which no check in this
// file expects, so a missing name fails the comparison. Global sheet 0 has to exist before the
// call.
Vector4f GlobalVector(const char* name)
{
    const Vector4f* value = GetGlobalPropertySheet(0)->GetVectors().Find(FastPropertyName(name).index);
    return value != nullptr ? *value : Vector4f{-1.0f, -1.0f, -1.0f, -1.0f};
}

float GlobalFloat(const char* name)
{
    const float* value = GetGlobalPropertySheet(0)->GetFloats().Find(FastPropertyName(name).index);
    return value != nullptr ? *value : -1.0f;
}
} // namespace

TEST_F(RenderSettingsTest, FogAmbientAndObjectAmbientReachTheGlobalProperties)
{
    // The sheet has to be there before the setters run, since their values are read back from it;
    // the test deletes it again at the end.
    CreateGlobalPropertySheet0();
    m_Settings->SetAmbientLight(ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    m_Settings->SetFogColor(ColorRGBAf{0.1f, 0.2f, 0.3f, 1.0f});
    m_Settings->SetFogDensity(0.05f);
    // Fog is switched on last, so the colour and density set while it was off must still reach the
    // properties.
    m_Settings->SetFog(true);
    EXPECT_EQ(GlobalFloat("_FogMode"), 3.0f);
    EXPECT_EQ(GlobalFloat("_FogStart"), 0.0f);
    EXPECT_EQ(GlobalFloat("_FogEnd"), 1000.0f);
    EXPECT_EQ(GlobalFloat("_FogDensity"), 0.05f);
    EXPECT_EQ(GlobalVector("_FogColor"), (Vector4f{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(GlobalVector("_SceneAmbient"), (Vector4f{0.2f, 0.4f, 0.6f, 1.0f}));
    m_Settings->SetFog(false);
    EXPECT_EQ(GlobalFloat("_FogMode"), 0.0f);

    // A = ambient + H / 4, B = A · M.
    m_Settings->SetupObjectAmbient(ColorRGBAf{0.4f, 0.4f, 0.4f, 0.0f}, ColorRGBAf{1.0f, 0.5f, 0.0f, 0.8f});
    const Vector4f a = GlobalVector("_SceneAmbient");
    EXPECT_FLOAT_EQ(a.x, 0.3f);
    EXPECT_FLOAT_EQ(a.y, 0.5f);
    EXPECT_FLOAT_EQ(a.z, 0.7f);
    const Vector4f b = GlobalVector("_MultiModelAmbient");
    EXPECT_FLOAT_EQ(b.x, 0.3f);
    EXPECT_FLOAT_EQ(b.y, 0.25f);
    EXPECT_FLOAT_EQ(b.z, 0.0f);
    for (const char* name : {"_PPLAmbient", "_ModelAmbient"})
    {
        // These two hold half of B, 0.15 and 0.125, but their w is M's alpha of 0.8, not halved.
        const Vector4f half = GlobalVector(name);
        EXPECT_FLOAT_EQ(half.x, 0.15f) << name;
        EXPECT_FLOAT_EQ(half.y, 0.125f) << name;
        EXPECT_FLOAT_EQ(half.w, 0.8f) << name;
    }
    DeleteGlobalPropertySheets();
}
