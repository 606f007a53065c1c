/*
 * Steps several network managers by hand in one process: a test makes managers, and PollUntil
 * polls them in turn until a condition holds or the CPU time budget runs out. Poll puts the
 * manager it steps into the single manager slot and empties the slot afterwards. Received and
 * Logged search logs shared by the whole test, so neither tells which manager an entry came from.
 */
#include "Tests/Runtime/Network/NetworkManagerFixture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"
#include "Tests/TestSupport/ChildProgress.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <unistd.h>

#include <chrono>
#include <thread>

void NetworkManagerTest::SetUp()
{
    StartObjectModelForTests(&NetworkMessageRecorder::InitializeClass);
    RegisterENetNetworkPeer();
    // The message log and the pause flag are statics that outlive a test. Without this reset an
    // entry left by an earlier test could satisfy Received.
    NetworkMessageRecorder::Messages().clear();
    NetworkMessageRecorder::PauseQueueOnConnect() = false;
    m_Reports = std::make_unique<ReportRecorder>();
    m_Listener = &CreateGameObject("Listener", "NetworkMessageRecorder", nullptr);
}

void NetworkManagerTest::TearDown()
{
    SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
    for (NetworkManager* manager : m_Managers)
        DestroySingleObject(manager);
    m_Managers.clear();
    DestroyGameObjectHierarchyImmediate(*m_Listener);
    // Released last, so reports made while the managers and the listener are destroyed still have
    // a recorder.
    m_Reports.reset();
}

NetworkManager& NetworkManagerTest::MakeManager()
{
    auto* manager = static_cast<NetworkManager*>(
        CreateObjectOfClass(NetworkManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    // The lambdas read the fixture's members at each call, so a test moves time for its managers
    // by changing m_Seconds or m_Realtime.
    manager->SetClocks([this] { return m_Realtime; }, [this] { return m_Seconds; });
    m_Managers.push_back(manager);
    return *manager;
}

void NetworkManagerTest::Poll(NetworkManager& manager)
{
    SetManagerInContext(ManagerContext::kNetworkManager, &manager);
    manager.PollNetwork();
    SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
}

bool NetworkManagerTest::PollUntil(const std::function<bool()>& condition)
{
    ChildProgress progress(getpid(), std::chrono::seconds(30));
    while (progress.Continues())
    {
        // The polls come before the first check, so each manager gets at least one round even if
        // the condition already holds.
        for (NetworkManager* manager : m_Managers)
            Poll(*manager);
        PollOthers();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // This failure doesn't end the test by itself; callers that can't go on wrap the result in
    // ASSERT_TRUE.
    ADD_FAILURE() << "the condition never held: " << progress.Why();
    return false;
}

NetworkManager& NetworkManagerTest::StartServer(int connections, const std::string& password)
{
    NetworkManager& server = MakeManager();
    EXPECT_EQ(server.InitializeServer(connections, 0), 0);
    server.SetIncomingPassword(password);
    return server;
}

NetworkManager& NetworkManagerTest::JoinedClient(NetworkManager& server, const std::string& password)
{
    NetworkManager& client = MakeManager();
    EXPECT_EQ(client.Connect("127.0.0.1", PortOf(server), 0, password), 0);
    // The result is dropped, so a client that never joined is still returned, with the failure
    // already recorded.
    PollUntil([&] { return client.IsClient(); });
    return client;
}

bool NetworkManagerTest::Received(const std::string& message, int value) const
{
    for (const auto& entry : NetworkMessageRecorder::Messages())
        if (entry.first == message && entry.second == value)
            return true;
    return false;
}

bool NetworkManagerTest::Logged(const std::string& fragment) const
{
    for (const std::string& message : m_Reports->Messages())
        if (message.find(fragment) != std::string::npos)
            return true;
    return false;
}
