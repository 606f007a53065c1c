/*
 * Provides the component classes and the one-time start that the message tests run on. Static
 * initialization hooks the classes up for registration; EnsureSceneTestEnvironment then registers
 * them, starts the object model and keeps what was logged. From then on, handlers append what they
 * receive to one process-wide list, which tests read and clear. Handler registration happens only
 * during that start, so a new component class with handlers has to be added to the start function
 * too.
 */
#include "Tests/Runtime/BaseClasses/SceneTestEnvironment.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

IMPLEMENT_OBJECT_CLASS(RecordingComponent)
IMPLEMENT_OBJECT_CLASS(DerivedRecordingComponent)
IMPLEMENT_OBJECT_CLASS(CatchAllComponent)
IMPLEMENT_OBJECT_CLASS(MismatchComponent)
IMPLEMENT_OBJECT_CLASS(SilentComponent)
IMPLEMENT_OBJECT_CLASS(SelfDestroyingComponent)

namespace
{
// The variable exists for its initializer, which hooks up the classes during static
// initialization, before the start below registers them.
const bool gSceneTestClassesHooked = [] {
    RegisterClassCallbacks(RecordingComponent::kClassID, &RecordingComponent::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(DerivedRecordingComponent::kClassID, &DerivedRecordingComponent::RegisterClass, nullptr,
                           nullptr);
    RegisterClassCallbacks(CatchAllComponent::kClassID, &CatchAllComponent::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(MismatchComponent::kClassID, &MismatchComponent::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(SilentComponent::kClassID, &SilentComponent::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(SelfDestroyingComponent::kClassID, &SelfDestroyingComponent::RegisterClass, nullptr,
                           nullptr);
    return true;
}();

void Record(Object* receiver, const char* message, std::intptr_t data)
{
    // The receiver is stored by ID, so an entry can still be checked after the object has been
    // destroyed.
    ReceivedMessages().push_back(ReceivedMessage{receiver->GetInstanceID(), message, data});
}

void CatchAll(Object* receiver, int messageID, MessageData& data)
{
    // A catch-all gets only the number, so the name has to be looked up; specific handlers record
    // a fixed name.
    Record(receiver, GetMessageHandler().GetMessageName(messageID), data.data);
}

bool CatchAllCanHandle(Object* receiver, int messageID, MessageData&)
{
    // The cast holds because this function is registered for CatchAllComponent alone.
    const std::set<std::string>& methods = static_cast<CatchAllComponent*>(receiver)->methods;
    return methods.count(GetMessageHandler().GetMessageName(messageID)) != 0;
}
} // namespace

std::vector<ReceivedMessage>& ReceivedMessages()
{
    // Created on first use and shared by all tests; nothing here empties it.
    static std::vector<ReceivedMessage> received;
    return received;
}

void RecordingComponent::InitializeClass()
{
    REGISTER_MESSAGE_VOID(RecordingComponent, kLayersChanged, OnLayersChanged);
    REGISTER_MESSAGE(RecordingComponent, kDidAddComponent, OnDidAddComponent, Component*);
    REGISTER_MESSAGE(RecordingComponent, kDidRemoveComponent, OnDidRemoveComponent, Component*);
    REGISTER_MESSAGE(RecordingComponent, kTransformChanged, OnTransformChanged, int);
    REGISTER_MESSAGE(RecordingComponent, kJointBreak, OnJointBreak, float);
}

void RecordingComponent::OnLayersChanged()
{
    Record(this, "OnLayersChanged", 0);
}

void RecordingComponent::OnDidAddComponent(Component* component)
{
    // The address is kept as a plain number to compare with. The component may be gone by the time
    // it is read.
    Record(this, "OnDidAddComponent", reinterpret_cast<std::intptr_t>(component));
}

void RecordingComponent::OnDidRemoveComponent(Component* component)
{
    Record(this, "OnDidRemoveComponent", reinterpret_cast<std::intptr_t>(component));
}

void RecordingComponent::OnTransformChanged(int mask)
{
    Record(this, "OnTransformChanged", mask);
}

void RecordingComponent::OnJointBreak(float force)
{
    // Keeps three decimals in an integer: 2.5 becomes 2500, and anything finer is cut off.
    Record(this, "OnJointBreak", static_cast<std::intptr_t>(force * 1000.0f));
}

void CatchAllComponent::InitializeClass()
{
    RegisterAllMessagesCallback(kClassID, &CatchAll, &CatchAllCanHandle);
}

void MismatchComponent::InitializeClass()
{
    // The message declares an int, so this registration is refused and reported, which is what the
    // mismatch test looks for.
    REGISTER_MESSAGE(MismatchComponent, kTransformChanged, OnTransformChangedAsFloat, float);
}

void MismatchComponent::OnTransformChangedAsFloat(float value)
{
    Record(this, "MismatchCalled", static_cast<std::intptr_t>(value));
}

void SelfDestroyingComponent::InitializeClass()
{
    REGISTER_MESSAGE_VOID(SelfDestroyingComponent, kLayersChanged, OnLayersChanged);
    REGISTER_MESSAGE(SelfDestroyingComponent, kTransformChanged, OnTransformChanged, int);
}

void SelfDestroyingComponent::OnLayersChanged()
{
    Record(this, "SelfDestroying", 0);
    // This component goes down with its game object, so the recording comes first and no member
    // may be touched after this call.
    DestroySingleObject(GetGameObject());
}

void SelfDestroyingComponent::OnTransformChanged(int mask)
{
    Record(this, "SelfDestroying", mask);
    DestroySingleObject(GetGameObject());
}

namespace
{
void StartTagsAndTestComponents()
{
    RegisterDefaultTagsAndLayers();
    // Derived and silent components are left out: the first inherits its handlers, the second is
    // meant to have none.
    RecordingComponent::InitializeClass();
    CatchAllComponent::InitializeClass();
    MismatchComponent::InitializeClass();
    SelfDestroyingComponent::InitializeClass();
}
} // namespace

const std::string& EnsureSceneTestEnvironment()
{
    // A static local, so the start runs once per process and each later call returns the same
    // text.
    static const std::string log = [] {
        (void)gSceneTestClassesHooked;
        EnsureTestClassesRegistered();
        // What the start reports, among it the components' handler registrations.
        CapturedOutput captured;
        // The classes have to be registered by now, and the capture has to be open before the
        // handlers are, or their reports would be missed.
        StartObjectModelForTests(&StartTagsAndTestComponents);
        return captured.Text();
    }();
    return log;
}

GameObject* CreateGameObjectWith(const char* name, std::initializer_list<int> componentClassIDs)
{
    GameObject* gameObject = CreateTestObject<GameObject>();
    gameObject->SetName(name);
    for (int classID : componentClassIDs)
    {
        // The cast is not checked, so each ID must belong to a component class. Components are
        // added in the order given, which tests rely on when they use indices.
        Object* component = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
        gameObject->AddComponentInternal(static_cast<Component*>(component));
    }
    // The caller has to destroy the game object.
    return gameObject;
}
