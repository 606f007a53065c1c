#pragma once
// A proxy server for tests, on our peer layer. A game server connects and asks for relaying
// (80); the proxy answers with a relay port of its own numbering (or 0 when told to). A
// client connects and names its server (76) by the server's address as the proxy sees it or
// by the proxy's address and relay port; from then on what the client sends behind 77 goes
// to the server as 79 with the client's address, and what the server sends behind 78 goes
// to the client. A client that leaves is announced to its server (18 inside 79); a server
// that leaves takes its clients' connections with it. Tests start it on a free loopback
// port, poll it from their bounded waits, and can give it a password.

#include "Runtime/Network/NetworkPeer.h"
#include "Runtime/Network/ProxyMessages.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class TestProxy
{
public:
    TestProxy();
    ~TestProxy();

    // Listens on a free port; false when the peer cannot start.
    bool Start();
    void Stop();
    SystemAddress GetAddress() const;
    uint16_t GetPort() const { return m_Port; }
    // Takes and relays every packet received.
    void Poll();

    // The password servers and clients must give to connect (empty: none).
    void SetPassword(const std::string& password);
    // Misbehaviour: answer every relay set-up with port 0 (none available).
    void SetNoRelayPorts(bool none) { m_NoRelayPorts = none; }
    // Closes the connection to the address with a notice.
    void Drop(const SystemAddress& target);
    void SendRaw(const SystemAddress& target, const std::vector<uint8_t>& bytes);
    bool IsConnected(const SystemAddress& address) const { return m_Peer->IsConnected(address); }

    // The first relay port given; the next server gets the next one.
    static constexpr uint16_t kFirstRelayPort = 40000;
    struct Packet
    {
        SystemAddress sender;
        std::vector<uint8_t> data;
    };
    // Every packet a client sent for its server (77), as it arrived.
    const std::vector<Packet>& ClientPackets() const { return m_ClientPackets; }
    // Every packet handed to a server (79), as sent.
    const std::vector<Packet>& RelayedToServers() const { return m_RelayedToServers; }
    // The clients' inits (76), and how many named no server the proxy relays for.
    const std::vector<ProxyClientInit>& ClientInits() const { return m_ClientInits; }
    int RefusedClients() const { return m_RefusedClients; }
    size_t ServerCount() const { return m_Servers.size(); }

private:
    void SetUpRelay(const NetworkPacket& packet);
    void JoinClient(const NetworkPacket& packet);
    void RelayToServer(const SystemAddress& client, const uint8_t* data, size_t length);
    void RelayToClient(const NetworkPacket& packet);
    void Disconnected(const SystemAddress& address);
    void Send(const BitStream& stream, const SystemAddress& target);

    std::unique_ptr<NetworkPeer> m_Peer;
    uint16_t m_Port = 0;
    bool m_NoRelayPorts = false;
    // Servers by their address, with their relay ports; clients with their servers.
    std::map<SystemAddress, uint16_t> m_Servers;
    std::map<SystemAddress, SystemAddress> m_Clients;
    uint16_t m_NextRelayPort = kFirstRelayPort;
    std::vector<Packet> m_ClientPackets;
    std::vector<Packet> m_RelayedToServers;
    std::vector<ProxyClientInit> m_ClientInits;
    int m_RefusedClients = 0;
};
