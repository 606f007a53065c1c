#pragma once
// A small animated scene: a time manager stepping 1/8 s per frame under a fixed capture
// rate, the animation and notification managers, a root game object with a child, and
// clips built from keys. Frames run the time step and the manager's update.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Records each delivered event (function name, float, the state's name) when a
// Transform is the component it is handed to.
class RecordingEventReceiver : public AnimationEventReceiver
{
public:
    struct Delivery
    {
        std::string function;
        float floatParameter;
        std::string state;
    };
    void DeliverAnimationEvent(Component& component, AnimationEvent& event, AnimationState& state) override;

    std::vector<Delivery> deliveries;
    // Called after recording, for tests that change the animation from inside an event.
    std::function<void(AnimationEvent&, AnimationState&)> onEvent;
};

class AnimationSceneTest : public ::testing::Test
{
protected:
    static constexpr int kFramesPerSecond = 8;

    void SetUp() override;
    void TearDown() override;

    GameObject* MakeObject(const char* name, Transform* parent = nullptr);
    Transform& TransformOf(GameObject* gameObject) { return *gameObject->QueryComponent<Transform>(); }
    Animation* AddAnimation(GameObject* gameObject, const std::vector<AnimationClip*>& clips);
    AnimationClip* MakeClip(const char* name, int wrapMode = 0);
    // A linear x position curve (0 → value over length), y and z 0.
    AnimationClip* MakeMoveClip(const char* name, const char* path, float length, float fromX, float toX,
                                int wrapMode = 0);

    // One frame: time advances, then the manager steps (as after "Update").
    void Frame();

    AnimationManager* m_Manager = nullptr;
    RecordingEventReceiver m_Receiver;
    std::vector<std::int32_t> m_Objects;
};
