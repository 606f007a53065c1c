#pragma once
// The peer on ENet 1.3.17. A started peer is an ENet host with one slot more than asked
// for, so that a full server can still answer a connection with 17 rather than silence;
// the incoming limit is ours. A thread per started peer services the host, waking on its
// socket, so connections keep their acknowledgements and pings while the main thread is
// busy. The thread that takes packets reads the socket itself when nothing is waiting (the
// service thread then leaves the socket to it while it keeps doing so), and Flush sends
// from the calling thread, so a call and its answer pass no thread hand-off.
// Our handshake on the control channel checks the password by challenge and answer, tells
// each side its address as the other saw it and the clocks' offset, and (on a secure
// server) agrees the keys that seal the connection.
//
// Channels: 0 carries reliable ordered and unreliable sequenced packets, 1 reliable and
// unreliable ones, 2 our control traffic.

#include "Runtime/Network/NetworkPeer.h"

#include <functional>
#include <memory>

// Called on the thread servicing the host with every UDP datagram the host receives,
// before ENet reads it: tests look at what crosses the wire with it, or alter it in transit.
typedef std::function<void(uint8_t* data, size_t length)> DatagramObserver;

class ENetNetworkPeer : public NetworkPeer
{
public:
    ENetNetworkPeer();
    ~ENetNetworkPeer() override;

    bool Startup(int maxConnections, int threadSleepMs, uint16_t port) override;
    void Shutdown(unsigned timeoutMs) override;
    bool IsActive() const override;
    bool Connect(const std::string& host, uint16_t port, const std::string& password) override;
    void CloseConnection(const SystemAddress& target, bool sendNotification) override;
    bool IsConnected(const SystemAddress& target) const override;
    void SetMaximumIncomingConnections(int count) override;
    int GetMaximumIncomingConnections() const override;
    int NumberOfConnections() const override;
    using NetworkPeer::Send;
    bool Send(const uint8_t* data, size_t length, PacketPriority priority, PacketReliability reliability, int channel,
              const SystemAddress& target, bool broadcast) override;
    void Flush() override;
    std::unique_ptr<NetworkPacket> ReceiveIgnoreRPC() override;
    void Ping(const std::string& host, uint16_t port, bool onlyReplyOnAcceptingConnections) override;
    int GetLastPing(const SystemAddress& target) const override;
    void SetOccasionalPing(bool enabled) override;
    SystemAddress GetInternalID() const override;
    SystemAddress GetExternalID(const SystemAddress& target) const override;
    void SetIncomingPassword(const std::string& password) override;
    std::string GetIncomingPassword() const override;
    void InitializeSecurity() override;
    void DisableSecurity() override;
    uint32_t GetTime() const override;
    void RegisterAsRemoteProcedureCall(const char* name, RPCHandler handler, void* userData) override;
    bool RPC(const char* name, const uint8_t* payload, size_t bitCount, PacketPriority priority,
             PacketReliability reliability, int channel, const SystemAddress& target, bool broadcast,
             bool includeTimestamp) override;
    const char* HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender) override;

    // Tests: moves the clock's origin `milliseconds` into the past (a peer that started
    // earlier), the time without acknowledgement after which a connection is lost, and the
    // observer of received datagrams.
    void AdvanceClockOrigin(uint32_t milliseconds);
    void SetTimeoutMs(uint32_t milliseconds);
    void SetDatagramObserver(DatagramObserver observer);
    // Clock pings answered on the connection so far.
    int GetClockSamples(const SystemAddress& target) const;

    struct State;

private:
    std::unique_ptr<State> m_State;
};

// Registers the ENet peer as the backend that `CreateNetworkPeer` makes.
void RegisterENetNetworkPeer();
