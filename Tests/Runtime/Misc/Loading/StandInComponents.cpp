#include "Tests/Runtime/Misc/Loading/StandInComponents.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

namespace standin
{
IMPLEMENT_OBJECT_CLASS(Rigidbody)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(Joint)
IMPLEMENT_OBJECT_CLASS(HingeJoint)
IMPLEMENT_OBJECT_CLASS(AudioSource)
IMPLEMENT_OBJECT_CLASS(MeshFilter)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer)
IMPLEMENT_OBJECT_CLASS(MeshRenderer)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider)
IMPLEMENT_OBJECT_CLASS(BoxCollider)
IMPLEMENT_OBJECT_CLASS(SphereCollider)
IMPLEMENT_OBJECT_CLASS(CapsuleCollider)
IMPLEMENT_OBJECT_CLASS(MeshCollider)
IMPLEMENT_OBJECT_CLASS(MonoBehaviour)
} // namespace standin

IMPLEMENT_OBJECT_CLASS(MessageRecorder)
IMPLEMENT_OBJECT_CLASS(TestScript)
IMPLEMENT_OBJECT_CLASS(GameObjectDestroyer)

namespace
{
// Passes only the registration function and leaves the other two callbacks null.
// MessageRecorder::InitializeClass is therefore not hooked here, and StartTagsAndRecorder calls it
// explicitly.
template <class T>
void Hook()
{
    RegisterClassCallbacks(T::kClassID, &T::RegisterClass, nullptr, nullptr);
}

// As the engine's static registration does: hooks only, before main.
const bool gStandInsHooked = [] {
    using namespace standin;
    Hook<Rigidbody>();
    Hook<Joint>();
    Hook<HingeJoint>();
    Hook<AudioSource>();
    Hook<MeshFilter>();
    Hook<Renderer>();
    Hook<MeshRenderer>();
    Hook<Collider>();
    Hook<BoxCollider>();
    Hook<SphereCollider>();
    Hook<CapsuleCollider>();
    Hook<MeshCollider>();
    Hook<MonoBehaviour>();
    Hook<MessageRecorder>();
    Hook<TestScript>();
    Hook<GameObjectDestroyer>();
    return true;
}();
} // namespace

std::vector<std::int32_t>& QuitReceivers()
{
    // One list for the whole process, built on first use. It holds IDs, not pointers, so entries
    // can still be compared after their game objects are gone.
    static std::vector<std::int32_t> receivers;
    return receivers;
}

void MessageRecorder::InitializeClass()
{
    REGISTER_MESSAGE_VOID(MessageRecorder, kApplicationQuit, OnApplicationQuit);
}

void MessageRecorder::OnApplicationQuit()
{
    // Recorded before anything is destroyed, because destroyOnMessage may name this component's
    // own game object.
    QuitReceivers().push_back(GetGameObjectInstanceID());
    // Zero, the default, means that nothing is destroyed.
    if (destroyOnMessage != 0)
        DestroySingleObject(FindLoadedObjectByInstanceID(destroyOnMessage));
}

void GameObjectDestroyer::Activate(int mode)
{
    // The base call has to come first: destroying the game object takes this component with it, so
    // no member may be touched afterwards.
    Component::Activate(mode);
    DestroySingleObject(GetGameObject());
}

namespace
{
void StartTagsAndRecorder()
{
    RegisterDefaultTagsAndLayers();
    MessageRecorder::InitializeClass();
}
} // namespace

void EnsureMiscTestEnvironment()
{
    // The static's initialiser runs on the first call only, so every SetUp can call this function
    // at no further cost.
    static const bool started = [] {
        StartObjectModelForTests(&StartTagsAndRecorder);
        return gStandInsHooked;
    }();
    (void)started;
}

void StandInSceneTest::SetUp()
{
    EnsureMiscTestEnvironment();
    // The list outlives each test, so receivers from an earlier one would otherwise still be in
    // it.
    QuitReceivers().clear();
    std::vector<std::int32_t> existing;
    Object::FindAllDerivedObjects(GameObject::kClassID, &existing);
    m_ExistingGameObjects.insert(existing.begin(), existing.end());
}

void StandInSceneTest::TearDown()
{
    std::vector<std::int32_t> live;
    // IDs are collected before the loop, so destroying objects does not disturb the iteration.
    Object::FindAllDerivedObjects(GameObject::kClassID, &live);
    for (std::int32_t instanceID : live)
    {
        if (m_ExistingGameObjects.count(instanceID) == 0)
            DestroySingleObject(FindLoadedObjectByInstanceID(instanceID));
    }
}

std::vector<std::string> StandInSceneTest::ComponentNames(GameObject& gameObject)
{
    std::vector<std::string> names;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        names.push_back(ClassIDToString(gameObject.GetComponentClassIDAtIndex(i)));
    return names;
}
