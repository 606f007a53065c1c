// What a light hands to the halo and flare managers: recording managers stand in for the
// drawing ones.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/HaloFlareRegistry.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Camera/TestCamera.h"
#include "Tests/Runtime/Camera/TestRenderSettings.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Checks when a Light asks for, refreshes and gives up its halo and flare handles, and with what
// values. The fixture puts one recorder in the manager context and the other in the flare registry
// slot, then activates a lamp at (1, 2, 3) on layer 5. A test changes the light, its game object
// or the render settings, and the recorders turn the calls that follow into value records that can
// be compared whole. Handles start at 1 for each test because both recorders are new, so expected
// handle numbers depend on the order of steps within a test.
struct HaloCall
{
    std::string what;
    int handle = 0;
    Vector3f position{};
    ColorRGBA32 color{};
    float size = 0.0f;
    std::uint32_t layerMask = 0;
    bool operator==(const HaloCall&) const = default;
};

// Records compare field by field, floats included, so an expected one must hold exactly the
// numbers handed over. An add or remove fills in just the text and handle; the defaults below make
// FlareCall{"add", 1} equal to the recorded one.
struct FlareCall
{
    std::string what;
    int handle = 0;
    std::int32_t flare = 0;
    Vector3f position{};
    bool directional = false;
    float brightness = 0.0f;
    std::uint32_t layerMask = 0;
    ColorRGBAf color{};
    bool operator==(const FlareCall&) const = default;
};

// gtest finds this overload by argument-dependent lookup and uses it to show a record when a
// comparison fails. The bytes are cast to int because a std::uint8_t would be streamed as a
// character.
void PrintTo(const HaloCall& call, std::ostream* out)
{
    *out << call.what << " " << call.handle << " (" << call.position.x << ", " << call.position.y << ", "
         << call.position.z << ") (" << int(call.color.r) << ", " << int(call.color.g) << ", " << int(call.color.b)
         << ", " << int(call.color.a) << ") " << call.size << " " << call.layerMask;
}

void PrintTo(const FlareCall& call, std::ostream* out)
{
    *out << call.what << " " << call.handle << " flare " << call.flare << " (" << call.position.x << ", "
         << call.position.y << ", " << call.position.z << ") " << call.directional << " " << call.brightness << " "
         << call.layerMask << " (" << call.color.r << ", " << call.color.g << ", " << call.color.b << ", "
         << call.color.a << ")";
}

// A level manager in the halo manager's slot that records what it is handed and gives
// out handles 1, 2, 3 … (or none while refusing).
class RecordingHaloManager : public LevelGameManager, public HaloRegistry
{
    DECLARE_OBJECT_CLASS(RecordingHaloManager, LevelGameManager, 230)

public:
    RecordingHaloManager(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode) {}

    int AddHalo() override
    {
        // A refusal returns 0 without advancing lastHandle, yet it is still recorded as an add
        // with handle 0. The next granted handle therefore follows on from the last one given.
        const int handle = refuse ? 0 : ++lastHandle;
        calls.push_back(HaloCall{"add", handle});
        return handle;
    }
    void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size,
                    std::uint32_t layerMask) override
    {
        calls.push_back(HaloCall{"update", handle, position, color, size, layerMask});
    }
    void RemoveHalo(int handle) override { calls.push_back(HaloCall{"remove", handle}); }

    std::vector<HaloCall> calls;
    int lastHandle = 0;
    bool refuse = false;
};

// Needs no object class: flares go through the plain registry pointer set by SetFlareRegistry, so
// the recorder can live inside the fixture and end with it.
class RecordingFlareManager : public FlareRegistry
{
public:
    int AddFlare() override
    {
        calls.push_back(FlareCall{"add", ++lastHandle});
        return lastHandle;
    }
    void UpdateFlare(int handle, std::int32_t flare, const Vector3f& position, bool directional, float brightness,
                     std::uint32_t layerMask, const ColorRGBAf& color) override
    {
        calls.push_back(FlareCall{"update", handle, flare, position, directional, brightness, layerMask, color});
    }
    void RemoveFlare(int handle) override { calls.push_back(FlareCall{"remove", handle}); }

    std::vector<FlareCall> calls;
    int lastHandle = 0;
};

const bool gHaloFlareClassesHooked = [] {
    RegisterClassCallbacks(RecordingHaloManager::kClassID, &RecordingHaloManager::RegisterClass, nullptr, nullptr);
    return true;
}();

