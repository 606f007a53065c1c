#pragma once
// Component classes of the tests' own, with message handlers registered like an
// engine class's initialise hook would, and the one-time start-up of the object model
// that the engine start performs (classes, message numbers and tables, manager class
// IDs, default tags and layers).
//
//   Component (2) - RecordingComponent (210) - DerivedRecordingComponent (211)
//                 - CatchAllComponent (212)
//                 - MismatchComponent (213)
//                 - SilentComponent (214)
//                 - SelfDestroyingComponent (215)

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Tests/Runtime/BaseClasses/ObjectTestFixture.h"

#include <set>
#include <string>
#include <vector>

struct ReceivedMessage
{
    std::int32_t receiver;
    std::string message;
    std::intptr_t data;
};

// Every handler call of the test components, in call order.
std::vector<ReceivedMessage>& ReceivedMessages();

class RecordingComponent : public Component
{
    DECLARE_OBJECT_CLASS(RecordingComponent, Component, 210)

public:
    RecordingComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    static void InitializeClass();

    int GetSupportedMessages() override { return supportedMessages; }
    void SupportedMessagesChanged(int mask) override { changedMasks.push_back(mask); }
    void Activate(int mode) override { activations.push_back(mode); }
    void Deactivate(int mode) override { deactivations.push_back(mode); }

    void OnLayersChanged();
    void OnDidAddComponent(Component* component);
    void OnDidRemoveComponent(Component* component);
    void OnTransformChanged(int mask);
    void OnJointBreak(float force);

    int supportedMessages = 0;
    std::vector<int> changedMasks;
    std::vector<int> activations;
    std::vector<int> deactivations;
};

class DerivedRecordingComponent : public RecordingComponent
{
    DECLARE_OBJECT_CLASS(DerivedRecordingComponent, RecordingComponent, 211)

public:
    DerivedRecordingComponent(BaseAllocator* allocator, ObjectCreationMode mode) : RecordingComponent(allocator, mode) {}
};

// Receives script-visible messages through a catch-all handler, as script components do.
class CatchAllComponent : public Component
{
    DECLARE_OBJECT_CLASS(CatchAllComponent, Component, 212)

public:
    CatchAllComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    static void InitializeClass();

    // The message names this instance's "script" has methods for.
    std::set<std::string> methods;
};

// Registers "OnTransformChanged" with a float parameter, which the message declares as int.
class MismatchComponent : public Component
{
    DECLARE_OBJECT_CLASS(MismatchComponent, Component, 213)

public:
    MismatchComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    static void InitializeClass();
    void OnTransformChangedAsFloat(float value);
};

class SilentComponent : public Component
{
    DECLARE_OBJECT_CLASS(SilentComponent, Component, 214)

public:
    SilentComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

// Destroys its own game object when the layers change or its transform moves.
class SelfDestroyingComponent : public Component
{
    DECLARE_OBJECT_CLASS(SelfDestroyingComponent, Component, 215)

public:
    SelfDestroyingComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    static void InitializeClass();
    void OnLayersChanged();
    void OnTransformChanged(int mask);
};

// Runs once per process; returns what the handler tables logged while being built.
const std::string& EnsureSceneTestEnvironment();

// A run-time game object with the given components added in order.
GameObject* CreateGameObjectWith(const char* name, std::initializer_list<int> componentClassIDs);

class SceneTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        EnsureSceneTestEnvironment();
        ReceivedMessages().clear();
    }
};
