/*
 * Checks how message identifiers are sorted and numbered, and how messages then reach components.
 * The declaration tests work on the process-wide identifier list, adding their own entries only
 * for as long as the test runs. The delivery tests send messages to objects built for the purpose
 * and read what arrived from the shared ReceivedMessages log. Building a game object may write to
 * that log too, so tests that count deliveries to a finished game object clear it just before
 * sending.
 */
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Tests/Runtime/BaseClasses/SceneTestEnvironment.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <algorithm>
#include <memory>

namespace
{
// Identifiers declared by one test and taken off the global list again afterwards. Their
// names start with "~", which sorts after every engine name, so the engine's numbers
// never move.
class TemporaryMessages
{
public:
    // Constructing the identifier is what puts it on the global list. It lives on the heap so that
    // its address, held by the list and by the caller's reference, stays the same when m_Declared
    // grows.
    MessageIdentifier& Declare(const char* name, int options, const char* parameterType = nullptr,
                               const char* scriptClass = nullptr)
    {
        m_Declared.push_back(std::make_unique<MessageIdentifier>(name, options, parameterType, scriptClass));
        return *m_Declared.back();
    }

    ~TemporaryMessages()
    {
        // This body runs before m_Declared is destroyed, so the pointers leave the list while the
        // identifiers still exist. Otherwise the list would keep dangling pointers for the next
        // test that walks it.
        MessageIdentifierList& list = GetMessageIdentifierList();
        for (const auto& identifier : m_Declared)
            list.erase(std::remove(list.begin(), list.end(), identifier.get()), list.end());
    }

private:
    // Owns the identifiers; the global list holds plain pointers to them.
    std::vector<std::unique_ptr<MessageIdentifier>> m_Declared;
};

using MessageTest = SceneTest;
} // namespace

TEST_F(MessageTest, EngineMessagesAreNumberedInByteOrderOfTheirNames)
{
    const MessageHandler& handler = GetMessageHandler();
    // 43 declarations of 39 names; the one notification is left out of the numbering.
    EXPECT_EQ(GetMessageIdentifierList().size(), 43u);
    EXPECT_EQ(handler.GetMessageCount(), 38);
    EXPECT_EQ(kDestroyedComponent.messageID, -1);

    // Upper-case letters sort before lower-case ones, "ForceRecreateCollider" before "On...".
    EXPECT_EQ(kForceRecreateCollider.messageID, 0);
    EXPECT_LT(kBecameInvisible.messageID, kBecameVisible.messageID);
    EXPECT_LT(kDidModifyMesh.messageID, kDidModifyMeshBounds.messageID);
    // Both declarations of a name share its number.
    EXPECT_EQ(kCollisionEnter.messageID, kScriptCollisionEnter.messageID);
    EXPECT_EQ(kWillRenderObject.messageID, kScriptWillRenderObject.messageID);

    // Goes from number to name and back for each numbered declaration, so two declarations of one
    // name are both checked against the same table entry.
    for (const MessageIdentifier* declared : GetMessageIdentifierList())
    {
        // A notification carries -1, which is no index into the handler's tables.
        if (declared->messageID < 0)
            continue;
        EXPECT_STREQ(handler.GetMessageName(declared->messageID), declared->messageName);
        EXPECT_EQ(handler.MessageNameToID(declared->messageName), declared->messageID);
        if (declared->messageID > 0)
        {
            // The std::string makes this a comparison of text; two plain char pointers would be
            // compared by address. Because it is strictly less, it also shows that no name takes
            // up two numbers.
            EXPECT_LT(std::string(handler.GetMessageName(declared->messageID - 1)), declared->messageName);
        }
    }
    EXPECT_STREQ(handler.GetMessageParameterType(kTransformChanged.messageID), "int");
    EXPECT_STREQ(handler.GetMessageIdentifier(kFailedToConnect.messageID).scriptParameterClassName,
                 "NetworkConnectionError");
}

