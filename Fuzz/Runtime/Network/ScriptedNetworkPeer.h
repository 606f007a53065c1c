#pragma once
// A peer without sockets for the multiplayer fuzzers: its queue is what the fuzzer says
// arrived; sends go nowhere; every connection counts as made.

#include "Runtime/Network/NetworkPeer.h"
#include "Runtime/Network/RPCPacket.h"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// 127.0.0.1 and the port: the fuzzers' peers.
inline SystemAddress LoopbackPeerAddress(uint16_t port)
{
    SystemAddress address;
    address.SetAddress("127.0.0.1");
    address.port = port;
    return address;
}

// The packets of a fuzz input after its first byte: each is a length byte, a byte of the
// fuzzer's choices (the sender and what else to do) and at most that many bytes.
class FuzzedPackets
{
public:
    FuzzedPackets(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    // The next packet; false at the end of the input.
    bool Next(uint8_t& choice, std::vector<uint8_t>& bytes)
    {
        if (m_Offset + 2 > m_Size)
            return false;
        const size_t length = m_Data[m_Offset];
        choice = m_Data[m_Offset + 1];
        m_Offset += 2;
        const size_t taken = length < m_Size - m_Offset ? length : m_Size - m_Offset;
        bytes.assign(m_Data + m_Offset, m_Data + m_Offset + taken);
        m_Offset += taken;
        return true;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 1;
};

// A peer without sockets: its queue is what the fuzzer says arrived; sends go nowhere.
class ScriptedPeer : public NetworkPeer
{
public:
    std::deque<std::unique_ptr<NetworkPacket>> queue;
    RPCRegistry rpcs;
    bool active = false;

    // Queues the bytes as arrived from the sender.
    void Arrive(const SystemAddress& sender, std::vector<uint8_t> bytes)
    {
        auto packet = std::make_unique<NetworkPacket>();
        packet->sender = sender;
        packet->data = std::move(bytes);
        queue.push_back(std::move(packet));
    }

    bool Startup(int, int, uint16_t) override { return active = true; }
    void Shutdown(unsigned) override
    {
        active = false;
        queue.clear();
    }
    bool IsActive() const override { return active; }
    bool Connect(const std::string&, uint16_t port, const std::string&) override { return active && port != 0; }
    void CloseConnection(const SystemAddress&, bool) override {}
    bool IsConnected(const SystemAddress&) const override { return active; }
    void SetMaximumIncomingConnections(int) override {}
    int GetMaximumIncomingConnections() const override { return 4; }
    int NumberOfConnections() const override { return 1; }
    bool Send(const uint8_t*, size_t, PacketPriority, PacketReliability, int, const SystemAddress&, bool) override
    {
        return active;
    }
    void Flush() override {}
    std::unique_ptr<NetworkPacket> ReceiveIgnoreRPC() override
    {
        while (!queue.empty())
        {
            auto packet = std::move(queue.front());
            queue.pop_front();
            if (!OfferToPlugins(*packet))
                return packet;
        }
        return nullptr;
    }
    void Ping(const std::string&, uint16_t, bool) override {}
    int GetLastPing(const SystemAddress&) const override { return 1; }
    void SetOccasionalPing(bool) override {}
    SystemAddress GetInternalID() const override
    {
        SystemAddress address;
        address.binaryAddress = 0;
        address.port = 9000;
        return address;
    }
    SystemAddress GetExternalID(const SystemAddress&) const override { return GetInternalID(); }
    void SetIncomingPassword(const std::string&) override {}
    std::string GetIncomingPassword() const override { return std::string(); }
    void InitializeSecurity() override {}
    void DisableSecurity() override {}
    uint32_t GetTime() const override { return 1000; }
    void RegisterAsRemoteProcedureCall(const char* name, RPCHandler handler, void* userData) override
    {
        rpcs.Register(name, handler, userData);
    }
    bool RPC(const char*, const uint8_t*, size_t, PacketPriority, PacketReliability, int, const SystemAddress&, bool,
             bool) override
    {
        return active;
    }
    const char* HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender) override
    {
        return rpcs.Dispatch(data, length, sender);
    }
};

