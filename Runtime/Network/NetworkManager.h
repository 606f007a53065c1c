#pragma once
// The global manager of multiplayer networking. It owns the game's peer, through which the
// game runs as a server or as a client of one server: it starts, connects and stops the
// peer, keeps the player list and the view-ID allocator, and once per frame (PollNetwork)
// takes every packet the peer received, dispatches it, completes the handshake through
// which clients join and sends the views' periodic state.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkPeer.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"
#include "Runtime/Network/Ping.h"
#include "Runtime/Network/SystemAddress.h"
#include "Runtime/Serialize/GUIDTransfer.h"

#include <cstdarg>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ConnectionTester;
class MessageIdentifier;
class NatPunchthroughClient;
class NetworkView;
class Object;
struct Quaternionf;
struct Vector3f;

// Groups are 0 to 31, one bit each of a group mask.
inline bool IsValidNetworkGroup(int group)
{
    return group >= 0 && group < 32;
}

// An RPC's mode: bits 0-1 the target, bit 2 buffered on the server.
enum RPCModeBits
{
    kRPCToServer = 0,
    kRPCToOthers = 1,
    kRPCToEverybody = 2,
    kRPCToOnePlayer = 3,
    kRPCTargetMask = 3,
    kRPCBuffered = 4,
};
constexpr size_t kRPCModeBitCount = 3;

// Whether an RPC packet carries the sender's time. Script calls and instantiations do; the
// destroy and view-ID batch calls go without, their receivers have no use for it.
enum class RPCTimestamp
{
    kWith,
    kWithout,
};

// The manager's internal RPCs that create and remove networked objects everywhere.
inline constexpr const char* kRPCNetworkInstantiate = "__RPCNetworkInstantiate";
inline constexpr const char* kRPCNetworkDestroy = "__RPCNetworkDestroy";

// One entry of the player list: a client on a server, the server on a client.
struct NetworkPlayer
{
    int playerID = -1;
    int initIndex = -1;
    SystemAddress address;
    uint32_t receiveGroupMask = 0xFFFFFFFFu;
    uint32_t sendGroupMask = 0xFFFFFFFFu;
    bool disconnected = false;
    bool proxied = false;
};

enum PeerType
{
    kDisconnected = 0,
    kServer = 1,
    kClient = 2,
};

class NetworkManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager, 149)
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef std::map<GUID, PPtr<GameObject>, GUIDLess> AssetToPrefab;
    // The most view-ID batches one player may hold.
    static constexpr int kDefaultMaxBatchesPerPlayer = NetworkViewIDAllocator::kDefaultMaxBatchesPerPlayer;
    static constexpr uint16_t kDefaultFacilitatorPort = 50001;
    static constexpr uint16_t kDefaultConnectionTesterPort = 10735;
    static constexpr uint16_t kDefaultProxyPort = 10736;

    NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~NetworkManager() override;
    void AwakeAfterLoad(AwakeMode mode) override;

    int InitializeServer(int connections, int listenPort);
    int Connect(const std::string& ip, int remotePort, int listenPort, const std::string& password);
    int ConnectToHosts(const std::vector<std::string>& ips, int remotePort, int listenPort,
                       const std::string& password);
    void Disconnect(int timeoutMs, bool resetSecurity);
    void CloseConnection(int playerID, bool sendNotification);
    void InitializeSecurity();
    void SetIncomingPassword(const std::string& password);
    std::string GetIncomingPassword() const;
    void SetMaxConnections(int connections);
    int GetMaxConnections() const { return m_MaxConnections; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetSendingGlobal(int group, bool enabled);
    void SetSendingEnabled(int playerID, int group, bool enabled);
    void SetReceivingEnabled(int playerID, int group, bool enabled);
    void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    int GetLevelPrefix() const { return m_LevelPrefix; }
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int GetPeerType() const { return m_PeerType; }
    int GetPlayerID() const { return m_PlayerID; }
    int GetConnectionCount() const { return int(m_Players.size()); }
    std::vector<int> GetConnectionPlayerIDs() const;
    std::string GetPlayerIP(int playerID) const;
    int GetPlayerPort(int playerID) const;
    std::string GetExternalIP() const;
    int GetExternalPort() const;
    int GetPort() const;
    int GetPing(int playerID) const;
    double GetNetworkTimeSeconds() const;
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    int GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
    void SetMinimumAllocatableViewIDs(int minimum);
    bool GetUseNat() const { return m_UseNat; }
    // With use NAT the punch-through plugin is attached to the peer (once, however often
    // it is set); without, it is detached.
    void SetUseNat(bool useNat);
    // The NAT facilitator; a change closes the connection to the old one, whose packets a
    // server then ignores, and connects to the new one when the old was connected.
    void SetFacilitatorAddress(const SystemAddress& address);
    const SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    // Stores the facilitator's IP (dotted text) or port without contacting it.
    bool SetFacilitatorIP(const std::string& ip);
    void SetFacilitatorPort(uint16_t port) { m_FacilitatorAddress.port = port; }
    // The host looked up while the facilitator's IP is 0; empty by default, so no
    // facilitator is contacted until a game sets an address.
    void SetDefaultFacilitatorHost(const std::string& host) { m_DefaultFacilitatorHost = host; }
    // Fills in the facilitator's IP from the default host when it is 0; false (the text
    // logged) when that fails.
    bool ResolveFacilitatorAddress(const char* failureText);
    NatPunchthroughClient& GetNatPunchthrough() { return *m_NatPunchthrough; }

    // The connection test: the stored result unless it is -1 or -2 or a new test is forced;
    // otherwise the tester (made on first use) runs.
    int TestConnection(bool forceNatTest, bool forceNewTest);
    // A new tester server: the tester (made when there is none) stops, results are -1 again.
    void SetConnectionTesterAddress(const SystemAddress& address);
    const SystemAddress& GetConnectionTesterAddress() const { return m_ConnectionTesterAddress; }
    // The host looked up while the tester's IP is 0; empty by default (nothing contacted).
    void SetDefaultConnectionTesterHost(const std::string& host) { m_DefaultConnectionTesterHost = host; }
    // Fills in the address's IP from the default tester host; false when that fails.
    bool ResolveConnectionTesterAddress(SystemAddress& address) const;
    int GetConnectionTestResult() const { return m_ConnectionTestResult; }

    // The proxy: with use proxy a server registers with it and is reached at its address and
    // the relay port it gives; a client joins a server through it. Setting a value only
    // stores it. The password is the one the proxy asks for, never logged.
    bool GetUseProxy() const { return m_UseProxy; }
    void SetUseProxy(bool useProxy) { m_UseProxy = useProxy; }
    const SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    // Stores the proxy's IP (dotted text); false (unchanged) for anything else.
    bool SetProxyIP(const std::string& ip) { return m_ProxyAddress.SetAddress(ip); }
    void SetProxyPort(uint16_t port) { m_ProxyAddress.port = port; }
    const std::string& GetProxyPassword() const { return m_ProxyPassword; }
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
    // The host looked up while the proxy's IP is 0; empty by default (nothing contacted).
    void SetDefaultProxyHost(const std::string& host) { m_DefaultProxyHost = host; }
    // The port the proxy relays this server's clients on (0: none).
    uint16_t GetRelayPort() const { return m_RelayPort; }
    // Whether this server reaches its public face through the proxy.
    bool IsServerBehindProxy() const { return m_PeerType == kServer && m_UseProxy && m_RelayPort != 0; }
    ConnectionTester* GetConnectionTester() const { return m_ConnectionTester.get(); }
    // The whole-second clock (C `time` unless a test set one).
    std::time_t NowSeconds() const;
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    void ShutdownOnQuit();
    // Runs the ping on the ping worker after those asked for before it.
    void StartPing(Ping& ping) { m_PingWorker.Start(ping); }
    bool IsPingWorkerRunning() const { return m_PingWorker.IsRunning(); }

    NetworkViewID AllocateViewID();
    int GetViewIDOwner(const NetworkViewID& id) const { return m_Allocator.GetOwner(id); }
    bool IsViewIDMine(const NetworkViewID& id) const { return GetViewIDOwner(id) == m_PlayerID; }
    NetworkViewIDAllocator& GetAllocator() { return m_Allocator; }

    // The per-frame tick.
    void PollNetwork();

    // The player list and lookups.
    const std::vector<NetworkPlayer>& GetPlayers() const { return m_Players; }
    const NetworkPlayer* FindPlayerByID(int playerID) const;
    const NetworkPlayer* FindPlayerByAddress(const SystemAddress& address) const;
    int GetPlayerIDFromAddress(const SystemAddress& address) const;
    SystemAddress GetPlayerAddress(int playerID) const;
    SystemAddress GetServerAddress() const { return m_ServerAddress; }
    bool IsReceivingEnabled(const SystemAddress& address, int group) const;
    bool IsSendingEnabled(const SystemAddress& address, int group) const;
    bool IsGroupSendingEnabled(int group) const { return (m_SendingEnabled >> group) & 1u; }
    SystemAddress GetInternalAddress() const;

    // The views: every existing one, and the enabled ones by whether they synchronize.
    void AddToAllViews(NetworkView& view);
    void RemoveFromAllViews(NetworkView& view);
    void AddEnabledView(NetworkView& view, bool synchronized);
    void RemoveEnabledView(NetworkView& view);
    // The enabled view with the ID (synchronized ones first); null, logged, when none.
    NetworkView* FindNetworkView(const NetworkViewID& id) const;
    NetworkViewID NextSceneViewID() const;
    NetworkViewID ValidateSceneViewID(const NetworkView& view, const NetworkViewID& id) const;

    // Script RPCs. Registers the script RPC names kept since the last call with the peer,
    // under the views' RPC handler.
    void RegisterScriptRPCs();
    // Sends a view's call (payload: view ID, mode, parameters): a client to the server, a
    // server to every player (and into the buffer when the mode says so).
    void SendScriptRPC(const char* name, int mode, const BitStream& payload, const NetworkViewID& viewID, int group);
    void SendScriptRPCToPlayer(const char* name, const NetworkPlayer& destination, const BitStream& payload, int group,
                               RPCTimestamp stamp);
    // Sends to every player but the excluded address whose send mask has the group; the
    // timestamp is written only with RPCTimestamp::kWith.
    void BroadcastScriptRPC(const char* name, const BitStream& payload, const SystemAddress& excluded,
                            RPCTimestamp stamp, uint32_t timestamp, int group);
    // A server passes a client's call on to the others (keeping its timestamp) and buffers it.
    void RelayScriptRPC(const char* name, int mode, const NetworkViewID& viewID, int group, const SystemAddress& sender,
                        uint32_t timestamp, const BitStream& payload);
    void RelayScriptRPCToPlayer(const char* name, const BitStream& payload, int targetID);
    void BufferScriptRPC(const char* name, const NetworkViewID& viewID, int senderID, int group,
                         const BitStream& payload);
    void SendBufferedRPCs(const NetworkPlayer& player);
    // A client asks the server; a server removes the buffered calls of the player (-1 any),
    // the view (the zero ID any) and the groups of the mask.
    void RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask);
    // One entry of the RPC buffer.
    struct BufferedRPC
    {
        std::string name;
        NetworkViewID viewID;
        int senderID = -1;
        int group = 0;
        BitStream payload;
    };
    const std::vector<BufferedRPC>& GetRPCBuffer() const { return m_RPCBuffer; }
    // The enabled view with the ID (synchronized ones first), or null, without a log line.
    NetworkView* FindEnabledView(const NetworkViewID& id) const;

    // Network instantiation: a copy of the prefab (a game object, or the object of a
    // component of one) on every peer with the same view IDs, buffered on the server for
    // players who join later; the local copy, or null (logged).
    Object* NetworkInstantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group);
    // Creates the copy an instantiate payload describes; null (logged) when it cannot.
    Object* InstantiateFromPacket(BitStream& stream, const SystemAddress& sender, uint32_t timestamp);
    // Destroys the view's game object here and on every peer (never buffered).
    void NetworkDestroy(const NetworkViewID& viewID);
    // Destroys every object whose view the player owns; a client may only name itself.
    void DestroyPlayerObjects(int playerID);

    // The peer (null without a registered backend), for the views and tests.
    NetworkPeer* GetPeer() const { return m_Peer.get(); }
    const AssetToPrefab& GetAssetToPrefab() const { return m_AssetToPrefab; }
    // Tests: the prefab map as a loaded manager has it.
    void SetAssetToPrefab(const AssetToPrefab& map)
    {
        m_AssetToPrefab = map;
        AwakeAfterLoad(AwakeMode::None);
    }
    // The clocks the manager reads: real time since start-up in seconds (the time
    // manager's), and whole seconds for the multi-address connect's time-out (C `time`).
    void SetClocks(std::function<double()> realtime, std::function<std::time_t()> seconds);

    void ReportError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // A plain log line whatever the debug level.
    void LogAlways(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogInfo(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogDebug(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    int ConnectToAddress(const std::string& ip, int port, const std::string& password);
    // The proxy and NAT roads of ConnectToAddress: connect to the proxy (with its password)
    // or the facilitator instead of the server; 0, or -2 when that cannot start.
    int ConnectToProxy();
    int ConnectToFacilitator();
    // The poll's work before the flush: the packets received and the periodic state send.
    void PollPacketsAndSendStates();
    // Dispatches the current packet; false ends this frame's poll.
    bool DispatchPacket(NetworkPacket& packet, uint8_t id);
    // A client's init: the sender is the client, or the proxy for the proxied client at
    // `proxied` (unassigned for a direct client).
    void SendClientInit(const SystemAddress& sender, uint32_t version, const SystemAddress& proxied);
    void ReceivePlayerID(const NetworkPacket& packet);
    // Fills in the proxy's IP from the default host when it is 0; false (the text logged)
    // when that fails.
    bool ResolveProxyAddress(const char* failureText);
    // The proxy's packets on the game's peer; false when the packet is not one. Returning
    // true with `endPoll` set ends this frame's poll.
    bool DispatchProxyPacket(const NetworkPacket& packet, uint8_t id, bool& endPoll);
    // 79: a proxied client's packet, handled as that client's.
    void ReceiveRelayedMessage(const NetworkPacket& packet);
    // 80: the proxy's answer to the relay set-up.
    void ReceiveRelaySetUp(const NetworkPacket& packet);
    // Whether a packet to `target` goes through the proxy: a client's to its server behind
    // the proxy, a server's to a proxied player.
    bool SendsThroughProxy(const SystemAddress& target, uint8_t& header) const;
    void PlayerDisconnected(const SystemAddress& address);
    void ServerLost(int reason);
    int AllocateInitialStateIndex();
    // A fresh index that every view puts in scope without its initial state.
    int AllocateInitialStateIndexForViews();
    void SendStateUpdates();
    // The state send of every synchronized view whose group is sending.
    void SendViewStates();
    // A state update (71, 72) from a peer.
    void ReceiveStateUpdate(const NetworkPacket& packet);
    // The update read from `stream` (at its identifier or timestamp) as the sender's.
    void ReceiveStateUpdate(BitStream& stream, const SystemAddress& sender);
    void HandleRemoveRPCsRequest(const NetworkPacket& packet);
    // The master server's packets on the game's peer; false when the packet is not one.
    bool DispatchMasterServerPacket(const NetworkPacket& packet, uint8_t id);
    void RedirectMasterServer(const NetworkPacket& packet);
    // The facilitator's packets on the game's peer; false when the packet is not one.
    // Returning true with `endPoll` set ends this frame's poll.
    bool DispatchFacilitatorPacket(const NetworkPacket& packet, uint8_t id, bool& endPoll);
    // 61 and 62: the facilitator could not bring this peer and the target together.
    void NatConnectFailed(const NetworkPacket& packet, uint8_t id);
    void CreateConnectionTester();
public:
    // Sends an RPC packet of the payload, high priority, reliable ordered, through the proxy
    // when the target is reached through it; the timestamp is written only with
    // RPCTimestamp::kWith.
    bool SendRPCPacket(const char* name, const BitStream& payload, const SystemAddress& target, RPCTimestamp stamp,
                       uint32_t timestamp);
    // Sends raw packet bytes (a state update) to the target, behind the proxy header when
    // the target is reached through the proxy.
    bool SendRawPacket(const BitStream& stream, PacketReliability reliability, const SystemAddress& target);

private:
    void SendNetworkMessage(const MessageIdentifier& message, int value);
    void SendNetworkMessageNoArgument(const MessageIdentifier& message);
    NetworkPlayer* FindPlayer(int playerID);
    static void RequestViewIDBatchRPC(RPCParameters* parameters);
    static void ReceiveViewIDBatchRPC(RPCParameters* parameters);
    static void NetworkInstantiateRPC(RPCParameters* parameters);
    static void NetworkDestroyRPC(RPCParameters* parameters);
    // Destroys the view's game object as a script's Destroy does.
    static void DestroyViewObject(NetworkView& view);
    double Realtime() const;

    bool m_MessageQueueRunning = true;
    float m_Sendrate = 15.0f;
    double m_LastSendTime = -1.0;
    int m_PeerType = kDisconnected;
    int m_PlayerID = -1;
    int m_LastPlayerID = 0;
    int m_MinimumAllocatableViewIDs = 100;
    std::unique_ptr<NetworkPeer> m_Peer;
    int m_LevelPrefix = 0;
    SystemAddress m_ServerAddress;
    std::string m_ServerPassword;
    std::vector<NetworkPlayer> m_Players;
    int m_DebugLevel = 0;
    NetworkViewIDAllocator m_Allocator;
    uint32_t m_SendingEnabled = 0;
    bool m_UseNat = false;
    bool m_NatConnectPending = false;
    std::time_t m_NatConnectStart = 0;
    SystemAddress m_FacilitatorAddress{0, kDefaultFacilitatorPort};
    std::string m_DefaultFacilitatorHost;
    std::unique_ptr<NatPunchthroughClient> m_NatPunchthrough;
    SystemAddress m_ConnectionTesterAddress{0, kDefaultConnectionTesterPort};
    std::string m_DefaultConnectionTesterHost;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    SystemAddress m_ProxyAddress{0, kDefaultProxyPort};
    bool m_UseProxy = false;
    std::string m_ProxyPassword;
    std::string m_DefaultProxyHost;
    uint16_t m_RelayPort = 0;
    int m_ConnectionTestResult = -1;
    SystemAddress m_PreviousFacilitatorAddress;
    SystemAddress m_PreviousMasterServerAddress;
    std::vector<bool> m_UsedInitIndices;
    int m_MaxConnections = 0;
    AssetToPrefab m_AssetToPrefab;
    std::map<int, GUID> m_PrefabToGUID;
    std::vector<BufferedRPC> m_RPCBuffer;
    size_t m_RegisteredScriptRPCs = 0;
    std::vector<NetworkView*> m_AllViews;
    std::vector<NetworkView*> m_SynchronizedViews;
    std::vector<NetworkView*> m_UnsynchronizedViews;
    PingWorker m_PingWorker;
    std::function<double()> m_Realtime;
    std::function<std::time_t()> m_Seconds;
};

// The manager in its slot, null when there is none.
NetworkManager* GetNetworkManager();
// The debug level of the manager in its slot, 0 when there is none.
int GetNetworkDebugLevel();

// Multiplayer log lines: errors always (unless the manager's debug level is negative),
// plain lines always, information from level 1, debug lines from level 2.
enum NetworkLogLevel
{
    kNetworkLogError,
    kNetworkLogPlain,
    kNetworkLogInfo,
    kNetworkLogDebug,
};
// Whether a line of the level is written at the debug level.
bool IsNetworkLogShown(int debugLevel, NetworkLogLevel level);
// Writes the formatted line with the source file's name.
void LogNetworkLine(NetworkLogLevel level, const char* source, const char* format, va_list arguments);
