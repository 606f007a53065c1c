// A light's shader and device set-up on the recording device, whose log holds the light calls.

#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ShaderKeywords.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/RenderRegistry/BaseRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/VertexLights.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Camera/TestCamera.h"
#include "Tests/Runtime/Camera/TestRenderSettings.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Drives Light and the vertex light helpers against a recording device and compares what reaches
// the device, the light's property sheet and the global shader state. The fixture makes the null
// device kind create the recorder; tests build lights through setters, call the set-up methods and
// read back the calls since the log was last drained. Draining before the call under test matters,
// because setters and earlier set-ups may leave calls of their own. Graphics capabilities, the log
// callback, the enabled light keyword and the device are process-wide, so they have to be put back
// after use.
struct LightCall
{
    enum Kind
    {
        kEnable,
        kDisable,
        kSet,
    };
    Kind kind;
    int slot;
    LightData data{};
    bool keepRecord = false;
};

// The light calls of the device's log, in order.
std::vector<LightCall> LightCallsOf(const std::vector<GfxDeviceCall>& calls)
{
    std::vector<LightCall> lights;
    for (const GfxDeviceCall& call : calls)
    {
        // Read for each logged call, before its name is known, so a call without values gets -1
        // instead of an out-of-range read. Calls that are not about lights are then dropped.
        const int slot = static_cast<int>(call.values.empty() ? -1.0f : call.values[0]);
        if (call.name == "EnableLight")
            lights.push_back({LightCall::kEnable, slot});
        else if (call.name == "DisableLight")
            lights.push_back({LightCall::kDisable, slot});
        else if (call.name == "SetLight")
        {
            // After the slot: position, spot direction, colour, range, attenuation, spot
            // angle, type, whether the record is kept.
            const std::vector<float>& v = call.values;
            // The floats are unpacked by position: slot at 0, vectors at 1 to 4 and 5 to 8, colour
            // at 9 to 12, then single values up to 17. A set must have been logged with at least
            // 18 values, and a change to the device's logging order must be matched here.
            LightCall light{LightCall::kSet, slot};
            std::copy(v.begin() + 1, v.begin() + 5, light.data.position);
            std::copy(v.begin() + 5, v.begin() + 9, light.data.spotDirection);
            light.data.color = ColorRGBAf{v[9], v[10], v[11], v[12]};
            light.data.range = v[13];
            light.data.quadraticAttenuation = v[14];
            light.data.spotAngle = v[15];
            light.data.type = static_cast<std::int32_t>(v[16]);
            light.keepRecord = v[17] != 0.0f;
            lights.push_back(light);
        }
    }
    return lights;
}

std::vector<std::string>& LoggedErrors()
{
    static std::vector<std::string> messages;
    return messages;
}

// Stores the message whatever its kind or source and leaves the reference arguments as they are. A
// test that compares the whole list must clear it just before the call it checks.
void RecordLightLog(const std::string& message, std::string&, int, std::string&, int&, int, Object*)
{
    LoggedErrors().push_back(message);
}

void SolidWhite(Texture2D&, std::uint8_t* pixel, int, int, int, int)
{
    pixel[0] = pixel[1] = pixel[2] = pixel[3] = 255;
}

void SolidWhiteCube(std::uint8_t* pixel, int, float, float)
{
    pixel[0] = pixel[1] = pixel[2] = pixel[3] = 255;
}

// The null device's capabilities back after a test changed some.
void RestoreCaps()
{
    CapturedOutput quiet;
    NullGfxDevice::FillCaps();
}

bool AllFinite(const Matrix4x4f& matrix)
{
    for (float value : matrix.m_Data)
        if (!std::isfinite(value))
            return false;
    return true;
}

// Includes the divide by w, which the spot projection needs. A false return is reported as a
// failure without ending the test.
Vector3f Project(const Matrix4x4f& matrix, const Vector3f& point)
{
    Vector3f out;
    EXPECT_TRUE(matrix.PerspectiveMultiplyPoint3(point, out));
    return out;
}

class LightSetupTest : public ::testing::Test
{
protected:
    // The log callback goes in first so that messages from device creation are routed to it too.
    // The recorder has to be registered before the device is created, and the built-in textures
    // and render settings are made once the device exists.
    void SetUp() override
    {
        EnsureCameraTestClasses();
        LoggedErrors().clear();
        SetLogPreprocessCallback(&RecordLightLog);
        RegisterGfxDeviceCreator(kGfxDeviceKindNull, &CreateRecordingGfxDevice);
        {
            CapturedOutput quiet;
            GfxDeviceChoice choice;
            choice.rendererSetting = kGfxRendererSettingNull;
            ASSERT_TRUE(CreateGfxDevice(choice));
            InitializeBuiltinTextures();
        }
        m_Device = static_cast<RecordingGfxDevice*>(&GetGfxDevice());
        m_Settings = MakeTestRenderSettings();
    }

