/*
 * Gives the persistent manager tests their tools: an asset class that records its awakes, gates
 * that hold a thread at a chosen point, a thread wrapper and a fixture with its own folder and
 * manager per test. A test makes assets in memory, Write stores them in the folder and frees them,
 * and Load brings them back through the manager. Each asset enters a locked set when constructed
 * and leaves it when destroyed, and TearDown frees whatever that set still holds. The switches,
 * gates and probe are static, so SetUp puts them back before each test.
 */
#include "Tests/Runtime/Serialize/PersistentManagerTestSupport.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

namespace
{
std::mutex gLiveLock;
std::set<LinkedAsset*>& LiveAssets()
{
    static std::set<LinkedAsset*> live;
    return live;
}
} // namespace

std::atomic<double> LinkedAsset::awakeSleep{0.0};
std::atomic<bool> LinkedAsset::resolveLinkOnAwake{false};
TestGate LinkedAsset::loadThreadGate;
TestGate LinkedAsset::awakeGate;
std::int32_t LinkedAsset::probeInstanceID = 0;
std::vector<LinkedAsset::ProbeAnswer> LinkedAsset::probeAnswers;

template <class TransferFunction>
void LinkedAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Link, "m_Link");
    transfer.Transfer(m_Lazy, "m_Lazy");
    // The probe runs inside a read because a pointer can only be translated relative to the file
    // being read. ID 0 means no probe, so a null pointer cannot be probed this way.
    if (transfer.IsReading() && probeInstanceID != 0)
    {
        ProbeAnswer answer;
        answer.known = InstanceIDToFileAndPathID(probeInstanceID, answer.fileID, answer.pathID);
        probeAnswers.push_back(answer);
    }
}

IMPLEMENT_OBJECT_CLASS(LinkedAsset)
IMPLEMENT_OBJECT_SERIALIZE(LinkedAsset)

LinkedAsset::LinkedAsset(BaseAllocator* allocator, ObjectCreationMode mode) : Object(allocator, mode)
{
    std::lock_guard<std::mutex> guard(gLiveLock);
    LiveAssets().insert(this);
}

LinkedAsset::~LinkedAsset()
{
    std::lock_guard<std::mutex> guard(gLiveLock);
    LiveAssets().erase(this);
}

void TestGate::Arm(std::int32_t value)
{
    // The value is stored before the gate is armed, so a thread that sees it armed also sees the
    // value to compare with.
    m_Value = value;
    m_Armed = true;
}

void TestGate::Pass(std::int32_t value)
{
    if (!m_Armed.load() || m_Value.load() != value)
        return;
    // Arrival is announced before the wait, or WaitArrived could not see a thread that is being
    // held. Once opened, the gate lets later passes straight through until Reset.
    m_Arrived = true;
    if (!WaitFor([this] { return m_Open.load(); }, kHoldSeconds))
        m_TimedOut = true;
}

bool TestGate::WaitArrived(double seconds)
{
    return WaitFor([this] { return m_Arrived.load(); }, seconds);
}

void TestGate::Reset()
{
    m_Armed = false;
    m_Value = 0;
    m_Arrived = false;
    m_Open = false;
    m_TimedOut = false;
}

void LinkedAsset::AwakeAfterLoad(AwakeMode mode)
{
    // Recorded ahead of the gate, so a test that has seen the thread arrive there can already read
    // the mode.
    awakeModes.push_back(static_cast<int>(mode));
    awakeGate.Pass(m_Value);
    if (awakeSleep.load() > 0)
        ThreadSleep(awakeSleep.load());
    if (resolveLinkOnAwake.load())
        m_Link.Resolve();
}

void LinkedAsset::AwakeOnLoadThread()
{
    loadThreadPreparedOn = GetCurrentThreadID();
    loadThreadGate.Pass(m_Value);
}

std::vector<LinkedAsset*> LinkedAsset::Live()
{
    std::lock_guard<std::mutex> guard(gLiveLock);
    // Hands out a copy: deleting an asset takes the same lock and edits the set, so a caller could
    // not delete while walking the set itself.
    return std::vector<LinkedAsset*>(LiveAssets().begin(), LiveAssets().end());
}