TEST_F(MessageTest, PointerParametersNameTheRegistrysPointerTypes)
{
    // A pointer parameter is declared by its class name, and that name has to be spelled as the
    // class registry knows it, or the lookup would not lead back to the class.
    EXPECT_EQ(ClassIDFromTypeName(kDidAddComponent.parameterClassName), Component::kClassID);
    EXPECT_EQ(ClassIDFromTypeName(kDidRemoveComponent.parameterClassName), Component::kClassID);
    EXPECT_EQ(ClassIDFromTypeName(kParticleCollision.parameterClassName), GameObject::kClassID);
}

TEST_F(MessageTest, ConflictingDeclarationsAreLoggedAndTheFirstWins)
{
    TemporaryMessages temporary;
    temporary.Declare("~Same", MessageOption::ScriptVisible, "int");
    temporary.Declare("~Same", MessageOption::ScriptVisible, "int");
    // Later declarations are compared with the first, not with the one before. None,
    // ScriptVisible, ScriptVisible therefore gives two reports; comparing neighbours would give
    // only one.
    temporary.Declare("~Options", MessageOption::None);
    temporary.Declare("~Options", MessageOption::ScriptVisible);
    temporary.Declare("~Options", MessageOption::ScriptVisible);
    temporary.Declare("~Parameter", MessageOption::None, "int");
    temporary.Declare("~Parameter", MessageOption::None, "float");
    temporary.Declare("~ScriptClass", MessageOption::None, "int", "NetworkPlayer");
    // The parameter type agrees here, so only the script class differs: a missing one conflicts
    // with a named one.
    temporary.Declare("~ScriptClass", MessageOption::None, "int", nullptr);

    SortedMessageIdentifiers sorted;
    std::string log;
    {
        CapturedOutput captured;
        // With false the ordinary messages are collected, with true the notifications. The text is
        // copied out while the capture is still alive, and the checks run after it has ended.
        SortMessageIdentifiers(sorted, false);
        log = captured.Text();
    }
    // Each report is the message, then its source file and line.
    const auto count = [&log](const std::string& message, int line) {
        // The line number is part of the text searched for, so two reports with the same wording
        // can be told apart.
        const std::string report = message + "\n \n(Filename: ..\\..\\Runtime\\BaseClasses\\MessageIdentifier Line: " +
                                   std::to_string(line) + ")";
        std::size_t found = 0;
        // Searching on from at + 1 steps past the match just counted; starting at the same place
        // would find it again without end.
        for (std::size_t at = log.find(report); at != std::string::npos; at = log.find(report, at + 1))
            ++found;
        return found;
    };
    // Repeating a declaration exactly is no conflict, so its name must not appear in the log at
    // all.
    EXPECT_EQ(log.find("~Same"), std::string::npos) << log;
    EXPECT_EQ(count("There are conflicting options of the message: ~Options", 70), 2u) << log;
    const std::string parameterText =
        ". The parameter of one message has to be the same across all definitions of that message.";
    // Both conflicts share one wording and differ only in the line: 55 for the parameter type, 63
    // for the script class.
    EXPECT_EQ(count("There are conflicting definitions of the message: ~Parameter" + parameterText, 55), 1u) << log;
    EXPECT_EQ(count("There are conflicting definitions of the message: ~ScriptClass" + parameterText, 63), 1u) << log;
    // The kept entry is the first declaration unchanged; the ScriptVisible bit of the later ones
    // is not merged into it.
    EXPECT_EQ(sorted.at("~Options").options, MessageOption::None);
    EXPECT_STREQ(sorted.at("~Parameter").parameterClassName, "int");
    // Engine declarations of one name agree with each other: nothing else was logged.
    EXPECT_EQ(log.find("OnCollision"), std::string::npos);
}