    void TearDown() override
    {
        // Objects go in reverse order of creation, looked up by ID because a test may destroy a
        // light itself. A game object takes its components with it; textures are destroyed singly.
        for (auto id = m_Objects.rbegin(); id != m_Objects.rend(); ++id)
            if (Object* object = FindLoadedObjectByInstanceID(*id))
            {
                if (object->IsDerivedFrom(GameObject::kClassID))
                    DestroyGameObjectHierarchyImmediate(*static_cast<GameObject*>(object));
                else
                    DestroySingleObject(object);
            }
        DestroyTestRenderSettings(m_Settings);
        // The enabled keyword is static state of Light, set by a pixel pass, and would otherwise
        // carry over into the next test.
        Light::ResetEnabledLightKeyword();
        DestroyGfxDevice();
        RegisterNullGfxDeviceCreator();
        SetLogPreprocessCallback(nullptr);
    }

    // Type and range go through the setters, so the light's textures and colours are already on
    // its sheet when this returns. The game object is not activated here; tests call the set-up
    // methods directly.
    Light* MakeLight(int type, const Vector3f& position = Vector3f::zero, float range = 10.0f)
    {
        GameObject& gameObject = CreateGameObject("light", "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        std::string error;
        auto* light = static_cast<Light*>(AddComponent(gameObject, Light::kClassID, nullptr, &error));
        EXPECT_NE(light, nullptr) << error;
        light->SetType(type);
        light->SetRange(range);
        return light;
    }

    template <class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }

    // Returns -1 when the sheet has no such property and the texture's ID otherwise; 0 means the
    // property is there but empty. Without the difference, a property never set could pass for an
    // intentionally empty one.
    static int BoundTexture(const Light& light, const char* name)
    {
        const TexEnv* environment = light.GetPropertySheet().FindTexEnv(FastPropertyName(name).index);
        return environment != nullptr ? environment->GetTexture() : -1;
    }

    // A missing property fails the test here, because the zero vector returned in its place would
    // satisfy tests that expect zeros.
    static Vector4f Vector(const Light& light, const char* name)
    {
        const auto& vectors = light.GetPropertySheet().GetVectors();
        auto found = vectors.find(FastPropertyName(name).index);
        EXPECT_NE(found, vectors.end()) << name;
        return found != vectors.end() ? found->second : Vector4f{};
    }

    // Empties the whole log, not just the light calls, and is also called for that effect alone.
    // The device's own state, such as its ambient and enabled lights, is untouched.
    std::vector<LightCall> TakeCalls()
    {
        std::vector<LightCall> calls = LightCallsOf(m_Device->calls);
        m_Device->calls.clear();
        return calls;
    }

    RecordingGfxDevice* m_Device = nullptr;
    RenderSettings* m_Settings = nullptr;
    std::vector<std::int32_t> m_Objects;
};

int IdOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}
} // namespace

TEST_F(LightSetupTest, EachKindOfLightSelectsItsTexturesModesKeywordAndPixelPassAttenuation)
{
    Texture2D* flatCookie = Keep(CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, SolidWhite));
    Cubemap* cubeCookie = Keep(CreateBuiltinCubemap(4, kTexFormatRGBA32, SolidWhiteCube));
    ASSERT_NE(flatCookie, nullptr);
    ASSERT_NE(cubeCookie, nullptr);
    const int white = IdOf(GetWhiteTexture());
    const int volume = IdOf(GetBuiltinAttenuationVolume());
    ASSERT_NE(white, 0);

    struct Case
    {
        const char* name;
        int type;
        Texture* cookie;
        bool attenuate;
        bool has3D;
        // 0 is a property without a texture: the plain spot has no cookie, yet its slot still
        // counts towards textureCount.
        int texture0;
        int mode0;
        int textureB0;
        int modeB0;
        int keyword;
        bool pixelPassWithoutAttenuation;
        int textureCount;
    };
    // White fills a slot that a kind of light does not need and is not counted: a plain
    // directional light has both slots white and a count of 0. Turning attenuation off moves the
    // spot from ramp 0 to ramp 1 but strips a point light of its attenuation texture. Without 3D
    // textures, one volume gives way to two lookup textures, so the count rises from 1 to 2. The
    // point light with a cube cookie and attenuation is the one case where
    // GetPixelPassWithoutAttenuation is false.
    const Case cases[] = {
        {"spot", kLightSpot, nullptr, true, true, 0, 2, IdOf(GetBuiltinRampTexture(0)), 6, kLightKeywordSpot, true, 2},
        {"spot without attenuation", kLightSpot, flatCookie, false, true, IdOf(flatCookie), 2,
         IdOf(GetBuiltinRampTexture(1)), 6, kLightKeywordSpot, true, 2},
        {"directional cookie", kLightDirectional, flatCookie, true, true, IdOf(flatCookie), 7, white, 8,
         kLightKeywordDirectionalCookie, true, 1},
        {"directional", kLightDirectional, nullptr, true, true, white, 8, white, 8, kLightKeywordDirectional, true, 0},
        {"point cube cookie", kLightPoint, cubeCookie, true, true, IdOf(cubeCookie), 0, white, 8,
         kLightKeywordPointCookie, false, 1},
        {"point cube cookie without attenuation", kLightPoint, cubeCookie, false, true, IdOf(cubeCookie), 0, white, 8,
         kLightKeywordPointCookie, true, 1},
        {"point with volumes", kLightPoint, nullptr, true, true, volume, 3, white, 8, kLightKeywordPoint, true, 1},
        {"point without volumes", kLightPoint, nullptr, true, false, IdOf(GetBuiltinLookupTexture(1)), 4,
         IdOf(GetBuiltinLookupTexture(0)), 5, kLightKeywordPoint, true, 2},
        {"point without attenuation", kLightPoint, nullptr, false, true, white, 8, white, 8,
         kLightKeywordPointNoAttenuation, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before the light is made, since the textures are chosen as its setters run.
        gGraphicsCaps.has3DTexture = c.has3D;
        Light* light = MakeLight(c.type);
        light->SetAttenuate(c.attenuate);
        light->SetCookie(c.cookie);
        EXPECT_EQ(light->GetTexGenMode(0), c.mode0);
        EXPECT_EQ(light->GetTexGenMode(1), c.modeB0);
        EXPECT_EQ(light->GetKeyword(), c.keyword);
        EXPECT_EQ(light->GetPixelPassWithoutAttenuation(), c.pixelPassWithoutAttenuation);
        EXPECT_EQ(light->GetLightTextureCount(), c.textureCount);
        EXPECT_EQ(BoundTexture(*light, "_LightTexture0"), c.texture0);
        EXPECT_EQ(BoundTexture(*light, "_LightTextureB0"), c.textureB0);
        EXPECT_EQ(light->GetPropertySheet().FindTexEnv(FastPropertyName("_LightTexture0").index)->GetTexGen(), 2);
    }
    RestoreCaps();
}

