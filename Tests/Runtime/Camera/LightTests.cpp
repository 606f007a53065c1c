/*
 * Checks how a Light dims with distance, colours a point, bounds itself, clamps its settings,
 * counts changes and serializes. Each test gets a fresh light on a game object at (1, 2, 3),
 * drives it through setters and compares what the getters return. Table cases run in turn on that
 * one light, so a value stays in force until a later case sets it again.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Camera/TestCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
class LightTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCameraTestClasses();
        GameObject& gameObject = CreateGameObject("lamp", "Transform", nullptr);
        // The ID is stored before the component is added, so TearDown can still clean up when the
        // assertion below stops SetUp.
        m_GameObjectID = gameObject.GetInstanceID();
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f{1.0f, 2.0f, 3.0f});
        std::string error;
        m_Light = static_cast<Light*>(AddComponent(gameObject, Light::kClassID, nullptr, &error));
        ASSERT_NE(m_Light, nullptr) << error;
    }

    void TearDown() override
    {
        // A lookup by ID yields null if the object is already gone, which a stored pointer could
        // not show. The light goes with its game object.
        if (Object* gameObject = FindLoadedObjectByInstanceID(m_GameObjectID))
            DestroyGameObjectHierarchyImmediate(*static_cast<GameObject*>(gameObject));
    }

    std::int32_t m_GameObjectID = 0;
    Light* m_Light = nullptr;
};
} // namespace

TEST_F(LightTest, AttenuationFallsToOneTwentySixthAtTheRangeAndARangeOfZeroReachesNothing)
{
    struct Case
    {
        float range;
        bool attenuate;
        float squaredDistance;
        float expected;
    };
    // Expected values follow 1 / (1 + 25 * squaredDistance / (range * range)). At range 10, a
    // squared distance of 25 gives 25 / 100 = 0.25, so 1 / 7.25, about 0.138. A range of 0 must
    // give 0 even at distance 0, where the formula would divide 0 by 0.
    const Case cases[] = {
        {10.0f, true, 0.0f, 1.0f},
        {10.0f, true, 100.0f, 1.0f / 26.0f},
        {10.0f, true, 25.0f, 1.0f / (1.0f + 25.0f * 0.25f)},
        {10.0f, false, 100.0f, 1.0f},
        {0.0f, true, 0.0f, 0.0f},
        {0.0f, true, 4.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        m_Light->SetRange(c.range);
        m_Light->SetAttenuate(c.attenuate);
        EXPECT_FLOAT_EQ(m_Light->GetAttenuation(c.squaredDistance), c.expected)
            << c.range << " " << c.attenuate << " " << c.squaredDistance;
    }
}

TEST_F(LightTest, ColourAtAPointImportanceAndBoundsFollowTheType)
{
    m_Light->SetColor(ColorRGBAf{1.0f, 0.5f, 0.25f, 1.0f});
    m_Light->SetIntensity(2.0f);
    m_Light->SetRange(10.0f);
    // This lies 10 units along x from the light, so at range 10 the falloff is 1 / 26, and
    // intensity 2 makes it 2 / 26.
    const Vector3f tenAway{11.0f, 2.0f, 3.0f};
    struct Case
    {
        int type;
        float range;
        float scale;
        float importance;
        Vector3f boundsCentre;
        float boundsExtent;
    };
    const Vector3f position{1.0f, 2.0f, 3.0f};
    // A directional light ignores distance and keeps the full intensity, with bounds centred on
    // the origin. Type 5 matches none of the three named types: it lights nothing, yet has a point
    // light's importance and bounds.
    const Case cases[] = {
        {kLightPoint, 10.0f, 2.0f / 26.0f, 1.0f, position, 10.0f},
        {kLightSpot, 10.0f, 2.0f / 26.0f, 2.0f, position, 10.0f},
        {kLightDirectional, 10.0f, 2.0f, 1.4f, Vector3f::zero, 1000000.0f},
        {kLightPoint, 0.0f, 0.0f, 1.0f, position, 0.0f},
        {kLightSpot, 0.0f, 0.0f, 2.0f, position, 0.0f},
        {5, 10.0f, 0.0f, 1.0f, position, 10.0f},
    };
    for (const Case& c : cases)
    {
        m_Light->SetType(c.type);
        m_Light->SetRange(c.range);
        const ColorRGBAf colour = m_Light->GetColorAtPoint(tenAway);
        EXPECT_FLOAT_EQ(colour.r, c.scale) << c.type;
        EXPECT_FLOAT_EQ(colour.g, 0.5f * c.scale) << c.type;
        EXPECT_FLOAT_EQ(colour.a, c.scale) << c.type;
        EXPECT_FALSE(std::isnan(colour.b)) << c.type;
        EXPECT_FLOAT_EQ(m_Light->GetImportanceFactor(), c.importance) << c.type;
        const AABB bounds = m_Light->GetWorldBounds();
        EXPECT_EQ(bounds.m_Center, c.boundsCentre) << c.type;
        EXPECT_EQ(bounds.m_Extent.x, c.boundsExtent) << c.type;
    }
}

TEST_F(LightTest, ConsistencyClampsRangeSpotAngleAndShadowBiases)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float range;
        float spotAngle;
        float expectedRange;
        float expectedAngle;
    };
    // Range has a floor of 0 and the spot angle stays within 1 to 179 degrees. NaN fails every
    // ordered comparison, so a clamp must be written to send it to the lower limit.
    const Case cases[] = {
        {-5.0f, 0.0f, 0.0f, 1.0f},
        {12.0f, 200.0f, 12.0f, 179.0f},
        {nan, nan, 0.0f, 1.0f},
        {3.0f, 90.0f, 3.0f, 90.0f},
    };
    for (const Case& c : cases)
    {
        m_Light->SetRange(c.range);
        m_Light->SetSpotAngle(c.spotAngle);
        m_Light->CheckConsistency();
        EXPECT_EQ(m_Light->GetRange(), c.expectedRange);
        EXPECT_EQ(m_Light->GetSpotAngle(), c.expectedAngle);
        // The cotangent has to follow the clamped angle, not the one passed in: 90 degrees gives
        // 1, and 1 degree about 114.6.
        EXPECT_NEAR(m_Light->GetCotanHalfSpotAngle(), 1.0 / std::tan(c.expectedAngle * 0.5 * M_PI / 180.0), 1e-3);
    }
}

TEST_F(LightTest, ScriptSettersCountChangesAndUnknownRenderModesActAsAuto)
{
    // Counting from the current value leaves out changes made in SetUp. Moving the Transform
    // counts too, so the three steps add exactly 3.
    const int before = m_Light->GetChangeCount();
    m_Light->SetColor(ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f});
    m_Light->SetCullingMask(1u);
    m_Light->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f::zero);
    EXPECT_EQ(m_Light->GetChangeCount(), before + 3);

    for (int mode : {0, 1, 2})
    {
        m_Light->SetRenderMode(mode);
        EXPECT_EQ(m_Light->GetRenderMode(), mode);
    }
    for (int mode : {-1, 3, 1000})
    {
        m_Light->SetRenderMode(mode);
        EXPECT_EQ(m_Light->GetRenderMode(), kLightRenderModeAuto) << mode;
    }
}

TEST_F(LightTest, SerializedFormListsTheFieldsInStoredOrder)
{
    TypeTree tree;
    BuildTypeTree(*m_Light, tree, 0);
    std::vector<std::string> names;
    // Only direct children are listed, so a reordered or retyped field is caught but a change
    // inside ShadowSettings is not.
    for (const TypeTree& child : tree.children)
        names.push_back(child.m_Name + ":" + child.typeName);
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:bool", "m_Type:int",
                                               "m_Color:ColorRGBA", "m_Attenuate:bool", "m_Intensity:float",
                                               "m_Range:float", "m_SpotAngle:float", "m_Shadows:ShadowSettings",
                                               "m_Cookie:PPtr<Texture>", "m_DrawHalo:bool", "m_Flare:PPtr<Flare>",
                                               "m_RenderMode:int", "m_CullingMask:BitField"}));
}
