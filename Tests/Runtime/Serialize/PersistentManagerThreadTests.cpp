#include "Tests/Runtime/Serialize/OutputCapture.h"
#include "Tests/Runtime/Serialize/PersistentManagerTestSupport.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"

#include <climits>
#include <memory>
#include <utility>

namespace
{
constexpr double kWaitSeconds = 20.0;
constexpr int kChainLength = 6;

// A component that runs a test step when its game object lets go of it, in the middle of
// the game object's destruction.
class LeavingComponent : public Component
{
    DECLARE_OBJECT_CLASS(LeavingComponent, Component, 9302)

public:
    LeavingComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

    void SetGameObject(GameObject* gameObject) override
    {
        if (gameObject == nullptr && onLeave)
            std::exchange(onLeave, nullptr)();
        Component::SetGameObject(gameObject);
    }

    static std::function<void()> onLeave;
};
std::function<void()> LeavingComponent::onLeave;

LinkedAsset* Mapped(std::int32_t instanceID)
{
    return static_cast<LinkedAsset*>(FindLoadedObjectByInstanceIDUnlocked(instanceID));
}

class LoadingThreadTest : public PersistentManagerTest
{
protected:
    // "level1": a chain of assets with path IDs 1..n, each pointing at the next.
    void WriteChain(int length)
    {
        DataFolderWriter writer;
        SerializedFileWriter& file = writer.AddFile("level1");
        std::vector<LinkedAsset*> chain;
        for (int i = 0; i < length; ++i)
            chain.push_back(&NewAsset(100 + i, "chain" + std::to_string(i)));
        for (int i = 0; i + 1 < length; ++i)
            chain[i]->m_Link = chain[i + 1];
        for (int i = 0; i < length; ++i)
            file.AddObject(*chain[i], i + 1);
        Write(writer);
    }

    // Runs the work on a loading thread and waits (bounded) for it to end.
    void OnLoadingThread(std::function<void()> work)
    {
        TestThread thread(std::move(work));
        ASSERT_TRUE(thread.WaitDone(kWaitSeconds)) << "the loading thread did not finish";
    }
};
} // namespace

IMPLEMENT_OBJECT_CLASS(LeavingComponent)

TEST_F(LoadingThreadTest, ObjectsReadOnTheLoadingThreadWaitForTheMainThread)
{
    WriteChain(kChainLength);
    std::vector<std::int32_t> ids;
    for (int i = 1; i <= kChainLength; ++i)
        ids.push_back(IDOf("level1", i));
    int result = -1;
    OnLoadingThread([&] { result = Manager().ReadFileObjectsOnLoadThread("level1", nullptr, true, false, nullptr); });
    EXPECT_EQ(result, 0);

    EXPECT_TRUE(Manager().HasThreadLoadedObjects());
    for (std::int32_t id : ids)
        EXPECT_EQ(Mapped(id), nullptr) << "nothing enters the map before the main thread integrates it";

    // A budget of 0 integrates exactly one object per call, in file order.
    for (int i = 0; i < kChainLength; ++i)
    {
        Manager().AwakeThreadLoadedObjects(0.0);
        for (int j = 0; j < kChainLength; ++j)
            EXPECT_EQ(Mapped(ids[j]) != nullptr, j <= i) << "after call " << i << ", object " << j;
    }
    EXPECT_FALSE(Manager().HasThreadLoadedObjects());
    for (int i = 0; i < kChainLength; ++i)
    {
        LinkedAsset* asset = Mapped(ids[i]);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->m_Value, 100 + i);
        EXPECT_EQ(asset->awakeModes, std::vector<int>({3}));
        EXPECT_NE(asset->loadThreadPreparedOn, 0u);
        EXPECT_NE(asset->loadThreadPreparedOn, GetCurrentThreadID()) << "prepared on the thread that read it";
        EXPECT_TRUE(asset->IsPersistent());
        if (i + 1 < kChainLength)
        {
            EXPECT_EQ(asset->m_Link.Resolve(), Mapped(ids[i + 1]));
        }
    }
    EXPECT_EQ(Manager().ReadFileObjectsOnLoadThread("no-such-level", nullptr, true, false, nullptr), 1);
}

