// Builds a level from mutated bytes: render settings, cameras, lights, box renderers and
// mesh renderers of a cube under parents of mutated scale, read from their stored fields;
// then renders two frames on the null device, selects and sets up every box's lights,
// draws every mesh renderer, and moves the first camera and sets every parent's scale to
// one between the frames. Nothing may crash, hang or leak; no light may put a non-finite
// attenuation into a device light slot, nor a light of modest stored values a non-finite
// colour; a mesh renderer at unit scale draws its own mesh, without a scaled copy.

#include "Fuzz/Runtime/Camera/CameraSceneFuzzTarget.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Camera/VertexLights.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Camera/TestBoxRenderer.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/RenderFuzzManagers.h"
#include "Tools/fuzz/SceneFuzzRecords.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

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

int ClassOfKind(std::uint8_t kind)
{
    switch (kind)
    {
    case kCameraFuzzCamera:
        return Camera::kClassID;
    case kCameraFuzzLight:
        return Light::kClassID;
    case kCameraFuzzScaledMeshRenderer:
        return MeshRenderer::kClassID;
    default:
        return TestBoxRenderer::kClassID;
    }
}

// A unit cube of eight corners, which the mesh renderers of every input draw.
Mesh* CubeMesh()
{
    static Mesh* cube = [] {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        std::vector<Vector3f> corners;
        for (int i = 0; i < 8; ++i)
            corners.push_back({(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
        mesh->SetVertices(corners.data(), 8);
        const std::uint32_t triangles[] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                           2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        mesh->SetTriangles(triangles, 36, 0, false);
        mesh->RecalculateBounds();
        return mesh;
    }();
    return cube;
}

// Draws the renderer's mesh and asks for its bounds, as a camera would.
void DrawMeshRenderer(MeshRenderer& renderer)
{
    renderer.Render(0);
    AABB bounds;
    renderer.GetLocalAABB(bounds);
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
    StartSceneFuzzing();
    RegisterGfxDeviceCreator(kGfxDeviceKindNull, &CreateSlotDevice);
    GfxDeviceChoice choice;
    choice.rendererSetting = kGfxRendererSettingNull;
    CreateGfxDevice(choice);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const RenderFuzzManagers managers = MakeRenderFuzzManagers(320.0f, 240.0f);
    RenderManager* manager = managers.renderManager;
    RenderSettings* settings = managers.renderSettings;

    std::vector<std::int32_t> created;
    std::vector<TestBoxRenderer*> boxes;
    std::vector<MeshRenderer*> meshRenderers;
    std::vector<Transform*> parents;
    Camera* firstCamera = nullptr;
    std::size_t at = 0;
    SceneFuzzRecord record;
    for (int count = 0; count < kMaxRecords && NextSceneFuzzRecord(data, size, at, kCameraFuzzRecordKinds, record); ++count)
    {
        const std::uint8_t kind = record.kind;
        if (kind == kCameraFuzzRenderSettings)
        {
            ReadSceneFuzzFields(*settings, record.bytes, record.length, 0);
            settings->CheckConsistency();
            settings->AwakeAfterLoad(AwakeMode::FromFile);
            continue;
        }
        const Vector3f position = TakeSceneFuzzPosition(record);
        GameObject& gameObject = CreateGameObject("Fuzz", "Transform", nullptr);
        created.insert(created.begin(), gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        if (kind == kCameraFuzzScaledMeshRenderer)
        {
            // The parent is scaled once it holds the child, so the child's world scale is
            // the parent's.
            const Vector3f scale = TakeSceneFuzzPosition(record);
            GameObject& parent = CreateGameObject("Fuzz parent", "Transform", nullptr);
            created.insert(created.begin(), parent.GetInstanceID());
            auto* filter =
                static_cast<MeshFilter*>(CreateObjectOfClass(MeshFilter::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            filter->Reset();
            gameObject.AddComponentInternal(filter);
            gameObject.QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>());
            parent.QueryComponent<Transform>()->SetLocalScale(scale);
            parents.push_back(parent.QueryComponent<Transform>());
        }
        auto* component =
            static_cast<Component*>(CreateObjectOfClass(ClassOfKind(kind), 0, nullptr, ObjectCreationMode::Registered));
        component->Reset();
        ReadSceneFuzzFields(*component, record.bytes, record.length, kSkipGameObject);
        component->CheckConsistency();
        gameObject.AddComponentInternal(component);
        gameObject.Activate(0);
        component->AwakeAfterLoad(AwakeMode::FromFile);
        if (kind == kCameraFuzzBoxRenderer)
            boxes.push_back(static_cast<TestBoxRenderer*>(component));
        else if (kind == kCameraFuzzScaledMeshRenderer)
        {
            // The filter hands its mesh to the renderer that now sits beside it.
            gameObject.QueryComponent<MeshFilter>()->SetMesh(CubeMesh());
            meshRenderers.push_back(static_cast<MeshRenderer*>(component));
        }
        else if (kind == kCameraFuzzCamera && firstCamera == nullptr)
            firstCamera = static_cast<Camera*>(component);
    }

    auto& device = static_cast<SlotDevice&>(GetGfxDevice());
    Frame(*manager);
    SetUpLights(*settings, boxes, device);
    for (MeshRenderer* renderer : meshRenderers)
        DrawMeshRenderer(*renderer);
    if (firstCamera != nullptr)
        firstCamera->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f{0.0f, 0.0f, -20.0f});
    for (Transform* parent : parents)
        parent->SetLocalScale(Vector3f{1.0f, 1.0f, 1.0f});
    Frame(*manager);
    for (MeshRenderer* renderer : meshRenderers)
    {
        DrawMeshRenderer(*renderer);
        FUZZ_CHECK(renderer->GetScaledMesh() == nullptr);
    }
    DisableAllVertexLights();

    for (std::int32_t id : created)
        if (auto* gameObject = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(id)))
            DestroyGameObjectHierarchyImmediate(*gameObject);
    DestroySceneFuzzManagers({ManagerContext::kRenderSettings, ManagerContext::kRenderManager, ManagerContext::kScene});
    Light::ResetEnabledLightKeyword();
    return 0;
}
