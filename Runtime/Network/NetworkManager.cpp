#include "Runtime/Network/NetworkManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NatPunchthrough.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/ProxyMessages.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <thread>

IMPLEMENT_OBJECT_CLASS(NetworkManager)
IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)

namespace
{
constexpr int kBatchSize = 50;
constexpr uint32_t kProtocolVersion = 1;
constexpr int kNatConnectTimeoutSeconds = 5;
const char* const kRPCReceiveViewIDBatch = "__RPCReceiveViewIDBatch";
const char* const kRPCRequestViewIDBatch = "__RPCRequestViewIDBatch";
} // namespace

NetworkManager* GetNetworkManager()
{
    Object* manager = GetManagerFromContext(ManagerContext::kNetworkManager);
    if (manager == nullptr || !manager->IsDerivedFrom(NetworkManager::kClassID))
        return nullptr;
    return static_cast<NetworkManager*>(manager);
}

int GetNetworkDebugLevel()
{
    const NetworkManager* manager = GetNetworkManager();
    return manager != nullptr ? manager->GetDebugLevel() : 0;
}

template <class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}

NetworkManager::NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_Peer(CreateNetworkPeer()),
      m_NatPunchthrough(std::make_unique<NatPunchthroughClient>())
{
    if (m_Peer)
    {
        m_Peer->RegisterAsRemoteProcedureCall(kRPCNetworkInstantiate, &NetworkInstantiateRPC, this);
        m_Peer->RegisterAsRemoteProcedureCall(kRPCReceiveViewIDBatch, &ReceiveViewIDBatchRPC, this);
        m_Peer->RegisterAsRemoteProcedureCall(kRPCRequestViewIDBatch, &RequestViewIDBatchRPC, this);
        m_Peer->RegisterAsRemoteProcedureCall(kRPCNetworkDestroy, &NetworkDestroyRPC, this);
        RegisterScriptRPCs();
        m_Peer->SetOccasionalPing(true);
    }
    Disconnect(0, true);
}

NetworkManager::~NetworkManager()
{
    m_ConnectionTester.reset();
    if (m_Peer)
    {
        m_Peer->DetachPlugin(*m_NatPunchthrough);
        m_Peer->Shutdown(0);
    }
}

void NetworkManager::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_PrefabToGUID.clear();
    for (const auto& entry : m_AssetToPrefab)
        m_PrefabToGUID[entry.second.GetInstanceID()] = entry.first;
}

void NetworkManager::SetClocks(std::function<double()> realtime, std::function<std::time_t()> seconds)
{
    m_Realtime = std::move(realtime);
    m_Seconds = std::move(seconds);
}

std::time_t NetworkManager::NowSeconds() const
{
    return m_Seconds ? m_Seconds() : std::time(nullptr);
}

double NetworkManager::Realtime() const
{
    if (m_Realtime)
        return m_Realtime();
    const TimeManager* time = GetTimeManager();
    return time ? time->RealtimeSinceStartup() : 0.0;
}

namespace
{
const char* const kNetworkManagerLogSource = "..\\..\\Runtime\\Network\\NetworkManager";
} // namespace

bool IsNetworkLogShown(int debugLevel, NetworkLogLevel level)
{
    switch (level)
    {
    case kNetworkLogError:
        return debugLevel >= 0;
    case kNetworkLogPlain:
        return true;
    case kNetworkLogInfo:
        return debugLevel >= 1;
    case kNetworkLogDebug:
        return debugLevel >= 2;
    }
    return false;
}

void LogNetworkLine(NetworkLogLevel level, const char* source, const char* format, va_list arguments)
{
    char buffer[4096];
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    LogMessage(buffer, 0, source, 0, level == kNetworkLogError ? kLogModeError : kLogModeLog, nullptr);
}

#define NETWORK_MANAGER_LOG(level)                                                                                     \
    if (!IsNetworkLogShown(m_DebugLevel, level))                                                                       \
        return;                                                                                                        \
    va_list arguments;                                                                                                 \
    va_start(arguments, format);                                                                                       \
    LogNetworkLine(level, kNetworkManagerLogSource, format, arguments);                                                              \
    va_end(arguments)

void NetworkManager::ReportError(const char* format, ...) const
{
    NETWORK_MANAGER_LOG(kNetworkLogError);
}

void NetworkManager::LogAlways(const char* format, ...) const
{
    NETWORK_MANAGER_LOG(kNetworkLogPlain);
}

void NetworkManager::LogInfo(const char* format, ...) const
{
    NETWORK_MANAGER_LOG(kNetworkLogInfo);
}

void NetworkManager::LogDebug(const char* format, ...) const
{
    NETWORK_MANAGER_LOG(kNetworkLogDebug);
}
#undef NETWORK_MANAGER_LOG

void NetworkManager::SendNetworkMessage(const MessageIdentifier& message, int value)
{
    MessageData data = MessageData::Of(value, "int");
    SendMessageToAllGameObjects(message, data);
}

void NetworkManager::SendNetworkMessageNoArgument(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageToAllGameObjects(message, data);
}

int NetworkManager::InitializeServer(int connections, int listenPort)
{
    Disconnect(200, false);
    m_MaxConnections = connections;
    if (!m_Peer || connections < 0 || listenPort < 0 || listenPort > 65535 ||
        !m_Peer->Startup(connections + 2, 1, uint16_t(listenPort)))
    {
        ReportError("Failed to initialize network interface. Is the listen port already in use?");
        return -2;
    }
    m_Peer->SetMaximumIncomingConnections(connections);
    m_PlayerID = 0;
    m_LastPlayerID = 0;
    m_SendingEnabled = 0xFFFFFFFFu;
    m_Allocator.Reset(kBatchSize, m_MinimumAllocatableViewIDs, 0, -1);
    m_Allocator.AddServerBatch(m_Allocator.AssignBatch(0));
    m_PeerType = kServer;
    LogInfo("Running as server. Player ID is 0.");
    // A server behind address translation stays reachable through the facilitator; failing
    // to reach it leaves the server running all the same.
    if (m_UseNat && !m_Peer->IsConnected(m_FacilitatorAddress) &&
        ResolveFacilitatorAddress("Cannot resolve facilitator address, make sure you are connected to the internet "
                                  "before initializing the server with NAT punchthrough enabled"))
    {
        m_NatPunchthrough->SetFacilitator(m_FacilitatorAddress);
        if (!m_Peer->Connect(m_FacilitatorAddress.ToString(false), m_FacilitatorAddress.port, std::string()))
            ReportError("Failed to connect to NAT facilitator\n");
    }
    if (!m_UseProxy)
    {
        SendNetworkMessage(kServerInitialized, 0);
        return 0;
    }
    // Behind the proxy the server is initialized once the proxy has given it a relay port
    // (80); a failure to reach the proxy leaves the server running without one.
    if (ResolveProxyAddress("Cannot resolve proxy address, make sure you are connected to the internet before "
                            "initializing the server with proxy support enabled.") &&
        !m_Peer->Connect(m_ProxyAddress.ToString(false), m_ProxyAddress.port, m_ProxyPassword))
        ReportError("Failed to connect to proxy server at %s.", m_ProxyAddress.ToString().c_str());
    return 0;
}

