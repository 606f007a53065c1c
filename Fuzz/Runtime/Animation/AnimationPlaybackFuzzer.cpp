// Plays mutated clips on a fixed hierarchy (a root, a child "Arm" with a renderer of two
// materials and a grandchild "Arm/Hand", an Animation component whose own fields curves
// may bind): the clip is read through the fast reader of the data's byte order (same input
// layout as the clip fuzzer: flags, optional tree, clip bytes), given a few material
// curves on the renderer's slots (one beyond them), added under two names, played,
// cross-faded, blended and queued over a few frames, while its events stop, rewind,
// re-speed, remove or destroy what is playing, shrink the renderer's materials, switch
// visibility culling, show or hide the renderer or destroy it, chosen by the input's last
// bytes. Nothing may crash, leak or hang.

#include "Fuzz/Runtime/Animation/AnimationClipFuzzTarget.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Behaviours/NotificationManager.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/fuzz/StoredObjectInput.h"
#include "Tools/fuzz/StoredObjectReading.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// A renderer with nothing to draw: material slots and visibility for the curves.
class FuzzRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(FuzzRenderer, Renderer, 226)

public:
    FuzzRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Renderer(allocator, mode) {}
    void Render(int) override {}
    void GetLocalAABB(AABB& box) override { box = AABB{Vector3f::zero, Vector3f{0.5f, 0.5f, 0.5f}}; }
};

IMPLEMENT_OBJECT_CLASS(FuzzRenderer)

ENGINE_LIBRARY_CLASSES(AnimationPlaybackFuzzer)
{
    RegisterClassCallbacks(FuzzRenderer::kClassID, &FuzzRenderer::RegisterClass, nullptr, nullptr);
}

