// What the lens-flare and halo fuzz targets share: builds lens flares and halos from
// mutated bytes (flare assets, lens-flare components using the last flare asset, halo
// components, a flare layer's stored fields on the camera and a halo manager's, read from
// their stored fields), renders three frames on the device the target made, so that
// flares fade in and are drawn, and draws each flare asset once at a fixed place in view.

#include "Fuzz/Runtime/Camera/FlareHaloFuzzInput.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/fuzz/SceneFuzzRecords.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <vector>

namespace
{
// Runs one input from set-up to teardown: managers are made and put in the context, a camera gets
// a flare layer, records become objects, frames are drawn, and everything is destroyed again.
// InitializeFlareHaloFuzzing has to run first, and the caller must already have made a device.
// Record order matters, because a lens flare links to the flare asset read most recently before
// it. Objects are remembered by instance ID and looked up again when they are needed.
enum FlareHaloFuzzKind : std::uint8_t
{
    kFuzzFlare = 0,
    kFuzzLensFlare = 1,
    kFuzzHalo = 2,
    kFuzzFlareLayer = 3,
    kFuzzHaloManager = 4,
    kFuzzKindCount = 5,
};
// Records past the sixteenth are ignored, which bounds the work one input can cause.
constexpr int kMaxRecords = 16;
// Component fields are read without their game object reference.
constexpr int kSkipGameObject = 0x2;

// Returns the object reset but not awoken, so the caller can still read fields into it and attach
// it. The cast is unchecked: classID must name a class derived from T.
template <class T>
T* Create(int classID)
{
    auto* object = static_cast<T*>(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
    object->Reset();
    return object;
}

// Time advances before anything is drawn, so the cameras render with the new frame's time, and
// changed renderers are brought up to date before the cameras use them.
void Frame(RenderManager& manager, TimeManager& time)
{
    time.Update();
    UpdateChangedRenderers();
    manager.RenderOnscreenCameras();
}
} // namespace

void InitializeFlareHaloFuzzing()
{
    StartSceneFuzzing();
}

void RunFlareHaloFuzzInput(const std::uint8_t* data, std::size_t size, float windowSize)
{
    auto* scene = MakeSceneFuzzObject<Scene>();
    SetManagerInContext(ManagerContext::kScene, scene);
    auto* manager = MakeSceneFuzzObject<RenderManager>();
    SetManagerInContext(ManagerContext::kRenderManager, manager);
    manager->SetWindowRect(Rectf{0.0f, 0.0f, windowSize, windowSize});
    auto* settings = MakeSceneFuzzObject<RenderSettings>();
    SetManagerInContext(ManagerContext::kRenderSettings, settings);
    auto* time = MakeSceneFuzzObject<TimeManager>();
    // A fixed capture rate steps time by 1/60 second a frame instead of following the clock, so an
    // input replays the same way.
    time->SetCaptureFramerate(60);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    auto* halos = MakeSceneFuzzObject<HaloManager>();
    SetManagerInContext(ManagerContext::kHaloManager, halos);

    std::vector<std::int32_t> created;
    GameObject& cameraObject = CreateGameObject("Fuzz camera", "Transform", "Camera", nullptr);
    created.push_back(cameraObject.GetInstanceID());
    std::string error;
    // The result is checked for null before a flare layer record is read into it.
    auto* layer = static_cast<FlareLayer*>(AddComponent(cameraObject, FlareLayer::kClassID, nullptr, &error));

    std::vector<std::int32_t> flares;
    std::size_t at = 0;
    SceneFuzzRecord record;
    for (int count = 0; count < kMaxRecords && NextSceneFuzzRecord(data, size, at, kFuzzKindCount, record); ++count)
    {
        switch (record.kind)
        {
        case kFuzzFlare:
        {
            auto* flare = MakeSceneFuzzObject<Flare>();
            // Assets and managers are read with flag 0, since they have no game object reference
            // to skip.
            ReadSceneFuzzFields(*flare, record.bytes, record.length, 0);
            flare->AwakeAfterLoad(AwakeMode::FromFile);
            flares.push_back(flare->GetInstanceID());
            break;
        }
        case kFuzzFlareLayer:
            // There is one layer for the whole input, so a later record of this kind is read over
            // the earlier one.
            if (layer != nullptr)
            {
                ReadSceneFuzzFields(*layer, record.bytes, record.length, kSkipGameObject);
                layer->AwakeAfterLoad(AwakeMode::FromFile);
            }
            break;
        case kFuzzHaloManager:
            ReadSceneFuzzFields(*halos, record.bytes, record.length, 0);
            halos->AwakeAfterLoad(AwakeMode::FromFile);
            break;
        default:
        {
            const Vector3f position = TakeSceneFuzzPosition(record);
            GameObject& gameObject = CreateGameObject("Fuzz", "Transform", nullptr);
            // Inserting at the front makes teardown run from the newest object to the oldest, with
            // the camera last.
            created.insert(created.begin(), gameObject.GetInstanceID());
            gameObject.QueryComponent<Transform>()->SetPosition(position);
            const int classID = record.kind == kFuzzLensFlare ? LensFlare::kClassID : Halo::kClassID;
            auto* component = Create<Component>(classID);
            // Fields are read before the component is attached and activated, and the wake-up
            // comes last, when both its values and its game object are in place.
            ReadSceneFuzzFields(*component, record.bytes, record.length, kSkipGameObject);
            gameObject.AddComponentInternal(component);
            gameObject.Activate(0);
            component->AwakeAfterLoad(AwakeMode::FromFile);
            // With records flare A, lens flare, flare B, lens flare, the first lens flare gets A
            // and the second B. One that comes before any flare is left without this link.
            if (auto* lensFlare = dynamic_cast<LensFlare*>(component); lensFlare != nullptr && !flares.empty())
                lensFlare->SetFlare(static_cast<Flare*>(FindLoadedObjectByInstanceID(flares.back())));
            break;
        }
        }
    }

    for (int frame = 0; frame < 3; ++frame)
        Frame(*manager, *time);
    // Each asset's elements drawn once at a place in view, whatever the fade says.
    for (std::int32_t id : flares)
        if (auto* flare = static_cast<Flare*>(FindLoadedObjectByInstanceID(id)))
            flare->Render(Vector3f{1.0f, 0.5f, -10.0f}, 1.0f, ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f});

    for (std::int32_t id : created)
        if (auto* gameObject = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(id)))
            DestroyGameObjectHierarchyImmediate(*gameObject);
    // Flare assets go after the game objects, whose lens flares may still refer to them.
    for (std::int32_t id : flares)
        if (Object* flare = FindLoadedObjectByInstanceID(id))
            DestroySingleObject(flare);
    // The managers are listed in the reverse of the order they were set up.
    DestroySceneFuzzManagers({ManagerContext::kHaloManager, ManagerContext::kTimeManager, ManagerContext::kRenderSettings,
                              ManagerContext::kRenderManager, ManagerContext::kScene});
    Light::ResetEnabledLightKeyword();
}
