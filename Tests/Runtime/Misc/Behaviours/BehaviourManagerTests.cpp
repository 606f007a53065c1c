/*
 * Drives the four behaviour managers with recording behaviours and compares the exact list of
 * calls that each walk makes. Enabling, disabling, activating or destroying a behaviour only
 * queues a join or a leave by instance ID, and the manager's next Update applies the queue before
 * it walks its members in ascending ID. The behaviours append to one shared call list, which Tick
 * clears before every walk. An action run from inside Update lets the tests change the set of
 * behaviours in the middle of a walk.
 */
#include "Runtime/Misc/Behaviours/BehaviourManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tests/TestSupport/ObjectModelForTests.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Every call the test behaviours receive, as "<operation> <game object name>".
std::vector<std::string>& Calls()
{
    // The list outlives each test, so SetUp and Tick have to clear it before its contents mean
    // anything.
    static std::vector<std::string> calls;
    return calls;
}

// A native behaviour that records its calls and may run an action from "Update".
class RecordingBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(RecordingBehaviour, Behaviour, 270)

public:
    RecordingBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

    void Update() override
    {
        // The call is recorded before the action runs, because the action may destroy or disable
        // other behaviours and the list should show the order in which calls began.
        Calls().push_back(std::string("Update ") + GetName());
        if (onUpdate)
            onUpdate();
    }
    void FixedUpdate() override { Calls().push_back(std::string("FixedUpdate ") + GetName()); }
    void LateUpdate() override { Calls().push_back(std::string("LateUpdate ") + GetName()); }
    void AddToManager() override
    {
        // The counter shows whether SetEnabled really asked to join; the base call does the
        // queuing.
        ++addCalls;
        Behaviour::AddToManager();
    }
    void RemoveFromManager() override
    {
        ++removeCalls;
        Behaviour::RemoveFromManager();
    }

    // As a read from data would leave it, before the awake.
    void SetEnabledFieldOnly(bool enabled) { m_Enabled = enabled; }

    std::function<void()> onUpdate;
    int addCalls = 0;
    int removeCalls = 0;
};

// Joins every behaviour manager, the way script components join the managers whose
// messages their scripts define.
class EveryManagerBehaviour : public RecordingBehaviour
{
    DECLARE_OBJECT_CLASS(EveryManagerBehaviour, RecordingBehaviour, 271)

public:
    EveryManagerBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : RecordingBehaviour(allocator, mode) {}
    ~EveryManagerBehaviour() override
    {
        // Once this destructor has finished, virtual calls made by the base destructors no longer
        // reach this class, so the removals from all four managers have to be queued here. The
        // check skips behaviours that have already left.
        if (IsAddedToManager())
            LeaveManagers();
    }

    void AddToManager() override
    {
        // Replaces the inherited version without calling it, so addCalls stays 0 for this class.
        // The ID is queued with each manager separately, and each one applies it at its own next
        // Update.
        GetBehaviourManager()->QueueAdd(GetInstanceID());
        GetFixedBehaviourManager()->QueueAdd(GetInstanceID());
        GetLateBehaviourManager()->QueueAdd(GetInstanceID());
        GetUpdateManager()->QueueAdd(GetInstanceID());
    }
    void RemoveFromManager() override { LeaveManagers(); }

private:
    void LeaveManagers()
    {
        // Has to mirror AddToManager: a manager left out here would keep the ID as a member. The
        // managers are called directly, so all four must exist whenever one of these behaviours
        // leaves.
        GetBehaviourManager()->QueueRemove(GetInstanceID());
        GetFixedBehaviourManager()->QueueRemove(GetInstanceID());
        GetLateBehaviourManager()->QueueRemove(GetInstanceID());
        GetUpdateManager()->QueueRemove(GetInstanceID());
    }
};

IMPLEMENT_OBJECT_CLASS(RecordingBehaviour)
IMPLEMENT_OBJECT_CLASS(EveryManagerBehaviour)