TEST_F(MessageTest, NotificationsAreSortedApartAndUpperCaseComesFirst)
{
    TemporaryMessages temporary;
    // Declared in the opposite of the expected order, so the result cannot come from declaration
    // order. In bytes 'C' (0x43) precedes 'b' (0x62); a comparison that ignored case would put
    // "~b" first.
    MessageIdentifier& lower = temporary.Declare("~b", MessageOption::None);
    MessageIdentifier& upper = temporary.Declare("~C", MessageOption::None);
    MessageIdentifier& notification = temporary.Declare("~Notice", MessageOption::Notification);

    MessageHandler local;
    // Numbering writes messageID into the shared identifiers themselves, not just into the local
    // handler. The engine's identifiers get the same numbers again only because the temporary
    // names sort behind them.
    local.NumberMessages();
    EXPECT_LT(upper.messageID, lower.messageID);
    // The local handler has to be asked: the global one was numbered without these names.
    EXPECT_EQ(lower.messageID, local.MessageNameToID("~b"));
    // After every engine name.
    EXPECT_EQ(upper.messageID, GetMessageHandler().GetMessageCount());
    // "~Notice" is sorted with the notifications, so it gets no number and keeps -1.
    EXPECT_EQ(notification.messageID, -1);

    SortedMessageIdentifiers notifications;
    SortMessageIdentifiers(notifications, true);
    // One notification is the engine's and one is temporary. The container is ordered by name, and
    // 'O' comes before '~'.
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_EQ(notifications.begin()->first, "OnDestroyedComponent");
    EXPECT_EQ(notifications.rbegin()->first, "~Notice");
}

TEST_F(MessageTest, SupportBitsFollowHandlersBasesAndCatchAll)
{
    const MessageHandler& handler = GetMessageHandler();
    const int layersChanged = kLayersChanged.messageID;
    EXPECT_TRUE(handler.HasMessageCallback(RecordingComponent::kClassID, layersChanged));
    // Inherited from the base class that registered it.
    EXPECT_TRUE(handler.HasMessageCallback(DerivedRecordingComponent::kClassID, layersChanged));
    // SilentComponent registers no handler of its own and inherits none for this message.
    EXPECT_FALSE(handler.HasMessageCallback(SilentComponent::kClassID, layersChanged));

    // A catch-all handler covers exactly the script-visible messages.
    for (int message = 0; message < handler.GetMessageCount(); ++message)
    {
        const bool scriptVisible = (handler.GetMessageIdentifier(message).options & MessageOption::ScriptVisible) != 0;
        // Comparing for equality checks both directions: a script-visible message must be covered,
        // and one that is not must be left out.
        EXPECT_EQ(handler.HasMessageCallback(CatchAllComponent::kClassID, message), scriptVisible)
            << handler.GetMessageName(message);
    }

    // Class IDs may come from data: anything outside the tables handles nothing.
    for (int classID : {-1, -1000, handler.GetClassCount(), 100000})
        EXPECT_FALSE(handler.HasMessageCallback(classID, layersChanged)) << classID;
    // -1 is the number a notification carries, and GetMessageCount() is one past the last valid
    // number, so both ends of the range are tried.
    EXPECT_FALSE(handler.HasMessageCallback(RecordingComponent::kClassID, -1));
    EXPECT_FALSE(handler.HasMessageCallback(RecordingComponent::kClassID, handler.GetMessageCount()));
}