TEST_F(LightSetupTest, AnUnknownTypeKeepsTheTexturesItHadAndIsRefusedAsAVertexLightWithTheSlotStillOn)
{
    Light* light = MakeLight(kLightDirectional);
    const int before = BoundTexture(*light, "_LightTexture0");
    light->SetType(5);
    EXPECT_EQ(BoundTexture(*light, "_LightTexture0"), before);
    EXPECT_EQ(light->GetTexGenMode(0), kLightTexGenNone);

    TakeCalls();
    LoggedErrors().clear();
    light->SetupVertexLight(1, 1.0f);
    EXPECT_EQ(LoggedErrors(), (std::vector<std::string>{"Unsupported light type"}));
    const std::vector<LightCall> calls = TakeCalls();
    // Slot 1 is enabled and uploaded despite the error, so a caller cannot take the message as a
    // sign that the slot was left alone.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, LightCall::kEnable);
    EXPECT_EQ(calls[1].kind, LightCall::kSet);
}

TEST_F(LightSetupTest, ColoursCarryIntensityAndTheHackedDiffuseFoldsInTheAmbient)
{
    m_Settings->SetAmbientLight(ColorRGBAf{0.5f, 0.25f, 0.0f, 1.0f});
    Light* light = MakeLight(kLightDirectional);
    light->SetColor(ColorRGBAf{1.0f, 0.5f, 0.25f, 1.0f});
    light->SetIntensity(2.0f);
    // 0.3 × 0.5 + 0.59 × 0.25 = 0.2975; blue is 0 in this ambient and drops out. The hacked red is
    // then 2 + 0.5 − 0.2975 = 2.2025, and the luminance itself travels in w.
    const float luminance = 0.3f * 0.5f + 0.59f * 0.25f;
    const Vector4f color = Vector(*light, "_LightColor0");
    const Vector4f hacked = Vector(*light, "_LightHackedDiffuse0");
    const float expectedColor[4] = {2.0f, 1.0f, 0.5f, 2.0f};
    const float expectedHacked[4] = {2.0f + 0.5f - luminance, 1.0f + 0.25f - luminance, 0.5f - luminance, luminance};
    const float gotColor[4] = {color.x, color.y, color.z, color.w};
    const float gotHacked[4] = {hacked.x, hacked.y, hacked.z, hacked.w};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(gotColor[i], expectedColor[i]) << i;
        EXPECT_NEAR(gotHacked[i], expectedHacked[i], 1e-6f) << i;
    }
}

