#pragma once
// Data folders written by our writer, a small asset class with pointers, and a fixture
// that runs a player persistent manager over a fresh data folder for each test.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/LazyObjectPtr.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/DataWriter/DataFolderWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A point in code where a thread stops until the test lets it go. Armed for one asset
// value; every stop is bounded by kHoldSeconds, after which the thread goes on and the
// gate reports that nothing opened it.
class TestGate
{
public:
    static constexpr double kHoldSeconds = 10.0;

    void Arm(std::int32_t value);
    // At the point: stops when armed for this value, until Open or kHoldSeconds.
    void Pass(std::int32_t value);
    // Waits at most the given time for a thread to stop at the gate.
    bool WaitArrived(double seconds);
    void Open() { m_Open = true; }
    bool TimedOut() const { return m_TimedOut.load(); }
    void Reset();

private:
    std::atomic<bool> m_Armed{false};
    std::atomic<std::int32_t> m_Value{0};
    std::atomic<bool> m_Arrived{false};
    std::atomic<bool> m_Open{false};
    std::atomic<bool> m_TimedOut{false};
};

// An asset with a value, a name and two pointers; it records how it was awoken.
class LinkedAsset : public Object
{
    DECLARE_OBJECT_CLASS(LinkedAsset, Object, 9301)
    DECLARE_OBJECT_SERIALIZE()

public:
    LinkedAsset(BaseAllocator* allocator, ObjectCreationMode mode);
    ~LinkedAsset() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void AwakeOnLoadThread() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { m_Name = name; }

    std::int32_t m_Value = 0;
    std::string m_Name;
    PPtr<Object> m_Link;
    LazyObjectPtr<Object> m_Lazy;

    std::vector<int> awakeModes;
    ThreadID loadThreadPreparedOn = 0;

    // Every awake sleeps this long (seconds), and resolves m_Link when asked.
    static std::atomic<double> awakeSleep;
    static std::atomic<bool> resolveLinkOnAwake;
    // Stop points in the loading thread's preparation and in the main thread's awake.
    static TestGate loadThreadGate;
    static TestGate awakeGate;
    // While an asset is read, the pointer to this instance ID is also translated as if
    // written into the file being read; the answers are kept in probeAnswers.
    struct ProbeAnswer
    {
        bool known;
        std::int32_t fileID;
        std::int32_t pathID;
    };
    static std::int32_t probeInstanceID;
    static std::vector<ProbeAnswer> probeAnswers;
    // Live assets, so that the fixture frees whatever a test leaves behind.
    static std::vector<LinkedAsset*> Live();
};

// Runs a function on an engine thread; the destructor waits for it to end, and ends the
// program when it does not within kStuckThreadSeconds.
class TestThread
{
public:
    static constexpr double kStuckThreadSeconds = 60.0;

    explicit TestThread(std::function<void()> work);
    ~TestThread();
    // Waits at most the given time; true when the function has returned.
    bool WaitDone(double seconds);

private:
    static void* Entry(void* self);
    std::function<void()> m_Work;
    std::atomic<bool> m_Done{false};
    Thread m_Thread;
};

// Polls the condition until it holds or the time runs out.
bool WaitFor(const std::function<bool()>& condition, double seconds);

class PersistentManagerTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new in-memory asset for the writer; freed once written.
    LinkedAsset& NewAsset(std::int32_t value, const std::string& name = std::string());
    // Writes the files into the data folder, then frees the in-memory assets.
    void Write(DataFolderWriter& writer);
    std::string PathInFolder(const std::string& name) const { return m_Folder + "/" + name; }

    LinkedAsset* Load(const std::string& path, std::int32_t pathID);
    std::int32_t IDOf(const std::string& path, std::int32_t pathID);

    PlayerPersistentManager& Manager() { return *m_Manager; }

    std::string m_Folder;
    std::string m_PreviousBaseFolder;
    std::unique_ptr<PlayerPersistentManager> m_Manager;
    std::vector<LinkedAsset*> m_Sources;
};