TEST_F(LoadingThreadTest, ALargeBudgetIntegratesEverythingAndSlowAwakesAreReported)
{
    WriteChain(3);
    OnLoadingThread([&] { Manager().ReadFileObjectsOnLoadThread("level1", nullptr, true, false, nullptr); });
    LinkedAsset::awakeSleep = 0.035;
    const std::string text = CaptureOutput([&] { Manager().AwakeThreadLoadedObjects(10.0); });
    LinkedAsset::awakeSleep = 0.0;
    EXPECT_FALSE(Manager().HasThreadLoadedObjects());
    EXPECT_EQ(CountOccurrences(text, "Long thread activation time ("), 3) << text;
    EXPECT_NE(text.find("ms) for object chain1 (LinkedAsset)\n"), std::string::npos) << text;
}

TEST_F(LoadingThreadTest, ResolvingAQueuedObjectIntegratesItAtOnce)
{
    WriteChain(3);
    const std::int32_t first = IDOf("level1", 1);
    const std::int32_t second = IDOf("level1", 2);
    // On the loading thread a pointer reads its object without awaking it.
    Object* read = nullptr;
    OnLoadingThread([&] { read = FindOrLoadObjectThreadSafe(second); });
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(Manager().CanLoadObject(second));
    EXPECT_EQ(Mapped(second), nullptr);
    EXPECT_FALSE(Manager().HasThreadLoadedObjects()) << "single reads join the on-demand list";

    // The first object's awake resolves its link to the queued one.
    LinkedAsset::resolveLinkOnAwake = true;
    LinkedAsset* loaded = static_cast<LinkedAsset*>(DereferencePPtr(first));
    LinkedAsset::resolveLinkOnAwake = false;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Mapped(second), read);
    EXPECT_EQ(static_cast<LinkedAsset*>(read)->awakeModes, std::vector<int>({3}));
    EXPECT_EQ(loaded->awakeModes, std::vector<int>({1}));
}

TEST_F(LoadingThreadTest, AwakeAllIntegratesBothListsAndSkipsWhatIsLoaded)
{
    WriteChain(4);
    std::vector<std::int32_t> ids;
    for (int i = 1; i <= 4; ++i)
        ids.push_back(IDOf("level1", i));
    ASSERT_NE(DereferencePPtr(ids[0]), nullptr);
    OnLoadingThread([&] {
        FindOrLoadObjectThreadSafe(ids[3]);
        Manager().ReadObjectsOnLoadThread(ids, true);
    });
    EXPECT_TRUE(Manager().HasThreadLoadedObjects());
    Manager().AwakeAllThreadLoadedObjects();
    EXPECT_FALSE(Manager().HasThreadLoadedObjects());
    for (std::int32_t id : ids)
    {
        ASSERT_NE(Mapped(id), nullptr);
        EXPECT_EQ(Mapped(id)->awakeModes.size(), 1u) << "each object is read and awoken once";
    }
    EXPECT_EQ(Mapped(ids[0])->awakeModes, std::vector<int>({1}));
    EXPECT_EQ(Mapped(ids[3])->awakeModes, std::vector<int>({3}));
}

TEST_F(LoadingThreadTest, AListNamingAnObjectTwiceReadsAndIntegratesItOnce)
{
    WriteChain(3);
    const std::int32_t first = IDOf("level1", 1);
    const std::int32_t second = IDOf("level1", 2);
    OnLoadingThread([&] { Manager().ReadObjectsOnLoadThread({first, second, first, second, first}, true); });
    Manager().AwakeThreadLoadedObjects(1000.0);
    EXPECT_FALSE(Manager().HasThreadLoadedObjects());
    for (std::int32_t id : {first, second})
    {
        ASSERT_NE(Mapped(id), nullptr);
        EXPECT_EQ(Mapped(id)->awakeModes, std::vector<int>({3})) << "read and awoken once";
    }
}