TEST_F(LightSetupTest, TextureMatricesMapLightSpacePointsOntoTheirTextures)
{
    // Range 4 makes the volume mapping span 8 units: 2 / 8 + 0.5 = 0.75 and −2 / 8 + 0.5 = 0.25.
    // With a 90° cone the half width at depth 2 is 2, so x = 1 lands at 0.5 + 0.25 = 0.75.
    Light* light = MakeLight(kLightSpot, Vector3f::zero, 4.0f);
    light->SetSpotAngle(90.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    struct Case
    {
        int mode;
        Vector3f point;
        Vector3f expected;
    };
    const Case cases[] = {
        {kLightTexGenObjectToLight, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}},
        // The spot looks along +z: a point half way out to the cone's edge lands half way
        // from the cookie's centre to its edge.
        {kLightTexGenSpotProjection, {1.0f, 0.0f, 2.0f}, {0.75f, 0.5f, 1.0f}},
        {kLightTexGenSpotProjection, {0.0f, -2.0f, 2.0f}, {0.5f, 0.0f, 1.0f}},
        {kLightTexGenVolume, {2.0f, 0.0f, -2.0f}, {0.75f, 0.5f, 0.25f}},
        {kLightTexGenRadialPlane, {2.0f, -4.0f, 1.0f}, {0.75f, 0.0f, 0.0f}},
        {kLightTexGenRadialDepth, {2.0f, 1.0f, -2.0f}, {0.25f, 0.625f, 0.25f}},
        {kLightTexGenSpotDistance, {3.0f, 1.0f, 2.0f}, {0.5f, 0.25f, 0.5f}},
        {kLightTexGenDirectionalCookie, {45.0f, -90.0f, 7.0f}, {0.75f, 0.0f, 0.0f}},
        {kLightTexGenNone, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const Vector3f got = Project(light->GetTextureMatrix(c.mode, identity), c.point);
        EXPECT_NEAR(got.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(got.y, c.expected.y, 1e-5f);
        // The projection's depth is of no use to the lookup.
        if (c.mode != kLightTexGenSpotProjection)
        {
            EXPECT_NEAR(got.z, c.expected.z, 1e-5f);
        }
    }

    // The object-to-light matrix is applied first.
    Matrix4x4f moved;
    // Moves the object's origin to (2, 0, −2), the point of the volume case above, so the same
    // 0.75 and 0.25 must come out. In the other order x would be 0.5 + 2 = 2.5.
    moved.SetTranslate(Vector3f{2.0f, 0.0f, -2.0f});
    const Vector3f got = Project(light->GetTextureMatrix(kLightTexGenVolume, moved), Vector3f::zero);
    EXPECT_NEAR(got.x, 0.75f, 1e-5f);
    EXPECT_NEAR(got.z, 0.25f, 1e-5f);
}

TEST_F(LightSetupTest, ALightOfNoRangeLightsNothingAndPutsNoDivisionByZeroAnywhere)
{
    for (int type : {kLightSpot, kLightPoint})
    {
        SCOPED_TRACE(type);
        gGraphicsCaps.has3DTexture = false;
        Light* light = MakeLight(type, Vector3f{1.0f, 0.0f, 0.0f}, 0.0f);
        RestoreCaps();
        Matrix4x4f identity;
        identity.SetIdentity();
        for (int mode = 0; mode <= kLightTexGenNone; ++mode)
            EXPECT_TRUE(AllFinite(light->GetTextureMatrix(mode, identity))) << mode;

        VisibleRecord record;
        record.worldMatrix.SetIdentity();
        TakeCalls();
        // Both paths run: the pixel pass fills the sheet and slot 0, the vertex path fills slot 2,
        // and each must hand over a black light with no attenuation.
        light->SetupForPixelPass(record, ColorRGBAf{1, 1, 1, 1}, ColorRGBAf{1, 1, 1, 1}, 1.0f);
        light->SetupVertexLight(2, 1.0f);
        for (const LightCall& call : TakeCalls())
            if (call.kind == LightCall::kSet)
            {
                EXPECT_EQ(call.data.quadraticAttenuation, 0.0f);
                EXPECT_EQ(call.data.color, (ColorRGBAf{0, 0, 0, 0}));
            }
        for (const char* name : {"_ModelLightColor0", "_SpecularLightColor0", "_ObjectCenterModelLightColor0",
                                 "_LightColor0"})
            EXPECT_EQ(Vector(*light, name), (Vector4f{0, 0, 0, 0})) << name;
        for (const auto& [id, matrix] : light->GetPropertySheet().GetMatrices())
            EXPECT_TRUE(AllFinite(matrix)) << FastPropertyName::GetName(id);
    }

    // A range so small that 25 / range² overflows keeps a finite attenuation.
    Light* tiny = MakeLight(kLightPoint, Vector3f::zero, 1.0e-30f);
    TakeCalls();
    // In single precision 1e-30 squared underflows to 0, and 25 / 1e-60 is far beyond the largest
    // float, so a guard against a range of exactly 0 is not enough.
    tiny->SetupVertexLight(0, 1.0f);
    const std::vector<LightCall> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(std::isfinite(calls[1].data.quadraticAttenuation));
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_TRUE(AllFinite(tiny->GetTextureMatrix(kLightTexGenVolume, identity)));
}

TEST_F(LightSetupTest, APixelPassFillsTheSheetSwitchesTheKeywordAndUploadsSlotZero)
{
    Light* point = MakeLight(kLightPoint, Vector3f{0.0f, 3.0f, 0.0f}, 5.0f);
    point->SetColor(ColorRGBAf{1.0f, 0.5f, 0.0f, 1.0f});
    point->SetIntensity(2.0f);
    // An object at (0, 0, 4) turned half round the y axis, with a scale factor of 2.
    VisibleRecord record;
    record.worldMatrix.SetTR(Vector3f{0.0f, 0.0f, 4.0f}, AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, 3.14159265f));
    record.scaleFactor = 2.0f;
    TakeCalls();
    // The two colours multiply the light's own channel by channel: diffuse green is 0.5 × 1 = 0.5,
    // while specular green is 0.5 × 0 = 0, and blue is 0 in both because the light has none.
    point->SetupForPixelPass(record, ColorRGBAf{0.5f, 1.0f, 1.0f, 1.0f}, ColorRGBAf{1.0f, 0.0f, 1.0f, 1.0f}, 0.5f);

    // c = intensity 2 × weight 0.5
    EXPECT_EQ(Vector(*point, "_ModelLightColor0"), (Vector4f{0.5f, 0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(Vector(*point, "_SpecularLightColor0"), (Vector4f{1.0f, 0.0f, 0.0f, 1.0f}));
    // The light lies (0, 3, −4) from the object; turned back round the y axis that is
    // (0, 3, 4), times the scale factor.
    const Vector4f position = Vector(*point, "_ObjectSpaceLightPos0");
    EXPECT_NEAR(position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(position.y, 6.0f, 1e-5f);
    EXPECT_NEAR(position.z, 8.0f, 1e-5f);
    EXPECT_EQ(position.w, 1.0f);
    // The object's centre lies 5 from the light: 1 / (1 + 25·25/25) = 1/26, × the weight.
    const Vector4f centre = Vector(*point, "_ObjectCenterModelLightColor0");
    // The object's diffuse colour is left out of this value: red is 2 / 26 × 0.5 ≈ 0.0385, with
    // the 0.5 being the weight alone.
    EXPECT_NEAR(centre.x, 2.0f / 26.0f * 0.5f, 1e-6f);
    EXPECT_EQ(GetGlobalPropertySheet(1), &point->GetPropertySheet());
    EXPECT_EQ(Light::GetEnabledLightKeyword(), kLightKeywordPoint);
    EXPECT_NE(GetEnabledShaderKeywords() & (1ull << GetShaderKeywordIndex("POINT")), 0u);

    std::vector<LightCall> calls = TakeCalls();
    // Here the record is set before the slot is enabled, the reverse of the vertex path, and it is
    // sent with the keep flag off.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, LightCall::kSet);
    EXPECT_EQ(calls[0].slot, 0);
    EXPECT_FALSE(calls[0].keepRecord);
    EXPECT_EQ(calls[0].data.type, kLightPoint);
    EXPECT_EQ(calls[0].data.position[1], 3.0f);
    EXPECT_EQ(calls[0].data.position[3], 1.0f);
    // The point light's attenuation is in its lookup texture, not in the record.
    EXPECT_EQ(calls[0].data.quadraticAttenuation, 0.0f);
    EXPECT_EQ(calls[0].data.color, (ColorRGBAf{1.0f, 0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(calls[0].data.spotAngle, -1.0f);
    EXPECT_EQ(calls[1].kind, LightCall::kEnable);

    // A directional light: towards the light, w 0; the record shines along the light's +z.
    Light* sun = MakeLight(kLightDirectional);
    sun->GetGameObject()->QueryComponent<Transform>()->SetRotation(
        AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, 3.14159265f * 0.5f));
    record.worldMatrix.SetIdentity();
    record.scaleFactor = 1.0f;
    TakeCalls();
    // The quarter turn takes +z to +x. The sheet holds the direction towards the light, −x, while
    // the device record holds the direction it shines in, +x.
    sun->SetupForPixelPass(record, ColorRGBAf{1, 1, 1, 1}, ColorRGBAf{1, 1, 1, 1}, 1.0f);
    const Vector4f towards = Vector(*sun, "_ObjectSpaceLightPos0");
    EXPECT_NEAR(towards.x, -1.0f, 1e-5f);
    EXPECT_NEAR(towards.z, 0.0f, 1e-5f);
    EXPECT_EQ(towards.w, 0.0f);
    calls = TakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].data.type, kLightDirectional);
    EXPECT_NEAR(calls[0].data.position[0], 1.0f, 1e-5f);
    EXPECT_EQ(calls[0].data.position[3], 0.0f);
    EXPECT_EQ(Light::GetEnabledLightKeyword(), kLightKeywordDirectional);
    // Switching to another light must also turn the earlier keyword off, or two light variants
    // would be selected together.
    EXPECT_EQ(GetEnabledShaderKeywords() & (1ull << GetShaderKeywordIndex("POINT")), 0u);
    EXPECT_NE(GetEnabledShaderKeywords() & (1ull << GetShaderKeywordIndex("DIRECTIONAL")), 0u);
}

TEST_F(LightSetupTest, APointLightWithACubeCookieCarriesItsAttenuationInThePixelPassRecord)
{
    Cubemap* cubeCookie = Keep(CreateBuiltinCubemap(4, kTexFormatRGBA32, SolidWhiteCube));
    Light* light = MakeLight(kLightPoint, Vector3f::zero, 5.0f);
    light->SetCookie(cubeCookie);
    VisibleRecord record;
    record.worldMatrix.SetIdentity();
    TakeCalls();
    light->SetupForPixelPass(record, ColorRGBAf{1, 1, 1, 1}, ColorRGBAf{1, 1, 1, 1}, 1.0f);
    const std::vector<LightCall> calls = TakeCalls();
    ASSERT_FALSE(calls.empty());
    // 25 / range² = 25 / 25 = 1. The cookie fills the light's one counted texture, with white in
    // the second slot, so the record has to carry the falloff, unlike that of a plain point light.
    EXPECT_FLOAT_EQ(calls[0].data.quadraticAttenuation, 1.0f);
    // The cube cookie is looked up by the light-space direction: its matrix is the
    // object-to-light matrix itself.
    const TexEnv* environment = light->GetPropertySheet().FindTexEnv(FastPropertyName("_LightTexture0").index);
    ASSERT_NE(environment, nullptr);
    EXPECT_TRUE(environment->GetMatrix().IsIdentity(1e-6f));
}

TEST_F(LightSetupTest, AVertexLightUploadsOnlyWhatChangedSinceTheSlotLastHeldIt)
{
    Light* spot = MakeLight(kLightSpot, Vector3f{1.0f, 2.0f, 3.0f}, 5.0f);
    spot->SetSpotAngle(40.0f);
    TakeCalls();

    // The first upload keeps its record for the slot, which the steps below are compared against.
    // Weight 0.5 scales the white light's alpha as well as its colour, and the attenuation is 25 /
    // 5² = 1.
    spot->SetupVertexLight(3, 0.5f);
    std::vector<LightCall> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, LightCall::kEnable);
    EXPECT_EQ(calls[1].kind, LightCall::kSet);
    EXPECT_EQ(calls[1].slot, 3);
    EXPECT_TRUE(calls[1].keepRecord);
    const LightData& data = calls[1].data;
    EXPECT_EQ(data.type, kLightSpot);
    EXPECT_EQ(data.position[0], 1.0f);
    EXPECT_EQ(data.position[3], 1.0f);
    EXPECT_NEAR(data.spotDirection[2], 1.0f, 1e-6f);
    EXPECT_EQ(data.spotDirection[3], 0.0f);
    EXPECT_EQ(data.spotAngle, 40.0f);
    EXPECT_FLOAT_EQ(data.quadraticAttenuation, 1.0f);
    EXPECT_EQ(data.color, (ColorRGBAf{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(data.range, 5.0f);

    struct Step
    {
        const char* what;
        std::function<void()> change;
        int slot;
        float scale;
        std::size_t expectedCalls;
    };
    // One call means the slot was enabled and the upload skipped; two means the record differed.
    // The steps build on each other, so each scale, colour and position is compared with the one
    // the previous step left. Switching the slot off on the device makes the kept record void, and
    // a slot index of kMaxSupportedVertexLights, one past the last, is ignored without any call.
    const Step steps[] = {
        {"the same again", [] {}, 3, 0.5f, 1},
        {"another scale", [] {}, 3, 1.0f, 2},
        {"another colour", [&] { spot->SetColor(ColorRGBAf{1, 0, 0, 1}); }, 3, 1.0f, 2},
        {"moved", [&] { spot->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f::zero); }, 3, 1.0f,
         2},
        {"slot switched off and on", [&] { m_Device->DisableLight(3); }, 3, 1.0f, 2},
        {"a slot outside the records", [] {}, kMaxSupportedVertexLights, 1.0f, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        TakeCalls();
        spot->SetupVertexLight(step.slot, step.scale);
        calls = TakeCalls();
        EXPECT_EQ(calls.size(), step.expectedCalls);
        if (!calls.empty())
        {
            EXPECT_EQ(calls[0].kind, LightCall::kEnable);
        }
    }

    // A directional light's record shines along its +z; a point light's has no direction.
    Light* sun = MakeLight(kLightDirectional);
    Light* point = MakeLight(kLightPoint, Vector3f::zero, 2.0f);
    point->SetAttenuate(false);
    TakeCalls();
    sun->SetupVertexLight(0, 1.0f);
    point->SetupVertexLight(1, 1.0f);
    calls = TakeCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].data.type, kLightDirectional);
    EXPECT_EQ(calls[1].data.position[2], 1.0f);
    EXPECT_EQ(calls[1].data.position[3], 0.0f);
    EXPECT_EQ(calls[1].data.spotAngle, -1.0f);
    EXPECT_EQ(calls[3].data.type, kLightPoint);
    EXPECT_EQ(calls[3].data.quadraticAttenuation, 0.0f);
    EXPECT_EQ(calls[3].data.spotDirection[0], 1.0f);
}

TEST_F(LightSetupTest, ScriptVertexLightsFillSlotsFromZeroAndDropWhatTheDeviceHasNoSlotFor)
{
    m_Settings->SetAmbientLight(ColorRGBAf{0.4f, 0.2f, 0.6f, 1.0f});
    Light* a = MakeLight(kLightPoint);
    Light* b = MakeLight(kLightPoint);
    Light* c = MakeLight(kLightPoint);
    gGraphicsCaps.maxLights = 2;
    TakeCalls();
    // The null entry is skipped without using up a slot, so a lands in slot 0 and b in slot 1; c
    // finds none left under the limit of 2.
    SetupVertexLights({nullptr, a, b, c});
    const std::vector<LightCall> calls = TakeCalls();
    RestoreCaps();
    std::vector<std::pair<LightCall::Kind, int>> seen;
    for (const LightCall& call : calls)
        seen.push_back({call.kind, call.slot});
    // The available slots are switched off first, then filled from 0 up with an enable and a set
    // each, so nothing from an earlier set-up stays lit.
    const std::vector<std::pair<LightCall::Kind, int>> expected = {
        {LightCall::kDisable, 0}, {LightCall::kDisable, 1}, {LightCall::kEnable, 0},
        {LightCall::kSet, 0},     {LightCall::kEnable, 1},  {LightCall::kSet, 1},
    };
    EXPECT_EQ(seen, expected);
    // The device gets half the ambient colour, alpha included: 0.4 becomes 0.2 and 1 becomes 0.5.
    EXPECT_EQ(m_Device->ambient, (std::vector<float>{0.2f, 0.1f, 0.3f, 0.5f}));
}

TEST_F(LightSetupTest, AnObjectsVertexLightsTakeTheFirstSlotsAtTheirWeightsAndTheRestAreSwitchedOff)
{
    Light* pixel = MakeLight(kLightPoint);
    Light* first = MakeLight(kLightPoint);
    Light* second = MakeLight(kLightPoint);
    ObjectLightList list;
    // The pixel lights stand first in the list, so one pixel entry makes the vertex lights start
    // at index 1; the last field of an entry is the weight that scales the colour.
    list.header.pixelCount = 1;
    list.header.vertexCount = 2;
    list.entries = {{pixel, 1, 0, 1.0f, 1.0f}, {first, 1, 1, 1.0f, 0.25f}, {second, 1, 1, 1.0f, 1.0f}};
    TakeCalls();
    SetupObjectVertexLights(list);
    const std::vector<LightCall> calls = TakeCalls();
    // Two enable and set pairs, then one disable for each remaining slot; call 4 is therefore slot
    // 2, and call i is slot i − 2.
    ASSERT_EQ(calls.size(), 4u + (GetVertexLightSlotCount() - 2));
    EXPECT_EQ(calls[1].slot, 0);
    EXPECT_EQ(calls[1].data.color.r, 0.25f);
    EXPECT_EQ(calls[3].slot, 1);
    EXPECT_EQ(calls[3].data.color.r, 1.0f);
    for (std::size_t i = 4; i < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i].kind, LightCall::kDisable);
        EXPECT_EQ(calls[i].slot, static_cast<int>(i) - 2);
    }

    // A count that claims more entries than the list holds uses only those it has.
    list.header.vertexCount = 5;
    TakeCalls();
    SetupObjectVertexLights(list);
    // The lights are still held from the first run, so each is just enabled again. An upload would
    // add its slot a second time, and the expected list would no longer match.
    std::vector<int> enabled;
    for (const LightCall& call : TakeCalls())
        if (call.kind != LightCall::kDisable)
            enabled.push_back(call.slot);
    EXPECT_EQ(enabled, (std::vector<int>{0, 1}));
}

// Neighbouring objects often rank the same lights in another order; a light the device
// holds unchanged keeps its slot, so only the lights new to the slots are uploaded. A
// light may sit in two slots at different scales; each slot holds it at its own.
TEST_F(LightSetupTest, AnObjectsVertexLightsKeepTheSlotsThatHoldThemUnchanged)
{
    Light* a = MakeLight(kLightPoint);
    Light* b = MakeLight(kLightPoint);
    Light* c = MakeLight(kLightPoint);
    // Runs one object's set-up and returns its enables and sets in order. Disables are left out,
    // so the results do not depend on how many slots the device has.
    const auto setUp = [&](std::vector<ObjectLightEntry> entries) {
        ObjectLightList list;
        list.header.vertexCount = static_cast<int>(entries.size());
        list.entries = std::move(entries);
        TakeCalls();
        SetupObjectVertexLights(list);
        std::vector<std::pair<LightCall::Kind, int>> seen;
        for (const LightCall& call : TakeCalls())
            if (call.kind != LightCall::kDisable)
                seen.push_back({call.kind, call.slot});
        return seen;
    };
    using Seen = std::vector<std::pair<LightCall::Kind, int>>;
    EXPECT_EQ(setUp({{a, 1, 1, 1.0f, 1.0f}, {b, 1, 1, 1.0f, 1.0f}}),
              (Seen{{LightCall::kEnable, 0}, {LightCall::kSet, 0}, {LightCall::kEnable, 1}, {LightCall::kSet, 1}}));
    // The list order is reversed, but each light is found in the slot that already holds it, so
    // nothing is uploaded. Calls follow the list order, which is why slot 1 comes before slot 0.
    EXPECT_EQ(setUp({{b, 1, 1, 1.0f, 1.0f}, {a, 1, 1, 1.0f, 1.0f}}),
              (Seen{{LightCall::kEnable, 1}, {LightCall::kEnable, 0}}));
    // b keeps slot 1, so c takes slot 0 over from a.
    EXPECT_EQ(setUp({{c, 1, 1, 1.0f, 1.0f}, {b, 1, 1, 1.0f, 1.0f}}),
              (Seen{{LightCall::kEnable, 0}, {LightCall::kSet, 0}, {LightCall::kEnable, 1}}));
    // b at another weight is held nowhere: it is uploaded into the first free slot.
    EXPECT_EQ(setUp({{b, 1, 1, 1.0f, 0.5f}}), (Seen{{LightCall::kEnable, 0}, {LightCall::kSet, 0}}));

    // The same light now sits in slot 0 at 0.5 and in slot 2 at 1, and uploading it to one must
    // not disturb the record of the other.
    b->SetupVertexLight(2, 1.0f);
    EXPECT_TRUE(b->HoldsVertexLightSlot(0, 0.5f));
    EXPECT_FALSE(b->HoldsVertexLightSlot(0, 1.0f));
    EXPECT_TRUE(b->HoldsVertexLightSlot(2, 1.0f));
}

TEST_F(LightSetupTest, ShadowPropertiesFadeOverTheLastFifthAndOffsetHalfATexel)
{
    Light* light = MakeLight(kLightDirectional);
    light->SetShadowStrength(0.75f);
    Texture2D* shadowMap = Keep(CreateBuiltinTexture2D(8, 4, kTexFormatRGBA32, SolidWhite));
    Matrix4x4f matrices[4];
    for (int i = 0; i < 4; ++i)
        matrices[i].SetTranslate(Vector3f{static_cast<float>(i), 0.0f, 0.0f});
    // Four splits need five bounds: entries 0 to 3 become the near distances and 1 to 4 the far
    // ones.
    const float splits[5] = {0.3f, 10.0f, 20.0f, 40.0f, 50.0f};
    light->SetShadowProperties(shadowMap, matrices, splits, 50.0f);

    // x is 1 − 0.75 = 0.25 and y is 1 / 50. The fade covers 50 / 5 = 10 units, so z is 1 / 10 and
    // w is −40 / 10 = −4: distance × z + w is 0 at 40 and 1 at 50.
    EXPECT_EQ(Vector(*light, "_LightShadowData"), (Vector4f{0.25f, 1.0f / 50.0f, 1.0f / 10.0f, -4.0f}));
    // Half a texel of the 8 × 4 map is 0.5 / 8 = 0.0625 across and 0.5 / 4 = 0.125 down.
    EXPECT_EQ(Vector(*light, "_ShadowOffsets0"), (Vector4f{-0.0625f, -0.125f, 0.0f, 0.0f}));
    EXPECT_EQ(Vector(*light, "_ShadowOffsets3"), (Vector4f{0.0625f, 0.125f, 0.0f, 0.0f}));
    EXPECT_EQ(Vector(*light, "_LightSplitsNear"), (Vector4f{0.3f, 10.0f, 20.0f, 40.0f}));
    EXPECT_EQ(Vector(*light, "_LightSplitsFar"), (Vector4f{10.0f, 20.0f, 40.0f, 50.0f}));
    const auto& stored = light->GetPropertySheet().GetMatrices();
    EXPECT_EQ(stored.find(FastPropertyName("_World2Shadow2").index)->second, matrices[2]);
    EXPECT_EQ(BoundTexture(*light, "_ShadowMapTexture"), shadowMap->GetInstanceID());

    // A distance of 0 fades nothing instead of dividing by zero.
    light->SetShadowProperties(nullptr, matrices, splits, 0.0f);
    EXPECT_EQ(Vector(*light, "_LightShadowData"), (Vector4f{0.25f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(LightSetupTest, ADestroyedLightNoLongerLeavesItsSheetAsTheLightSheet)
{
    Light* light = MakeLight(kLightPoint);
    // Makes the global light sheet point straight into the light, so the light's destruction has
    // to clear it or a dangling pointer would be left.
    light->ApplyPropertySheet();
    ASSERT_EQ(GetGlobalPropertySheet(1), &light->GetPropertySheet());
    DestroyGameObjectHierarchyImmediate(*light->GetGameObject());
    EXPECT_EQ(GetGlobalPropertySheet(1), nullptr);
}

TEST_F(LightSetupTest, AwakeSettingsPublishTheHaloFalloffAndAWhiteEffectTextureAndSwitchOffSlotZero)
{
    CreateGlobalPropertySheet0();
    auto globalTexture = [](const char* name) {
        const TexEnv* environment = GetGlobalPropertySheet(0)->FindTexEnv(FastPropertyName(name).index);
        return environment != nullptr ? environment->GetTexture() : -1;
    };
    m_Device->EnableLight(0);
    m_Device->calls.clear();

    // Even the FromFile mode, which skips refreshing the lights, has to publish these textures and
    // switch the slot off.
    m_Settings->AwakeAfterLoad(AwakeMode::FromFile);
    // Without a halo texture of its own the level falls back to the built-in radial falloff.
    ASSERT_NE(GetBuiltinLookupTexture(1), nullptr);
    EXPECT_EQ(globalTexture("_HaloFalloff"), GetBuiltinLookupTexture(1)->GetInstanceID());
    ASSERT_NE(GetWhiteTexture(), nullptr);
    EXPECT_EQ(globalTexture("_EffectTexture"), GetWhiteTexture()->GetInstanceID());
    const std::vector<LightCall> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, LightCall::kDisable);
    EXPECT_EQ(calls[0].slot, 0);
    EXPECT_FALSE(m_Device->lightEnabled[0]);
}
