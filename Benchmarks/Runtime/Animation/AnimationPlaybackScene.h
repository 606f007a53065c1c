#pragma once
// The playback scene that the playback benchmark and the Godot comparison's run program
// share: characters of 20 bones, each bone with a position and a rotation curve of 60 keys
// in two looping clips, every character cross-fading between the two for the whole run.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Behaviours/NotificationManager.h"

#include <cmath>
#include <string>
#include <vector>

namespace playback_scene
{
constexpr int kBones = 20;
constexpr int kKeys = 60;
constexpr float kLength = 2.0f;

template <class T>
T* Create(int classID)
{
    return static_cast<T*>(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
}

inline AnimationClip* MakeClip(const char* name, float phase)
{
    auto* clip = Create<AnimationClip>(AnimationClip::kClassID);
    clip->SetName(name);
    clip->SetWrapMode(kWrapModeLoop);
    for (int b = 0; b < kBones; ++b)
    {
        Vector3Curve position;
        QuaternionCurve rotation;
        position.path = rotation.path = "Bone" + std::to_string(b);
        for (int k = 0; k < kKeys; ++k)
        {
            const float t = kLength * static_cast<float>(k) / (kKeys - 1);
            const float angle = std::sin(t * 3.0f + phase + static_cast<float>(b)) * 0.5f;
            position.curve.GetKeysForEditing().push_back(
                KeyframeTpl<Vector3f>(t, Vector3f(angle, static_cast<float>(b), 0.0f)));
            rotation.curve.GetKeysForEditing().push_back(
                KeyframeTpl<Quaternionf>(t, Quaternionf{0.0f, std::sin(angle), 0.0f, std::cos(angle)}));
        }
        clip->GetPositionCurves().push_back(std::move(position));
        clip->GetRotationCurves().push_back(std::move(rotation));
    }
    clip->AwakeAfterLoad(AwakeMode::None);
    return clip;
}

struct Scene
{
    AnimationClip* walk = nullptr;
    AnimationClip* run = nullptr;
    AnimationManager* manager = nullptr;
    std::vector<Animation*> animations;
};

// The engine's classes and the managers a frame needs (time at 60 frames a second), then
// the characters, each playing "Walk" and cross-fading to "Run" over the whole run.
inline Scene MakeScene(int characters)
{
    RegisterAllClasses();
    InitializeAllClasses();
    InitializeMessageNumbers();
    GetManagerContext().InitializeClassIDs();
    InitializeMessageHandlers();
    auto* time = Create<TimeManager>(TimeManager::kClassID);
    time->SetCaptureFramerate(60);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    SetManagerInContext(ManagerContext::kNotificationManager, Create<NotificationManager>(NotificationManager::kClassID));
    Scene made;
    made.manager = Create<AnimationManager>(AnimationManager::kClassID);
    SetManagerInContext(ManagerContext::kAnimationManager, made.manager);
    time->Update();
    made.walk = MakeClip("Walk", 0.0f);
    made.run = MakeClip("Run", 1.0f);
    for (int c = 0; c < characters; ++c)
    {
        auto* root = Create<GameObject>(GameObject::kClassID);
        root->AddComponentInternal(Create<Transform>(Transform::kClassID));
        for (int b = 0; b < kBones; ++b)
        {
            auto* bone = Create<GameObject>(GameObject::kClassID);
            bone->SetName(("Bone" + std::to_string(b)).c_str());
            auto* transform = Create<Transform>(Transform::kClassID);
            bone->AddComponentInternal(transform);
            transform->SetParent(root->QueryComponent<Transform>());
        }
        auto* animation = Create<Animation>(Animation::kClassID);
        animation->SetPlayAutomatically(false);
        animation->SetClips({PPtr<AnimationClip>(made.walk), PPtr<AnimationClip>(made.run)});
        root->AddComponentInternal(animation);
        animation->AwakeAfterLoad(AwakeMode::None);
        root->Activate(0);
        animation->Play("Walk", Animation::kStopSameLayer);
        // A fade that lasts the whole run keeps both states blending.
        animation->CrossFade("Run", 1.0e6f, Animation::kStopSameLayer);
        made.animations.push_back(animation);
    }
    return made;
}
} // namespace playback_scene
