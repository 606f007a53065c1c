#pragma once
// Stand-ins for engine component classes whose subsystems are not part of these tests
// (physics, audio, meshes, renderers, script components), registered under the
// engine's class IDs and names so that the component rules apply to them as they
// will to the real classes. Plus a test component that records the messages it gets,
// and the one-time start-up of the object model.
//
//   Component (2) - Rigidbody (54)
//                 - Collider (56, abstract) - BoxCollider (65), SphereCollider (135),
//                                             CapsuleCollider (136), MeshCollider (64)
//                 - Joint (57, abstract) - HingeJoint (59)
//                 - AudioSource (82)
//                 - MeshFilter (33)
//                 - Renderer (25, abstract) - MeshRenderer (23)
//                 - MonoBehaviour (114)
//                 - MessageRecorder (260)
//                 - GameObjectDestroyer (262)
//   NamedObject (130) - TestScript (261)

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace standin
{
#define STAND_IN_COMPONENT(NAME, BASE, CLASS_ID)                                                   \
    class NAME : public BASE                                                                       \
    {                                                                                              \
        DECLARE_OBJECT_CLASS(NAME, BASE, CLASS_ID)                                                 \
                                                                                                   \
    public:                                                                                        \
        NAME(BaseAllocator* allocator, ObjectCreationMode mode) : BASE(allocator, mode) {}        \
    };

STAND_IN_COMPONENT(Rigidbody, Component, 54)
STAND_IN_COMPONENT(Joint, Component, 57)
STAND_IN_COMPONENT(HingeJoint, Joint, 59)
STAND_IN_COMPONENT(AudioSource, Component, 82)
STAND_IN_COMPONENT(MeshFilter, Component, 33)
STAND_IN_COMPONENT(Renderer, Component, 25)
STAND_IN_COMPONENT(MeshRenderer, Renderer, 23)

// Counts the resets, which fit a collider to its game object.
class Collider : public Component
{
    DECLARE_OBJECT_CLASS(Collider, Component, 56)

public:
    Collider(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    void Reset() override { ++resets; }
    void ResetToContext() override { ++contextResets; }

    int resets = 0;
    int contextResets = 0;
};

STAND_IN_COMPONENT(BoxCollider, Collider, 65)
STAND_IN_COMPONENT(SphereCollider, Collider, 135)
STAND_IN_COMPONENT(CapsuleCollider, Collider, 136)
STAND_IN_COMPONENT(MeshCollider, Collider, 64)

// A script component: the script is set by the test's script services; it counts the
// awakes that only a fully added script component gets.
class MonoBehaviour : public Component
{
    DECLARE_OBJECT_CLASS(MonoBehaviour, Component, 114)

public:
    MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override { awakeModes.push_back(static_cast<int>(mode)); }

    Object* script = nullptr;
    std::vector<int> awakeModes;
};

#undef STAND_IN_COMPONENT
} // namespace standin

// Records "OnApplicationQuit"; may destroy another game object when it gets it.
class MessageRecorder : public Component
{
    DECLARE_OBJECT_CLASS(MessageRecorder, Component, 260)

public:
    MessageRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    static void InitializeClass();
    void OnApplicationQuit();

    std::int32_t destroyOnMessage = 0;
};

// Destroys its game object as soon as it joins an active one.
class GameObjectDestroyer : public Component
{
    DECLARE_OBJECT_CLASS(GameObjectDestroyer, Component, 262)

public:
    GameObjectDestroyer(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    void Activate(int mode) override;
};

// Stands for a MonoScript: a named object that the test's script services describe.
class TestScript : public NamedObject
{
    DECLARE_OBJECT_CLASS(TestScript, NamedObject, 261)

public:
    TestScript(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
};

// Game objects that received "OnApplicationQuit", by instance ID, in delivery order.
std::vector<std::int32_t>& QuitReceivers();

// Classes, message numbers and handler tables, manager class IDs, default tags and
// layers; once per process.
void EnsureMiscTestEnvironment();

// Every test starts from the object model's start-up and leaves no game object of its
// own behind: all game objects that appeared during the test are destroyed.
class StandInSceneTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template <class T>
    static T* Create()
    {
        return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    }
    // The class names of the game object's components in list order.
    static std::vector<std::string> ComponentNames(GameObject& gameObject);

private:
    std::set<std::int32_t> m_ExistingGameObjects;
};