const bool gTestBehavioursHooked = [] {
    // Runs while the file's statics are initialised, ahead of the first SetUp, so both test
    // classes are registered by the time StartObjectModelForTests runs and objects are created by
    // class ID.
    RegisterClassCallbacks(RecordingBehaviour::kClassID, &RecordingBehaviour::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(EveryManagerBehaviour::kClassID, &EveryManagerBehaviour::RegisterClass, nullptr, nullptr);
    return true;
}();

// Gives each test its own set of four managers in their context slots, and helpers that build
// behaviours on new game objects. It tracks game objects by instance ID and destroys them,
// together with their behaviours, before the managers.
class BehaviourManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)gTestBehavioursHooked;
        StartObjectModelForTests();
        Calls().clear();
        const int slots[] = {ManagerContext::kBehaviourManager, ManagerContext::kFixedBehaviourManager,
                             ManagerContext::kLateBehaviourManager, ManagerContext::kUpdateManager};
        for (int slot : slots)
        {
            // The context knows which class belongs in each slot. The manager is created from that
            // class ID and then put in the slot, where the getters find it.
            Object* manager = CreateObjectOfClass(GetManagerContext().m_ManagerClassIDs[slot], 0, nullptr,
                                                  ObjectCreationMode::Registered);
            ASSERT_NE(manager, nullptr) << slot;
            SetManagerInContext(slot, manager);
        }
    }

    void TearDown() override
    {
        // Tests destroy some of them: only those still alive go.
        for (std::int32_t instanceID : m_GameObjectIDs)
            DestroySingleObject(dynamic_instanceID_cast<GameObject>(instanceID));
        // The game objects are gone by now, which matters because EveryManagerBehaviour calls
        // straight into the managers when it leaves. The loop covers every slot number from the
        // first to the last, so it relies on the four lying next to each other in that order.
        for (int slot = ManagerContext::kBehaviourManager; slot <= ManagerContext::kUpdateManager; ++slot)
            DestroySingleObject(GetManagerFromContext(slot));
    }

    // A behaviour on a new active game object of that name; instance ID 0 gives the next
    // run-time ID, others are used as given (as for objects read from files).
    template <class T = RecordingBehaviour>
    T* AddBehaviour(const char* name, std::int32_t instanceID = 0)
    {
        GameObject* gameObject = static_cast<GameObject*>(
            CreateObjectOfClass(GameObject::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        gameObject->SetName(name);
        // The ID is kept instead of the pointer, so that a game object destroyed by the test
        // itself can be recognised in TearDown.
        m_GameObjectIDs.push_back(gameObject->GetInstanceID());
        return AddBehaviourTo<T>(gameObject, instanceID);
    }

    // Puts a behaviour on an existing game object, which is how a test gets two behaviours on one
    // object. The game object is not recorded for TearDown here; the caller must have done that.
    template <class T = RecordingBehaviour>
    static T* AddBehaviourTo(GameObject* gameObject, std::int32_t instanceID = 0)
    {
        T* behaviour = static_cast<T*>(
            CreateObjectOfClass(T::kClassID, instanceID, nullptr, ObjectCreationMode::Registered));
        // Attaching is what makes a new, enabled behaviour on an active game object join; no awake
        // call is needed.
        gameObject->AddComponentInternal(behaviour);
        return behaviour;
    }

    // Runs one walk of the plain behaviour manager and returns a copy of the calls it caused. The
    // other three managers are not ticked.
    static std::vector<std::string> Tick()
    {
        Calls().clear();
        GetBehaviourManager()->Update();
        return Calls();
    }

    std::vector<std::int32_t> m_GameObjectIDs;
};

typedef std::vector<std::string> CallList;

TEST_F(BehaviourManagerTest, EnabledBehavioursOnActiveGameObjectsAreCalledFromTheNextTick)
{
    RecordingBehaviour* first = AddBehaviour("first");
    EXPECT_TRUE(first->IsAddedToManager());
    // IsAddedToManager changes as soon as the join is queued, while IsMember changes only when the
    // next Update applies the queue. The two may disagree between ticks.
    EXPECT_FALSE(GetBehaviourManager()->IsMember(first->GetInstanceID()));
    EXPECT_EQ(Tick(), CallList{"Update first"});
    EXPECT_TRUE(GetBehaviourManager()->IsMember(first->GetInstanceID()));

    first->SetEnabled(false);
    EXPECT_FALSE(first->IsAddedToManager());
    EXPECT_EQ(Tick(), CallList{});
    EXPECT_FALSE(GetBehaviourManager()->IsMember(first->GetInstanceID()));

    first->SetEnabled(true);
    EXPECT_EQ(Tick(), CallList{"Update first"});
    // Two joins, one from attaching and one from enabling again, against a single leave.
    EXPECT_EQ(first->addCalls, 2);
    EXPECT_EQ(first->removeCalls, 1);
}

TEST_F(BehaviourManagerTest, SettingTheCurrentValueNeitherQueuesNorMarksDirty)
{
    RecordingBehaviour* behaviour = AddBehaviour("one");
    // Creating and attaching may have marked the object dirty already, so the bits are cleared to
    // see the effect of SetEnabled alone.
    behaviour->ClearDirtyBits(Object::kDirtyMask);
    behaviour->SetEnabled(true);
    EXPECT_EQ(behaviour->addCalls, 1);
    EXPECT_EQ(behaviour->removeCalls, 0);
    EXPECT_EQ(behaviour->GetFlagWord() & Object::kDirtyMask, 0u);

    behaviour->SetEnabled(false);
    EXPECT_EQ(behaviour->GetFlagWord() & Object::kDirtyMask, Object::kDirtyMask);
    behaviour->ClearDirtyBits(Object::kDirtyMask);
    // The value is already false: the count stays at the 1 from the first call, and no dirty bit
    // comes back.
    behaviour->SetEnabled(false);
    EXPECT_EQ(behaviour->removeCalls, 1);
    EXPECT_EQ(behaviour->GetFlagWord() & Object::kDirtyMask, 0u);
}

TEST_F(BehaviourManagerTest, MembersAreCalledInAscendingInstanceIDRunTimeObjectsFirst)
{
    AddBehaviour("loaded high", 40);
    AddBehaviour("loaded low", 20);
    RecordingBehaviour* older = AddBehaviour("older");
    RecordingBehaviour* newer = AddBehaviour("newer");
    // Run-time IDs count down, so the newer behaviour has the lower ID. Both sort below the given
    // IDs 20 and 40 and are called first, whatever the order of creation.
    ASSERT_LT(newer->GetInstanceID(), older->GetInstanceID());
    EXPECT_EQ(Tick(), (CallList{"Update newer", "Update older", "Update loaded low", "Update loaded high"}));
}

TEST_F(BehaviourManagerTest, DisablingDuringAWalkSkipsAtOnceAndLeavesAtTheNextTick)
{
    RecordingBehaviour* disabled = AddBehaviour("disabled");
    RecordingBehaviour* walker = AddBehaviour("walker");
    // The walker has to come first in the walk, otherwise the other behaviour would have been
    // called before it could be disabled. Creating it last gives it the lower ID.
    ASSERT_LT(walker->GetInstanceID(), disabled->GetInstanceID());
    walker->onUpdate = [disabled] { disabled->SetEnabled(false); };

    EXPECT_EQ(Tick(), CallList{"Update walker"});
    // The set of members does not change during a walk. The disabled behaviour is passed over
    // because it is no longer added, and its ID leaves when the next tick applies the queue.
    EXPECT_TRUE(GetBehaviourManager()->IsMember(disabled->GetInstanceID()));
    walker->onUpdate = nullptr;
    EXPECT_EQ(Tick(), CallList{"Update walker"});
    EXPECT_FALSE(GetBehaviourManager()->IsMember(disabled->GetInstanceID()));
}

TEST_F(BehaviourManagerTest, EnablingOrCreatingDuringATickTakesEffectAtTheNextTick)
{
    RecordingBehaviour* sleeper = AddBehaviour("sleeper");
    sleeper->SetEnabled(false);
    RecordingBehaviour* walker = AddBehaviour("walker");
    // Settles the queue first: the sleeper's join and leave cancel out and the walker becomes a
    // member, so the next tick shows only what the action does.
    Tick();
    bool done = false;
    walker->onUpdate = [this, sleeper, &done] {
        if (done)
            return;
        // The action runs on every tick; without this flag the second tick would create another
        // behaviour.
        done = true;
        sleeper->SetEnabled(true);
        AddBehaviour("created");
    };
    EXPECT_EQ(Tick(), CallList{"Update walker"});
    // The order follows the IDs and not the order of joining: "created" is the newest and has the
    // lowest ID, while "sleeper" is the oldest and has the highest.
    EXPECT_EQ(Tick(), (CallList{"Update created", "Update walker", "Update sleeper"}));
}

TEST_F(BehaviourManagerTest, AddedAndRemovedBeforeATickEndsOutside)
{
    RecordingBehaviour* behaviour = AddBehaviour("brief");
    // The join from attaching is still waiting when the leave is queued behind it. Applied in that
    // order, they leave no member.
    behaviour->SetEnabled(false);
    EXPECT_EQ(Tick(), CallList{});
    EXPECT_EQ(GetBehaviourManager()->GetMemberCount(), 0u);

    // Removed then added again: the order of the commands decides.
    behaviour->SetEnabled(true);
    Tick();
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_EQ(Tick(), CallList{"Update brief"});
}

TEST_F(BehaviourManagerTest, DestroyedMembersAreSkippedAndLeave)
{
    RecordingBehaviour* victim = AddBehaviour("victim");
    RecordingBehaviour* lone = AddBehaviour("lone");
    RecordingBehaviour* walker = AddBehaviour("walker");
    // The IDs are saved while the objects are alive, since the pointers cannot be used once the
    // walker has destroyed them.
    const std::int32_t victimID = victim->GetInstanceID();
    const std::int32_t loneID = lone->GetInstanceID();
    GameObject* victimObject = victim->GetGameObject();
    Tick();

    // Destroyed during the walk with its game object, and on its own (its game object
    // stays): neither is called again, both leave at the next tick.
    bool done = false;
    walker->onUpdate = [&] {
        if (done)
            return;
        done = true;
        DestroySingleObject(victimObject);
        DestroySingleObject(lone);
    };
    EXPECT_EQ(Tick(), CallList{"Update walker"});
    // This tick applies the leaves that were queued by the destruction; the one before only
    // skipped the dead members.
    EXPECT_EQ(Tick(), CallList{"Update walker"});
    EXPECT_FALSE(GetBehaviourManager()->IsMember(victimID));
    EXPECT_FALSE(GetBehaviourManager()->IsMember(loneID));
}

TEST_F(BehaviourManagerTest, ALongWalkCallsEveryLiveMemberOnceWhileMembersAheadDie)
{
    // Every other game object has a transform in front of its behaviour, as scene objects
    // do.
    const std::size_t count = 16448;
    std::vector<RecordingBehaviour*> behaviours;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::string name = std::to_string(i);
        GameObject* gameObject =
            static_cast<GameObject*>(CreateObjectOfClass(GameObject::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        gameObject->SetName(name.c_str());
        m_GameObjectIDs.push_back(gameObject->GetInstanceID());
        if (i % 2 == 0)
            gameObject->AddComponentInternal(static_cast<Transform*>(
                CreateObjectOfClass(Transform::kClassID, 0, nullptr, ObjectCreationMode::Registered)));
        // Pointers are collected in creation order, which is the reverse of the order in which the
        // walk visits them.
        behaviours.push_back(AddBehaviourTo(gameObject));
    }
    // Run-time instance IDs count down: the walk meets the last one made first.
    std::reverse(behaviours.begin(), behaviours.end());
    // Applies all the queued joins, so the walk under test starts with every behaviour as a
    // member.
    Tick();

    // The first member destroys members close ahead and far after: some on their own,
    // some with their game objects.
    const std::vector<std::size_t> doomed = {1, 2, 3, 5, 8, 12, 13, 24, 25, 40, count - 1};
    behaviours[0]->onUpdate = [&] {
        behaviours[0]->onUpdate = nullptr;
        for (std::size_t i : doomed)
        {
            if (i % 3 == 0)
                DestroySingleObject(behaviours[i]->GetGameObject());
            else
                DestroySingleObject(behaviours[i]);
        }
    };
    // Holds the survivors in walk order, including the first member, which does the destroying but
    // is not destroyed.
    CallList expected;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (std::find(doomed.begin(), doomed.end(), i) == doomed.end())
            expected.push_back(std::string("Update ") + behaviours[i]->GetName());
    }
    EXPECT_EQ(Tick(), expected);
    // The second tick applies the queued leaves and must make the same calls again. That leaves
    // 16448 - 11 = 16437 members.
    EXPECT_EQ(Tick(), expected);
    EXPECT_EQ(GetBehaviourManager()->GetMemberCount(), count - doomed.size());
}

TEST_F(BehaviourManagerTest, MembersThatDoNotResolveToBehavioursAreSkipped)
{
    RecordingBehaviour* behaviour = AddBehaviour("real");
    // None of these three IDs resolves to a behaviour; this one belongs to a game object. A member
    // that cannot be resolved is skipped but not dropped, so the count below is 1 + 3 = 4.
    GetBehaviourManager()->QueueAdd(behaviour->GetGameObjectInstanceID());
    GetBehaviourManager()->QueueAdd(-2);
    GetBehaviourManager()->QueueAdd(9999);
    EXPECT_EQ(Tick(), CallList{"Update real"});
    EXPECT_EQ(GetBehaviourManager()->GetMemberCount(), 4u);
}

TEST_F(BehaviourManagerTest, AMemberResolvedLateIsCalledUntilItDiesInAWalk)
{
    // A member whose object appears only after it joined: skipped, then resolved and kept
    // across ticks that change nothing, then destroyed by an earlier member mid-walk, in
    // a tick whose joins and leaves were applied just before.
    RecordingBehaviour* walker = AddBehaviour("walker");
    // Joins an ID that has no object yet. It is higher than the walker's run-time ID, so it is
    // visited after the walker.
    GetBehaviourManager()->QueueAdd(9999);
    EXPECT_EQ(Tick(), CallList{"Update walker"});

    // Attaching queues the same ID a second time. The behaviour is still called once per tick, so
    // a repeated join must not make a second member.
    RecordingBehaviour* late = AddBehaviour<RecordingBehaviour>("late", 9999);
    EXPECT_EQ(Tick(), (CallList{"Update walker", "Update late"}));
    EXPECT_EQ(Tick(), (CallList{"Update walker", "Update late"}));

    // The newest object gets the lowest ID and is called first. Its join is applied at the start
    // of the same tick in which "late" is destroyed, so the set of members changes just before a
    // member dies.
    AddBehaviour("joiner");
    walker->onUpdate = [&] {
        walker->onUpdate = nullptr;
        DestroySingleObject(late->GetGameObject());
    };
    EXPECT_EQ(Tick(), (CallList{"Update joiner", "Update walker"}));
    EXPECT_EQ(Tick(), (CallList{"Update joiner", "Update walker"}));
    EXPECT_FALSE(GetBehaviourManager()->IsMember(9999));
}

TEST_F(BehaviourManagerTest, GameObjectActivationMovesBehavioursInAndOut)
{
    RecordingBehaviour* enabled = AddBehaviour("pair");
    GameObject* gameObject = enabled->GetGameObject();
    // Both behaviours report the name of their shared game object, so a second "Update pair" entry
    // would mean that the disabled one had been called too.
    RecordingBehaviour* disabled = AddBehaviourTo(gameObject);
    disabled->SetEnabled(false);
    Tick();

    gameObject->Deactivate(0);
    EXPECT_FALSE(enabled->IsAddedToManager());
    EXPECT_EQ(Tick(), CallList{});

    // Enabling on an inactive game object does not join.
    disabled->SetEnabled(true);
    EXPECT_FALSE(disabled->IsAddedToManager());
    // Disabled again, so that the activation below has to bring back the enabled behaviour and
    // leave this one out.
    disabled->SetEnabled(false);

    gameObject->Activate(0);
    EXPECT_TRUE(enabled->IsAddedToManager());
    EXPECT_FALSE(disabled->IsAddedToManager());
    EXPECT_EQ(Tick(), CallList{"Update pair"});
    EXPECT_EQ(GetBehaviourManager()->GetMemberCount(), 1u);
}

TEST_F(BehaviourManagerTest, AwakeAfterLoadJoinsWithoutMarkingDirty)
{
    RecordingBehaviour* behaviour = AddBehaviour("loaded");
    behaviour->SetEnabled(false);
    behaviour->ClearDirtyBits(Object::kDirtyMask);
    // Sets the field without queuing anything. The behaviour is therefore enabled but not added,
    // and only AwakeAfterLoad can make it join.
    behaviour->SetEnabledFieldOnly(true);
    behaviour->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_EQ(behaviour->GetFlagWord() & Object::kDirtyMask, 0u);
    EXPECT_EQ(Tick(), CallList{"Update loaded"});

    // Without a game object it never joins.
    RecordingBehaviour* loose = static_cast<RecordingBehaviour*>(
        CreateObjectOfClass(RecordingBehaviour::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    loose->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_FALSE(loose->IsAddedToManager());
    DestroySingleObject(loose);
}

TEST_F(BehaviourManagerTest, EachManagerCallsItsOwnOperation)
{
    // Created first, so it has the higher ID and comes after "plain" in the one list that holds
    // both. The update manager calls Update just as the plain behaviour manager does, which is why
    // the first and last cases both contain "Update every".
    AddBehaviour<EveryManagerBehaviour>("every");
    AddBehaviour("plain");
    struct Case
    {
        int slot;
        CallList expected;
    };
    const Case cases[] = {
        {ManagerContext::kBehaviourManager, {"Update plain", "Update every"}},
        {ManagerContext::kFixedBehaviourManager, {"FixedUpdate every"}},
        {ManagerContext::kLateBehaviourManager, {"LateUpdate every"}},
        {ManagerContext::kUpdateManager, {"Update every"}},
    };
    for (const Case& c : cases)
    {
        Calls().clear();
        static_cast<BaseBehaviourManager*>(GetManagerFromContext(c.slot))->Update();
        EXPECT_EQ(Calls(), c.expected) << c.slot;
    }
}

TEST_F(BehaviourManagerTest, TheUpdateManagerStaysEmptyForPlainBehaviours)
{
    AddBehaviour("plain");
    Calls().clear();
    GetUpdateManager()->Update();
    EXPECT_EQ(Calls(), CallList{});
    EXPECT_EQ(GetUpdateManager()->GetMemberCount(), 0u);
}

TEST_F(BehaviourManagerTest, ManagersLiveInTheirSlotsAndAreNotTickingBetweenTicks)
{
    // Pairs each slot with the class ID expected of the manager in it, so a manager created for
    // the wrong slot shows up.
    const std::pair<int, int> slots[] = {{ManagerContext::kBehaviourManager, 7},
                                         {ManagerContext::kFixedBehaviourManager, 46},
                                         {ManagerContext::kLateBehaviourManager, 35},
                                         {ManagerContext::kUpdateManager, 63}};
    for (const auto& [slot, classID] : slots)
    {
        Object* manager = GetManagerFromContext(slot);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->GetClassID(), classID);
        EXPECT_TRUE(manager->IsDerivedFrom(BaseBehaviourManager::kClassID));
        EXPECT_FALSE(static_cast<BaseBehaviourManager*>(manager)->IsTicking());
        // Nothing of a behaviour manager is stored.
        TypeTree tree;
        TypeTreeBuilder builder(tree, 0, manager, 0);
        manager->VirtualTransfer(builder);
        EXPECT_EQ(tree.typeName, "GameManager");
        EXPECT_TRUE(tree.children.empty());
    }
    bool tickingDuringCall = false;
    RecordingBehaviour* behaviour = AddBehaviour("probe");
    // IsTicking can only be seen as true from inside a call, so the behaviour samples it during
    // its own Update.
    behaviour->onUpdate = [&] { tickingDuringCall = GetBehaviourManager()->IsTicking(); };
    Tick();
    EXPECT_TRUE(tickingDuringCall);
    EXPECT_FALSE(GetBehaviourManager()->IsTicking());

    // A level without managers: behaviours still enable and disable.
    DestroySingleObject(GetBehaviourManager());
    EXPECT_EQ(GetBehaviourManager(), nullptr);
    // With no manager to queue into, SetEnabled still has to work, and IsAddedToManager goes on
    // tracking the state.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_TRUE(behaviour->IsAddedToManager());
}

TEST_F(BehaviourManagerTest, EnabledFlagIsStoredAsAnAlignedBoolAfterTheComponent)
{
    RecordingBehaviour* behaviour = AddBehaviour("stored");
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0, behaviour, static_cast<std::int64_t>(sizeof(RecordingBehaviour)));
    behaviour->VirtualTransfer(builder);
    EXPECT_EQ(tree.typeName, "Behaviour");
    ASSERT_EQ(tree.children.size(), 2u);
    EXPECT_EQ(tree.children.front().m_Name, "m_GameObject");
    const TypeTree& enabled = tree.children.back();
    EXPECT_EQ(enabled.m_Name, "m_Enabled");
    EXPECT_EQ(enabled.typeName, "bool");
    EXPECT_EQ(enabled.byteCount, 1);
    EXPECT_EQ(enabled.fieldFlags & kAlignBytesFieldFlag, kAlignBytesFieldFlag);

    // Written and read back through a serialized file; stored data without the field
    // leaves the value alone.
    behaviour->SetEnabled(false);
    // The process ID in the name keeps test processes that run at the same time from sharing a
    // file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("behaviour-test-" + std::to_string(getpid()));
    SerializedFileWriter writer;
    // Object 1 is stored as disabled, the opposite of what a new behaviour starts with, so reading
    // back false shows that the value came from the file.
    writer.AddObject(*behaviour, 1);
    TypeTree withoutEnabled = tree;
    withoutEnabled.children.pop_back();
    // Object 2 has a type tree without m_Enabled, and eight zero bytes that serve the game object
    // reference alone. Its expected value of true is the one the constructor leaves.
    writer.AddObjectData(2, RecordingBehaviour::kClassID, withoutEnabled, Bytes(8, 0), 2);
    std::string error;
    ASSERT_TRUE(writer.WriteToFile(path.string(), error)) << error;

    SerializedFile file;
    ASSERT_TRUE(file.InitializeRead(path.string(), 4096, 2, true, 0));
    for (const auto& [pathID, expected] : {std::pair{1, false}, std::pair{2, true}})
    {
        Object* read = nullptr;
        file.ReadObject(pathID, 0, ObjectCreationMode::Registered, read);
        ASSERT_NE(read, nullptr) << pathID;
        EXPECT_EQ(static_cast<RecordingBehaviour*>(read)->GetEnabled(), expected) << pathID;
        // Reading fills in the fields but does not join; no awake is run here and the object has
        // no game object.
        EXPECT_FALSE(static_cast<RecordingBehaviour*>(read)->IsAddedToManager());
        // These objects are not on a recorded game object, so TearDown would not destroy them.
        DestroySingleObject(read);
    }
    std::filesystem::remove(path);
}
} // namespace
