/*
 * Builds a small live scene for animation tests and takes it down again. SetUp starts the object
 * model, registers the event receiver and puts the time, notification and animation managers into
 * the context; the Make and Add helpers then create objects and clips, and Frame() advances the
 * scene one step at a time. Game objects and clips are tracked by instance ID in m_Objects, whose
 * order decides the order of destruction. Events that come back are recorded in the receiver for
 * tests to inspect.
 */
#include "Tests/Runtime/Animation/AnimationSceneFixture.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Behaviours/NotificationManager.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

namespace
{
// The cast is unchecked, so classID must be the ID of T itself.
template <class T>
T* Create(int classID)
{
    return static_cast<T*>(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
}
} // namespace

void RecordingEventReceiver::DeliverAnimationEvent(Component& component, AnimationEvent& event, AnimationState& state)
{
    // Recording for the Transform alone keeps one entry per event even if the event is offered to
    // several components of an object.
    if (component.GetClassID() != Transform::kClassID)
        return;
    // Recorded before the callback runs, so onEvent already finds its own delivery in the list.
    deliveries.push_back({event.functionName, event.floatParameter, state.GetName()});
    if (onEvent)
        onEvent(event, state);
}

void AnimationSceneTest::SetUp()
{
    StartObjectModelForTests();
    InstallAnimationClipCallback();
    m_Receiver.deliveries.clear();
    m_Receiver.onEvent = nullptr;
    SetAnimationEventReceiver(&m_Receiver);
    auto* time = Create<TimeManager>(TimeManager::kClassID);
    time->SetCaptureFramerate(kFramesPerSecond);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    SetManagerInContext(ManagerContext::kNotificationManager, Create<NotificationManager>(NotificationManager::kClassID));
    m_Manager = Create<AnimationManager>(AnimationManager::kClassID);
    SetManagerInContext(ManagerContext::kAnimationManager, m_Manager);
    // Runs the clock once with the capture rate set, so the first Frame() of a test is its second
    // update.
    time->Update();
}

void AnimationSceneTest::TearDown()
{
    // Goes backwards, so later objects go before earlier ones and clips last. The lookup by ID
    // skips objects that the test has already destroyed.
    for (auto id = m_Objects.rbegin(); id != m_Objects.rend(); ++id)
        if (Object* object = FindLoadedObjectByInstanceID(*id))
            DestroySingleObject(object);
    // Managers go after the scene objects, in the reverse of the order SetUp made them.
    for (int slot : {ManagerContext::kAnimationManager, ManagerContext::kNotificationManager, ManagerContext::kTimeManager})
        DestroySingleObject(GetManagerFromContext(slot));
    SetAnimationEventReceiver(nullptr);
}

GameObject* AnimationSceneTest::MakeObject(const char* name, Transform* parent)
{
    auto* gameObject = Create<GameObject>(GameObject::kClassID);
    gameObject->SetName(name);
    m_Objects.push_back(gameObject->GetInstanceID());
    auto* transform = Create<Transform>(Transform::kClassID);
    gameObject->AddComponentInternal(transform);
    if (parent != nullptr)
        transform->SetParent(parent);
    return gameObject;
}

Animation* AnimationSceneTest::AddAnimation(GameObject* gameObject, const std::vector<AnimationClip*>& clips)
{
    auto* animation = Create<Animation>(Animation::kClassID);
    // Switched off before the component awakes and its object is activated, so playback waits for
    // the test to start it.
    animation->SetPlayAutomatically(false);
    Animation::Clips entries;
    for (AnimationClip* clip : clips)
        entries.push_back(PPtr<AnimationClip>(clip));
    animation->SetClips(entries);
    gameObject->AddComponentInternal(animation);
    animation->AwakeAfterLoad(AwakeMode::None);
    gameObject->Activate(0);
    return animation;
}

AnimationClip* AnimationSceneTest::MakeClip(const char* name, int wrapMode)
{
    auto* clip = Create<AnimationClip>(AnimationClip::kClassID);
    // Put at the front so that TearDown's backward walk destroys clips after the objects using
    // them. Clip A, object O, clip B are kept as B, A, O and destroyed as O, A, B.
    m_Objects.insert(m_Objects.begin(), clip->GetInstanceID());
    clip->SetName(name);
    clip->SetWrapMode(wrapMode);
    clip->AwakeAfterLoad(AwakeMode::None);
    return clip;
}

AnimationClip* AnimationSceneTest::MakeMoveClip(const char* name, const char* path, float length, float fromX,
                                                float toX, int wrapMode)
{
    AnimationClip* clip = MakeClip(name, wrapMode);
    // Both keys get the slope of the line between them, which makes the segment straight: 0 to 10
    // over length 2 has slope 5 and passes 5 at time 1. The length must not be zero.
    const float slope = (toX - fromX) / length;
    AnimationCurve x;
    x.AddKey(Keyframe(0.0f, fromX, slope, slope));
    x.AddKey(Keyframe(length, toX, slope, slope));
    AnimationCurve zero;
    zero.AddKey(Keyframe(0.0f, 0.0f, 0.0f, 0.0f));
    zero.AddKey(Keyframe(length, 0.0f, 0.0f, 0.0f));
    clip->SetCurve(path, Transform::kClassID, PPtr<Object>(), "m_LocalPosition.x", &x);
    clip->SetCurve(path, Transform::kClassID, PPtr<Object>(), "m_LocalPosition.y", &zero);
    clip->SetCurve(path, Transform::kClassID, PPtr<Object>(), "m_LocalPosition.z", &zero);
    return clip;
}

void AnimationSceneTest::Frame()
{
    // Time moves first, so the animation manager updates with the new frame's time.
    GetTimeManager()->Update();
    m_Manager->Update();
}
