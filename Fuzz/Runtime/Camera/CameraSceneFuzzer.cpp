// Builds a level from mutated bytes: render settings, cameras, lights and box renderers
// read from their stored fields; then renders two frames on the null device, selects and
// sets up every box's lights, and moves the first camera between the frames. Nothing may
// crash, hang or leak; no light may put a non-finite attenuation into a device light slot,
// nor a light of modest stored values a non-finite colour.

#include "Fuzz/Runtime/Camera/CameraSceneFuzzTarget.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Camera/VertexLights.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Camera/TestBoxRenderer.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kMaxRecords = 24;
// Component fields are read without their game object reference.
constexpr int kSkipGameObject = 0x2;

// A recording device: the light slots as last uploaded.
class SlotDevice : public NullGfxDevice
{
public:
    void SetLight(int light, const LightData& data, bool keepLightRecord) override
    {
        if (light >= 0 && light < kMaxSupportedVertexLights)
            slots[light] = data;
        NullGfxDevice::SetLight(light, data, keepLightRecord);
    }
    LightData slots[kMaxSupportedVertexLights];
};

GfxDevice* CreateSlotDevice()
{
    NullGfxDevice::FillCaps();
    return new SlotDevice();
}

void Read(Object& object, const std::uint8_t* data, std::size_t size, int flags)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    VectorCache cache(bytes);
    FastBinaryRead reader(flags);
    reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(bytes.size()));
    object.VirtualTransfer(reader);
    reader.GetCachedReader().End();
}

int ClassOfKind(std::uint8_t kind)
{
    switch (kind)
    {
    case kCameraFuzzCamera:
        return Camera::kClassID;
    case kCameraFuzzLight:
        return Light::kClassID;
    default:
        return TestBoxRenderer::kClassID;
    }
}

void IgnoreLog(const std::string&, std::string&, int, std::string&, int&, int, Object*)
{
}

bool Finite(const ColorRGBAf& c)
{
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

// Values whose products stay far from the float range.
bool Modest(float value)
{
    return std::fabs(value) <= 1.0e6f;
}

bool StoredValuesModest(const Light& light)
{
    const ColorRGBAf& c = light.GetColor();
    return Modest(light.GetRange()) && Modest(light.GetIntensity()) && Modest(c.r) && Modest(c.g) && Modest(c.b) &&
           Modest(c.a) && Modest(light.GetSpotAngle());
}

void Frame(RenderManager& manager)
{
    UpdateChangedRenderers();
    manager.RenderOffscreenCameras();
    manager.RenderOnscreenCameras();
}

// Every box's light selection, its pixel lights set up for a pass and its vertex lights
// uploaded, with the slots checked after each box.
void SetUpLights(RenderSettings& settings, const std::vector<TestBoxRenderer*>& boxes, SlotDevice& device)
{
    ObjectLightList list;
    std::vector<ObjectLightEntry> scratch;
    for (TestBoxRenderer* box : boxes)
    {
        ObjectLightQuery query;
        box->GetWorldAABB(query.worldBounds);
        box->GetLocalAABB(query.localBounds);
        box->GetWorldMatrix(query.objectMatrix);
        query.layerBit = 1u << (static_cast<unsigned>(box->GetLayer()) & 31u);
        scratch.clear();
        settings.CollectObjectLights(query, 2, true, GetVertexLightSlotCount(), list, scratch);
        VisibleRecord record;
        record.worldMatrix = query.objectMatrix;
        bool allModest = true;
        for (int i = 0; i < static_cast<int>(list.entries.size()); ++i)
        {
            Light& light = *list.entries[static_cast<std::size_t>(i)].light;
            allModest = allModest && StoredValuesModest(light);
            if (i < list.header.pixelCount)
                light.SetupForPixelPass(record, ColorRGBAf{1, 1, 1, 1}, ColorRGBAf{1, 1, 1, 1},
                                        list.entries[static_cast<std::size_t>(i)].weight);
        }
        SetupObjectVertexLights(list);
        for (const LightData& slot : device.slots)
            FUZZ_CHECK(std::isfinite(slot.quadraticAttenuation) && (!allModest || Finite(slot.color)));
        for (LightData& slot : device.slots)
            slot = LightData();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterAllClasses();
    InitializeMessageNumbers();
    GetManagerContext().InitializeClassIDs();
    InitializeAllClasses();
    InitializeMessageHandlers();
    SetLogPreprocessCallback(&IgnoreLog);
    RegisterGfxDeviceCreator(kGfxDeviceKindNull, &CreateSlotDevice);
    GfxDeviceChoice choice;
    choice.rendererSetting = kGfxRendererSettingNull;
    CreateGfxDevice(choice);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto* scene = static_cast<Scene*>(CreateObjectOfClass(Scene::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kScene, scene);
    auto* manager = static_cast<RenderManager*>(
        CreateObjectOfClass(RenderManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kRenderManager, manager);
    manager->SetWindowRect(Rectf{0.0f, 0.0f, 320.0f, 240.0f});
    auto* settings = static_cast<RenderSettings*>(
        CreateObjectOfClass(RenderSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    settings->Reset();
    SetManagerInContext(ManagerContext::kRenderSettings, settings);

    std::vector<std::int32_t> created;
    std::vector<TestBoxRenderer*> boxes;
    Camera* firstCamera = nullptr;
    std::size_t at = 0;
    for (int record = 0; record < kMaxRecords && size - at >= 3; ++record)
    {
        const std::uint8_t kind = data[at] % kCameraFuzzRecordKinds;
        const std::size_t length = std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        const std::uint8_t* bytes = data + at + 3;
        at += 3 + length;
        if (kind == kCameraFuzzRenderSettings)
        {
            Read(*settings, bytes, length, 0);
            settings->CheckConsistency();
            settings->AwakeAfterLoad(AwakeMode::FromFile);
            continue;
        }
        float position[3] = {0, 0, 0};
        const std::size_t positionBytes = std::min(length, sizeof(position));
        std::memcpy(position, bytes, positionBytes);
        GameObject& gameObject = CreateGameObject("Fuzz", "Transform", nullptr);
        created.insert(created.begin(), gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f{position[0], position[1], position[2]});
        auto* component =
            static_cast<Component*>(CreateObjectOfClass(ClassOfKind(kind), 0, nullptr, ObjectCreationMode::Registered));
        component->Reset();
        Read(*component, bytes + positionBytes, length - positionBytes, kSkipGameObject);
        component->CheckConsistency();
        gameObject.AddComponentInternal(component);
        gameObject.Activate(0);
        component->AwakeAfterLoad(AwakeMode::FromFile);
        if (kind == kCameraFuzzBoxRenderer)
            boxes.push_back(static_cast<TestBoxRenderer*>(component));
        else if (kind == kCameraFuzzCamera && firstCamera == nullptr)
            firstCamera = static_cast<Camera*>(component);
    }

    auto& device = static_cast<SlotDevice&>(GetGfxDevice());
    Frame(*manager);
    SetUpLights(*settings, boxes, device);
    if (firstCamera != nullptr)
        firstCamera->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f{0.0f, 0.0f, -20.0f});
    Frame(*manager);
    DisableAllVertexLights();

    for (std::int32_t id : created)
        if (auto* gameObject = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(id)))
            DestroyGameObjectHierarchyImmediate(*gameObject);
    SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
    DestroySingleObject(settings);
    SetManagerInContext(ManagerContext::kRenderManager, nullptr);
    DestroySingleObject(manager);
    SetManagerInContext(ManagerContext::kScene, nullptr);
    DestroySingleObject(scene);
    Light::ResetEnabledLightKeyword();
    return 0;
}
