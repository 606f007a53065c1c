/*
 * Tests a game object as the owner of a component list: lookup, adding and removing, messages,
 * layers, tags, activation, destruction, repair of bad entries and the serialized form. The
 * fixture puts a recording poster in place of the notification manager, while components log what
 * they receive in ReceivedMessages(). That log also fills while a test sets its objects up, so
 * tests clear it right before the step they examine. Several tests write an object to a byte
 * buffer and read it into another one, once with the bytes altered on purpose.
 */
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NotificationManagerSeam.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/BaseClasses/SceneTestEnvironment.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <cstring>

namespace
{
// Stands in for the notification manager: keeps every post.
class RecordingPoster : public NotificationPoster
{
public:
    void PostNotification(const MessageIdentifier& message, Object* sender) override
    {
        // Stores the name and the ID rather than the sender's pointer, because the posts are read
        // after their senders have been destroyed.
        posts.emplace_back(message.messageName, sender->GetInstanceID());
    }
    std::vector<std::pair<std::string, std::int32_t>> posts;
};

class GameObjectTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        SetNotificationPoster(&m_Poster);
    }
    void TearDown() override
    {
        // The poster is a member of the fixture and goes away with it, so it must be unregistered
        // first. Doing so before the base's teardown also keeps the objects destroyed there from
        // posting to it.
        SetNotificationPoster(nullptr);
        SceneTest::TearDown();
    }

    // The cast is unchecked, so the caller must name a class the component really has. The result
    // is null when the entry's component no longer exists.
    template <class T = Component>
    static T* At(GameObject* gameObject, int index)
    {
        return static_cast<T*>(gameObject->GetComponentAtIndex(index));
    }

    // Walks the list and compares addresses. Tests use it to learn which of the two lists holds an
    // object, which asking the object whether it is active would not tell.
    static bool InList(List<GameObject>* list, GameObject* gameObject)
    {
        for (GameObject& entry : *list)
            if (&entry == gameObject)
                return true;
        return false;
    }

    RecordingPoster m_Poster;
};

std::int32_t ReadInt32(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    // Copied bytewise because the offset need not be aligned for an integer. The bytes are taken
    // in native order and offset + 4 must not exceed the buffer's size; nothing here checks it.
    std::int32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// Overwrites four bytes in place and never grows the buffer, so the offsets of all later fields
// stay valid.
void WriteInt32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}
} // namespace