TEST_F(LoadingThreadTest, PreallocatedReadsComputeIDsFromPathIDs)
{
    DataFolderWriter writer;
    SerializedFileWriter& file = writer.AddFile("level2");
    LinkedAsset& first = NewAsset(1);
    LinkedAsset& second = NewAsset(2);
    LinkedAsset& seventh = NewAsset(7);
    first.m_Link = &seventh;
    file.AddObject(first, 1);
    file.AddObject(second, 2);
    file.AddObject(seventh, 7);
    Write(writer);
    // Five IDs given out make the highest ID 10.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(IDOf("other", i), 2 * i);

    OnLoadingThread([&] { Manager().ReadFileObjectsOnLoadThread("level2", nullptr, true, true, nullptr); });
    Manager().AwakeThreadLoadedObjects(10.0);
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{14, 1}, {16, 2}, {26, 7}};
    for (const auto& [id, value] : expected)
    {
        LinkedAsset* asset = Mapped(id);
        ASSERT_NE(asset, nullptr) << id;
        EXPECT_EQ(asset->m_Value, value);
        EXPECT_FALSE(asset->IsPersistent()) << "objects of a preallocated read do not belong to the file";
        EXPECT_FALSE(Manager().IsFileInstanceID(id));
    }
    EXPECT_EQ(Mapped(14)->m_Link.GetInstanceID(), 26) << "pointers inside the file use the range";
    EXPECT_EQ(IDOf("other", 6), 28) << "the highest ID moved to the end of the range";
}

TEST_F(LoadingThreadTest, PreallocationRefusesPathIDsThatGiveNoValidID)
{
    DataFolderWriter writer;
    SerializedFileWriter& file = writer.AddFile("level3");
    const std::vector<std::int32_t> pathIDs = {-8, -1, 3, INT32_MAX / 2, INT32_MAX};
    for (std::int32_t pathID : pathIDs)
        file.AddObject(NewAsset(pathID), pathID);
    Write(writer);
    ASSERT_EQ(IDOf("other", 1), 2);

    std::string text;
    OnLoadingThread([&] {
        text = CaptureOutput([&] { Manager().ReadFileObjectsOnLoadThread("level3", nullptr, true, true, nullptr); });
    });
    Manager().AwakeThreadLoadedObjects(10.0);
    EXPECT_EQ(CountOccurrences(text, "gets no instance ID and is not read"), 4) << text;

    // Only path ID 3 is read: first ID 4, so its ID is 10; the others would lie below
    // the range (other files' IDs, run-time IDs) or beyond the last ID.
    std::vector<LinkedAsset*> live = LinkedAsset::Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->GetInstanceID(), 10);
    EXPECT_EQ(live[0]->m_Value, 3);
    EXPECT_EQ(IDOf("other", 2), 12);
}

TEST_F(LoadingThreadTest, TheMainThreadIntegratesWhileTheLoadingThreadReads)
{
    constexpr int kObjects = 300;
    WriteChain(kObjects);
    std::vector<std::int32_t> ids;
    for (int i = 1; i <= kObjects; ++i)
        ids.push_back(IDOf("level1", i));

    TestThread thread([&] { Manager().ReadFileObjectsOnLoadThread("level1", nullptr, true, false, nullptr); });
    // Each frame spends at most 1 ms and never waits for the loading thread.
    const bool all = WaitFor(
        [&] {
            Manager().AwakeThreadLoadedObjects(0.001);
            return thread.WaitDone(0) && !Manager().HasThreadLoadedObjects();
        },
        kWaitSeconds);
    ASSERT_TRUE(all) << "integration did not finish";
    for (int i = 0; i < kObjects; ++i)
    {
        LinkedAsset* asset = Mapped(ids[i]);
        ASSERT_NE(asset, nullptr) << i;
        EXPECT_EQ(asset->m_Value, 100 + i);
        EXPECT_EQ(asset->awakeModes, std::vector<int>({3})) << i;
        if (i + 1 < kObjects)
        {
            EXPECT_EQ(asset->m_Link.Resolve(), Mapped(ids[i + 1])) << i;
        }
    }
}