void NetworkManager::SetMaxConnections(int connections)
{
    if (!m_Peer)
        return;
    if (connections == -1)
    {
        const int current = m_Peer->NumberOfConnections();
        m_Peer->SetMaximumIncomingConnections(current);
        m_MaxConnections = current - 2;
    }
    else
    {
        m_Peer->SetMaximumIncomingConnections(connections + 2);
        m_MaxConnections = connections;
    }
}

int NetworkManager::Connect(const std::string& ip, int remotePort, int listenPort, const std::string& password)
{
    Disconnect(200, true);
    if (!m_Peer || listenPort < 0 || listenPort > 65535 || !m_Peer->Startup(2, 1, uint16_t(listenPort)))
    {
        ReportError("Failed to initialize network connection before connecting.");
        return -2;
    }
    return ConnectToAddress(ip, remotePort, password);
}

int NetworkManager::ConnectToAddress(const std::string& ip, int port, const std::string& password)
{
    if (!m_UseProxy && !m_UseNat)
    {
        if (port <= 0 || port > 65535 || !m_Peer->Connect(ip, uint16_t(port), password))
        {
            ReportError("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                        "existing connections.");
            return -3;
        }
        LogInfo("Running as client. No player ID set yet.");
        return 0;
    }
    // The proxy and the facilitator know the server by its address; the server's address and
    // password are kept for when they accept this peer.
    SystemAddress server;
    if (port <= 0 || port > 65535 || !server.SetAddress(ip))
    {
        ReportError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
                    "connections.");
        return -3;
    }
    server.port = uint16_t(port);
    const int result = m_UseProxy ? ConnectToProxy() : ConnectToFacilitator();
    if (result != 0)
        return result;
    m_ServerAddress = server;
    if (!password.empty())
        m_ServerPassword = password;
    LogInfo("Running as client. No player ID set yet.");
    return 0;
}

int NetworkManager::ConnectToProxy()
{
    if (!ResolveProxyAddress("Cannot resolve proxy address, make sure you are connected to the internet before "
                             "connecting to a server."))
        return -2;
    const std::string proxy = m_ProxyAddress.ToString();
    if (!m_Peer->Connect(m_ProxyAddress.ToString(false), m_ProxyAddress.port, m_ProxyPassword))
    {
        ReportError("Failed to connect to proxy server at %s\n", proxy.c_str());
        return -2;
    }
    LogInfo("Sent connect request to proxy at %s\n", proxy.c_str());
    return 0;
}

int NetworkManager::ConnectToFacilitator()
{
    if (!ResolveFacilitatorAddress("Cannot resolve facilitator address, make sure you are connected to the internet "
                                   "before connecting to a server with NAT punchthrough enabled"))
        return -2;
    const std::string facilitator = m_FacilitatorAddress.ToString();
    if (!m_Peer->Connect(m_FacilitatorAddress.ToString(false), m_FacilitatorAddress.port, std::string()))
    {
        ReportError("Failed to connect to NAT facilitator at %s\n", facilitator.c_str());
        return -2;
    }
    LogAlways("Sent connect request to facilitator at %s\n", facilitator.c_str());
    m_NatPunchthrough->SetFacilitator(m_FacilitatorAddress);
    return 0;
}

int NetworkManager::ConnectToHosts(const std::vector<std::string>& ips, int remotePort, int listenPort,
                                   const std::string& password)
{
    if (ips.size() == 1)
        return Connect(ips[0], remotePort, listenPort, password);
    if (ips.empty())
    {
        ReportError("Empty host IP list given in Connect\n");
        return -4;
    }
    if (!password.empty())
        m_ServerPassword = password;
    for (const std::string& ip : ips)
    {
        if (ip.empty())
            continue;
        if (!m_Peer || (!m_Peer->IsActive() && (listenPort < 0 || listenPort > 65535 ||
                                                !m_Peer->Startup(2, 1, uint16_t(listenPort)))))
        {
            ReportError("Failed to initialize network connection before connecting.");
            return -2;
        }
        m_Peer->Ping(ip, uint16_t(remotePort), true);
        m_NatConnectPending = true;
        m_NatConnectStart = NowSeconds();
    }
    return 0;
}

void NetworkManager::Disconnect(int timeoutMs, bool resetSecurity)
{
    if (m_PeerType == kServer || m_PeerType == kClient)
        SendNetworkMessage(kDisconnectedFromServer, kIDDisconnectionNotification);
    // The master-server client works with the manager in the slot; a second manager (a
    // test's other peers) leaves its registration alone.
    MasterServerInterface* master = GetMasterServerInterface();
    if (master != nullptr && GetNetworkManager() == this)
    {
        master->UnregisterHost();
        master->Disconnect();
    }
    if (m_Peer)
    {
        m_Peer->Shutdown(timeoutMs < 0 ? 0 : unsigned(timeoutMs));
        if (resetSecurity)
        {
            m_Peer->DisableSecurity();
            m_Peer->SetIncomingPassword(std::string());
        }
    }
    m_Players.clear();
    m_PeerType = kDisconnected;
    m_MessageQueueRunning = true;
    m_SendingEnabled = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = SystemAddress::Unassigned();
    m_ServerPassword.clear();
    m_LastSendTime = -1.0;
    m_LastPlayerID = 0;
    m_PlayerID = -1;
    m_NatConnectPending = false;
    m_RelayPort = 0;
    m_UsedInitIndices.clear();
    m_RPCBuffer.clear();
    for (NetworkView* view : m_AllViews)
        view->ResetInitialState();
}

void NetworkManager::CloseConnection(int playerID, bool sendNotification)
{
    const NetworkPlayer* player = FindPlayerByID(playerID);
    if (player == nullptr || !m_Peer)
    {
        ReportError("Couldn't close connection because the player is not connected.");
        return;
    }
    m_Peer->CloseConnection(player->address, sendNotification);
}

void NetworkManager::InitializeSecurity()
{
    if (!m_Peer)
        return;
    if (m_Peer->IsActive())
    {
        ReportError("You may not be connected when initializing security layer.");
        return;
    }
    m_Peer->InitializeSecurity();
}

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    if (m_Peer)
        m_Peer->SetIncomingPassword(password);
}

std::string NetworkManager::GetIncomingPassword() const
{
    return m_Peer ? m_Peer->GetIncomingPassword() : std::string();
}

