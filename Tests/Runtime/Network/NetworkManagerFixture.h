#pragma once
// Network managers on loopback peers in one process, with a recorder of the network
// messages. Each manager is polled in turn with itself in the manager slot (as the player
// has it); waits are bounded by this process's own CPU time.

#include "Runtime/Network/NetworkManager.h"
#include "Tests/Runtime/Network/NetworkMessageRecorder.h"
#include "Tests/Runtime/Network/TestServerPeer.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NetworkManagerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // Work done on every round of PollUntil after the managers' polls (test servers).
    virtual void PollOthers() {}
    void TearDown() override;

    // A new manager on the registered ENet peer, on the fixture's clocks.
    NetworkManager& MakeManager();
    void Poll(NetworkManager& manager);
    // Polls every manager until the condition holds; fails the test when it never does.
    bool PollUntil(const std::function<bool()>& condition);
    // A server on a free port with `connections` connections.
    NetworkManager& StartServer(int connections = 4, const std::string& password = "");
    // A client that connected to the server and received its player ID.
    NetworkManager& JoinedClient(NetworkManager& server, const std::string& password = "");
    uint16_t PortOf(const NetworkManager& manager) const { return uint16_t(manager.GetPort()); }
    bool Received(const std::string& message, int value) const;
    bool Logged(const std::string& fragment) const;
    void ClearReports()
    {
        m_Reports.reset();
        m_Reports = std::make_unique<ReportRecorder>();
    }

    double m_Realtime = 0.0;
    std::time_t m_Seconds = 1000;
    std::vector<NetworkManager*> m_Managers;
    std::unique_ptr<ReportRecorder> m_Reports;
    class GameObject* m_Listener = nullptr;
};