TEST_F(MessageTest, AHandlerWithAnotherParameterTypeIsReportedAndNeverCalled)
{
    // Handlers are registered once per process, when the environment starts. The report is
    // therefore looked up in the log kept from that start and cannot be captured here.
    EXPECT_NE(EnsureSceneTestEnvironment().find(
                  "The message: OnTransformChanged in the class with classID: 213 uses a parameter type that is "
                  "different from the messages parameter type.\n \n(Filename: "
                  "..\\..\\Runtime\\BaseClasses\\MessageHandler Line: 148)"),
              std::string::npos)
        << EnsureSceneTestEnvironment();
    // The refused registration leaves no support bit behind, so senders see a class without a
    // handler.
    EXPECT_FALSE(GetMessageHandler().HasMessageCallback(MismatchComponent::kClassID, kTransformChanged.messageID));

    Object* mismatch = CreateObjectOfClass(MismatchComponent::kClassID, 0, nullptr, ObjectCreationMode::Registered);
    // The data has the type the message declares, so the float handler is the only thing that does
    // not match.
    MessageData data = MessageData::Of(3, "int");
    SendMessageToObject(mismatch, kTransformChanged, data);
    // Had the handler run, it would have recorded "MismatchCalled".
    EXPECT_TRUE(ReceivedMessages().empty());
    DestroySingleObject(mismatch);
}

TEST_F(MessageTest, SendToObjectCarriesTheArgument)
{
    // The handler that answers is registered for RecordingComponent; the derived class reaches it
    // by inheritance.
    Object* derived = CreateObjectOfClass(DerivedRecordingComponent::kClassID, 0, nullptr, ObjectCreationMode::Registered);
    MessageData force = MessageData::Of(2.5f, "float");
    SendMessageToObject(derived, kJointBreak, force);
    MessageData none;
    // Nothing is registered for this message, so the send has no effect and the log still holds
    // one entry.
    SendMessageToObject(derived, kPreCull, none);
    ASSERT_EQ(ReceivedMessages().size(), 1u);
    EXPECT_EQ(ReceivedMessages()[0].message, "OnJointBreak");
    // The recorder stores the force in thousandths: 2.5 * 1000 = 2500.
    EXPECT_EQ(ReceivedMessages()[0].data, 2500);
    DestroySingleObject(derived);
}

TEST_F(MessageTest, GameObjectsDeliverInListOrderToHandlingComponentsOnly)
{
    GameObject* empty = CreateGameObjectWith("Empty", {});
    MessageData none;
    // A game object without components is a valid receiver; there is just nobody to deliver to.
    empty->SendMessageToComponents(kLayersChanged, none);
    EXPECT_TRUE(ReceivedMessages().empty());

    GameObject* gameObject = CreateGameObjectWith("Walker", {DerivedRecordingComponent::kClassID,
                                                             SilentComponent::kClassID, CatchAllComponent::kClassID,
                                                             RecordingComponent::kClassID});
    // Drops whatever the recorders received while the game object was being built, so that only
    // the next send is counted.
    ReceivedMessages().clear();
    gameObject->SendMessageToComponents(kLayersChanged, none);
    ASSERT_EQ(ReceivedMessages().size(), 2u);
    // The receivers are components 0 and 3, in list order. Component 1 has no handler, and the
    // catch-all at 2 is passed over because this message is not script-visible.
    EXPECT_EQ(ReceivedMessages()[0].receiver, gameObject->GetComponentInstanceIDAtIndex(0));
    EXPECT_EQ(ReceivedMessages()[1].receiver, gameObject->GetComponentInstanceIDAtIndex(3));

    // Script-visible: the catch-all component gets it too.
    ReceivedMessages().clear();
    gameObject->SendMessageToComponents(kPreCull, none);
    // The two recorders registered no handler for this message, which leaves the catch-all as the
    // only receiver.
    ASSERT_EQ(ReceivedMessages().size(), 1u);
    EXPECT_EQ(ReceivedMessages()[0].receiver, gameObject->GetComponentInstanceIDAtIndex(2));
    EXPECT_EQ(ReceivedMessages()[0].message, "OnPreCull");

    DestroySingleObject(gameObject);
    DestroySingleObject(empty);
}