// The loading thread is held inside a batch, after two of its four objects are read. The
// awakes resolve their links: a frame that took a read object of the open batch would
// resolve the object being read and wait for the stream lock, which the held loading
// thread keeps until the gate gives up.
TEST_F(LoadingThreadTest, TheBudgetedStepWaitsUntilTheWholeBatchIsRead)
{
    constexpr int kObjects = 4;
    WriteChain(kObjects);
    std::vector<std::int32_t> ids;
    for (int i = 1; i <= kObjects; ++i)
        ids.push_back(IDOf("level1", i));

    struct Batch
    {
        const char* name;
        std::function<void(PersistentManager&, const std::vector<std::int32_t>&)> read;
    };
    const std::vector<Batch> batches = {
        {"listed objects", [](PersistentManager& manager, const std::vector<std::int32_t>& list) {
             manager.ReadObjectsOnLoadThread(list, true);
         }},
        {"a whole file", [](PersistentManager& manager, const std::vector<std::int32_t>&) {
             manager.ReadFileObjectsOnLoadThread("level1", nullptr, true, false, nullptr);
         }},
    };
    for (const Batch& batch : batches)
    {
        SCOPED_TRACE(batch.name);
        LinkedAsset::loadThreadGate.Reset();
        LinkedAsset::loadThreadGate.Arm(102);
        LinkedAsset::resolveLinkOnAwake = true;
        {
            TestThread thread([&] { batch.read(Manager(), ids); });
            ASSERT_TRUE(LinkedAsset::loadThreadGate.WaitArrived(kWaitSeconds));
            EXPECT_TRUE(Manager().HasThreadLoadedObjects());
            Manager().AwakeThreadLoadedObjects(10.0);
            for (std::int32_t id : ids)
                EXPECT_EQ(Mapped(id), nullptr) << "integrated while its batch is being read";
            LinkedAsset::loadThreadGate.Open();
            ASSERT_TRUE(thread.WaitDone(kWaitSeconds));
        }
        EXPECT_FALSE(LinkedAsset::loadThreadGate.TimedOut()) << "the frame waited for the loading thread";
        LinkedAsset::resolveLinkOnAwake = false;

        // Once the batch is read its objects are ready, in order, one per call at budget 0.
        Manager().AwakeThreadLoadedObjects(0.0);
        EXPECT_NE(Mapped(ids[0]), nullptr);
        EXPECT_EQ(Mapped(ids[1]), nullptr);
        Manager().AwakeThreadLoadedObjects(10.0);
        EXPECT_FALSE(Manager().HasThreadLoadedObjects());
        for (int i = 0; i < kObjects; ++i)
        {
            LinkedAsset* asset = Mapped(ids[i]);
            ASSERT_NE(asset, nullptr) << i;
            EXPECT_EQ(asset->awakeModes, std::vector<int>({3})) << i;
            if (i + 1 < kObjects)
            {
                EXPECT_EQ(asset->m_Link.Resolve(), Mapped(ids[i + 1])) << i;
            }
        }
        // Unloaded again for the next batch.
        EnterObjectLock();
        for (LinkedAsset* asset : LinkedAsset::Live())
            DeleteObjectWithAllocator(asset);
        LeaveObjectLock();
    }
}