namespace
{
// Used three times: to create the materials, as the class the added curves bind to, and at the end
// to find the materials still alive.
constexpr int kMaterialClassID = 21;

// The cast is unchecked, so the class ID passed must be that of T. Objects are created registered
// because the rest of the fuzzer finds them again by instance ID.
template <class T>
T* Create(int classID)
{
    return static_cast<T*>(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
}

// Takes an ID rather than a pointer, because an event, or the destruction of another object, may
// already have removed the target. An ID that finds nothing is skipped, so calling this twice for
// one object does no harm.
void DestroyIfAlive(std::int32_t id)
{
    if (Object* object = FindLoadedObjectByInstanceID(id))
        DestroySingleObject(object);
}

// What an event does, chosen by the input's last bytes, one per delivered event.
class ActingReceiver : public AnimationEventReceiver
{
public:
    void DeliverAnimationEvent(Component& component, AnimationEvent& event, AnimationState& state) override
    {
        // Only a delivery to a Transform acts, so an event offered to several components of one
        // object is counted once. The counter moves only when the first two tests pass, and from
        // the 65th delivery on nothing happens. Without that bound, events that add further events
        // could keep a run going.
        if (component.GetClassID() != Transform::kClassID || animation == nullptr || ++delivered > 64)
            return;
        // The counter has already been raised, so with eight bytes the first event reads index 1
        // and the eighth wraps to index 0. The same byte also supplies the parameters of some
        // actions below.
        const std::uint8_t action = actions.empty() ? 0 : actions[static_cast<std::size_t>(delivered) % actions.size()];
        switch (action % 14)
        {
        case 0:
            animation->Stop();
            break;
        case 1:
            state.SetTime(event.floatParameter);
            break;
        case 2:
            // Flips the direction of play, and a second such event flips it back. Once case 3 has
            // set NaN, the negation stays NaN.
            state.SetSpeed(-state.GetSpeed());
            break;
        case 3:
            state.SetSpeed(std::numeric_limits<float>::quiet_NaN());
            break;
        case 4:
            animation->RemoveClipByName(state.GetName());
            break;
        case 5:
            // The list of events grows while one of them is being delivered. The added events
            // count towards the limit of 64 as well.
            if (AnimationClip* clip = state.GetClip())
                clip->AddEvent(event);
            break;
        case 6:
            // Bit 2 of the action byte becomes the last argument: 6 and 20 both land here and pass
            // 4, while 34 lands here and passes 0.
            animation->CrossFade("Second", 0.1f, action & 4);
            break;
        case 7:
            animation->QueueCrossFade("First", 0.05f, 0, action & 4);
            break;
        case 8:
            // Takes the clip away from the state that is playing it. The frame loop therefore
            // looks its clip up by ID before sampling it.
            if (AnimationClip* clip = state.GetClip())
                DestroySingleObject(clip);
            break;
        case 9:
            // The renderer may already be gone through case 12, hence the lookup. The high bits
            // choose 0 to 2 slots: 9 leaves none, 23 leaves one (23 >> 4 is 1) and 37 leaves two.
            if (Renderer* target = dynamic_cast<Renderer*>(FindLoadedObjectByInstanceID(renderer)))
                target->SetMaterialCount((action >> 4) % 3);
            break;
        case 10:
            animation->SetAnimateOnlyIfVisible(!animation->GetAnimateOnlyIfVisible());
            break;
        case 11:
            if (Renderer* target = dynamic_cast<Renderer*>(FindLoadedObjectByInstanceID(renderer)))
            {
                // Of the bytes that land here, 11 has bit 4 clear and hides the renderer, while 25
                // has it set and shows it.
                if (action & 16)
                    target->BecameVisible();
                else
                    target->BecameInvisible();
            }
            break;
        case 12:
            if (Object* target = FindLoadedObjectByInstanceID(renderer))
                DestroySingleObject(target);
            break;
        default:
            // Reached only by remainder 13. The pointer is cleared at once, so later deliveries in
            // this run return at the first test instead of using a destroyed component.
            DestroySingleObject(animation);
            animation = nullptr;
            break;
        }
    }

    // Null means deliveries are ignored. It is set once the scene is ready and cleared before the
    // cleanup.
    Animation* animation = nullptr;
    // An instance ID, since the renderer can be destroyed while events still arrive.
    std::int32_t renderer = 0;
    std::vector<std::uint8_t> actions;
    int delivered = 0;
};

// Installed once and kept for the whole process, so each input has to set its fields again before
// playing.
ActingReceiver gReceiver;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterAllClasses();
    InitializeAllClasses();
    InitializeMessageNumbers();
    GetManagerContext().InitializeClassIDs();
    InitializeMessageHandlers();
    SetAnimationEventReceiver(&gReceiver);
    // The managers are created once and shared by all inputs. Class registration above has to come
    // first, because Create makes them by class ID.
    auto* time = Create<TimeManager>(TimeManager::kClassID);
    time->SetCaptureFramerate(10);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    SetManagerInContext(ManagerContext::kNotificationManager, Create<NotificationManager>(NotificationManager::kClassID));
    SetManagerInContext(ManagerContext::kAnimationManager, Create<AnimationManager>(AnimationManager::kClassID));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StoredObjectInput input;
    if (!ParseStoredObjectInput(data, size, kClipFuzzBigEndian, kClipFuzzStoredTree, input))
        return 0;

    auto* clip = Create<AnimationClip>(AnimationClip::kClassID);
    const std::int32_t clipID = clip->GetInstanceID();
    // This reader takes no type tree, so a stored one is parsed from the input but not used here.
    // The name is set after the read so that the stored name cannot replace it.
    ReadFuzzedObjectFast(input.bytes, 0, input.bigEndian, *clip);
    clip->AwakeAfterLoad(AwakeMode::FromFile);
    clip->SetName("First");
    for (const char* attribute : {"_Color.a", "[1]._MainTex.offset.y", "_Glow", "[2]._Color.r"})
    {
        FloatCurve record;
        record.path = "Arm";
        record.classID = kMaterialClassID;
        record.attribute = attribute;
        // Two keys with slopes of 1 give a straight ramp from 0 to 1, so at time 0.25 the curve
        // yields 0.25.
        record.curve.AddKey(Keyframe(0.0f, 0.0f, 1.0f, 1.0f));
        record.curve.AddKey(Keyframe(1.0f, 1.0f, 1.0f, 1.0f));
        clip->GetFloatCurves().push_back(record);
    }

    std::vector<std::int32_t> objects;
    // Notes only the game object's ID. Components are not listed for the cleanup, which destroys
    // the objects that own them.
    auto makeObject = [&](const char* name, Transform* parent) {
        auto* gameObject = Create<GameObject>(GameObject::kClassID);
        gameObject->SetName(name);
        objects.push_back(gameObject->GetInstanceID());
        auto* transform = Create<Transform>(Transform::kClassID);
        gameObject->AddComponentInternal(transform);
        if (parent != nullptr)
            transform->SetParent(parent);
        return gameObject;
    };
    GameObject* root = makeObject("Root", nullptr);
    GameObject* arm = makeObject("Arm", root->QueryComponent<Transform>());
    makeObject("Hand", arm->QueryComponent<Transform>());
    auto* renderer = Create<FuzzRenderer>(FuzzRenderer::kClassID);
    arm->AddComponentInternal(renderer);
    renderer->SetMaterialCount(2);
    for (int slot = 0; slot < 2; ++slot)
    {
        auto* material = Create<Material>(kMaterialClassID);
        // Materials go to the front because the cleanup walks the list backwards. The order there
        // is Hand, Arm, Root, then the materials, so the renderer's owner goes before the
        // materials it uses.
        objects.insert(objects.begin(), material->GetInstanceID());
        renderer->SetMaterial(slot, PPtr<Material>(material));
    }
    const std::int32_t rendererID = renderer->GetInstanceID();

    auto* animation = Create<Animation>(Animation::kClassID);
    // Turned off before the object is activated, so that playing starts only with the calls in the
    // frame loop.
    animation->SetPlayAutomatically(false);
    root->AddComponentInternal(animation);
    animation->AwakeAfterLoad(AwakeMode::None);
    root->Activate(0);
    animation->AddClip(*clip, "First", Animation::kNoFirstFrame, Animation::kNoLastFrame, false);
    animation->AddClip(*clip, "Second", Animation::kNoFirstFrame, Animation::kNoLastFrame, false);
    // The state may hold a clip other than the one passed in, so its ID is noted for the cleanup.
    // If both are the same clip, the second destroy finds nothing.
    std::int32_t secondClipID = 0;
    if (AnimationState* second = animation->GetState("Second"))
        if (second->GetClip() != nullptr)
            secondClipID = second->GetClip()->GetInstanceID();

    gReceiver.animation = animation;
    gReceiver.renderer = rendererID;
    gReceiver.delivered = 0;
    // Takes the last eight bytes, or all of them when there are fewer: 20 bytes give offsets 12 to
    // 19. The parser sees these bytes too, so mutating them can also change the clip.
    gReceiver.actions.assign(data + (size > 8 ? size - 8 : 0), data + size);
    const std::uint8_t modes = size > 0 ? data[size - 1] : 0;
    animation->SetAnimateOnlyIfVisible(modes & 16);

    TimeManager* time = GetTimeManager();
    AnimationManager* manager = GetAnimationManager();
    const std::int32_t animationID = animation->GetInstanceID();
    for (int frame = 0; frame < 8; ++frame)
    {
        time->Update();
        // Looked up anew each frame, since an event in an earlier frame may have destroyed the
        // component. No event action destroys a game object, so root and arm are kept as plain
        // pointers.
        animation = dynamic_cast<Animation*>(FindLoadedObjectByInstanceID(animationID));
        if (animation != nullptr)
        {
            // Eight frames visit all six cases and repeat two, with the last input byte choosing
            // the start. With modes 4, frames 0 and 6 reach case 4 and put the state on layers 0
            // and 6.
            switch ((frame + modes) % 6)
            {
            case 0:
                animation->Play("First", modes & 4);
                break;
            case 1:
                animation->CrossFade("Second", 0.25f, modes & 5);
                break;
            case 2:
                animation->Blend("First", 0.5f, 0.1f);
                break;
            case 3:
                animation->QueueCrossFade("Second", 0.1f, modes & 1, modes & 4);
                break;
            case 4:
                if (AnimationState* state = animation->GetState("First"))
                {
                    state->SetLayer(frame);
                    state->SetBlendMode(modes & 1);
                    state->SetWeight(modes & 8 ? std::numeric_limits<float>::quiet_NaN() : 0.75f);
                    state->AddMixingTransform(arm->QueryComponent<Transform>(), modes & 2);
                }
                animation->SyncLayer(0);
                break;
            default:
                animation->Sample();
                break;
            }
        }
        // Runs even when the Animation is gone, so the manager is also updated after its component
        // was destroyed.
        manager->Update();
        // An event may have destroyed the clip.
        if (auto* alive = dynamic_cast<AnimationClip*>(FindLoadedObjectByInstanceID(clipID)))
            SampleAnimation(*root, *alive, static_cast<float>(frame) * 0.3f, modes & 0xF);
    }

    // Disarms the receiver first, so that no event can act on the scene during the cleanup or
    // while the next input is set up.
    gReceiver.animation = nullptr;
    // The renderers' own material copies, made by the first write to each slot.
    std::vector<std::int32_t> materials;
    // Collected before anything is destroyed, so the two original materials are found as well.
    // Their IDs no longer resolve by the second loop, which skips them.
    Object::FindAllDerivedObjects(kMaterialClassID, &materials);
    for (auto id = objects.rbegin(); id != objects.rend(); ++id)
        DestroyIfAlive(*id);
    for (std::int32_t id : materials)
        DestroyIfAlive(id);
    DestroyIfAlive(secondClipID);
    DestroyIfAlive(clipID);
    return 0;
}