void NetworkManager::SetSendingGlobal(int group, bool enabled)
{
    if (!IsValidNetworkGroup(group))
    {
        ReportError("Groups must be between 0 and 31.");
        return;
    }
    if (enabled)
        m_SendingEnabled |= 1u << group;
    else
        m_SendingEnabled &= ~(1u << group);
}

void NetworkManager::SetSendingEnabled(int playerID, int group, bool enabled)
{
    if (!IsValidNetworkGroup(group))
    {
        ReportError("Groups must be between 0 and 31.");
        return;
    }
    NetworkPlayer* player = FindPlayer(playerID);
    if (player == nullptr)
    {
        ReportError("SetSendingEnabled failed because the player is not connected.");
        return;
    }
    if (enabled)
    {
        player->sendGroupMask |= 1u << group;
        LogInfo("Enabling sending group %d for player %d", group, playerID);
    }
    else
    {
        player->sendGroupMask &= ~(1u << group);
        LogInfo("Disabling sending group %d for player %d", group, playerID);
    }
}

void NetworkManager::SetReceivingEnabled(int playerID, int group, bool enabled)
{
    if (!IsValidNetworkGroup(group))
    {
        ReportError("Groups must be between 0 and 31.");
        return;
    }
    NetworkPlayer* player = FindPlayer(playerID);
    if (player == nullptr)
    {
        ReportError("SetReceivingEnabled failed because the player is not connected.");
        return;
    }
    if (enabled)
        player->receiveGroupMask |= 1u << group;
    else
        player->receiveGroupMask &= ~(1u << group);
}

std::vector<int> NetworkManager::GetConnectionPlayerIDs() const
{
    std::vector<int> ids;
    for (const NetworkPlayer& player : m_Players)
        ids.push_back(player.playerID);
    return ids;
}

std::string NetworkManager::GetPlayerIP(int playerID) const
{
    // Player -2 is a server's public face behind the proxy.
    if (playerID == -2 && IsServer() && m_UseProxy)
        return m_ProxyAddress.ToString(false);
    const NetworkPlayer* player = FindPlayerByID(playerID);
    return player ? player->address.ToString(false) : std::string();
}

int NetworkManager::GetPlayerPort(int playerID) const
{
    if (playerID == -2 && IsServer() && m_UseProxy)
        return m_RelayPort;
    const NetworkPlayer* player = FindPlayerByID(playerID);
    return player ? player->address.port : 0;
}

std::string NetworkManager::GetExternalIP() const
{
    return m_Peer ? m_Peer->GetExternalID(SystemAddress::Unassigned()).ToString(false) : std::string();
}

int NetworkManager::GetExternalPort() const
{
    return m_Peer ? m_Peer->GetExternalID(SystemAddress::Unassigned()).port : 0;
}

int NetworkManager::GetPort() const
{
    if (!m_Peer || !m_Peer->IsActive())
        return 0;
    return m_Peer->GetInternalID().port;
}

int NetworkManager::GetPing(int playerID) const
{
    if (!m_Peer)
        return -1;
    return m_Peer->GetLastPing(GetPlayerAddress(playerID));
}

double NetworkManager::GetNetworkTimeSeconds() const
{
    return m_Peer ? m_Peer->GetTime() / 1000.0 : 0.0;
}

void NetworkManager::SetMinimumAllocatableViewIDs(int minimum)
{
    m_MinimumAllocatableViewIDs = minimum;
    m_Allocator.SetMinimumAvailable(minimum);
}

void NetworkManager::ShutdownOnQuit()
{
    Disconnect(100, true);
    SetMinimumAllocatableViewIDs(100);
    SetUseNat(false);
    m_FacilitatorAddress = SystemAddress{0, kDefaultFacilitatorPort};
    m_ConnectionTesterAddress = SystemAddress{0, kDefaultConnectionTesterPort};
    m_ConnectionTestResult = -1;
    m_MaxConnections = 0;
    m_ProxyAddress = SystemAddress{0, kDefaultProxyPort};
    m_UseProxy = false;
    m_ProxyPassword.clear();
    // The worker's echo ends within its 1-s limit: waiting for it leaves nothing running.
    m_PingWorker.Stop();
}

const NetworkPlayer* NetworkManager::FindPlayerByID(int playerID) const
{
    for (const NetworkPlayer& player : m_Players)
        if (player.playerID == playerID)
            return &player;
    return nullptr;
}

NetworkPlayer* NetworkManager::FindPlayer(int playerID)
{
    for (NetworkPlayer& player : m_Players)
        if (player.playerID == playerID)
            return &player;
    return nullptr;
}

const NetworkPlayer* NetworkManager::FindPlayerByAddress(const SystemAddress& address) const
{
    for (const NetworkPlayer& player : m_Players)
        if (player.address == address)
            return &player;
    return nullptr;
}

int NetworkManager::GetPlayerIDFromAddress(const SystemAddress& address) const
{
    const NetworkPlayer* player = FindPlayerByAddress(address);
    return player ? player->playerID : -1;
}

SystemAddress NetworkManager::GetPlayerAddress(int playerID) const
{
    const NetworkPlayer* player = FindPlayerByID(playerID);
    return player ? player->address : SystemAddress::Unassigned();
}

bool NetworkManager::IsReceivingEnabled(const SystemAddress& address, int group) const
{
    const NetworkPlayer* player = FindPlayerByAddress(address);
    return player && IsValidNetworkGroup(group) && ((player->receiveGroupMask >> group) & 1u);
}

bool NetworkManager::IsSendingEnabled(const SystemAddress& address, int group) const
{
    const NetworkPlayer* player = FindPlayerByAddress(address);
    if (player == nullptr)
    {
        LogInfo("NetworkPlayer instance not found for address %s, probably not connected", address.ToString().c_str());
        return false;
    }
    return IsValidNetworkGroup(group) && ((player->sendGroupMask >> group) & 1u);
}

SystemAddress NetworkManager::GetInternalAddress() const
{
    return m_Peer ? m_Peer->GetInternalID() : SystemAddress::Unassigned();
}

NetworkViewID NetworkManager::AllocateViewID()
{
    const int needed = m_Allocator.BatchesNeeded();
    for (int i = 0; i < needed; ++i)
    {
        if (m_PeerType == kServer)
        {
            const int batch = m_Allocator.AssignBatch(m_PlayerID);
            if (batch < 0)
                break;
            m_Allocator.AddServerBatch(batch);
        }
        else
        {
            m_Allocator.AddRequestedBatches(1);
            if (!SendRPCPacket(kRPCRequestViewIDBatch, BitStream(), m_ServerAddress, RPCTimestamp::kWithout, 0))
                ReportError("Failed to request view id batch");
        }
    }
    const NetworkViewID id = m_Allocator.TakeNextID();
    if (id.IsUnassigned())
        ReportError("Failed to allocate view id because no NetworkView's were available to allocate from. You should "
                    "increase the minimum client NetworkViewID count.");
    else
        LogInfo("Allocating view ID %s.\n", id.ToString().c_str());
    return id;
}