// A lookup matches derived classes too and stops at the first hit. The list is silent, derived
// recording, recording: asking for RecordingComponent finds index 1, although index 2 is an exact
// match.
TEST_F(GameObjectTest, LookupByClassTakesTheFirstMatchInListOrder)
{
    GameObject* gameObject = CreateGameObjectWith(
        "Lookup", {SilentComponent::kClassID, DerivedRecordingComponent::kClassID, RecordingComponent::kClassID});
    EXPECT_EQ(gameObject->GetComponentByClassID(Component::kClassID), At(gameObject, 0));
    EXPECT_EQ(gameObject->GetComponentByClassID(RecordingComponent::kClassID), At(gameObject, 1));
    EXPECT_EQ(gameObject->QueryComponent<DerivedRecordingComponent>(), At(gameObject, 1));
    // A class with no match gives null, just as a component outside the list gives index -1 below.
    EXPECT_EQ(gameObject->GetComponentByClassID(CatchAllComponent::kClassID), nullptr);
    EXPECT_EQ(gameObject->CountComponentsDerivedFrom(RecordingComponent::kClassID), 2);
    EXPECT_EQ(gameObject->CountComponentsDerivedFrom(Component::kClassID), 3);
    EXPECT_EQ(gameObject->GetComponentIndex(At(gameObject, 2)), 2);
    Component* stranger = static_cast<Component*>(
        CreateObjectOfClass(SilentComponent::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    EXPECT_EQ(gameObject->GetComponentIndex(stranger), -1);
    DestroySingleObject(stranger);
    DestroySingleObject(gameObject);
}

TEST_F(GameObjectTest, AddingAttachesActivatesAndAnnounces)
{
    GameObject* gameObject = CreateGameObjectWith("Adder", {RecordingComponent::kClassID});
    gameObject->SetHideFlags(2);
    // Creating the object with its first component may already have logged messages; only those of
    // the following add are to be counted.
    ReceivedMessages().clear();
    RecordingComponent* added = static_cast<RecordingComponent*>(
        CreateObjectOfClass(RecordingComponent::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    gameObject->AddComponentInternal(added);

    EXPECT_EQ(added->GetGameObject(), gameObject);
    // The new component takes over the hide flags its game object was given before the add.
    EXPECT_EQ(added->GetHideFlags(), 2);
    EXPECT_EQ(added->activations, std::vector<int>{0});
    // Both the component already present and the new one get the notice, so the new one must be in
    // the list before the announcement goes out.
    ASSERT_EQ(ReceivedMessages().size(), 2u);
    for (const ReceivedMessage& received : ReceivedMessages())
    {
        EXPECT_EQ(received.message, "OnDidAddComponent");
        EXPECT_EQ(received.data, reinterpret_cast<std::intptr_t>(added));
    }
    EXPECT_EQ(ReceivedMessages()[1].receiver, added->GetInstanceID());
    // An attached component answers with its game object's name; the removal test shows it falling
    // back to its class name once detached.
    EXPECT_STREQ(added->GetName(), "Adder");
    DestroySingleObject(gameObject);
}

TEST_F(GameObjectTest, RemovingAnnouncesEvenWhenTheComponentIsNotListed)
{
    GameObject* gameObject =
        CreateGameObjectWith("Remover", {RecordingComponent::kClassID, RecordingComponent::kClassID});
    RecordingComponent* second = At<RecordingComponent>(gameObject, 1);
    Component* stranger = static_cast<Component*>(
        CreateObjectOfClass(SilentComponent::kClassID, 0, nullptr, ObjectCreationMode::Registered));

    ReceivedMessages().clear();
    // The stranger was never in the list, yet both listed components are told of a removal and the
    // count stays at 2.
    gameObject->RemoveComponentFromList(stranger);
    EXPECT_EQ(ReceivedMessages().size(), 2u);
    EXPECT_EQ(gameObject->GetComponentCount(), 2);

    ReceivedMessages().clear();
    gameObject->RemoveComponentFromList(second);
    // The leaving component still receives the notice.
    ASSERT_EQ(ReceivedMessages().size(), 2u);
    EXPECT_EQ(ReceivedMessages()[1].receiver, second->GetInstanceID());
    EXPECT_EQ(ReceivedMessages()[1].message, "OnDidRemoveComponent");
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
    EXPECT_EQ(second->deactivations, std::vector<int>{0});
    // Removal detaches the component but does not destroy it, so from here on the test has to
    // destroy it separately.
    EXPECT_EQ(second->GetGameObject(), nullptr);
    EXPECT_STREQ(second->GetName(), "RecordingComponent");

    DestroySingleObject(second);
    DestroySingleObject(stranger);
    DestroySingleObject(gameObject);
}

TEST_F(GameObjectTest, LayersOutOfRangeAreRefused)
{
    GameObject* gameObject = CreateGameObjectWith("Layered", {RecordingComponent::kClassID});
    ReceivedMessages().clear();
    // 31 is the highest layer accepted, which makes 32 in the loop below the first value past the
    // end.
    gameObject->SetLayer(31);
    EXPECT_EQ(gameObject->GetLayer(), 31);
    // One component is attached, so one accepted change logs one message.
    EXPECT_EQ(ReceivedMessages().size(), 1u);
    for (int layer : {32, -1, 1000})
    {
        std::string log;
        {
            // The capture lasts only for this block; its text is copied out before the capture
            // ends, and the check runs after it.
            CapturedOutput captured;
            gameObject->SetLayer(layer);
            log = captured.Text();
        }
        EXPECT_EQ(log, "A game object can only be in one layer. The layer needs to be in the range [0...32]\n \n"
                       "(Filename: ..\\..\\Runtime\\BaseClasses\\GameObject Line: 470)\n\n");
    }
    EXPECT_EQ(gameObject->GetLayer(), 31);
    // Still the single message of the accepted change: a refused layer neither alters the value
    // nor notifies the components.
    EXPECT_EQ(ReceivedMessages().size(), 1u);
    DestroySingleObject(gameObject);
}

TEST_F(GameObjectTest, ActiveGameObjectsSitInTheListOfTheirTag)
{
    // An active game object is in one of two lists: untagged for tag 0, tagged for the others used
    // here. An inactive one is in neither.
    const ActiveGameObjectLists lists = GameObject::GetActiveGameObjectLists();
    GameObject* gameObject = CreateGameObjectWith("Tagged", {RecordingComponent::kClassID});
    EXPECT_TRUE(InList(lists.untagged, gameObject));
    gameObject->SetTag(5);
    EXPECT_TRUE(InList(lists.tagged, gameObject));
    EXPECT_FALSE(InList(lists.untagged, gameObject));

    RecordingComponent* component = At<RecordingComponent>(gameObject, 0);
    gameObject->Deactivate(1);
    EXPECT_FALSE(InList(lists.tagged, gameObject));
    EXPECT_EQ(component->deactivations, std::vector<int>{1});
    // Changing the tag of an inactive object stores the value without putting the object in a
    // list. Activation further down then uses the latest tag, 7, and appends the object at the end
    // of the tagged list.
    gameObject->SetTag(0);
    gameObject->SetTag(7);
    EXPECT_FALSE(InList(lists.tagged, gameObject) || InList(lists.untagged, gameObject));

    gameObject->Activate(0);
    EXPECT_TRUE(InList(lists.tagged, gameObject));
    EXPECT_EQ(&lists.tagged->back(), gameObject);
    // A copy taken before the second Activate, so that an extra activation would show as a longer
    // vector.
    const std::vector<int> activations = component->activations;
    // Already active: nothing happens.
    gameObject->Activate(0);
    EXPECT_EQ(component->activations, activations);

    // Reset sets the tag to 0, and as the object is active it also has to move from the tagged
    // list to the untagged one.
    gameObject->Reset();
    EXPECT_EQ(gameObject->GetTag(), 0);
    EXPECT_TRUE(InList(lists.untagged, gameObject));
    DestroySingleObject(gameObject);
    EXPECT_FALSE(InList(lists.untagged, gameObject));
}

TEST_F(GameObjectTest, SupportedMessagesAreTheUnionWhileActive)
{
    GameObject* gameObject =
        CreateGameObjectWith("Mask", {RecordingComponent::kClassID, RecordingComponent::kClassID});
    At<RecordingComponent>(gameObject, 0)->supportedMessages = 8;
    At<RecordingComponent>(gameObject, 1)->supportedMessages = 2;
    // The masks above are plain fields, so the cached union changes only when it is recomputed
    // here: 8 | 2 = 10.
    gameObject->UpdateSupportedMessages();
    EXPECT_EQ(gameObject->GetCachedSupportedMessages(), 10);
    // Components are told the union of the whole game object, so the second one sees 10 and not
    // its own 2.
    EXPECT_EQ(At<RecordingComponent>(gameObject, 1)->changedMasks.back(), 10);

    gameObject->Deactivate(0);
    gameObject->UpdateSupportedMessages();
    // While the object is inactive the cache holds all bits set; the cast lets the signed value be
    // compared with that pattern.
    EXPECT_EQ(static_cast<std::uint32_t>(gameObject->GetCachedSupportedMessages()), 0xFFFFFFFFu);
    DestroySingleObject(gameObject);
}

TEST_F(GameObjectTest, DestructionTakesTheComponentsLastAddedFirst)
{
    GameObject* gameObject = CreateGameObjectWith(
        "Doomed", {RecordingComponent::kClassID, SilentComponent::kClassID, CatchAllComponent::kClassID});
    // The IDs are noted beforehand because the list is gone once the game object is destroyed.
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(gameObject->GetComponentInstanceIDAtIndex(i));
    DestroySingleObject(gameObject);

    ASSERT_EQ(m_Poster.posts.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_Poster.posts[static_cast<std::size_t>(i)].first, "OnDestroyedComponent");
        // Post 0 must come from component 2, post 1 from component 1 and post 2 from component 0.
        EXPECT_EQ(m_Poster.posts[static_cast<std::size_t>(i)].second, ids[static_cast<std::size_t>(2 - i)]);
    }
}

TEST_F(GameObjectTest, APersistentGameObjectLeavesItsComponentsWithoutADanglingSlot)
{
    GameObject* gameObject = CreateGameObjectWith("Stored", {RecordingComponent::kClassID, SilentComponent::kClassID});
    Component* first = At(gameObject, 0);
    Component* second = At(gameObject, 1);
    // The slots hold the game object's pointer before it goes.
    EXPECT_EQ(first->GetGameObject(), gameObject);
    // Destroying a persistent game object leaves its components alive, which is why no post
    // appears below and the test destroys both components at the end.
    gameObject->SetIsPersistent(true);
    const std::int32_t gameObjectID = gameObject->GetInstanceID();
    DestroySingleObject(gameObject);

    EXPECT_TRUE(m_Poster.posts.empty());
    // The slot still remembers which ID it belonged to, even though that ID no longer leads to an
    // object.
    EXPECT_EQ(first->GetGameObjectInstanceID(), gameObjectID);
    // The game object is gone for good: the slots resolve to nothing instead of freed memory.
    EXPECT_EQ(first->GetGameObject(), nullptr);
    EXPECT_EQ(second->GetGameObject(), nullptr);
    EXPECT_FALSE(second->IsGameObjectActive());
    DestroySingleObject(first);
    DestroySingleObject(second);
}

TEST_F(GameObjectTest, AComponentDestroyedBehindTheListsBackLeavesNoDanglingEntry)
{
    GameObject* gameObject =
        CreateGameObjectWith("Owner", {RecordingComponent::kClassID, RecordingComponent::kClassID});
    Component* first = At(gameObject, 0);
    // Read before the destruction, after which the pointer must not be used.
    const std::int32_t firstID = first->GetInstanceID();
    DestroySingleObject(first);

    // The entry stays in the list with its ID and only resolves to null, so the indices of the
    // other components do not shift.
    EXPECT_EQ(gameObject->GetComponentInstanceIDAtIndex(0), firstID);
    ReceivedMessages().clear();
    MessageData none;
    gameObject->SendMessageToComponents(kLayersChanged, none);
    // The message skips the dead entry and reaches the component at index 1 alone.
    ASSERT_EQ(ReceivedMessages().size(), 1u);
    EXPECT_EQ(ReceivedMessages()[0].receiver, gameObject->GetComponentInstanceIDAtIndex(1));
    EXPECT_EQ(gameObject->GetComponentAtIndex(0), nullptr);
    DestroySingleObject(gameObject);
}

TEST_F(GameObjectTest, TheKeptTransformIsForgottenWheneverTheListOrItsPointerChanges)
{
    GameObject* destroyed = CreateGameObjectWith("Destroyed", {Transform::kClassID, RecordingComponent::kClassID});
    GameObject* removed = CreateGameObjectWith("Removed", {Transform::kClassID, RecordingComponent::kClassID});
    GameObject* unloaded = CreateGameObjectWith("Unloaded", {Transform::kClassID});
    GameObject* second = CreateGameObjectWith("Second", {RecordingComponent::kClassID, Transform::kClassID});
    Component* removedTransform = At(removed, 0);
    // These first calls matter for more than their result: they let each object remember its
    // transform, so the changes below have something to invalidate.
    EXPECT_EQ(destroyed->GetLeadingTransform(), At(destroyed, 0));
    EXPECT_EQ(removed->GetLeadingTransform(), removedTransform);
    EXPECT_EQ(unloaded->GetLeadingTransform(), At(unloaded, 0));
    // Only a transform stored first is kept; the search finds the others.
    EXPECT_EQ(second->GetLeadingTransform(), nullptr);

    // Destroyed behind the list's back, removed from the list, and unloaded from memory:
    // nothing freed or foreign is handed out afterwards.
    DestroySingleObject(At(destroyed, 0));
    removed->RemoveComponentFromList(removedTransform);
    Component* stored = At(unloaded, 0);
    // Taken while the transform is still loaded; afterwards the ID is the only way to refer to it,
    // and the list entry is expected to keep it.
    const std::int32_t storedID = stored->GetInstanceID();
    stored->SetIsPersistent(true);
    UnloadObject(storedID);
    for (GameObject* gameObject : {destroyed, removed, unloaded})
        EXPECT_EQ(gameObject->GetLeadingTransform(), nullptr) << gameObject->GetName();
    EXPECT_EQ(removed->GetComponentByClassID(Transform::kClassID), nullptr);
    EXPECT_EQ(unloaded->GetComponentInstanceIDAtIndex(0), storedID);

    // After its removal this transform belongs to no game object, so destroying the game objects
    // would not take it along.
    DestroySingleObject(removedTransform);
    for (GameObject* gameObject : {destroyed, removed, unloaded, second})
        DestroySingleObject(gameObject);
}

TEST_F(GameObjectTest, ConsistencyCheckDropsWhatCannotBeLoadedOrBelongsElsewhere)
{
    GameObject* gameObject = CreateGameObjectWith("Checked", {RecordingComponent::kClassID});
    GameObject* other = CreateGameObjectWith("Other", {});
    Component* shared = static_cast<Component*>(
        CreateObjectOfClass(SilentComponent::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    gameObject->AddComponentInternal(shared);
    // The second add makes the other object the owner, while the first still lists the component.
    // That leaves a foreign entry for the consistency check to drop.
    other->AddComponentInternal(shared);

    // A file entry that no file holds, and one whose file holds no component.
    Component* missing = static_cast<Component*>(
        CreateObjectOfClass(CatchAllComponent::kClassID, 1010, nullptr, ObjectCreationMode::Registered));
    Component* impostor = static_cast<Component*>(
        CreateObjectOfClass(SilentComponent::kClassID, 1012, nullptr, ObjectCreationMode::Registered));
    gameObject->AddComponentInternal(missing);
    gameObject->AddComponentInternal(impostor);
    // Tells the test's storage that ID 1012 holds a TestWidget, while the list entry expects a
    // component. ID 1010 gets no such record, so nothing can be loaded for it.
    m_Manager.storedClasses[1012] = TestWidget::kClassID;
    // Both are unloaded so that the check has to go back to storage instead of finding the
    // components in memory.
    UnloadObject(1010);
    UnloadObject(1012);

    std::string log;
    {
        CapturedOutput captured;
        gameObject->CheckConsistency();
        log = captured.Text();
    }
    // Of four entries only the original recording component stays: the shared, the missing and the
    // impostor one are dropped.
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
    EXPECT_EQ(shared->GetHideFlags(), 13);
    // Dropping the foreign entry does not take the component away from its real owner.
    EXPECT_EQ(shared->GetGameObject(), other);
    // Two messages name SilentComponent because the shared component and the impostor were both
    // listed under that class; only the line number tells them apart.
    const char* const expected[] = {
        "Component CatchAllComponent could not be loaded when loading game object. Cleaning up!\n \n(Filename: "
        "..\\..\\Runtime\\BaseClasses\\GameObject Line: 417)",
        "Failed to load component (SilentComponent)! Removing it!\n \n(Filename: "
        "..\\..\\Runtime\\BaseClasses\\GameObject Line: 447)",
        "Failed to load component (SilentComponent)! Removing it!\n \n(Filename: "
        "..\\..\\Runtime\\BaseClasses\\GameObject Line: 452)"};
    for (const char* message : expected)
        EXPECT_NE(log.find(message), std::string::npos) << message << "\n" << log;

    // The check may have loaded the widget while resolving ID 1012, and no game object owns it.
    if (Object* widget = FindLoadedObjectByInstanceID(1012))
        DestroySingleObject(widget);
    DestroySingleObject(gameObject);
    DestroySingleObject(other);
}

TEST_F(GameObjectTest, ClassIDsAndLayersFromDataAreChecked)
{
    GameObject* source = CreateGameObjectWith(
        "Source", {RecordingComponent::kClassID, RecordingComponent::kClassID, RecordingComponent::kClassID});
    source->SetLayer(4);
    std::vector<std::uint8_t> bytes;
    WriteObjectToBuffer(*source, bytes);
    // The buffer starts with the component count. Each entry then takes 12 bytes with its class ID
    // first, so the three class IDs are at 4, 16 and 28, and the layer follows at 4 + 3 * 12 = 40.
    ASSERT_EQ(ReadInt32(bytes, 0), 3);
    // Entry 0 claims an unknown class, entry 1 a class that is no component, entry 2 a
    // component class it is not; the layer is out of range.
    WriteInt32(bytes, 4, 99999);
    WriteInt32(bytes, 16, TestWidget::kClassID);
    WriteInt32(bytes, 28, SilentComponent::kClassID);
    WriteInt32(bytes, 40, 40);

    GameObject* read = CreateGameObjectWith("", {});
    std::string log;
    {
        CapturedOutput captured;
        ReadObjectFromBuffer(*read, bytes);
        log = captured.Text();
    }
    EXPECT_NE(log.find("The layer needs to be in the range [0...32]"), std::string::npos) << log;
    // The refused layer leaves the reader at its initial 0, and the fields after it are still
    // read, as the name shows.
    EXPECT_EQ(read->GetLayer(), 0);
    EXPECT_STREQ(read->GetName(), "Source");
    // Entries 0 and 1 are discarded at once because their class IDs cannot belong to a component.
    // Entry 2 names a valid component class, so it is kept without a look at the object behind it.
    ASSERT_EQ(read->GetComponentCount(), 1);
    EXPECT_EQ(read->GetComponentClassIDAtIndex(0), SilentComponent::kClassID);
    EXPECT_EQ(read->GetComponentInstanceIDAtIndex(0), source->GetComponentInstanceIDAtIndex(2));

    // The stored class does not handle the message, so the component is not reached...
    ReceivedMessages().clear();
    MessageData none;
    read->SendMessageToComponents(kLayersChanged, none);
    EXPECT_TRUE(ReceivedMessages().empty());
    // The entry claims SilentComponent, but its ID leads to a RecordingComponent. The lookup
    // returns null rather than a pointer of the wrong type.
    EXPECT_EQ(read->GetComponentByClassID(SilentComponent::kClassID), nullptr);
    // ...until it is resolved: then its own class decides.
    EXPECT_EQ(read->GetComponentAtIndex(0), At(source, 2));
    EXPECT_EQ(read->GetComponentClassIDAtIndex(0), RecordingComponent::kClassID);
    read->SendMessageToComponents(kLayersChanged, none);
    EXPECT_EQ(ReceivedMessages().size(), 1u);

    // The reader lists a component that the source owns. Being persistent, it leaves its
    // components alone when destroyed, and the source then destroys them itself.
    read->SetIsPersistent(true);
    DestroySingleObject(read);
    DestroySingleObject(source);
}

TEST_F(GameObjectTest, SerializedLayoutOfGameObjectAndComponent)
{
    GameObject* gameObject = CreateGameObjectWith("Tree", {SilentComponent::kClassID});
    TypeTree tree;
    BuildTypeTree(*gameObject, tree, 0);
    EXPECT_EQ(tree.typeName, "GameObject");
    EXPECT_EQ(tree.version, 3);
    // A path with dots descends into child nodes, so the eight rows describe five top-level
    // fields, the number checked after the loop. The flags are a minimum: a node may carry more,
    // and 0 demands nothing.
    const struct
    {
        const char* path;
        const char* type;
        std::uint32_t flags;
    } fields[] = {{"m_Component", "vector", 0x10061},
                  {"m_Component.Array.data", "pair", 0},
                  {"m_Component.Array.data.first", "SInt32", 0},
                  {"m_Component.Array.data.second", "PPtr<Component>", 0},
                  {"m_Layer", "UInt32", 0},
                  {"m_Name", "string", 0},
                  {"m_Tag", "UInt16", 0},
                  {"m_IsActive", "UInt8", 1}};
    for (const auto& field : fields)
    {
        const TypeTree* node = FindTypeTreeNode(tree, field.path);
        ASSERT_NE(node, nullptr) << field.path;
        EXPECT_EQ(node->typeName, field.type) << field.path;
        EXPECT_EQ(node->fieldFlags & field.flags, field.flags) << field.path;
    }
    ASSERT_EQ(tree.children.size(), 5u);
    EXPECT_EQ(tree.children.back().m_Name, "m_IsActive");

    Component* component = At(gameObject, 0);
    TypeTree componentTree;
    BuildTypeTree(*component, componentTree, 0);
    // A component class without fields of its own keeps Component's root.
    EXPECT_EQ(componentTree.typeName, "Component");
    ASSERT_EQ(componentTree.children.size(), 1u);
    EXPECT_EQ(componentTree.children.front().typeName, "PPtr<GameObject>");
    EXPECT_EQ(componentTree.children.front().fieldFlags & 0x10061u, 0x10061u);
    TypeTree bindingTree;
    // Built with 0x2 the tree leaves out the reference to the game object, which is this
    // component's only field, so no children remain.
    BuildTypeTree(*component, bindingTree, 0x2);
    EXPECT_TRUE(bindingTree.children.empty());
    DestroySingleObject(gameObject);
}

TEST_F(GameObjectTest, HideFlagsReachTheComponentsButNotAfterACopy)
{
    GameObject* gameObject = CreateGameObjectWith("Hidden", {SilentComponent::kClassID});
    gameObject->SetHideFlags(4);
    EXPECT_EQ(At(gameObject, 0)->GetHideFlags(), 4);

    GameObject* copy = CreateGameObjectWith("", {});
    std::vector<std::uint8_t> bytes;
    WriteObjectToBuffer(*gameObject, bytes);
    // Reading copies the references and not the components, so for now the copy lists a component
    // that belongs to the original.
    ReadObjectFromBuffer(*copy, bytes);
    EXPECT_EQ(copy->GetComponentCount(), 1);
    // Empties the copy's list without touching the component, whose flags and owner stay as they
    // were. Without this step, destroying the copy would also destroy the original's component.
    copy->ClearOwnershipAfterCopy();
    EXPECT_EQ(copy->GetComponentCount(), 0);
    EXPECT_EQ(At(gameObject, 0)->GetHideFlags(), 4);
    EXPECT_EQ(At(gameObject, 0)->GetGameObject(), gameObject);
    DestroySingleObject(copy);
    DestroySingleObject(gameObject);
}