// Whether anything waits in the timed list is answered without the integration lock;
// the answer must follow every way a node leaves the list.
TEST_F(LoadingThreadTest, TheTimedListAnswerFollowsEveryChange)
{
    WriteChain(3);
    std::vector<std::int32_t> ids;
    for (int i = 1; i <= 3; ++i)
        ids.push_back(IDOf("level1", i));
    EXPECT_FALSE(Manager().HasThreadLoadedObjects());

    // A listed object the file does not hold leaves no node behind.
    OnLoadingThread([&] { Manager().ReadObjectsOnLoadThread({IDOf("level1", 99)}, true); });
    EXPECT_FALSE(Manager().HasThreadLoadedObjects());

    OnLoadingThread([&] { Manager().ReadObjectsOnLoadThread(ids, true); });
    EXPECT_TRUE(Manager().HasThreadLoadedObjects());
    // The first taken on demand: the next becomes the first of the budgeted step.
    Object* first = DereferencePPtr(ids[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, Mapped(ids[0]));
    Manager().AwakeThreadLoadedObjects(0.0);
    EXPECT_NE(Mapped(ids[1]), nullptr);
    EXPECT_EQ(Mapped(ids[2]), nullptr);
    EXPECT_TRUE(Manager().HasThreadLoadedObjects());
    // The last taken on demand empties the list.
    EXPECT_NE(DereferencePPtr(ids[2]), nullptr);
    EXPECT_FALSE(Manager().HasThreadLoadedObjects());

    // While the main thread integrates everything (holding the integration lock), the
    // loading thread's question is still answered at once.
    EnterObjectLock();
    for (LinkedAsset* asset : LinkedAsset::Live())
        DeleteObjectWithAllocator(asset);
    LeaveObjectLock();
    OnLoadingThread([&] { Manager().ReadObjectsOnLoadThread(ids, true); });
    LinkedAsset::awakeGate.Arm(100);
    bool answered = false;
    bool answer = false;
    {
        TestThread loadingThread([&] {
            if (!LinkedAsset::awakeGate.WaitArrived(kWaitSeconds))
                return;
            answer = Manager().HasThreadLoadedObjects();
            answered = true;
            LinkedAsset::awakeGate.Open();
        });
        Manager().AwakeAllThreadLoadedObjects();
        ASSERT_TRUE(loadingThread.WaitDone(kWaitSeconds));
    }
    EXPECT_TRUE(answered);
    EXPECT_FALSE(LinkedAsset::awakeGate.TimedOut()) << "the question waited for the integration lock";
    EXPECT_TRUE(answer) << "two objects were still waiting when the first was awoken";
    EXPECT_FALSE(Manager().HasThreadLoadedObjects());
    for (std::int32_t id : ids)
        EXPECT_NE(Mapped(id), nullptr);
}

// Destroying a game object of a file detaches its components from their file while the
// object lock is held. A loading thread that starts reading meanwhile takes the stream lock
// and then the object lock; the destruction must hold the stream lock from its start, or
// the two wait for each other for ever. The destruction runs on a thread of its own, so a
// dead-lock fails the test (and ends the program) instead of hanging it.
TEST_F(LoadingThreadTest, DestroyingAFileGameObjectKeepsTheLoadingThreadOutUntilItIsDone)
{
    LeavingComponent::RegisterClass();
    RegisterAllClasses();
    {
        DataFolderWriter writer;
        auto* gameObject = static_cast<GameObject*>(
            CreateObjectOfClass(GameObject::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        auto* component = static_cast<LeavingComponent*>(
            CreateObjectOfClass(LeavingComponent::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        gameObject->AddComponentInternal(component);
        SerializedFileWriter& prefab = writer.AddFile("prefab");
        prefab.AddObject(*gameObject, 1);
        prefab.AddObject(*component, 2);
        writer.AddFile("level1").AddObject(NewAsset(500, "read meanwhile"), 1);
        Write(writer);
        DestroySingleObject(gameObject);
    }
    auto* loaded = dynamic_cast<GameObject*>(Manager().LoadObject(IDOf("prefab", 1)));
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsPersistent());
    const std::int32_t componentID = IDOf("prefab", 2);
    ASSERT_NE(FindLoadedObjectByInstanceID(componentID), nullptr) << "loaded with its game object";
    const std::int32_t assetID = IDOf("level1", 1);

    LinkedAsset::loadThreadGate.Arm(500);
    std::unique_ptr<TestThread> loading;
    bool readDuringDestruction = false;
    LeavingComponent::onLeave = [&] {
        loading = std::make_unique<TestThread>([&] { Manager().ReadObjectOnLoadThread(assetID); });
        // The read must wait until the destruction is over: it never gets into the file.
        readDuringDestruction = LinkedAsset::loadThreadGate.WaitArrived(0.2);
        LinkedAsset::loadThreadGate.Open();
    };
    {
        TestThread destroying([&] { DestroySingleObject(loaded); });
        ASSERT_TRUE(destroying.WaitDone(kWaitSeconds)) << "the destruction and the loading thread dead-locked";
    }
    EXPECT_FALSE(readDuringDestruction) << "the loading thread read while a file object was being destroyed";
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(loading->WaitDone(kWaitSeconds));
    loading.reset();
    EXPECT_FALSE(LinkedAsset::loadThreadGate.TimedOut());
    EXPECT_EQ(FindLoadedObjectByInstanceID(componentID), nullptr) << "the component went with its game object";
    EXPECT_FALSE(Manager().CanLoadObject(IDOf("prefab", 1))) << "destroyed in its file";

    Manager().AwakeAllThreadLoadedObjects();
    ASSERT_NE(Mapped(assetID), nullptr);
    EXPECT_EQ(Mapped(assetID)->m_Value, 500);
}