// "<what> <handle>" per call, a call repeated at once (several upkeep paths may run for
// one change) listed once.
template <class Call>
std::vector<std::string> Summary(const std::vector<Call>& calls)
{
    // Only neighbours are merged: add 2, update 2, update 2 gives two lines, while an update on
    // either side of a remove stays as two. Order and handle changes remain visible; the values
    // handed over are dropped.
    std::vector<std::string> summary;
    for (const Call& call : calls)
    {
        std::string line = call.what + " " + std::to_string(call.handle);
        if (summary.empty() || summary.back() != line)
            summary.push_back(line);
    }
    return summary;
}

// A change to the light, the manager calls it should make and the handle it should leave.
struct HandleStep
{
    const char* change;
    std::function<void()> apply;
    std::vector<std::string> calls;
    int handle;
};

// Applies the steps in order against a recording manager's calls and the light's handle.
template <class Call, class Handle>
void ExpectHandleSteps(const std::vector<HandleStep>& steps, std::vector<Call>& calls, Handle handle)
{
    // The light's state carries over from one step to the next, while the call log is emptied
    // before each, so an expected list covers just that step. Failures do not stop the loop, and
    // the change text says which step they belong to.
    for (const HandleStep& step : steps)
    {
        calls.clear();
        step.apply();
        EXPECT_EQ(Summary(calls), step.calls) << step.change;
        EXPECT_EQ(handle(), step.handle) << step.change;
    }
}

ColorRGBA32 Bytes4(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    ColorRGBA32 color{};
    color.r = r;
    color.g = g;
    color.b = b;
    color.a = a;
    return color;
}

class LightHaloFlareTest : public ::testing::Test
{
protected:
    // The recorders are installed before the lamp exists, so no call of the light can reach
    // another manager. The position and layer are set before the light is added, and the game
    // object is activated last, after which the light must count as added to its manager.
    void SetUp() override
    {
        EnsureCameraTestClasses();
        ASSERT_TRUE(gHaloFlareClassesHooked);
        m_Settings = MakeTestRenderSettings();
        m_Halos = static_cast<RecordingHaloManager*>(
            CreateObjectOfClass(RecordingHaloManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kHaloManager, m_Halos);
        m_InstalledFlares = GetFlareRegistry();
        SetFlareRegistry(&m_Flares);
        m_Flare = CreateObjectOfClass(Flare::kClassID, 0, nullptr, ObjectCreationMode::Registered);
        // Kept apart from the pointer because a test may destroy the flare; TearDown then looks
        // the ID up instead of using a dangling pointer.
        m_FlareID = m_Flare->GetInstanceID();

        GameObject& gameObject = CreateGameObject("lamp", "Transform", nullptr);
        m_GameObjectID = gameObject.GetInstanceID();
        gameObject.SetLayer(5);
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f{1.0f, 2.0f, 3.0f});
        std::string error;
        m_Light = static_cast<Light*>(AddComponent(gameObject, Light::kClassID, nullptr, &error));
        ASSERT_NE(m_Light, nullptr) << error;
        gameObject.Activate(0);
        ASSERT_TRUE(m_Light->IsAddedToManager());
    }

    // The lamp goes first, while both recorders still exist, since destroying a light makes it
    // hand back its handles. Lookups by ID skip what a test has already destroyed.
    void TearDown() override
    {
        if (Object* gameObject = FindLoadedObjectByInstanceID(m_GameObjectID))
            DestroyGameObjectHierarchyImmediate(*static_cast<GameObject*>(gameObject));
        SetFlareRegistry(m_InstalledFlares);
        DestroySingleObject(m_Halos);
        if (Object* flare = FindLoadedObjectByInstanceID(m_FlareID))
            DestroySingleObject(flare);
        DestroyTestRenderSettings(m_Settings);
    }

    // Reads the light's stored fields back with some replaced, as loading changed data
    // does, and awakes it.
    void ReadLightWith(const nlohmann::ordered_json& changes)
    {
        // The type tree describes the stored layout: the light is written to bytes, decoded to
        // named JSON values, altered, encoded with the same tree and read back. Keys in changes
        // must therefore be stored field names such as m_DrawHalo.
        TypeTree tree;
        BuildTypeTree(*m_Light, tree, 0);
        std::vector<std::uint8_t> bytes;
        WriteObjectToBuffer(*m_Light, bytes);
        nlohmann::ordered_json values;
        std::string error;
        ASSERT_TRUE(DecodeStoredValues(tree, bytes.data(), static_cast<std::int64_t>(bytes.size()), false, 0, values,
                                       error))
            << error;
        for (const auto& [name, value] : changes.items())
            values[name] = value;
        std::vector<std::uint8_t> changed;
        ASSERT_TRUE(EncodeStoredValues(tree, values, changed, error)) << error;
        ReadObjectFromBuffer(*m_Light, changed);
        m_Light->AwakeAfterLoad(AwakeMode::None);
    }