TEST_F(MessageTest, ComponentsThatDoNotHandleAMessageAreNotLoadedForIt)
{
    GameObject* gameObject = CreateGameObjectWith("Stored", {});
    // Two components that belong to a file, unloaded again: the list keeps their IDs.
    const std::int32_t silentID = 1002;
    const std::int32_t recordingID = 1004;
    for (auto [id, classID] : {std::pair{silentID, SilentComponent::kClassID},
                               std::pair{recordingID, RecordingComponent::kClassID}})
    {
        Component* component =
            static_cast<Component*>(CreateObjectOfClass(classID, id, nullptr, ObjectCreationMode::Registered));
        component->SetIsPersistent(true);
        gameObject->AddComponentInternal(component);
        // Lets the manager name the class of an ID, and create the object, once it is no longer in
        // memory.
        m_Manager.storedClasses[id] = classID;
    }
    UnloadObject(silentID);
    UnloadObject(recordingID);
    ReceivedMessages().clear();
    MessageData none;
    gameObject->SendMessageToComponents(kLayersChanged, none);
    // The silent component is missing here: its stored class was enough to tell that it has no
    // handler. The recorder was loaded because it has one.
    EXPECT_EQ(m_Manager.loaded, std::vector<std::int32_t>{recordingID});
    ASSERT_EQ(ReceivedMessages().size(), 1u);
    EXPECT_EQ(ReceivedMessages()[0].receiver, recordingID);

    gameObject->SetIsPersistent(true);
    DestroySingleObject(gameObject);
    UnloadObject(recordingID);
}

TEST_F(MessageTest, WillHandleMessageAsksTheCatchAllTest)
{
    GameObject* gameObject = CreateGameObjectWith("Script", {CatchAllComponent::kClassID});
    // The cast relies on component 0 having been created with this class just above.
    static_cast<CatchAllComponent*>(gameObject->GetComponentAtIndex(0))->methods = {"OnPreCull"};
    EXPECT_TRUE(gameObject->WillHandleMessage(kPreCull));
    // Neither this name nor the next is in methods, so the catch-all's own test would turn both
    // down.
    EXPECT_FALSE(gameObject->WillHandleMessage(kPostRender));
    EXPECT_FALSE(gameObject->WillHandleMessage(kTransformChanged));

    GameObject* mismatch = CreateGameObjectWith("Mismatch", {MismatchComponent::kClassID});
    // A handler refused at registration counts as no handler.
    EXPECT_FALSE(mismatch->WillHandleMessage(kTransformChanged));
    GameObject* recording = CreateGameObjectWith("Recording", {RecordingComponent::kClassID});
    // An ordinary handler has no further test to pass; being registered for the message is enough.
    EXPECT_TRUE(recording->WillHandleMessage(kTransformChanged));

    for (GameObject* object : {gameObject, mismatch, recording})
        DestroySingleObject(object);
}

TEST_F(MessageTest, AHandlerThatDestroysItsGameObjectEndsTheDelivery)
{
    GameObject* gameObject = CreateGameObjectWith(
        "Doomed", {RecordingComponent::kClassID, SelfDestroyingComponent::kClassID, RecordingComponent::kClassID});
    // Both IDs are read before the delivery, because afterwards gameObject points to a destroyed
    // object and must not be used.
    const std::int32_t first = gameObject->GetComponentInstanceIDAtIndex(0);
    const std::int32_t gameObjectID = gameObject->GetInstanceID();
    ReceivedMessages().clear();
    // SetLayer itself goes on with the game object after the delivery: it must not.
    gameObject->SetLayer(5);
    // The first recorder and the destroying component were reached; the third component was not,
    // since the game object was gone by then.
    ASSERT_EQ(ReceivedMessages().size(), 2u);
    EXPECT_EQ(ReceivedMessages()[0].receiver, first);
    EXPECT_EQ(ReceivedMessages()[1].message, "SelfDestroying");
    // Looked up by ID, the only way left to ask. There is nothing to destroy at the end of this
    // test.
    EXPECT_EQ(FindLoadedObjectByInstanceID(gameObjectID), nullptr);
    EXPECT_EQ(FindLoadedObjectByInstanceID(first), nullptr);
}
