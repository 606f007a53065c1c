#pragma once
// The peer the multiplayer code talks through: one UDP host that is a server of several
// connections or a client of one. Packets arrive in a queue that the main thread empties
// once per frame; connection events arrive in the same queue as one-byte packets of the
// message identifiers below. Only our own peers speak its wire. The backend (ENet with
// libcrypto, Runtime/Network/enet) registers a creator that the shell installs; without
// one the manager has no peer and every start fails.

#include "Runtime/Network/SystemAddress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BitStream;

// Identifiers of the packets the peer itself produces, and of the engine's own packets.
enum NetworkMessageID : uint8_t
{
    kIDRPC = 11,
    kIDConnectionRequestAccepted = 13,
    kIDConnectionAttemptFailed = 14,
    kIDNewIncomingConnection = 16,
    kIDNoFreeIncomingConnections = 17,
    kIDDisconnectionNotification = 18,
    kIDConnectionLost = 19,
    kIDRSAPublicKeyMismatch = 20,
    kIDConnectionBanned = 21,
    kIDInvalidPassword = 22,
    kIDModifiedPacket = 23,
    kIDTimestamp = 24,
    kIDPong = 25,
    kIDStateUpdate = 71,
    kIDStateUpdateInitial = 72,
    kIDPlayerID = 73,
    kIDRemoveRPCs = 74,
    kIDClientInit = 75,
    // The proxy's relays: a client's init through it (76), a client's packet for its server
    // (77), a server's packet for a proxied client (78), a proxied client's packet arriving
    // at its server (79), and the server's relay set-up with the proxy's answer (80).
    kIDProxyClientInit = 76,
    kIDProxyClientMessage = 77,
    kIDProxyServerMessage = 78,
    kIDProxyRelayedMessage = 79,
    kIDProxyServerInit = 80,
};

// Send priorities are accepted for the callers' sake; everything leaves at once.
enum PacketPriority
{
    kSystemPriority = 0,
    kHighPriority = 1,
    kMediumPriority = 2,
    kLowPriority = 3,
};

enum PacketReliability
{
    kUnreliable = 0,
    kUnreliableSequenced = 1,
    kReliable = 2,
    kReliableOrdered = 3,
};

struct NetworkPacket
{
    SystemAddress sender;
    std::vector<uint8_t> data;
};

// What an RPC handler is given: the payload (its bits), the sender, the sender's timestamp
// in this peer's clock (0 without one), the handler's user data and the call's name.
struct RPCParameters
{
    const uint8_t* input;
    size_t numberOfBitsOfData;
    SystemAddress sender;
    uint32_t remoteTimestamp;
    void* userData;
    const char* name;
};
typedef void (*RPCHandler)(RPCParameters* parameters);

class NetworkPeer;

// An extension of a peer that speaks a protocol of its own over the peer's connections:
// it sees every received packet before the peer's user does and keeps those it takes.
class NetworkPeerPlugin
{
public:
    virtual ~NetworkPeerPlugin() = default;
    virtual void OnAttach(NetworkPeer& peer) = 0;
    virtual void OnDetach() = 0;
    // True when the packet was the plugin's own (it is then not handed on).
    virtual bool OnReceive(const NetworkPacket& packet) = 0;
};

class NetworkPeer
{
public:
    virtual ~NetworkPeer();

    // Attaches the plugin; false (nothing changes) when it is attached already.
    bool AttachPlugin(NetworkPeerPlugin& plugin);
    void DetachPlugin(NetworkPeerPlugin& plugin);
    bool IsPluginAttached(const NetworkPeerPlugin& plugin) const;
    size_t GetPluginCount() const { return m_Plugins.size(); }

    // Opens the host on the port (0: any free one) for `maxConnections` peers.
    virtual bool Startup(int maxConnections, int threadSleepMs, uint16_t port) = 0;
    // Closes every connection (with notification, waiting up to `timeoutMs` for it to go
    // out) and the host; the queue is emptied.
    virtual void Shutdown(unsigned timeoutMs) = 0;
    virtual bool IsActive() const = 0;