void NetworkManager::RequestViewIDBatchRPC(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    if (manager.m_PeerType != kServer)
    {
        manager.ReportError("View ID batch request from %s ignored: this peer is not a server.",
                            parameters->sender.ToString().c_str());
        return;
    }
    const int playerID = manager.GetPlayerIDFromAddress(parameters->sender);
    if (playerID == -1)
    {
        manager.ReportError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const int batch = manager.m_Allocator.AssignBatch(playerID);
    if (batch < 0)
    {
        manager.ReportError("View ID batch request from player %d refused: it holds the most batches a player may.",
                            playerID);
        return;
    }
    BitStream answer;
    answer.WriteUInt32(uint32_t(batch));
    if (!manager.SendRPCPacket(kRPCReceiveViewIDBatch, answer, parameters->sender, RPCTimestamp::kWithout, 0))
        manager.ReportError("Failed to send RPC batch to client!");
}

void NetworkManager::ReceiveViewIDBatchRPC(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    uint32_t batch = 0;
    const bool read = parameters->numberOfBitsOfData >= 32 && stream.ReadUInt32(batch);
    if (manager.m_PeerType != kClient || !read || parameters->sender != manager.m_ServerAddress ||
        batch > uint32_t(INT32_MAX) || !manager.m_Allocator.AddBatch(int(batch)))
    {
        manager.ReportError("Failed receiving RPC batch index");
        return;
    }
    if (manager.m_Allocator.GetRequestedBatches() > 0)
        manager.m_Allocator.AddRequestedBatches(-1);
}

int NetworkManager::AllocateInitialStateIndex()
{
    for (size_t i = 0; i < m_UsedInitIndices.size(); ++i)
        if (!m_UsedInitIndices[i])
        {
            m_UsedInitIndices[i] = true;
            return int(i);
        }
    m_UsedInitIndices.push_back(true);
    return int(m_UsedInitIndices.size() - 1);
}

int NetworkManager::AllocateInitialStateIndexForViews()
{
    const int index = AllocateInitialStateIndex();
    for (NetworkView* view : m_AllViews)
    {
        view->SendInitialStateTo(index, false);
        view->UpdateScope(index, true);
    }
    return index;
}

void NetworkManager::SendClientInit(const SystemAddress& sender, uint32_t version, const SystemAddress& proxied)
{
    const bool isProxied = !proxied.IsUnassigned();
    const SystemAddress& address = isProxied ? proxied : sender;
    // One player per connection: a repeated init is dropped.
    if (FindPlayerByAddress(address) != nullptr)
    {
        ReportError("Client init from %s ignored: the client is already a player.", address.ToString().c_str());
        return;
    }
    const int playerID = ++m_LastPlayerID;
    LogDebug("Network protocol version %d connected", int(version));

    NetworkPlayer player;
    player.playerID = playerID;
    player.initIndex = AllocateInitialStateIndexForViews();
    player.address = address;
    player.proxied = isProxied;
    m_Players.push_back(player);

    BitStream reply;
    if (isProxied)
    {
        LogInfo("Registering new proxied client %s", address.ToString().c_str());
        WriteProxyHeader(reply, kIDProxyServerMessage, address);
    }
    reply.WriteUInt8(kIDPlayerID);
    reply.WriteUInt32(kProtocolVersion);
    reply.WriteUInt32(uint32_t(m_PlayerID));
    reply.WriteUInt32(uint32_t(playerID));
    reply.WriteUInt32(uint32_t(m_Allocator.GetBatchSize()));
    std::vector<uint32_t> batches;
    for (int i = m_Allocator.InitialBatchCount(); i > 0; --i)
    {
        const int batch = m_Allocator.AssignBatch(playerID);
        if (batch >= 0)
            batches.push_back(uint32_t(batch));
    }
    reply.WriteUInt32(uint32_t(batches.size()));
    for (uint32_t batch : batches)
        reply.WriteUInt32(batch);
    if (m_Peer->Send(reply, kHighPriority, kReliableOrdered, 0, sender, false))
        LogInfo("Sent initalization to player %d", playerID);
    else
        ReportError("Failed to send initialization message to new client");
    SendBufferedRPCs(player);
    SendNetworkMessage(kPlayerConnected, playerID);
}

void NetworkManager::ReceivePlayerID(const NetworkPacket& packet)
{
    // Only the server this client connected to (or the proxy it joins through) may name it,
    // and only once.
    const bool fromProxy = m_UseProxy && packet.sender == m_ProxyAddress;
    if (m_PeerType != kDisconnected || (packet.sender != m_ServerAddress && !fromProxy))
    {
        ReportError("Player ID message from %s ignored: it is not this client's server or the ID is known already.",
                    packet.sender.ToString().c_str());
        return;
    }
    BitStream stream(packet.data.data(), packet.data.size());
    stream.IgnoreBits(8);
    uint32_t version = 0, serverID = 0, ownID = 0, batchSize = 0, batchCount = 0;
    if (!stream.ReadUInt32(version) || !stream.ReadUInt32(serverID) || !stream.ReadUInt32(ownID) ||
        !stream.ReadUInt32(batchSize) || !stream.ReadUInt32(batchCount))
    {
        ReportError("Player ID message from %s is truncated.", packet.sender.ToString().c_str());
        return;
    }
    if (batchSize == 0 || batchSize > uint32_t(NetworkViewID::kMaxAllocatedID) ||
        batchCount > stream.GetNumberOfUnreadBits() / 32)
    {
        ReportError("Player ID message from %s refused: batch size %u, %u batches.", packet.sender.ToString().c_str(),
                    batchSize, batchCount);
        return;
    }
    m_Allocator.Reset(int(batchSize), m_MinimumAllocatableViewIDs, int(serverID), int(ownID));
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        uint32_t batch = 0;
        stream.ReadUInt32(batch);
        if (batch > uint32_t(INT32_MAX) || !m_Allocator.AddBatch(int(batch)))
            ReportError("View ID batch %u from the server is beyond the view ID range.", batch);
    }
    m_PlayerID = int(ownID);
    NetworkPlayer server;
    server.playerID = int(serverID);
    server.initIndex = 0;
    server.address = packet.sender;
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_SendingEnabled = 0xFFFFFFFFu;
    // Behind the proxy every send goes to the proxy from now on.
    if (fromProxy)
        m_ServerAddress = m_ProxyAddress;
    SendNetworkMessageNoArgument(kConnectedToServer);
    LogInfo("Set player ID to %d\n", m_PlayerID);
}