    void SetDrawHalo(bool draw)
    {
        ReadLightWith({{"m_DrawHalo", draw}});
        ASSERT_EQ(m_Light->GetDrawHalo(), draw);
    }

    // Goes through m_Light, so it must not be called once the light has been destroyed.
    GameObject& LampObject() { return *m_Light->GetGameObject(); }

    RenderSettings* m_Settings = nullptr;
    RecordingHaloManager* m_Halos = nullptr;
    RecordingFlareManager m_Flares;
    FlareRegistry* m_InstalledFlares = nullptr;
    Object* m_Flare = nullptr;
    std::int32_t m_FlareID = 0;
    std::int32_t m_GameObjectID = 0;
    Light* m_Light = nullptr;
};
} // namespace

IMPLEMENT_OBJECT_CLASS(RecordingHaloManager)

TEST_F(LightHaloFlareTest, HaloCarriesPositionStrengthScaledColourAndSizeAndLayer)
{
    m_Light->SetColor(ColorRGBAf{1.0f, 0.5f, 0.1f, 0.8f});
    m_Light->SetIntensity(2.0f);
    EXPECT_TRUE(m_Halos->calls.empty()) << "no halo without the flag";

    SetDrawHalo(true);
    const Vector3f at{1.0f, 2.0f, 3.0f};
    constexpr std::uint32_t layer5 = 1u << 5;
    // Colour × (strength 0.5 × intensity 2 × alpha 0.8) in bytes; size = range 10 × 0.5.
    const HaloCall first{"update", 1, at, Bytes4(204, 102, 20, 163), 5.0f, layer5};
    // Several upkeep paths may each send an update, so the count is a lower bound: the add must
    // come first and the final update must hold the finished values.
    ASSERT_GE(m_Halos->calls.size(), 2u);
    EXPECT_EQ(m_Halos->calls[0], (HaloCall{"add", 1}));
    EXPECT_EQ(m_Halos->calls.back(), first);
    EXPECT_EQ(m_Light->GetHaloHandle(), 1);

    // Each change hands the halo over again; channels above 1 are clamped.
    struct Step
    {
        const char* change;
        std::function<void()> apply;
        HaloCall expected;
    };
    // Changes build on each other. Intensity 4 gives the factor 0.5 × 4 × 0.8 = 1.6, so red 1.6
    // clamps to 255 and blue 0.1 × 1.6 × 255 = 40.8 rounds to 41. Halving the strength to 0.25
    // brings the factor back to 0.8 and the size to 6 × 0.25 = 1.5.
    const Step steps[] = {
        {"intensity 4", [&] { m_Light->SetIntensity(4.0f); }, {"update", 1, at, Bytes4(255, 204, 41, 255), 5.0f, layer5}},
        {"range 6", [&] { m_Light->SetRange(6.0f); }, {"update", 1, at, Bytes4(255, 204, 41, 255), 3.0f, layer5}},
        {"halo strength 0.25", [&] { m_Settings->SetHaloStrength(0.25f); },
         {"update", 1, at, Bytes4(204, 102, 20, 163), 1.5f, layer5}},
        {"colour", [&] { m_Light->SetColor(ColorRGBAf{0.0f, 0.25f, 1.0f, 1.0f}); },
         {"update", 1, at, Bytes4(0, 64, 255, 255), 1.5f, layer5}},
        {"moved", [&] { LampObject().QueryComponent<Transform>()->SetPosition(Vector3f{-4.0f, 0.0f, 8.0f}); },
         {"update", 1, Vector3f{-4.0f, 0.0f, 8.0f}, Bytes4(0, 64, 255, 255), 1.5f, layer5}},
    };
    for (const Step& step : steps)
    {
        m_Halos->calls.clear();
        step.apply();
        ASSERT_FALSE(m_Halos->calls.empty()) << step.change;
        EXPECT_EQ(m_Halos->calls.back(), step.expected) << step.change;
        for (const HaloCall& call : m_Halos->calls)
            EXPECT_EQ(call.what, "update") << step.change << ": the halo keeps its handle";
    }
}

