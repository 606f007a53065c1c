#pragma once
// Peers on 127.0.0.1 for the peer tests: each starts on a free port, and waits for packets
// are bounded by this process's own CPU time (the peers' service threads run in it), so a
// loaded machine slows them without failing them.

#include "Runtime/Network/NetworkPeer.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"
#include "Tests/TestSupport/ChildProgress.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

inline std::unique_ptr<ENetNetworkPeer> StartedPeer(int maxConnections, int maxIncoming = 0)
{
    auto peer = std::make_unique<ENetNetworkPeer>();
    EXPECT_TRUE(peer->Startup(maxConnections, 1, 0));
    peer->SetMaximumIncomingConnections(maxIncoming);
    return peer;
}

inline uint16_t PortOf(const NetworkPeer& peer)
{
    return peer.GetInternalID().port;
}

// Takes packets from the peer until one matches; the others are kept in `skipped`.
inline std::unique_ptr<NetworkPacket> WaitForPacket(NetworkPeer& peer,
                                                    const std::function<bool(const NetworkPacket&)>& wanted,
                                                    std::vector<std::unique_ptr<NetworkPacket>>* skipped = nullptr)
{
    ChildProgress progress(getpid(), std::chrono::seconds(30));
    while (progress.Continues())
    {
        while (std::unique_ptr<NetworkPacket> packet = peer.ReceiveIgnoreRPC())
        {
            if (wanted(*packet))
                return packet;
            if (skipped)
                skipped->push_back(std::move(packet));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "no packet came: " << progress.Why();
    return nullptr;
}

inline std::unique_ptr<NetworkPacket> WaitForID(NetworkPeer& peer, uint8_t id)
{
    return WaitForPacket(peer, [id](const NetworkPacket& packet) { return !packet.data.empty() && packet.data[0] == id; });
}

// Connects the client to the server and waits for both ends to see the connection.
inline void Join(NetworkPeer& server, NetworkPeer& client, const std::string& password = "")
{
    ASSERT_TRUE(client.Connect("127.0.0.1", PortOf(server), password));
    ASSERT_NE(WaitForID(client, kIDConnectionRequestAccepted), nullptr);
    ASSERT_NE(WaitForID(server, kIDNewIncomingConnection), nullptr);
}