void NetworkManager::PlayerDisconnected(const SystemAddress& address)
{
    NetworkPlayer* player = nullptr;
    for (NetworkPlayer& candidate : m_Players)
        if (candidate.address == address)
            player = &candidate;
    if (player == nullptr)
    {
        ReportError("A client which was not in the connected player list disconnected. ???");
        return;
    }
    player->disconnected = true;
    const int playerID = player->playerID;
    SendNetworkMessage(kPlayerDisconnected, playerID);
    for (auto it = m_Players.begin(); it != m_Players.end(); ++it)
        if (it->playerID == playerID)
        {
            if (it->initIndex >= 0 && size_t(it->initIndex) < m_UsedInitIndices.size())
                m_UsedInitIndices[it->initIndex] = false;
            m_Players.erase(it);
            break;
        }
}

void NetworkManager::ServerLost(int reason)
{
    SendNetworkMessage(kDisconnectedFromServer, reason);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

void NetworkManager::PollNetwork()
{
    RegisterScriptRPCs();
    PollPacketsAndSendStates();
    // What the frame sent (the dispatch's replies, scripts' calls, the views' states) leaves
    // the peer in one go.
    if (m_Peer)
        m_Peer->Flush();
}

void NetworkManager::PollPacketsAndSendStates()
{
    if (m_NatConnectPending)
    {
        const std::time_t now = NowSeconds();
        if (now - m_NatConnectStart > kNatConnectTimeoutSeconds)
        {
            ReportError("Unable to connect internally to NAT target(s), no response.");
            m_NatConnectPending = false;
            SendNetworkMessage(kFailedToConnect, -5);
        }
    }
    if (m_ConnectionTester)
        m_ConnectionTestResult = m_ConnectionTester->Poll();
    m_PingWorker.Poll();
    if (!m_Peer)
        return;
    while (m_MessageQueueRunning)
    {
        std::unique_ptr<NetworkPacket> packet = m_Peer->ReceiveIgnoreRPC();
        if (!packet)
            break;
        if (packet->data.empty())
            continue;
        uint8_t id = packet->data[0];
        if (id == kIDTimestamp && packet->data.size() > 5)
            id = packet->data[5];
        if (!DispatchPacket(*packet, id))
            return;
    }
    if (m_Peer->IsActive())
    {
        SendStateUpdates();
        std::this_thread::yield();
    }
}

bool NetworkManager::DispatchPacket(NetworkPacket& packet, uint8_t id)
{
    // The sender's text is made only for a line that is logged.
    const auto sender = [&packet] { return packet.sender.ToString(); };
    if (DispatchMasterServerPacket(packet, id))
        return true;
    bool endPoll = false;
    if (DispatchFacilitatorPacket(packet, id, endPoll))
        return !endPoll;
    if (DispatchProxyPacket(packet, id, endPoll))
        return !endPoll;
    switch (id)
    {
    case kIDRPC:
        if (const char* error = m_Peer->HandleRPCPacket(packet.data.data(), packet.data.size(), packet.sender))
            ReportError("%s", error);
        break;
    case kIDConnectionRequestAccepted:
    {
        BitStream init;
        init.WriteUInt8(kIDClientInit);
        init.WriteUInt32(kProtocolVersion);
        m_ServerAddress = packet.sender;
        if (!m_Peer->Send(init, kHighPriority, kReliableOrdered, 0, packet.sender, false))
            ReportError("Failed to send client init to server.");
        if (m_DebugLevel >= 1)
            LogInfo("Connected to %s\n", sender().c_str());
        break;
    }
    case kIDConnectionAttemptFailed:
        ReportError("The connection request to %s failed. Are you sure the server can be connected to?", sender().c_str());
        SendNetworkMessage(kFailedToConnect, id);
        break;
    case kIDNewIncomingConnection:
        if (m_ConnectionTester && packet.sender == m_ConnectionTester->GetAddress())
        {
            // The tester server reached the listening port from outside.
            m_ConnectionTester->PublicPortReached();
            m_ConnectionTestResult = m_ConnectionTester->GetResult();
            return false;
        }
        if (IsServer())
        {
            if (m_DebugLevel >= 1)
                LogInfo("New connection established (%s)", sender().c_str());
            break;
        }
        m_Peer->CloseConnection(packet.sender, true);
        ReportError("New incoming connection but not a server.");
        return false;
    case kIDNoFreeIncomingConnections:
        ReportError("The system we attempted to connect to is not accepting new connections.");
        SendNetworkMessage(kFailedToConnect, id);
        break;
    case kIDDisconnectionNotification:
    case kIDConnectionLost:
        // The tester server's connection back is no player's.
        if (m_ConnectionTester && packet.sender == m_ConnectionTester->GetAddress())
            break;
        if (IsServer())
        {
            LogAlways("A client has disconnected from this server. Player ID %d, IP %s",
                      GetPlayerIDFromAddress(packet.sender), sender().c_str());
            PlayerDisconnected(packet.sender);
        }
        else
        {
            LogAlways("The server has disconnected from the client. Most likely the server has shut down.");
            ServerLost(id);
        }
        break;
    case kIDRSAPublicKeyMismatch:
        ReportError("We preset an RSA public key which does not match what the system we connected to is using.");
        SendNetworkMessage(kFailedToConnect, id);
        break;
    case kIDConnectionBanned:
        ReportError("We are banned from the system we attempted to connect to.");
        SendNetworkMessage(kFailedToConnect, id);
        break;
    case kIDInvalidPassword:
        ReportError("The remote system is using a password and has refused our connection because we did not set the "
                    "correct password.");
        SendNetworkMessage(kFailedToConnect, id);
        break;
    case kIDModifiedPacket:
        ReportError("A packet has been tampered with in transit.");
        break;
    case kIDPong:
        LogAlways("Received pong from %s", sender().c_str());
        if (m_NatConnectPending)
        {
            m_NatConnectPending = false;
            ConnectToAddress(packet.sender.ToString(false), packet.sender.port, m_ServerPassword);
        }
        break;
    case kIDStateUpdate:
    case kIDStateUpdateInitial:
        ReceiveStateUpdate(packet);
        break;
    case kIDRemoveRPCs:
        if (IsServer())
            HandleRemoveRPCsRequest(packet);
        else
            ReportError("Unhandled message %d from %s", int(id), sender().c_str());
        break;
    case kIDPlayerID:
        if (IsServer())
            ReportError("Unhandled message %d from %s", int(id), sender().c_str());
        else
            ReceivePlayerID(packet);
        break;
    case kIDClientInit:
        if (IsServer())
        {
            BitStream stream(packet.data.data(), packet.data.size());
            uint32_t version = 0;
            stream.IgnoreBits(8);
            stream.ReadUInt32(version);
            SendClientInit(packet.sender, version, SystemAddress::Unassigned());
        }
        else
            ReportError("Unhandled message %d from %s", int(id), sender().c_str());
        break;
    default:
        ReportError("Unhandled message %d from %s", int(id), sender().c_str());
        break;
    }
    return true;
}

bool NetworkManager::ResolveConnectionTesterAddress(SystemAddress& address) const
{
    if (address.binaryAddress != 0)
        return true;
    SystemAddress resolved = address;
    if (m_DefaultConnectionTesterHost.empty() || !resolved.SetAddress(m_DefaultConnectionTesterHost) ||
        resolved.binaryAddress == 0)
        return false;
    address = resolved;
    return true;
}

void NetworkManager::CreateConnectionTester()
{
    SystemAddress address = m_ConnectionTesterAddress;
    if (!ResolveConnectionTesterAddress(address))
        ReportError("Cannot resolve connection tester address, you must be connected to the internet before performing "
                    "this or set the address to something accessible to you.");
    m_ConnectionTester = std::make_unique<ConnectionTester>(*this, address);
}

int NetworkManager::TestConnection(bool forceNatTest, bool forceNewTest)
{
    if (m_ConnectionTestResult != -1 && m_ConnectionTestResult != -2 && !forceNewTest)
        return m_ConnectionTestResult;
    if (!m_ConnectionTester)
        CreateConnectionTester();
    m_ConnectionTestResult = m_ConnectionTester->Run(forceNatTest);
    return m_ConnectionTestResult;
}

void NetworkManager::SetConnectionTesterAddress(const SystemAddress& address)
{
    m_ConnectionTesterAddress = address;
    if (!m_ConnectionTester)
        CreateConnectionTester();
    m_ConnectionTester->SetAddress(address);
    m_ConnectionTestResult = -1;
}

void NetworkManager::SetUseNat(bool useNat)
{
    if (useNat == m_UseNat)
        return;
    m_UseNat = useNat;
    if (!m_Peer)
        return;
    if (useNat)
        m_Peer->AttachPlugin(*m_NatPunchthrough);
    else
        m_Peer->DetachPlugin(*m_NatPunchthrough);
}

bool NetworkManager::SetFacilitatorIP(const std::string& ip)
{
    return m_FacilitatorAddress.SetAddress(ip);
}

bool NetworkManager::ResolveFacilitatorAddress(const char* failureText)
{
    if (m_FacilitatorAddress.binaryAddress != 0)
        return true;
    SystemAddress resolved = m_FacilitatorAddress;
    if (m_DefaultFacilitatorHost.empty() || !resolved.SetAddress(m_DefaultFacilitatorHost) ||
        resolved.binaryAddress == 0)
    {
        ReportError("%s", failureText);
        return false;
    }
    m_FacilitatorAddress = resolved;
    return true;
}

void NetworkManager::SetFacilitatorAddress(const SystemAddress& address)
{
    const bool wasConnected = m_Peer && m_Peer->IsConnected(m_FacilitatorAddress);
    if (m_Peer)
        m_Peer->CloseConnection(m_FacilitatorAddress, true);
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    m_NatPunchthrough->SetFacilitator(address);
    if (wasConnected && !m_Peer->Connect(address.ToString(false), address.port, std::string()))
        ReportError("Internal problem connecting to new facilitator address");
}

bool NetworkManager::DispatchFacilitatorPacket(const NetworkPacket& packet, uint8_t id, bool& endPoll)
{
    const bool fromFacilitator = packet.sender == m_FacilitatorAddress;
    // A server has left the previous facilitator: whatever still comes from it is stale.
    if (IsServer() && !fromFacilitator && !m_PreviousFacilitatorAddress.IsUnassigned() &&
        packet.sender == m_PreviousFacilitatorAddress)
    {
        LogDebug("Ignored message %d from the previous facilitator at %s", int(id), packet.sender.ToString().c_str());
        return true;
    }
    if (!fromFacilitator)
        return false;
    const std::string facilitator = packet.sender.ToString();
    switch (id)
    {
    case kIDConnectionRequestAccepted:
        if (!m_UseNat)
            return false;
        LogInfo("Connected to facilitator at %s\n", facilitator.c_str());
        if (IsServer())
            return true;
        LogInfo("Doing NAT punch through to %s using %s\n", m_ServerAddress.ToString().c_str(), facilitator.c_str());
        if (!m_NatPunchthrough->Connect(m_ServerAddress, m_ServerPassword, m_FacilitatorAddress))
        {
            ReportError("Failed to send the NAT punch through request to the facilitator at %s", facilitator.c_str());
            SendNetworkMessage(kFailedToConnect, kIDConnectionAttemptFailed);
        }
        return true;
    case kIDDisconnectionNotification:
    case kIDConnectionLost:
        if (IsServer())
        {
            if (!m_Peer->Connect(m_FacilitatorAddress.ToString(false), m_FacilitatorAddress.port, std::string()))
            {
                ReportError("Failed to reconnect to NAT facilitator at %s\n", facilitator.c_str());
                endPoll = true;
            }
            else
                LogAlways("Connection lost to NAT facilitator, reconnecting.\n");
            return true;
        }
        // A client that joined its server through the facilitator needs it no more; one
        // still joining has lost its way to the server and is handled as having lost it.
        if (!IsClient() || m_ServerAddress == m_FacilitatorAddress)
            return false;
        LogInfo("Lost connection to NAT facilitator at %s", facilitator.c_str());
        return true;
    case kIDNatTargetNotConnected:
    case kIDNatTargetConnectionLost:
        NatConnectFailed(packet, id);
        return true;
    default:
        return false;
    }
}

bool NetworkManager::ResolveProxyAddress(const char* failureText)
{
    if (m_ProxyAddress.binaryAddress != 0)
        return true;
    SystemAddress resolved = m_ProxyAddress;
    if (m_DefaultProxyHost.empty() || !resolved.SetAddress(m_DefaultProxyHost) || resolved.binaryAddress == 0)
    {
        ReportError("%s", failureText);
        return false;
    }
    m_ProxyAddress = resolved;
    return true;
}

bool NetworkManager::DispatchProxyPacket(const NetworkPacket& packet, uint8_t id, bool& endPoll)
{
    const bool fromProxy = m_ProxyAddress.binaryAddress != 0 && packet.sender == m_ProxyAddress;
    switch (id)
    {
    case kIDConnectionRequestAccepted:
    {
        if (!fromProxy)
            return false;
        if (!m_UseProxy)
        {
            ReportError("Connected to proxy server but proxy support not enabled.");
            endPoll = true;
            return true;
        }
        const std::string proxy = packet.sender.ToString();
        BitStream init;
        if (IsServer())
        {
            init.WriteUInt8(kIDProxyServerInit);
            init.WriteUInt32(kProtocolVersion);
            if (!m_Peer->Send(init, kHighPriority, kReliableOrdered, 0, packet.sender, false))
                ReportError("Failed to send server init to proxy server.");
            else
                LogInfo("Sending init req. to proxy server at %s", proxy.c_str());
            return true;
        }
        WriteProxyClientInit(init, m_ServerAddress, m_ServerPassword, m_UseNat);
        LogInfo("Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
        if (!m_Peer->Send(init, kHighPriority, kReliableOrdered, 0, packet.sender, false))
            ReportError("Failed to send client init to server.");
        LogInfo("Connected to %s\n", proxy.c_str());
        return true;
    }
    case kIDDisconnectionNotification:
    case kIDConnectionLost:
        if (!fromProxy || !m_UseProxy)
            return false;
        LogDebug("Lost connection to proxy server at %s", packet.sender.ToString().c_str());
        // A client's way to its server is gone with the proxy.
        if (!IsServer())
            ServerLost(id);
        return true;
    case kIDInvalidPassword:
        if (!fromProxy || !m_UseProxy)
            return false;
        ReportError("The proxy server is using a password and has refused our connection because we did not set it "
                    "correctly.");
        SendNetworkMessage(kFailedToConnect, id);
        return true;
    case kIDProxyRelayedMessage:
    case kIDProxyServerInit:
        // Only the proxy this server registered with relays for it; anyone else's is unhandled.
        if (!fromProxy || !m_UseProxy || !IsServer())
            return false;
        if (id == kIDProxyRelayedMessage)
            ReceiveRelayedMessage(packet);
        else
            ReceiveRelaySetUp(packet);
        return true;
    default:
        return false;
    }
}

void NetworkManager::ReceiveRelaySetUp(const NetworkPacket& packet)
{
    uint32_t version = 0;
    uint16_t port = 0;
    if (!ReadProxyServerInitAnswer(packet.data.data(), packet.data.size(), version, port))
    {
        ReportError("Unhandled message %d from %s", int(kIDProxyServerInit), packet.sender.ToString().c_str());
        return;
    }
    LogDebug("Proxy version %d", int(version));
    if (port > 0)
    {
        m_RelayPort = port;
        LogDebug("Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
        SendNetworkMessage(kServerInitialized, -2);
    }
    else
    {
        LogDebug("Failed to initialize relay service from proxy server. No available ports reported.");
        SendNetworkMessage(kServerInitialized, -1);
    }
}

void NetworkManager::ReceiveRelayedMessage(const NetworkPacket& packet)
{
    const uint8_t* data = packet.data.data();
    const size_t size = packet.data.size();
    SystemAddress client;
    uint8_t inner = 0;
    if (!ReadRelayedClientAddress(data, size, client) || !ReadRelayedIdentifier(data, size, inner))
    {
        ReportError("Unhandled message %d from %s", int(kIDProxyRelayedMessage), packet.sender.ToString().c_str());
        return;
    }
    m_ProxyAddress = packet.sender;
    const std::string clientText = client.ToString();
    if (inner == kIDClientInit)
    {
        BitStream stream(data, size);
        uint32_t proxyVersion = 0, clientVersion = 0;
        if (!stream.IgnoreBits((kProxyRelayedHeaderSize + 1) * 8) || !stream.ReadUInt32(proxyVersion) ||
            !stream.ReadUInt32(clientVersion))
        {
            ReportError("Relayed client init from %s is truncated.", clientText.c_str());
            return;
        }
        LogDebug("Proxy version %d", int(proxyVersion));
        SendClientInit(packet.sender, clientVersion, client);
        return;
    }
    const bool known = inner == kIDRPC || inner == kIDStateUpdate || inner == kIDStateUpdateInitial ||
                       inner == kIDDisconnectionNotification;
    if (!known)
    {
        ReportError("Unhandled relayed message %d from %s", int(inner), clientText.c_str());
        return;
    }
    // The proxy speaks only for the clients that joined through it: a direct player's
    // address in a relayed packet is no proxied player's.
    const NetworkPlayer* player = FindPlayerByAddress(client);
    if (player == nullptr || !player->proxied)
    {
        ReportError("Relayed message %d from %s ignored: no proxied player has that address.", int(inner),
                    clientText.c_str());
        return;
    }
    switch (inner)
    {
    case kIDRPC:
        if (const char* error = m_Peer->HandleRPCPacket(data + kProxyRelayedHeaderSize,
                                                        size - kProxyRelayedHeaderSize, client))
            ReportError("Error receiving proxy RPC: %s", error);
        break;
    case kIDStateUpdate:
    case kIDStateUpdateInitial:
    {
        LogDebug("State update from client %s, through proxy", clientText.c_str());
        BitStream stream(data, size);
        stream.IgnoreBits(kProxyRelayedHeaderSize * 8);
        ReceiveStateUpdate(stream, client);
        break;
    }
    default:
        LogInfo("A proxied client has disconnected from this server. Player ID %d, IP %s",
                GetPlayerIDFromAddress(client), clientText.c_str());
        PlayerDisconnected(client);
        break;
    }
}

void NetworkManager::NatConnectFailed(const NetworkPacket& packet, uint8_t id)
{
    SystemAddress target;
    if (!ReadNatAddress(packet, target))
    {
        ReportError("Unhandled message %d from %s", int(id), packet.sender.ToString().c_str());
        return;
    }
    if (id == kIDNatTargetNotConnected)
        ReportError("NAT target %s not connected to NAT facilitator %s\n", target.ToString().c_str(),
                    packet.sender.ToString().c_str());
    else
        ReportError("Connection to target %s lost\n", target.ToString().c_str());
    SendNetworkMessage(kFailedToConnect, id);
}

bool NetworkManager::DispatchMasterServerPacket(const NetworkPacket& packet, uint8_t id)
{
    MasterServerInterface* master = GetMasterServerInterface();
    const bool fromMaster = master != nullptr && packet.sender == master->GetAddress();
    switch (id)
    {
    case kIDConnectionRequestAccepted:
        if (!fromMaster)
            return false;
        master->HandlePacket(packet);
        return true;
    case kIDConnectionAttemptFailed:
        if (!fromMaster || !IsServer())
            return false;
        ReportError("The connection request to master server at %s failed. Are you sure it can be connected to?",
                    packet.sender.ToString().c_str());
        master->ResetPendingFlags();
        SendNetworkMessage(kFailedToConnectToMasterServer, id);
        return true;
    case kIDDisconnectionNotification:
    case kIDConnectionLost:
        if (fromMaster)
        {
            LogInfo("Lost connection to master server, reconnecting and resending host info");
            master->ResetPendingFlags();
            master->ForgetHostCells();
            master->SendHostUpdate();
            return true;
        }
        // A notice from the master server before a redirect (the previous facilitator's
        // packets are ignored with the facilitator's).
        return IsServer() && !packet.sender.IsUnassigned() && packet.sender == m_PreviousMasterServerAddress;
    case kIDDatabaseQueryReply:
    case kIDDatabaseUnknownTable:
    case kIDDatabaseIncorrectPassword:
    case kIDMasterServerIdentifier:
    case kIDMasterServerText:
        // Only the current master server speaks these; anyone else's is unhandled.
        if (!fromMaster)
            return false;
        master->HandlePacket(packet);
        return true;
    case kIDMasterServerRedirect:
        if (!fromMaster)
            return false;
        RedirectMasterServer(packet);
        return true;
    default:
        return false;
    }
}

void NetworkManager::RedirectMasterServer(const NetworkPacket& packet)
{
    MasterServerInterface& master = *GetMasterServerInterface();
    BitStream stream(packet.data.data(), packet.data.size());
    SystemAddress newMaster, facilitator;
    if (!stream.IgnoreBits(8) || !stream.ReadBytes(reinterpret_cast<uint8_t*>(&newMaster.binaryAddress), 4) ||
        !stream.ReadUInt16(newMaster.port) ||
        !stream.ReadBytes(reinterpret_cast<uint8_t*>(&facilitator.binaryAddress), 4) ||
        !stream.ReadUInt16(facilitator.port))
    {
        ReportError("Unhandled message %d from %s", int(kIDMasterServerRedirect), packet.sender.ToString().c_str());
        return;
    }
    SetFacilitatorAddress(facilitator);
    m_PreviousMasterServerAddress = master.GetAddress();
    master.SetAddress(newMaster);
    m_Peer->CloseConnection(m_PreviousMasterServerAddress, true);
    master.ResetPendingFlags();
    master.ForgetHostCells();
    LogInfo("Redirecting master server host updates to %s", newMaster.ToString().c_str());
    LogInfo("Changing facilitator location to %s", facilitator.ToString().c_str());
    master.SendHostUpdate();
}

void NetworkManager::SendStateUpdates()
{
    const double now = Realtime();
    if (!(1.0 / m_Sendrate + m_LastSendTime < now) || m_Players.empty())
        return;
    SendViewStates();
    m_LastSendTime = now;
}

void NetworkManager::SendViewStates()
{
    const SystemAddress own = GetInternalAddress();
    const std::vector<NetworkView*> views = m_SynchronizedViews;
    for (NetworkView* view : views)
    {
        if (!IsGroupSendingEnabled(view->GetGroup()))
            continue;
        if (IsServer())
            view->SendStateUpdatesToAll();
        else if (IsClient() && view->GetOwnerAddress() == own)
            view->SendStateUpdates(m_ServerAddress, false);
    }
}

void NetworkManager::ReceiveStateUpdate(const NetworkPacket& packet)
{
    BitStream stream(packet.data.data(), packet.data.size());
    ReceiveStateUpdate(stream, packet.sender);
}

void NetworkManager::ReceiveStateUpdate(BitStream& stream, const SystemAddress& sender)
{
    uint8_t id = 0;
    double timestamp = -1.0;
    stream.ReadUInt8(id);
    if (id == kIDTimestamp)
    {
        uint32_t time = 0;
        if (!stream.ReadUInt32(time) || !stream.ReadUInt8(id))
            return;
        timestamp = time / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        ReportError("State update from %s ends before its view ID.", sender.ToString().c_str());
        return;
    }
    NetworkView* view = FindEnabledView(viewID);
    if (view == nullptr || viewID.IsUnassigned())
    {
        ReportError("Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    const int senderID = GetPlayerIDFromAddress(sender);
    if (!IsReceivingEnabled(sender, view->GetGroup()))
    {
        if (m_DebugLevel >= 1)
            LogInfo("Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                    viewID.ToString().c_str(), view->GetGroup());
        return;
    }
    if (IsClient())
    {
        if (view->GetOwnerAddress() == GetInternalAddress())
        {
            ReportError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (sender != m_ServerAddress)
        {
            ReportError("State update was received from someone else than the server. Packet was ignored. Sender was %s",
                        sender.ToString().c_str());
            return;
        }
    }
    else if (IsServer() && GetViewIDOwner(viewID) != senderID)
    {
        // Only the owner of a view may move it: scene views are the server's own.
        ReportError("State update for view %s from player %d, who does not own it. Packet was ignored.",
                    viewID.ToString().c_str(), senderID);
        return;
    }
    view->ReceiveStateUpdate(stream, timestamp, senderID, id);
}

void NetworkManager::AddToAllViews(NetworkView& view)
{
    if (std::find(m_AllViews.begin(), m_AllViews.end(), &view) == m_AllViews.end())
        m_AllViews.push_back(&view);
}

void NetworkManager::RemoveFromAllViews(NetworkView& view)
{
    m_AllViews.erase(std::remove(m_AllViews.begin(), m_AllViews.end(), &view), m_AllViews.end());
}

void NetworkManager::AddEnabledView(NetworkView& view, bool synchronized)
{
    RemoveEnabledView(view);
    (synchronized ? m_SynchronizedViews : m_UnsynchronizedViews).push_back(&view);
}

void NetworkManager::RemoveEnabledView(NetworkView& view)
{
    m_SynchronizedViews.erase(std::remove(m_SynchronizedViews.begin(), m_SynchronizedViews.end(), &view),
                              m_SynchronizedViews.end());
    m_UnsynchronizedViews.erase(std::remove(m_UnsynchronizedViews.begin(), m_UnsynchronizedViews.end(), &view),
                                m_UnsynchronizedViews.end());
}

NetworkView* NetworkManager::FindEnabledView(const NetworkViewID& id) const
{
    for (const std::vector<NetworkView*>* list : {&m_SynchronizedViews, &m_UnsynchronizedViews})
        for (NetworkView* view : *list)
            if (view->GetViewID() == id)
                return view;
    return nullptr;
}

NetworkView* NetworkManager::FindNetworkView(const NetworkViewID& id) const
{
    if (NetworkView* view = FindEnabledView(id))
        return view;
    ReportError("View ID %s not found during lookup. Strange behaviour may occur", id.ToString().c_str());
    return nullptr;
}

NetworkViewID NetworkManager::NextSceneViewID() const
{
    uint32_t highest = 0;
    for (const NetworkView* view : m_AllViews)
        if (view->GetViewID().IsScene() && view->GetViewID().id > highest)
            highest = view->GetViewID().id;
    NetworkViewID id;
    id.SetScene(highest + 1);
    return id;
}

NetworkViewID NetworkManager::ValidateSceneViewID(const NetworkView& view, const NetworkViewID& id) const
{
    bool valid = id.IsScene() && id.id != 0;
    for (const std::vector<NetworkView*>* list : {&m_SynchronizedViews, &m_UnsynchronizedViews})
        for (const NetworkView* other : *list)
            if (valid && other != &view && other->GetViewID() == id)
                valid = false;
    if (valid)
        return id;
    LogAlways("Fixing invalid scene view ID %s", id.ToString().c_str());
    return NextSceneViewID();
}