// The recorder never gives a handle out twice, so the numbers show that coming back means a new
// AddHalo and not an update of the old handle. A change made while the light is disabled must
// cause no call at all.
TEST_F(LightHaloFlareTest, HaloIsRemovedWhenTheFlagGoesOffOrTheLightLeavesAndComesBackWithANewHandle)
{
    SetDrawHalo(true);
    EXPECT_EQ(m_Light->GetHaloHandle(), 1);

    const std::vector<HandleStep> steps = {
        {"flag off", [&] { SetDrawHalo(false); }, {"remove 1"}, 0},
        {"flag on", [&] { SetDrawHalo(true); }, {"add 2", "update 2"}, 2},
        {"disabled", [&] { m_Light->SetEnabled(false); }, {"remove 2"}, 0},
        {"colour while disabled", [&] { m_Light->SetColor(ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}); }, {}, 0},
        {"enabled", [&] { m_Light->SetEnabled(true); }, {"add 3", "update 3"}, 3},
        {"game object deactivated", [&] { LampObject().Deactivate(0); }, {"remove 3"}, 0},
        {"game object activated", [&] { LampObject().Activate(0); }, {"add 4", "update 4"}, 4},
    };
    ExpectHandleSteps(steps, m_Halos->calls, [&] { return m_Light->GetHaloHandle(); });

    m_Halos->calls.clear();
    DestroyGameObjectHierarchyImmediate(LampObject());
    // Compared without Summary, so a second remove of handle 4 would fail here.
    EXPECT_EQ(m_Halos->calls, (std::vector<HaloCall>{{"remove", 4}}));
}

TEST_F(LightHaloFlareTest, WithoutAHaloHandleOrManagerTheLightKeepsNoHalo)
{
    m_Halos->refuse = true;
    SetDrawHalo(true);
    EXPECT_EQ(m_Light->GetHaloHandle(), 0);
    for (const HaloCall& call : m_Halos->calls)
        EXPECT_EQ(call.what, "add") << "nothing is updated or removed without a handle";

    // A level without a halo manager: the light asks nobody and holds no handle.
    SetManagerInContext(ManagerContext::kHaloManager, nullptr);
    // With refusal lifted, an add reaching this recorder would be logged and give a handle, so the
    // empty log shows that the light goes by the context slot.
    m_Halos->refuse = false;
    m_Halos->calls.clear();
    m_Light->SetIntensity(3.0f);
    EXPECT_TRUE(m_Halos->calls.empty());
    EXPECT_EQ(m_Light->GetHaloHandle(), 0);
}

TEST_F(LightHaloFlareTest, RenderSettingsRefreshLightsWhenAwokenUnlessLoadedFromFile)
{
    SetDrawHalo(true);
    m_Halos->calls.clear();
    m_Settings->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_TRUE(m_Halos->calls.empty());
    // The extra flag shows that the FromFile bit is tested on its own; comparing the whole mode
    // with FromFile would refresh the lights here.
    m_Settings->AwakeAfterLoad(AwakeMode::FromFile | AwakeMode::OnLoadThread);
    EXPECT_TRUE(m_Halos->calls.empty());
    m_Settings->AwakeAfterLoad(AwakeMode::None);
    // The untouched light is white at intensity 1, so each channel is 0.5 × 255 = 127.5, rounded
    // up to 128, and the size is 10 × 0.5 = 5.
    EXPECT_EQ(m_Halos->calls,
              (std::vector<HaloCall>{{"update", 1, Vector3f{1.0f, 2.0f, 3.0f}, Bytes4(128, 128, 128, 128), 5.0f,
                                      1u << 5}}));
}