    // Starts connecting; the outcome arrives as a packet (13, 14, 17, 21, 22).
    virtual bool Connect(const std::string& host, uint16_t port, const std::string& password) = 0;
    virtual void CloseConnection(const SystemAddress& target, bool sendNotification) = 0;
    virtual bool IsConnected(const SystemAddress& target) const = 0;
    virtual void SetMaximumIncomingConnections(int count) = 0;
    virtual int GetMaximumIncomingConnections() const = 0;
    virtual int NumberOfConnections() const = 0;

    // Sends to the target, or with `broadcast` to every connection but the target.
    virtual bool Send(const uint8_t* data, size_t length, PacketPriority priority, PacketReliability reliability,
                      int channel, const SystemAddress& target, bool broadcast) = 0;
    bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, int channel,
              const SystemAddress& target, bool broadcast);
    // Hands what Send queued to the network. The manager flushes once per frame, so a
    // frame's many sends leave together instead of one system call each.
    virtual void Flush() = 0;

    // The next packet without handling RPC packets (11), or null.
    virtual std::unique_ptr<NetworkPacket> ReceiveIgnoreRPC() = 0;

    // Asks the host at the address for a pong (25), unconnected.
    virtual void Ping(const std::string& host, uint16_t port, bool onlyReplyOnAcceptingConnections) = 0;
    virtual int GetLastPing(const SystemAddress& target) const = 0;
    // Turns on the pings that keep each connection's clock offset.
    virtual void SetOccasionalPing(bool enabled) = 0;

    // This host's bound address; unassigned when inactive.
    virtual SystemAddress GetInternalID() const = 0;
    // This host as `target` saw it in the handshake (unassigned: the first connection's).
    virtual SystemAddress GetExternalID(const SystemAddress& target) const = 0;

    // At most 255 bytes are kept; an empty password turns the check off.
    virtual void SetIncomingPassword(const std::string& password) = 0;
    virtual std::string GetIncomingPassword() const = 0;
    // Seals every connection made from now on (a client follows a secure server).
    virtual void InitializeSecurity() = 0;
    virtual void DisableSecurity() = 0;

    // The peer's clock: milliseconds since it was made (tests may move its origin).
    virtual uint32_t GetTime() const = 0;

    // RPC names and their handlers.
    virtual void RegisterAsRemoteProcedureCall(const char* name, RPCHandler handler, void* userData) = 0;
    // Sends an RPC packet (11) whose payload is `bitCount` bits of `payload`.
    virtual bool RPC(const char* name, const uint8_t* payload, size_t bitCount, PacketPriority priority,
                     PacketReliability reliability, int channel, const SystemAddress& target, bool broadcast,
                     bool includeTimestamp) = 0;
    // Runs the handler of one RPC packet; null, or the text of what was wrong with it.
    virtual const char* HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender) = 0;
    // Sends an RPC packet to the proxy. With a target address the packet starts with the
    // header byte, and for 78 (to a proxied client) the target's address follows it; the
    // target of 77 (the client's server) is not written, the proxy knows it. The timestamp
    // is written only with `includeTimestamp`.
    bool ProxyWrappedRPC(const char* name, const uint8_t* payload, size_t bitCount, PacketPriority priority,
                         PacketReliability reliability, int channel, const SystemAddress& proxy,
                         bool includeTimestamp, uint32_t timestamp, uint8_t header, const SystemAddress& target);

protected:
    // Offers a received packet to the attached plugins in attach order; true when one took it.
    // Backends call it from ReceiveIgnoreRPC before handing a packet out.
    bool OfferToPlugins(const NetworkPacket& packet);

private:
    std::vector<NetworkPeerPlugin*> m_Plugins;
};

// The backend's creator as the shell registers it; null unregisters.
typedef NetworkPeer* (*NetworkPeerCreator)();
void RegisterNetworkPeerCreator(NetworkPeerCreator creator);
// A new peer of the registered backend, or null without one.
std::unique_ptr<NetworkPeer> CreateNetworkPeer();