TestThread::TestThread(std::function<void()> work) : m_Work(std::move(work))
{
    // Started in the body, when all members are constructed, because Entry uses m_Work and m_Done
    // at once.
    m_Thread.Run(&TestThread::Entry, this);
}

TestThread::~TestThread()
{
    // A thread that never ends is a deadlock: end the test program rather than hang.
    if (!WaitDone(kStuckThreadSeconds))
    {
        std::fprintf(stderr, "a test thread did not end within %.0f s\n", kStuckThreadSeconds);
        std::abort();
    }
    // m_Done is set shortly before Entry returns, so the thread must still be joined before its
    // members go.
    m_Thread.WaitForExit();
}

void* TestThread::Entry(void* self)
{
    TestThread& thread = *static_cast<TestThread*>(self);
    thread.m_Work();
    thread.m_Done = true;
    return nullptr;
}

bool TestThread::WaitDone(double seconds)
{
    return WaitFor([this] { return m_Done.load(); }, seconds);
}

bool WaitFor(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the clock, so it gets one try even with a wait of zero
    // seconds.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ThreadSleep(0.001);
    }
    return true;
}

void PersistentManagerTest::SetUp()
{
    LinkedAsset::RegisterClass();
    LinkedAsset::awakeSleep = 0.0;
    LinkedAsset::resolveLinkOnAwake = false;
    LinkedAsset::loadThreadGate.Reset();
    LinkedAsset::awakeGate.Reset();
    LinkedAsset::probeInstanceID = 0;
    LinkedAsset::probeAnswers.clear();
    std::string pattern = (std::filesystem::temp_directory_path() / "persistent-manager-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so afterwards the pattern is the folder's name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Folder = pattern;
    m_PreviousBaseFolder = GetBaseFolder();
    SetBaseFolder(m_Folder);
    m_Manager = std::make_unique<PlayerPersistentManager>();
}

void PersistentManagerTest::TearDown()
{
    for (LinkedAsset* source : m_Sources)
        DestroySingleObject(source);
    m_Sources.clear();
    // Queued loading-thread objects go with the manager; loaded ones are freed here.
    m_Manager.reset();
    EnterObjectLock();
    // Live returns a copy, which stays valid while each deletion removes its asset from the set.
    for (LinkedAsset* asset : LinkedAsset::Live())
        DeleteObjectWithAllocator(asset);
    LeaveObjectLock();
    SetBaseFolder(m_PreviousBaseFolder);
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
}

LinkedAsset& PersistentManagerTest::NewAsset(std::int32_t value, const std::string& name)
{
    auto* asset = static_cast<LinkedAsset*>(CreateObjectOfClass(LinkedAsset::kClassID, 0, nullptr,
                                                                ObjectCreationMode::Registered));
    // The fixture owns the asset: the returned reference is good until Write or TearDown destroys
    // it.
    asset->m_Value = value;
    asset->m_Name = name;
    m_Sources.push_back(asset);
    return *asset;
}

void PersistentManagerTest::Write(DataFolderWriter& writer)
{
    std::string error;
    // A failure here returns from Write at once and leaves the assets in m_Sources, where TearDown
    // frees them.
    ASSERT_TRUE(writer.Write(m_Folder, error)) << error;
    for (LinkedAsset* source : m_Sources)
        DestroySingleObject(source);
    m_Sources.clear();
}

LinkedAsset* PersistentManagerTest::Load(const std::string& path, std::int32_t pathID)
{
    // The cast is unchecked, so the path ID must name a LinkedAsset; null passes through.
    return static_cast<LinkedAsset*>(DereferencePPtr(IDOf(path, pathID)));
}

std::int32_t PersistentManagerTest::IDOf(const std::string& path, std::int32_t pathID)
{
    return m_Manager->InstanceIDForPathAndFileID(path, pathID);
}