TEST_F(LightHaloFlareTest, FlareCarriesPositionOrDirectionStrengthAndQuantizedColour)
{
    m_Light->SetColor(ColorRGBAf{0.8f, 0.4f, 0.3f, 0.5f});
    m_Light->SetIntensity(1.1f);
    EXPECT_TRUE(m_Flares.calls.empty()) << "no flare without an asset";

    m_Light->SetFlare(m_Flare);
    const std::int32_t flare = m_Flare->GetInstanceID();
    constexpr std::uint32_t layer5 = 1u << 5;
    // Colour × intensity through bytes: 224.4, 112.2, 84.15, 140.25 round to whole bytes.
    const ColorRGBAf quantized{224 / 255.0f, 112 / 255.0f, 84 / 255.0f, 140 / 255.0f};
    EXPECT_EQ(m_Flares.calls, (std::vector<FlareCall>{
                                  {"add", 1},
                                  {"update", 1, flare, Vector3f{1.0f, 2.0f, 3.0f}, false, 1.0f, layer5, quantized},
                              }));
    EXPECT_EQ(m_Light->GetFlareHandle(), 1);

    m_Flares.calls.clear();
    m_Light->SetFlare(m_Flare);
    EXPECT_TRUE(m_Flares.calls.empty()) << "the same flare changes nothing";

    // Flare strength travels as the brightness alone; the colour already carries the light's
    // intensity and stays as it was.
    m_Settings->SetFlareStrength(2.5f);
    ASSERT_FALSE(m_Flares.calls.empty());
    EXPECT_EQ(m_Flares.calls.back(),
              (FlareCall{"update", 1, flare, Vector3f{1.0f, 2.0f, 3.0f}, false, 2.5f, layer5, quantized}));

    // A directional light's flare sits in the direction the light's z axis points.
    Transform& transform = *LampObject().QueryComponent<Transform>();
    // A quarter turn about y takes +z to +x, hence the expected (1, 0, 0). The log is cleared
    // after the turn so that the last call comes from the type change.
    transform.SetRotation(AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, 1.5707964f));
    m_Flares.calls.clear();
    m_Light->SetType(kLightDirectional);
    ASSERT_FALSE(m_Flares.calls.empty());
    const FlareCall& directional = m_Flares.calls.back();
    EXPECT_EQ(directional.handle, 1);
    EXPECT_TRUE(directional.directional);
    EXPECT_NEAR(directional.position.x, 1.0f, 1e-6f);
    EXPECT_NEAR(directional.position.y, 0.0f, 1e-6f);
    EXPECT_NEAR(directional.position.z, 0.0f, 1e-6f);
    EXPECT_EQ(directional.color, quantized);
}

TEST_F(LightHaloFlareTest, FlareIsRemovedWithoutAResolvingFlareOrWhileTheLightIsOff)
{
    // Something that is no flare is no flare.
    m_Light->SetFlare(m_Settings);
    EXPECT_EQ(m_Light->GetFlare(), nullptr);
    EXPECT_TRUE(m_Flares.calls.empty());

    m_Light->SetEnabled(false);
    // The flare is remembered while the light is off; the first step below adds a handle for it
    // with no further SetFlare.
    m_Light->SetFlare(m_Flare);
    EXPECT_TRUE(m_Flares.calls.empty()) << "a disabled light keeps no flare";

    const std::vector<HandleStep> steps = {
        {"enabled", [&] { m_Light->SetEnabled(true); }, {"add 1", "update 1"}, 1},
        {"flare cleared", [&] { m_Light->SetFlare(nullptr); }, {"remove 1"}, 0},
        {"flare set", [&] { m_Light->SetFlare(m_Flare); }, {"add 2", "update 2"}, 2},
        {"game object deactivated", [&] { LampObject().Deactivate(0); }, {"remove 2"}, 0},
        {"game object activated", [&] { LampObject().Activate(0); }, {"add 3", "update 3"}, 3},
        {"flare asset destroyed, then a change",
         [&] {
             // Destroying the asset leaves the light with a reference that no longer resolves. The
             // intensity change makes the light look again, and it gives up the handle.
             DestroySingleObject(m_Flare);
             m_Light->SetIntensity(0.5f);
         },
         {"remove 3"},
         0},
    };
    ExpectHandleSteps(steps, m_Flares.calls, [&] { return m_Light->GetFlareHandle(); });
}

TEST_F(LightHaloFlareTest, DestroyingTheLightRemovesItsHaloAndFlare)
{
    // Both handles are held before the logs are cleared, so each log must end up with exactly one
    // remove and no late update from the dying light.
    SetDrawHalo(true);
    m_Light->SetFlare(m_Flare);
    m_Halos->calls.clear();
    m_Flares.calls.clear();
    DestroyGameObjectHierarchyImmediate(LampObject());
    EXPECT_EQ(m_Halos->calls, (std::vector<HaloCall>{{"remove", 1}}));
    EXPECT_EQ(m_Flares.calls, (std::vector<FlareCall>{{"remove", 1}}));
}
